#pragma once

#include "hotel/NetworkCommands.h"
#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "records/Staff.h"

#include <QImage>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class Tfrm_staffer;
}

// The staff member the editor showed when it closed, for the windows that
// open it to pick a holder.
struct TStaffChoice {
    QString name;
    QString cardNumber;
};

// "员工管理": the staff with their data, department, photo and card number,
// and, with network locks, their room rights ("出入权限"), downloaded to the
// locks and deleted from them. Thin over StaffService; the progress of the
// commands it sends shows in the status line until the window closes, and
// nothing the command thread reports later reaches it.
class Tfrm_staffer : public TranslatedDialog {
    Q_OBJECT
public:
    explicit Tfrm_staffer(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                          INetworkCommands &network = NetworkCommands());
    ~Tfrm_staffer() override;

    // Opens the editor modally when the operator has the staff right; the
    // staff member shown when it closed (empty when none, or no right).
    static TStaffChoice Execute(QWidget *parent = nullptr);

    TStaffChoice choice() const;
    int currentStafferId() const;
    bool selectStaffer(int id);

protected:
    void done(int result) override;

private:
    bool loadStaff(int selectId);
    void loadDepartments();
    void StafferChanged();
    void loadRights();
    void showPhoto(const QByteArray &jpeg);
    void updateControls();
    void startEditing();
    TStafferRow editedRow() const;
    bool saveEdits();
    bool stored(const TPersonnelOutcome &outcome);

    void AddClick();
    void CancelClick();
    void DeleteClick();
    void MoveClick(int step);
    void CardNumberClick();
    void DeptClick();
    void AddPhotoClick();
    void DelPhotoClick();
    void CameraClick();
    void loadPhotoFile(const QString &path);
    void AddRoomClick();
    void DelRoomClick();
    void DownClick();
    void CommandNotice(const TNetworkCommandNotice &notice);

    std::unique_ptr<Ui::Tfrm_staffer> ui;
    QSqlDatabase FDb;
    std::unique_ptr<StaffService> FService;
    QList<TStafferRow> FStaff;
    QImage FPhoto;
    RecordEditorState FEditor;
    bool FLoading = false;
};
