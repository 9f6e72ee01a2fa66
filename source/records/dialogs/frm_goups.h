#pragma once

#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "records/PermissionGroups.h"

#include <QSqlDatabase>

#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace Ui {
class Tfrm_goups;
}

// "权限组管理": the permission groups with their names, their rights and the
// rooms their members may work on. Thin over PermissionGroupService, which
// checks every change against the editing operator's rights; the controls
// only follow the same rights. The administrator group shows every right
// and room and cannot be changed.
class Tfrm_goups : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_goups(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_goups() override;

    // Opens the editor modally when the logged-on operator has the right to
    // manage permission groups; otherwise tells him so.
    static void Execute(QWidget *parent = nullptr);

    // The group shown; 0 when none.
    int currentGroupId() const;
    bool selectGroup(int groupId);

private:
    // A page of ticks (rights or rooms) with its own edit state.
    struct TickPage {
        QListWidget *list;
        QCheckBox *all;
        QPushButton *edit;
        QPushButton *cancel;
        bool editing = false;
    };

    bool loadGroups(int selectId);
    void fillLists();
    void GroupChanged();
    void loadTicks(TickPage &page);
    void updateControls();
    void startEditing();

    void AddClick();
    void CancelClick();
    void DeleteClick();
    void EditPageClick(TickPage &page);
    void CancelPageClick(TickPage &page);
    void SelectAllClick(TickPage &page);
    QList<bool> rightTicks() const;
    QList<int> roomTicks() const;
    // Shows why a change was not stored; true when it was.
    bool stored(const TPersonnelOutcome &outcome);
    bool showReadError(const QString &what, const QString &message);

    std::unique_ptr<Ui::Tfrm_goups> ui;
    QSqlDatabase FDb;
    std::unique_ptr<PermissionGroupService> FService;
    QList<TPermissionGroup> FGroups;
    TickPage FRightsPage;
    TickPage FRoomsPage;
    RecordEditorState FEditor;
    bool FLoading = false;
};
