/*
 * Sends the operator's door commands to network locks and follows which locks took them. Room
 * numbers are narrowed to rooms with network locks and looked up as lock entries in the database,
 * with the door flag written into each entry. The entries then go to the network commands with
 * this object as listener. FBatches follows the notices and calls taken for each room that
 * accepted, and taken updates the long-open mark in the room model. The destructor unsubscribes,
 * so that no notice reaches a destroyed object.
 */
#include "frontdesk/DoorControl.h"

#include "core/DebugLog.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "hotel/NetworkLockLists.h"
#include "frontdesk/RoomModel.h"

TDoorMenuState DoorMenuState(const QList<const TRoom *> &selected)
{
    TDoorMenuState state;
    for (const TRoom *room : selected) {
        const TNetworkLock *lock = room ? room->NetworkLock() : nullptr;
        if (!lock || lock->NLockConnect() != TNLockConnect::on)
            continue;
        const bool always = lock->NLockOpenDoor() == TNLockOpenDoorMode::Always;
        // Each online lock overwrites the whole state, so the last one decides. With no online
        // lock selected, all three items stay false.
        state = {!always, !always, always};
    }
    return state;
}

TDoorCommands::TDoorCommands(TRoomModel &rooms, INetworkCommands &network, const QSqlDatabase &db)
    : FRooms(rooms), FNetwork(network), FDb(db)
{
}

TDoorCommands::~TDoorCommands() { FNetwork.unsubscribe(this); }

QList<int> TDoorCommands::SendDoorCommand(const QList<int> &rooms, int command, int flag)
{
    QList<int> locked;
    for (int room : rooms)
        if (const TRoom *shown = FRooms.FindRoomByNo(room); shown && shown->HasNetworkLock())
            locked.append(room);
    return send(command, flag, locked);
}

QList<int> TDoorCommands::SendAllDoorsCommand(int command, int flag)
{
    // Meant for every door: the rooms the tree hides are locks all the same.
    return send(command, flag, FRooms.OnlineTCPLockRooms());
}

QList<int> TDoorCommands::send(int command, int flag, const QList<int> &rooms)
{
    TTCPIPLockInfos entries;
    QList<int> sent;
    try {
        // The returned list holds only rooms the database found lock entries for, which may be
        // fewer than were asked.
        entries = NetworkLockLists(FDb).GetRoomLocks(rooms);
        for (TNetworkLockInfo &entry : entries) {
            entry.DoorNumber = flag;
            sent.append(entry.Room);
        }
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Door command %1: ").arg(command) + e.message());
        Notices::post(e.message(), NoticeError);
        return {};
    }
    // When no entry was found or the network refused the command, nothing is recorded and an empty
    // list is returned.
    if (entries.isEmpty() || !FNetwork.doIt(command, entries, this))
        return {};
    FBatches.sent(sent, [this, command, flag](int room) { taken(command, flag, room); });
    return sent;
}

void TDoorCommands::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    FBatches.follow(notice,
                    notice.command == CmdRmtOpenDoor ? CommandNotice::RemoteOpenStep : CommandNotice::LongOpenStep);
}

void TDoorCommands::taken(int command, int flag, int room)
{
    // A remote open shows when the lock reports its door; a long open shows
    // its mark, a cancel or a long close takes it away.
    if (command == CmdRmtOpenDoor)
        return;
    // Example: a long open with flag 1 sets the mark and flag 0 clears it. A long close of all
    // doors clears it whatever the flag.
    FRooms.setLockLongOpen(room, flag == 1 && command != CmdLongCloseAllDoor);
}
