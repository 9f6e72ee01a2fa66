#pragma once

#include "hotel/NetworkCommands.h"
#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/IpAssignment.h"
#include "frontdesk/RoomInfoTable.h"

#include <QHash>
#include <QSqlDatabase>
#include <memory>

class QComboBox;
class QStandardItemModel;

namespace Ui {
class TroomInfo_Form;
}

// The room information editor over the room table (TRoomInfoTable): rooms
// added, saved, cancelled and deleted, rooms appended in series, the IP
// addresses of the TCP/IP locks handed to the locks (command 1048) and the
// lock server's device list rewritten.
class TroomInfo_Form : public TranslatedDialog, public INetworkCommandListener {
    Q_OBJECT
public:
    using State = TRecordFormState;
    using enum TRecordFormState;

    // db: the connection to use (the data module's when invalid).
    explicit TroomInfo_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                            INetworkCommands &network = NetworkCommands());
    ~TroomInfo_Form() override;

    State state() const { return FEditor.formState(); }
    // The room of the grid's current row (0 when none).
    int currentRoom() const;

    void AddandPostClick();
    void EditandCancelClick();
    void DeleteClick();
    void CopyClick();
    void IpClick();
    void UpdateDeviceClick();
    void ExitClick();

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void fillChoices();
    void reload(int selectRoom = 0);
    void showRow(int row);
    void showDevices(const TRoomInfoRow &row);
    void applyLockEnabling(int lockType);
    void LockTypeClick();
    // The buttons follow the editor state.
    void applyState();
    void userChanged();
    TRoomInfoRow rowFromEdits() const;
    void refuse(const TEditRefusal &refusal);
    void setRunning(bool running);
    // True, with the operator told why, while two TCP/IP locks share an IP
    // address or a device code, or when that cannot be read.
    bool lockAddressesClash();

    std::unique_ptr<Ui::TroomInfo_Form> ui;
    QSqlDatabase FDb;
    INetworkCommands &FNetwork;
    TRoomInfoTable FTable;
    TRoomEditSettings FSettings;
    QList<TRoomInfoRow> FRows;
    QStandardItemModel *FModel = nullptr;
    RecordEditorState FEditor;
    bool InsertFlag = false;
    bool FShowing = false;
    bool FRunning = false;           // an IP run is under way
    QList<TSetIpInfo> FIpInfoList;   // the locks of the last IP run and whether each took its address
};
