#pragma once

#include "hotel/NetworkCommands.h"
#include "hotel/RoomDevices.h"
#include "frontdesk/RoomCommandBatches.h"

#include <QList>
#include <QSqlDatabase>

class TRoom;
class TRoomModel;

// Which door items of the grid's pop-up a selection offers.
struct TDoorMenuState {
    bool remoteOpen = false;   // menuRmtOpenDoor
    bool longOpen = false;     // menuLongopendoor
    bool closeDoor = false;    // menuClosedoor
};

// For the selected rooms in grid order: each online network lock decides in
// turn (the last one wins), an always-open one offering only the cancel.
TDoorMenuState DoorMenuState(const QList<const TRoom *> &selected);

// The operator's door commands on network locks: remote open, long open and
// its cancel for chosen rooms, and long open (or closed) of every online TCP
// lock of the grid. Each goes to the devices as one command. A lock shows its
// new open mode only once it has taken the command (always open after a long
// open, kept while the lock reports its open door; no mark after a cancel);
// when the command has ended, the locks that did not take it are named to
// the operator with the reason.
class TDoorCommands : public INetworkCommandListener {
public:
    TDoorCommands(TRoomModel &rooms, INetworkCommands &network, const QSqlDatabase &db);
    ~TDoorCommands() override;
    TDoorCommands(const TDoorCommands &) = delete;
    TDoorCommands &operator=(const TDoorCommands &) = delete;

    // CmdRmtOpenDoor (flag 1) or CmdLongOpenDoor (flag 1 open, 0 cancel) for
    // the network locks of these rooms; a room without network data is left
    // out. Returns the rooms sent.
    QList<int> SendDoorCommand(const QList<int> &rooms, int command, int flag);
    // CmdLongOpenAllDoor or CmdLongCloseAllDoor (flag 1 apply, 0 cancel) for
    // every room known whose TCP network lock is online, shown by the room tree
    // or not. Returns the rooms sent.
    QList<int> SendAllDoorsCommand(int command, int flag);

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

private:
    QList<int> send(int command, int flag, const QList<int> &rooms);
    void taken(int command, int flag, int room);

    TRoomModel &FRooms;
    INetworkCommands &FNetwork;
    QSqlDatabase FDb;
    TRoomCommandBatches FBatches{"LocksRefused", "These locks did not take the command: %s"};
};
