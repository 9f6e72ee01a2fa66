#include "frontdesk/DoorControl.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LookupSupport.h"
#include "core/NetworkLockLists.h"
#include "core/NoticeSink.h"
#include "frontdesk/RoomModel.h"

namespace N = CommandNotice;

namespace {
// The controller message of a lock that did not answer.
constexpr qint16 NoAnswer = 62;
}

TDoorMenuState DoorMenuState(const QList<const TRoom *> &selected)
{
    TDoorMenuState state;
    for (const TRoom *room : selected) {
        const TNetworkLock *lock = room ? room->NetworkLock() : nullptr;
        if (!lock || lock->NLockConnect() != TNLockConnect::on)
            continue;
        const bool always = lock->NLockOpenDoor() == TNLockOpenDoorMode::Always;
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
    QList<int> online;
    for (int row = 0; row < FRooms.rowCount(); ++row) {
        const TTCPNetworkLock *lock = FRooms.roomAt(row).TCPLock();
        if (lock && lock->NLockConnect() == TNLockConnect::on)
            online.append(FRooms.roomAt(row).RoomNo());
    }
    return send(command, flag, online);
}

QList<int> TDoorCommands::send(int command, int flag, const QList<int> &rooms)
{
    TTCPIPLockInfos entries;
    QList<int> sent;
    try {
        NetworkLockLists lists(FDb);
        for (int room : rooms) {
            const std::optional<TRoomInfo> info = lists.GetRoomInfo(room);
            if (!info)
                continue;
            TNetworkLockInfo entry;
            entry.Room = room;
            entry.IpAdder = info->IpAdder;
            entry.Mac = info->Mac;
            entry.DeviceType = info->LockType;
            entry.DoorNumber = flag;
            entries.append(entry);
            sent.append(room);
        }
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Door command %1: ").arg(command) + e.message());
        Notices::post(e.message(), NoticeError);
        return {};
    }
    if (entries.isEmpty() || !FNetwork.doIt(command, entries, this))
        return {};
    FPending.append({command, flag, sent, {}});
    return sent;
}

void TDoorCommands::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    if (FPending.isEmpty())
        return;
    if (notice.message == N::CommandEnded) {
        ended(FPending.takeFirst());
        return;
    }
    const bool done = notice.wParam == 1;
    if ((notice.message != N::RemoteOpenStep && notice.message != N::LongOpenStep) || (!done && notice.wParam != 2))
        return;
    Batch &batch = FPending.first();
    const qsizetype at = batch.waiting.indexOf(notice.room);
    if (at < 0)
        return;
    batch.waiting.removeAt(at);
    if (done)
        taken(batch, notice.room);
    else
        batch.refused.append(QStringLiteral("%1: %2").arg(notice.room).arg(VelLang.ControlMsg(qint16(notice.lParam))));
}

void TDoorCommands::taken(const Batch &batch, int room)
{
    // A remote open shows when the lock reports its door; a long open shows
    // its mark, a cancel or a long close takes it away.
    if (batch.command == CmdRmtOpenDoor)
        return;
    const bool alwaysOpen = batch.flag == 1 && batch.command != CmdLongCloseAllDoor;
    FRooms.setLockOpenMode(room, alwaysOpen ? TNLockOpenDoorMode::Always : TNLockOpenDoorMode::NoShow);
}

void TDoorCommands::ended(const Batch &batch)
{
    QStringList refused = batch.refused;
    // Not answered at all: the command was withdrawn or the server was lost.
    for (int room : batch.waiting)
        refused.append(QStringLiteral("%1: %2").arg(room).arg(VelLang.ControlMsg(NoAnswer)));
    if (refused.isEmpty())
        return;
    bool found = false;
    QString text = VelLang.ReadString(QStringLiteral("MainForm"), QStringLiteral("LocksRefused"), &found);
    if (!found || text.isEmpty())
        text = QStringLiteral("These locks did not take the command: %s");
    Notices::post(VelFormat(text, {refused.join(QStringLiteral("; "))}), NoticeWarning);
}
