/*
 * Reads and writes the TCP network lock parameters kept on the room rows, and builds the device
 * entries the maintenance commands take. Rows selects only rooms whose lock type is the TCP/IP
 * lock. ReloadEntries filters those rows by the requested rooms, then expands each into its card
 * entries. Save, CardEntries and InitializeEntries check the service right first, so a refused
 * right stops them before any query runs.
 */
#include "network/NetworkLockParameters.h"

#include "hotel/CardReach.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/ServiceRights.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>

using namespace Db::Tables;

NetworkLockParameters::NetworkLockParameters(const QSqlDatabase &db) : FDb(db) {}

QList<TLockParameterRow> NetworkLockParameters::Rows()
{
    // The lock type (%5) appears both in the select list and in the WHERE, so the one bound value
    // keeps only TCP/IP locks. Addresses and MACs are trimmed as they are read.
    QSqlQuery q = Sql::run(FDb,
                           QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %5 = ? ORDER BY %1")
                               .arg(R::room, R::floor, R::ipadder, R::mac, R::locktype, R::doordelaytime,
                                    R::datasavemode, R::hostilitybrushcard, R::table),
                           {NetworkLockRule::TcpIpLock});
    QList<TLockParameterRow> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().trimmed(),
                     q.value(3).toString().trimmed(), q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(),
                     q.value(7).toInt()});
    return rows;
}

QList<QPair<int, QString>> NetworkLockParameters::DataSaveModes()
{
    QSqlQuery q =
        Sql::run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(DS::ID, DS::Mode_title, DS::table));
    QList<QPair<int, QString>> modes;
    while (q.next())
        modes.append({q.value(0).toInt(), q.value(1).toString()});
    return modes;
}

std::optional<int> NetworkLockParameters::Save(const TLockParameterRow &row)
{
    EnsureServiceRight(FDb, TService::LockParameters);
    // Door delay is checked first, so a row with both values out of range reports only the
    // door-delay text. Nothing is written in either case.
    if (!NetworkLockRule::doorDelayAccepted(row.DoorDelayTime))
        return TextDoorDelayRange;
    if (!NetworkLockRule::invalidCardsAccepted(row.HostilityBrushCard))
        return TextInvalidCardCountRange;
    // Only the three parameters are written, keyed on the room; the row's address, MAC and lock
    // type are ignored.
    Sql::run(FDb,
             QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ?")
                 .arg(R::table, R::doordelaytime, R::datasavemode, R::hostilitybrushcard, R::room),
             {row.DoorDelayTime, row.DataSaveMode, row.HostilityBrushCard, row.Room});
    return std::nullopt;
}

TNetworkLockInfo NetworkLockParameters::ParameterEntry(const TLockParameterRow &row)
{
    TNetworkLockInfo entry;
    // The present address fills both the new and the current address, so the parameter command
    // leaves the lock's address unchanged.
    entry.NewIpAdr = row.IpAdder;
    entry.IpAdder = row.IpAdder;
    entry.Mac = row.Mac;
    entry.DeviceType = row.LockType;
    entry.Room = row.Room;
    entry.DoorDelayTime = row.DoorDelayTime;
    entry.datasavemode = row.DataSaveMode;
    entry.hostilitybrushcard = row.HostilityBrushCard;
    return entry;
}

TTCPIPLockInfos NetworkLockParameters::CardEntries(const TLockParameterRow &row)
{
    EnsureServiceRight(FDb, TService::LockParameters);
    // Each card by the one rule of what it reaches, stamped as when it was
    // made: its own type travels with it.
    TTCPIPLockInfos cards = CardsReachingRoom(FDb, row.Room);
    // Each card keeps the fields CardsReachingRoom gave it; only its addressing (IP, MAC, device
    // type and room) is replaced with this lock's.
    for (TNetworkLockInfo &card : cards) {
        card.IpAdder = row.IpAdder;
        card.Mac = row.Mac;
        card.DeviceType = row.LockType;
        card.Room = row.Room;
    }
    return cards;
}

TTCPIPLockInfos NetworkLockParameters::ReloadEntries(const QList<int> &rooms)
{
    TTCPIPLockInfos entries;
    // Rooms in the list with no TCP/IP lock row add nothing. Each matching row checks the right
    // again through CardEntries.
    for (const TLockParameterRow &row : Rows())
        if (rooms.contains(row.Room))
            entries << CardEntries(row);
    return entries;
}

TTCPIPLockInfos NetworkLockParameters::InitializeEntries(const QList<int> &rooms, int option, QList<int> *skipped)
{
    EnsureServiceRight(FDb, TService::DeviceInitialisation);
    TTCPIPLockInfos entries = NetworkLockLists(FDb).GetRoomLocks(rooms, skipped);
    // Every entry gets the same initialisation option.
    for (TNetworkLockInfo &entry : entries)
        entry.InitializeOption = option;
    return entries;
}
