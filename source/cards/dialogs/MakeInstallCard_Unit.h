#pragma once

#include "cards/SetupCards.h"
#include "hotel/CommandFollower.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

class QStandardItemModel;
class TTavik;

namespace Ui {
class TMakeInstallCard_Form;
}

// "制设置卡": set-up cards for a guest room or a common door, and the room
// tables and clock sent to the lock programmer. The transfers run in a
// worker behind a progress dialog, so no second one can start meanwhile.
// The clock button sets the selected room's network lock (command 1043)
// and follows the command in the status line, as it follows the deletion of
// a reused card from the locks that knew it (command 1041).
class TMakeInstallCard_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // programmer: the lock programmer (none: its buttons say it is absent);
    // db: the connection (the data module's when invalid).
    explicit TMakeInstallCard_Form(TTavik *programmer, QWidget *parent = nullptr,
                                   const QSqlDatabase &db = QSqlDatabase(),
                                   INetworkCommands &network = NetworkCommands());
    ~TMakeInstallCard_Form() override;

    static void Execute(QWidget *parent);
    static QString Text(const char *key, const QVariantList &args = {});

    void FindRoomList();
    void SendRoomTablesClick();
    void SendTimeClick();
    void MakeCardClick();
    void Adjust_BTClick();
    void VerifyCard_BtClick();

private:
    void fillFilters();
    void fillCommonDoors();
    // Reads the rooms again; keepRoom (when listed) stays the current row,
    // else the first row is.
    void showRooms(int keepRoom);
    TSetupRoomFilter filter() const;
    bool programmerPresent();
    void RoomRowChanged();
    void PageChanged(int page);
    void ClockNotice(const TNetworkCommandNotice &notice);
    void DeleteNotice(const TNetworkCommandNotice &notice);
    const TSetupRoom *currentRoom() const;

    std::unique_ptr<Ui::TMakeInstallCard_Form> ui;
    TTavik *FProgrammer;
    QSqlDatabase FDb;
    QList<TSetupRoom> FRooms;
    QStandardItemModel *FRoomRows = nullptr;
    QStandardItemModel *FDoorRows = nullptr;
    TCommandFollower FClock;
    TCommandFollower FDeletes;   // a reused card's old devices told to forget it
};
