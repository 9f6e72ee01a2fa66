/*
 * Works out which network room locks and common doors a card reaches from its type and scope, and
 * stamps each device entry with the card's number, type, validity and deadbolt flag. ScopeExplain
 * writes the scope text and ExplainNumbers reads it back. CardScopeOfRow turns an issued-card row
 * into the TCardScope that GetCardReach takes. CardsReachingRoom applies that rule to every valid
 * card for one room, and ReachLost compares two reaches to find the devices that must delete a
 * card. All lookups run on the connection passed in.
 */
#include "hotel/CardReach.h"

#include "hotel/CardType.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

using namespace Db::Tables;

namespace {

// Devices match by room and by MAC text, trimmed and compared without regard to case. Validity and
// other fields are ignored, so a device whose card only changed dates is not counted as lost.
bool sameDevice(const TNetworkLockInfo &a, const TNetworkLockInfo &b)
{
    return a.Room == b.Room && a.Mac.trimmed().compare(b.Mac.trimmed(), Qt::CaseInsensitive) == 0;
}

// Keeps, in their order, the entries of `from` that have no matching device in `kept`. Duplicates
// in `from` are each kept.
TTCPIPLockInfos without(const TTCPIPLockInfos &from, const TTCPIPLockInfos &kept)
{
    TTCPIPLockInfos lost;
    for (const TNetworkLockInfo &entry : from)
        if (std::none_of(kept.begin(), kept.end(), [&](const TNetworkLockInfo &k) { return sameDevice(entry, k); }))
            lost << entry;
    return lost;
}

}

QString ScopeExplain(int type, const std::array<int, 4> &numbers, TScopeExplain form)
{
    if (!HasScopeExplain(type))
        return {};
    // Only the Made form of a floor card writes floors through RoomLookup::floorItem. Rewritten
    // writes plain numbers.
    const bool groundAsG = type == ctFloor && form == TScopeExplain::Made;
    QStringList items;
    // Every slot is written, zeros included, except a building card's zero slots: a district card
    // over {3,0,0,0} gives "3,0,0,0" in either form.
    for (int number : numbers)
        if (type != ctBuilding || number != 0)   // a building card names only the buildings it opens
            items << (groundAsG ? RoomLookup::floorItem(number) : QString::number(number));
    // Only a building card with all slots 0 leaves no items. Made then writes "0" and Rewritten an
    // empty string.
    if (items.isEmpty() && form == TScopeExplain::Made)
        return QStringLiteral("0");
    return items.join(u',');
}

std::array<int, 4> ExplainNumbers(const QString &explain, bool floors)
{
    std::array<int, 4> numbers{};
    const QStringList items = explain.split(u',');
    // Items past the fourth are ignored and missing ones stay 0: "5,x" gives {5,0,0,0}.
    for (int i = 0; i < int(numbers.size()) && i < items.size(); ++i) {
        bool ok = false;
        const int n = items[i].trimmed().toInt(&ok);
        // Floor items go through RoomLookup::floorCode so that "G" can be read. An item that
        // cannot be read becomes 0 in both branches.
        numbers[size_t(i)] = floors ? RoomLookup::floorCode(items[i]).value_or(0) : (ok ? n : 0);
    }
    return numbers;
}

TCardScope CardScopeOfRow(const TGuestInfo &row)
{
    TCardScope scope;
    scope.type = row.CardType;
    scope.building = row.Building;
    const std::array<int, 4> numbers = ExplainNumbers(row.Explain, row.CardType == ctFloor);
    // A floor card's floor numbers become card codes through FloorCardCode, 0 when there is none.
    // Other types clamp negative numbers to 0.
    for (size_t i = 0; i < numbers.size(); ++i)
        scope.numbers[i] =
            row.CardType == ctFloor ? FloorCardCode(numbers[i]).value_or(0) : quint16(std::max(numbers[i], 0));
    scope.start = row.StartTime;
    scope.end = row.EndTime;
    scope.deadbolt = row.rDeadboltoverride;
    return scope;
}

TCardReach GetCardReach(const QSqlDatabase &db, const QString &rom, const TCardScope &scope)
{
    NetworkLockLists lists(db);
    TCardReach reach;
    switch (scope.type) {
    case ctGuest: reach.locks = lists.GetCardNetworkLocks(rom); break;
    case ctFloor: reach.locks = lists.GetFloorLocksForCard(rom, scope.building, scope.numbers); break;
    case ctDistrict:
        // A packet card opens its own rooms; another district card its districts.
        if (std::optional<TTCPIPLockInfos> packet = lists.GetPacketCardLocks(rom))
            reach.locks = *packet;
        else
            reach.locks = lists.GetDistrictLocksForCard(rom, scope.numbers);
        break;
    case ctBuilding: reach.locks = lists.GetBuildingLocksForCard(rom, scope.numbers); break;
    // Any other type reaches every network lock when OpensEveryDoor holds for it, and no room
    // otherwise.
    default:
        if (OpensEveryDoor(scope.type))
            reach.locks = lists.GetAllLocksForCard(rom);
        break;
    }
    const std::array<quint16, 4> noDefaultDoors{};
    reach.doors = lists.GetCardCommonDoorLocks(rom, noDefaultDoors);
    // Both lists are stamped after the lookup, so every entry carries this scope's validity and
    // deadbolt flag and the card's number, whatever the lookup set.
    StampCard(reach.locks, rom, scope);
    StampCard(reach.doors, rom, scope);
    return reach;
}

