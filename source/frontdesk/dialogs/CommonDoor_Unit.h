#pragma once

#include "hotel/NetworkCommands.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/IpAssignment.h"
#include "frontdesk/CommonDoors.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TCommonDoor_Form;
}

// What the common-door dialog hands back: the mask (the words given when
// it was left with Exit) and the network doors of that mask.
struct TCommonDoorChoice {
    bool accepted = false;
    TCommonDoorMask words{};
    TTCPIPLockInfos networkLocks;
};

// The common doors: a card dialog chooses a card's doors (mode 1), the
// administrator names the doors and sets up the networked ones (mode 2),
// a card's doors are shown (mode 3). The mask is held in memory; the
// table's rows are read, and written only by an administrator's Save.
class TCommonDoor_Form : public TranslatedDialog, public INetworkCommandListener {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TCommonDoor_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase(),
                              INetworkCommands &network = NetworkCommands());
    ~TCommonDoor_Form() override;

    void SetDataMode(TCommonDoorMode mode);
    TCommonDoorMode DataMode() const { return FMode; }
    // The mask in; read back with Choice() after the dialog closed.
    void SetDefaultCommonDoors(const TCommonDoorMask &words);
    TCommonDoorChoice Choice() const;
    TCommonDoorModel &model() { return FModel; }

    // Opens the dialog modally and hands back its choice. db: the caller's
    // connection (the data module's when invalid).
    static TCommonDoorChoice Execute(QWidget *parent, TCommonDoorMode mode, const TCommonDoorMask &words,
                                     const QSqlDatabase &db = QSqlDatabase());
    // A card's door button (check-in, special and fail-safe cards, the card
    // check): mode 1 when editable, else mode 3; the words come back in
    // doors.
    static bool EditCardDoors(QWidget *parent, std::array<quint16, 4> &doors, bool editable,
                              const QSqlDatabase &db = QSqlDatabase());
    // The main window's menus: administration, and the default doors of the
    // workstation (read from and written back to Tessaryn.ini).
    static void Administer(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());
    static void EditDefaultDoors(QWidget *parent, const QSqlDatabase &db = QSqlDatabase());

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

protected:
    void done(int result) override;

private:
    void LoadDoors();
    void ApplyMode();
    void GridClick(const QModelIndex &index);
    void ShowCurrentDoor();
    void ShowNetworkSettings(const TCommonDoorRow &door);
    void ShowNetworkControls(int lockType);
    void LockTypeClick(int lockType);
    TCommonDoorRow EditedDoor() const;
    void SaveClick();
    void SetControlInfoClick();
    void SetAllIpClick();
    void UpdateDeviceClick();

    std::unique_ptr<Ui::TCommonDoor_Form> ui;
    QSqlDatabase FDb;
    INetworkCommands &FNetwork;
    TCommonDoorModel FModel;
    TCommonDoorMode FMode = TCommonDoorMode::ChooseForCard;
    TCommonDoorMask FGiven{};
    bool FShowing = false;           // controls being filled by the program
    bool IsLinkOperation = true;     // no parameter setting under way
    int Frecno = -1;                 // row whose setting is under way
    QList<TSetIpInfo> FIpInfoList;   // the doors of the last IP run and whether each took its address
};