TTCPIPLockInfos CardsReachingRoom(const QSqlDatabase &db, int room)
{
    // Room 0 names no room and finds nothing.
    if (room == 0)
        return {};
    struct Card {
        TGuestInfo row;         // its latest valid row: the scope it was made with
        bool ownRoom = false;   // a valid row of the room itself
    };
    // Rows are read in ID order and each later row overwrites a card's fields, so its last valid
    // row gives the scope. `order` keeps the first-seen order for the result.
    QHash<QString, Card> cards;
    QStringList order;
    QSqlQuery q =
        Sql::run(db, QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %10 = 0 ORDER BY %11")
                         .arg(M::rom, M::cardtype, M::building, M::explain, M::starttime, M::endtime,
                              M::Deadboltoverride, M::room, M::table)
                         .arg(M::cardstatus, M::ID));
    while (q.next()) {
        // Numbers are trimmed and upper-cased so that differently written rows of one card merge.
        // Rows without a number are skipped.
        const QString rom = q.value(0).toString().trimmed().toUpper();
        if (rom.isEmpty())
            continue;
        if (!cards.contains(rom))
            order << rom;
        Card &card = cards[rom];
        card.row.CardType = Sql::toInt(q.value(1));
        card.row.Building = Sql::toInt(q.value(2));
        card.row.Explain = q.value(3).toString();
        card.row.StartTime = SqlDate::fromSql(q.value(4));
        card.row.EndTime = SqlDate::fromSql(q.value(5));
        card.row.rDeadboltoverride = Sql::toBool(q.value(6));
        // ownRoom stays true once any valid row of the card names this room.
        card.ownRoom = card.ownRoom || Sql::toInt(q.value(7)) == room;
    }
    TTCPIPLockInfos found;
    for (const QString &rom : std::as_const(order)) {
        const Card &card = cards[rom];
        // A guest card reaches only the rooms of its rows: no need to ask.
        if (card.row.CardType == ctGuest && !card.ownRoom)
            continue;
        // GetCardReach runs its own queries for each remaining card, and only the entries for this
        // room are kept.
        const TCardReach reach = GetCardReach(db, rom, CardScopeOfRow(card.row));
        for (const TNetworkLockInfo &entry : reach.locks)
            if (entry.Room == room)
                found << entry;
    }
    return found;
}

TTCPIPLockInfos GetStaffRightsReach(const QSqlDatabase &db, int stafferId, const QString &rom, const QList<int> &rooms)
{
    // Staff rights are given on TCP/IP locks only (the room chooser offers no other).
    QString sql =
        QStringLiteral("SELECT A.%1, A.%2, A.%3, A.%4, B.%5, B.%6, B.%7 FROM %8 A INNER JOIN %9 B ON A.%1 = B.%10 "
                       "WHERE A.%2 = ? AND B.%11 = ?")
            .arg(R::room, R::locktype, R::ipadder, R::mac, SR::begdatetime, SR::enddatetime, SR::ReverseLock, R::table,
                 SR::table, SR::room, SR::stafferid);
    // The bound values follow the placeholders in order: lock type, staff member, then each room
    // of the IN list.
    QVariantList values{NetworkLockRule::TcpIpLock, stafferId};
    // An empty `rooms` adds no filter, so every right of the staff member is returned. The inner
    // join drops rights whose room has no row in the rooms table.
    if (!rooms.isEmpty()) {
        QStringList marks;
        for (int room : rooms) {
            marks << QStringLiteral("?");
            values << room;
        }
        sql += QStringLiteral(" AND B.%1 IN (%2)").arg(SR::room, marks.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral(" ORDER BY B.%1").arg(SR::room);
    QSqlQuery q = Sql::run(db, sql, values);
    // A blank card number gives entries with an empty CardNumber instead of calling
    // LockCardNumber.
    const QString cardNumber = rom.trimmed().isEmpty() ? QString() : NetworkLockLists::LockCardNumber(rom.trimmed());
    TTCPIPLockInfos locks;
    while (q.next()) {
        TNetworkLockInfo entry;
        entry.Room = Sql::toInt(q.value(0));
        entry.DeviceType = Sql::toInt(q.value(1));
        entry.IpAdder = q.value(2).toString();
        entry.Mac = q.value(3).toString();
        entry.BegDateTime = SqlDate::fromSql(q.value(4));
        entry.EndDateTime = SqlDate::fromSql(q.value(5));
        // The right's reverse-lock flag becomes DeadboltId 1 or 0.
        entry.DeadboltId = Sql::toBool(q.value(6)) ? 1 : 0;
        entry.CardNumber = cardNumber;
        entry.CardRom = rom.trimmed().toUpper();
        entry.CardType = LockListCardType;
        entry.UserCardType = StaffRightCardType;
        entry.DoorNumber = 1;
        locks << entry;
    }
    return locks;
}

TTCPIPLockInfos CommonDoorDevices(const QSqlDatabase &db, const TCommonDoorMask &mask)
{
    return NetworkLockLists(db).GetCardCommonDoorLocks(QString(), mask);
}

void StampCard(TTCPIPLockInfos &devices, const QString &rom, const TCardScope &scope)
{
    const QString cardNumber = NetworkLockLists::LockCardNumber(rom);
    for (TNetworkLockInfo &entry : devices) {
        entry.CardNumber = cardNumber;
        entry.CardRom = rom.trimmed().toUpper();
        entry.CardType = LockListCardType;
        entry.UserCardType = scope.type;
        entry.DoorNumber = 1;
        entry.BegDateTime = scope.start;
        entry.EndDateTime = scope.end;
        // Every-door types always set the deadbolt flag; other types follow scope.deadbolt.
        entry.DeadboltId = OpensEveryDoor(scope.type) || scope.deadbolt ? 1 : 0;
    }
}

TCardReach ReachLost(const TCardReach &before, const TCardReach &after)
{
    // Room locks and common doors are compared separately, since a door's ID in Room can equal a
    // room number.
    return {without(before.locks, after.locks), without(before.doors, after.doors)};
}
