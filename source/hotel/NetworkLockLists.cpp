/*
 * Builds the device lists that network commands carry, and answers lookups, counts and checks
 * about lock devices, all by queries on the connection given to the constructor. Card lists come
 * either from the card's valid rows or from a scope such as floors, buildings, districts, packet
 * rooms or common doors. Each entry is read through roomColumns or doorColumns and filled by
 * roomEntry, roomEntries or doorEntry. Room lists for cards use NetworkLockRule's condition, while
 * the IP lists, door lists and duplicate checks use the TCP/IP lock type alone. Scope queries are
 * skipped when no scope number is left, because an empty IN list is not valid SQL.
 */
#include "hotel/NetworkLockLists.h"

#include "hotel/Occupancy.h"
#include "hotel/CardType.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/RoomLookup.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <array>

using Sql::run;
using Sql::toInt;

namespace {
using namespace Db::Tables;

// Rooms that take cards by network commands are those of NetworkLockRule.
// TCP/IP locks alone are meant by the IP settings' lock list and duplicate
// checks (only they have addresses) and by every common-door list: doors are
// networked only as TCP/IP locks, the only doors the lock server is told of.
constexpr int TcpLock = NetworkLockRule::TcpIpLock;

// The floors of up to four card codes (FloorCardCode), empty slots left out.
QList<int> floorsOfCodes(std::span<const quint16> codes)
{
    // Reads at most four slots even when the span is longer, and a zero slot is empty and yields
    // no floor, so codes {a, 0, b} give two floors.
    QList<int> floors;
    for (std::size_t i = 0; i < codes.size() && i < 4; ++i)
        if (codes[i] != 0)
            floors << FloorOfCardCode(codes[i]);
    return floors;
}

// Builds the bound-parameter list of an IN clause: 3 gives "?, ?, ?". A count of 0 gives an empty
// string, which callers never send because they return early on an empty scope.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QVariantList values(const QList<int> &numbers)
{
    // Keeps the numbers' order, so they line up one to one with placeholders of the same count.
    QVariantList list;
    for (int n : numbers)
        list << n;
    return list;
}

// The column list every room entry is read from, and the entry it gives.
QString roomColumns(const QString &alias)
{
    // roomEntry reads this column order by position: room 0, lock type 1, IP 2, MAC 3, subnet mask
    // 4, gateway 5. An alias prefixes each name for joined queries.
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringList{p + R::room, p + R::locktype, p + R::ipadder, p + R::mac, p + R::SubnetMask, p + R::Gateway}
        .join(QStringLiteral(", "));
}

TNetworkLockInfo roomEntry(const QSqlQuery &q, bool withNetwork)
{
    // The query's first six columns must be those of roomColumns. Subnet mask and gateway are
    // taken only when withNetwork is set; otherwise they stay empty though selected.
    TNetworkLockInfo entry;
    entry.Room = toInt(q.value(0));
    entry.DeviceType = toInt(q.value(1));
    entry.IpAdder = q.value(2).toString();
    entry.Mac = q.value(3).toString();
    if (withNetwork) {
        entry.SubnetMask = q.value(4).toString();
        entry.Gateway = q.value(5).toString();
    }
    return entry;
}

QString doorColumns()
{
    // The same positional layout as roomColumns, with the door's ID where the room number is, so
    // doorEntry reads it the same way.
    return QStringList{CD::ID, CD::locktype, CD::ipaddress, CD::mac, CD::SubnetMask, CD::Gateway}.join(
        QStringLiteral(", "));
}

TNetworkLockInfo doorEntry(const QSqlQuery &q)
{
    // A common door's entry carries the door ID in Room, names the lock-list card type and
    // addresses door 1.
    TNetworkLockInfo entry;
    entry.Room = toInt(q.value(0));
    entry.DeviceType = toInt(q.value(1));
    entry.IpAdder = q.value(2).toString();
    entry.Mac = q.value(3).toString();
    entry.SubnetMask = q.value(4).toString();
    entry.Gateway = q.value(5).toString();
    entry.CardType = LockListCardType;
    entry.DoorNumber = 1;
    return entry;
}

// Card numbers are matched trimmed and upper-cased, so " 1a2b3c4d" finds a stored "1A2B3C4D".
QString cardKey(const QString &rom) { return rom.trimmed().toUpper(); }

// What a room entry carries besides the room: a lock-list entry names the
// list's card type, and door 1 where its command addresses a door.
enum class ListEntry { No, Yes, WithDoor };

// The room entries of a query over roomColumns, each carrying the card
// (`rom`) when there is one.
TTCPIPLockInfos roomEntries(QSqlQuery &q, const QString *rom, ListEntry list)
{
    // A null rom leaves CardNumber and CardRom empty, for lists that carry no card. Otherwise the
    // decimal lock number and the keyed card number are set together on every entry.
    TTCPIPLockInfos locks;
    while (q.next()) {
        TNetworkLockInfo entry = roomEntry(q, false);
        if (rom) {
            entry.CardNumber = NetworkLockLists::LockCardNumber(*rom);
            entry.CardRom = cardKey(*rom);
        }
        if (list != ListEntry::No)
            entry.CardType = LockListCardType;
        if (list == ListEntry::WithDoor)
            entry.DoorNumber = 1;
        locks << entry;
    }
    return locks;
}

}

// Every query below runs on this connection, so a worker thread passes its own.
NetworkLockLists::NetworkLockLists(const QSqlDatabase &db) : FDb(db) {}

QList<int> NetworkLockLists::ScopeNumbers(std::span<const quint16> numbers)
{
    // Keeps the first four slots' non-zero numbers in order; anything past the fourth slot is
    // ignored, so {3, 0, 5, 7, 9} gives 3, 5, 7.
    QList<int> list;
    for (std::size_t i = 0; i < numbers.size() && i < 4; ++i)
        if (numbers[i] != 0)
            list << numbers[i];
    return list;
}

QString NetworkLockLists::LockCardNumber(const QString &rom)
{
    // Only the last six characters count, read as hexadecimal with case ignored, and any other
    // character is skipped. "1234ABCD" gives 34ABCD, which is 3451853. At most six digits fit in
    // 24 bits, so the value cannot overflow.
    quint32 value = 0;
    for (QChar c : rom.right(6)) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (digit >= 0)
            value = (value << 4) | quint32(digit);
    }
    return QString::number(value);
}

TTCPIPLockInfos NetworkLockLists::GetCardNetworkLocks(const QString &rom)
{
    // The valid rows, not the stays: a card issued into a room that already
    // had an open stay is a further key with a row there but no stay of its
    // own, and a stay another guest's card kept open outlives this card's row.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 R INNER JOIN %3 M ON R.%4 = M.%5 "
                                     "WHERE M.%6 = ? AND %7 AND M.%8 = 0 ORDER BY M.%9")
                          .arg(roomColumns(QStringLiteral("R")), R::table, M::table, R::room, M::room, M::rom,
                               NetworkLockRule::sqlCondition(QStringLiteral("R")), M::cardstatus, M::ID),
                      {cardKey(rom)});
    // The join gives one entry per valid row in row order, so a room named by two valid rows of
    // this card appears twice. Only rooms meeting NetworkLockRule are joined in.
    return roomEntries(q, &rom, ListEntry::No);
}

TTCPIPLockInfos NetworkLockLists::GetAllLocksForCard(const QString &rom)
{
    // Every room meeting NetworkLockRule, in room ID order, each carrying the card and the
    // lock-list card type, regardless of which rooms the card's rows name.
    QSqlQuery q = run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                               .arg(roomColumns(QString()), R::table, NetworkLockRule::sqlCondition(), R::ID));
    return roomEntries(q, &rom, ListEntry::Yes);
}

TTCPIPLockInfos NetworkLockLists::roomsInScope(const QString *rom, const QString &scopeColumn,
                                               std::span<const quint16> numbers, bool withDoorNumber)
{
    const QList<int> scope = ScopeNumbers(numbers);
    // With no non-zero number the query is skipped, since an IN list needs at least one value.
    // withDoorNumber sets door 1; the card lists pass false.
    if (scope.isEmpty())
        return {};
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 IN (%5) ORDER BY %6")
                          .arg(roomColumns(QString()), R::table, NetworkLockRule::sqlCondition(), scopeColumn,
                               placeholders(scope.size()), R::ID),
                      values(scope));
    return roomEntries(q, rom, withDoorNumber ? ListEntry::WithDoor : ListEntry::Yes);
}

TTCPIPLockInfos NetworkLockLists::GetFloorLocksForCard(const QString &rom, int building,
                                                       std::span<const quint16> floors)
{
    // Card codes become floors. Building 0 or no floor gives an empty list without a query.
    const QList<int> scope = floorsOfCodes(floors);
    if (building == 0 || scope.isEmpty())
        return {};
    // The building is bound first because its placeholder comes before the floors' in the
    // statement.
    QVariantList bound{building};
    bound << values(scope);
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 = ? AND %5 IN (%6) ORDER BY %7")
                          .arg(roomColumns(QString()), R::table, NetworkLockRule::sqlCondition(), R::building, R::floor,
                               placeholders(scope.size()), R::ID),
                      bound);
    return roomEntries(q, &rom, ListEntry::WithDoor);
}

TTCPIPLockInfos NetworkLockLists::GetBuildingLocksForCard(const QString &rom, std::span<const quint16> buildings)
{
    // Building and district card lists differ only in the scope column; their entries carry the
    // card but no door number.
    return roomsInScope(&rom, R::building, buildings, false);
}

TTCPIPLockInfos NetworkLockLists::GetDistrictLocksForCard(const QString &rom, std::span<const quint16> districts)
{
    return roomsInScope(&rom, R::district, districts, false);
}

std::optional<TTCPIPLockInfos> NetworkLockLists::GetPacketCardLocks(const QString &rom)
{
    // A packet card's room rows are written with its valid row, at the same
    // moment and with the packet number as district, already cancelled.
    const QString rows = QStringLiteral("FROM %1 P INNER JOIN %1 M ON P.%2 = M.%2 AND P.%3 = M.%3 AND P.%4 = M.%4 "
                                        "WHERE M.%2 = ? AND M.%5 = 0 AND M.%6 = ? AND P.%5 = 1 AND P.%6 = ? "
                                        "AND P.%7 IS NOT NULL")
                             .arg(M::table, M::rom, M::district, M::inputtime, M::cardstatus, M::cardtype, M::room);
    // The card number binds the first placeholder, then ctDistrict as the card type of the valid
    // row and then of the room rows, in the statement's order.
    const QVariantList keys{cardKey(rom), ctDistrict, ctDistrict};
    // No matching room row means the card is not a packet card (nullopt). A packet whose rooms all
    // fail the network rule instead gives an empty list.
    if (toInt(Sql::scalar(FDb, QStringLiteral("SELECT COUNT(*) ") + rows, keys, 0)) == 0)
        return std::nullopt;
    // DISTINCT keeps one entry per packet room even when several cancelled rows name it. Entries
    // come in room number order, and only rooms meeting NetworkLockRule are kept.
    QSqlQuery q =
        run(FDb,
            QStringLiteral("SELECT %1 FROM %2 R INNER JOIN (SELECT DISTINCT P.%3 AS packetroom %4) C ON R.%5 = "
                           "C.packetroom WHERE %6 ORDER BY R.%5")
                .arg(roomColumns(QStringLiteral("R")), R::table, M::room, rows, R::room,
                     NetworkLockRule::sqlCondition(QStringLiteral("R"))),
            keys);
    return roomEntries(q, &rom, ListEntry::No);
}

TTCPIPLockInfos NetworkLockLists::GetBuildingLocks(std::span<const quint16> buildings)
{
    // Lists without a card; each entry names the lock-list card type and addresses door 1.
    return roomsInScope(nullptr, R::building, buildings, true);
}

TTCPIPLockInfos NetworkLockLists::GetDistrictLocks(std::span<const quint16> districts)
{
    return roomsInScope(nullptr, R::district, districts, true);
}

TTCPIPLockInfos NetworkLockLists::GetCardCommonDoorLocks(const QString &rom,
                                                         std::span<const quint16, 4> defaultCommonDoors)
{
    // The defaults count only when rom is blank or the card has no valid row.
    TCommonDoorMask mask{};
    std::copy(defaultCommonDoors.begin(), defaultCommonDoors.end(), mask.begin());
    if (!rom.trimmed().isEmpty()) {
        QSqlQuery q = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND %4 = ? ORDER BY %5")
                              .arg(M::CommonDoors, M::table, M::cardstatus, M::rom, M::ID),
                          {cardKey(rom)});
        // The doors of every valid row: each row gave the card its doors.
        TCommonDoorMask rows{};
        // Once any valid row exists, the rows' doors replace the defaults entirely. If every row's
        // mask is empty, the card then has no doors.
        bool anyRow = false;
        while (q.next()) {
            anyRow = true;
            const TCommonDoorMask row = CommonDoorMask::fromTextOrEmpty(q.value(0).toString());
            // The merge is a per-group OR, so a door set in any valid row is included.
            for (size_t g = 0; g < rows.size(); ++g)
                rows[g] |= row[g];
        }
        if (anyRow)
            mask = rows;
    }
    const QList<int> ids = CommonDoorMask::doorIds(mask);
    // No door set means no query, since the IN list would be empty.
    if (ids.isEmpty())
        return {};
    // Only doors whose lock type is TCP/IP are returned, in door ID order; a set door of another
    // type is left out.
    QVariantList bound{TcpLock};
    bound << values(ids);
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 IN (%5) ORDER BY %4")
                          .arg(doorColumns(), CD::table, CD::locktype, CD::ID, placeholders(ids.size())),
                      bound);
    TTCPIPLockInfos locks;
    while (q.next())
        locks << doorEntry(q);
    return locks;
}

TTCPIPLockInfos NetworkLockLists::GetNetworkLockRooms()
{
    // Only rooms with the TCP/IP lock type, with subnet mask and gateway read. Each entry names
    // the lock-list card type and door 1.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                          .arg(roomColumns(QString()), R::table, R::locktype, R::ID),
                      {TcpLock});
    TTCPIPLockInfos locks;
    while (q.next()) {
        TNetworkLockInfo entry = roomEntry(q, true);
        entry.CardType = LockListCardType;
        entry.DoorNumber = 1;
        locks << entry;
    }
    return locks;
}

TTCPIPLockInfos NetworkLockLists::GetNetworkLockCommonDoors()
{
    // Every TCP/IP common door in ID order, built by doorEntry as in the card lists.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                          .arg(doorColumns(), CD::table, CD::locktype, CD::ID),
                      {TcpLock});
    TTCPIPLockInfos locks;
    while (q.next())
        locks << doorEntry(q);
    return locks;
}

TTCPIPLockInfos NetworkLockLists::GetRoomCardNetworkLocks(int room)
{
    // Room 0 gives an empty list without a query.
    if (room == 0)
        return {};
    // EXISTS, not "= (subquery)": a room may have two open stays.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1, M.%2 FROM %3 M INNER JOIN %4 R ON R.%5 = M.%6 "
                                     "WHERE M.%7 = 0 AND M.%6 = ? AND %8 "
                                     "AND EXISTS (SELECT 1 FROM %9 G WHERE G.%10 = M.%6 AND %11) "
                                     "ORDER BY M.%12")
                          .arg(roomColumns(QStringLiteral("R")), M::rom, M::table, R::table, R::room, M::room,
                               M::cardstatus, NetworkLockRule::sqlCondition(QStringLiteral("R")), G::table)
                          .arg(G::room, Occupancy::openStayCondition(QStringLiteral("G")), M::ID),
                      {room});
    TTCPIPLockInfos locks;
    while (q.next()) {
        TNetworkLockInfo entry = roomEntry(q, false);
        // Column 6 is the row's card number, just after the six roomColumns. Each entry carries
        // its own row's card, so the list has one entry per valid row of the room, in row order.
        // Rows are returned only while the room has an open stay and meets NetworkLockRule.
        entry.CardNumber = LockCardNumber(q.value(6).toString());
        entry.CardRom = cardKey(q.value(6).toString());
        locks << entry;
    }
    return locks;
}

TLockPlace NetworkLockLists::GetRoomByLockMac(const QString &mac)
{
    // The code is trimmed and upper-cased and compared with the upper-cased column, so case does
    // not matter. A blank code is not found.
    const QString code = mac.trimmed().toUpper();
    if (code.isEmpty())
        return {};
    QSqlQuery rooms = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND UPPER(%4) = ? ORDER BY %5")
                              .arg(R::room, R::table, NetworkLockRule::sqlCondition(), R::mac, R::ID),
                          {code});
    // Rooms are searched before doors, so a code used by both resolves to the room; within a table
    // the lowest ID wins.
    if (rooms.next())
        return {TLockPlace::Room, toInt(rooms.value(0))};
    QSqlQuery doors = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND UPPER(%4) = ? ORDER BY %1")
                              .arg(CD::ID, CD::table, CD::locktype, CD::mac),
                          {TcpLock, code});
    if (doors.next())
        return {TLockPlace::CommonDoor, toInt(doors.value(0))};
    return {};
}

int NetworkLockLists::GetRoomBySwitchMac(const QString &switchMac)
{
    // Unlike GetRoomByLockMac, there is no network rule and no door search. A blank or unknown
    // code gives 0, and duplicates resolve to the lowest row ID.
    const QString code = switchMac.trimmed().toUpper();
    if (code.isEmpty())
        return 0;
    return toInt(Sql::scalar(FDb,
                             QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(%3) = ? ORDER BY %4")
                                 .arg(R::room, R::table, R::switchmac, R::ID),
                             {code}, 0));
}

std::optional<TRoomInfo> NetworkLockLists::GetRoomInfo(int room)
{
    // Only IP, MAC, lock type and switch MAC are filled; other fields keep their defaults. Several
    // rows for one room resolve to the lowest ID, and no row gives nullopt.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ? ORDER BY %7")
                          .arg(R::ipadder, R::mac, R::locktype, R::switchmac, R::table, R::room, R::ID),
                      {room});
    if (!q.next())
        return std::nullopt;
    TRoomInfo info;
    info.IpAdder = q.value(0).toString();
    info.Mac = q.value(1).toString();
    info.LockType = toInt(q.value(2));
    info.switchmac = q.value(3).toString();
    return info;
}

TTCPIPLockInfos NetworkLockLists::GetRoomLocks(const QList<int> &rooms, QList<int> *missing)
{
    TTCPIPLockInfos locks;
    // Keeps the order of `rooms` and runs one lookup per room. Rooms with no row are skipped and,
    // when `missing` is given, appended to it. No network rule is applied here.
    for (int room : rooms) {
        const std::optional<TRoomInfo> info = GetRoomInfo(room);
        if (!info) {
            if (missing)
                missing->append(room);
            continue;
        }
        TNetworkLockInfo lock;
        lock.Room = room;
        lock.IpAdder = info->IpAdder;
        lock.Mac = info->Mac;
        lock.DeviceType = info->LockType;
        locks.append(lock);
    }
    return locks;
}

int NetworkLockLists::GetRoomCountByLockType(int lockType)
{
    // Counts by exact lock type, not by NetworkLockRule.
    return toInt(Sql::scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(R::table, R::locktype),
                             {lockType}, 0));
}

int NetworkLockLists::GetAllRoomCount()
{
    return toInt(Sql::scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1").arg(R::table), {}, 0));
}

int NetworkLockLists::countInScope(int lockType, const QString &scopeColumn, std::span<const quint16> numbers)
{
    // Same zero-dropping and four-slot limit as roomsInScope; an empty scope counts 0 without
    // querying.
    const QList<int> scope = ScopeNumbers(numbers);
    if (scope.isEmpty())
        return 0;
    QVariantList bound{lockType};
    bound << values(scope);
    return toInt(Sql::scalar(FDb,
                             QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 IN (%4)")
                                 .arg(R::table, R::locktype, scopeColumn, placeholders(scope.size())),
                             bound, 0));
}

int NetworkLockLists::CountLocksOnFloors(int lockType, int building, std::span<const quint16> floors)
{
    const QList<int> scope = floorsOfCodes(floors);
    // Same floor conversion and early return as GetFloorLocksForCard. The bound order (lock type,
    // building, then floors) follows the placeholders.
    if (building == 0 || scope.isEmpty())
        return 0;
    QVariantList bound{lockType, building};
    bound << values(scope);
    return toInt(Sql::scalar(FDb,
                             QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 = ? AND %4 IN (%5)")
                                 .arg(R::table, R::locktype, R::building, R::floor, placeholders(scope.size())),
                             bound, 0));
}

int NetworkLockLists::CountLocksInBuildings(int lockType, std::span<const quint16> buildings)
{
    return countInScope(lockType, R::building, buildings);
}

int NetworkLockLists::CountLocksInDistricts(int lockType, std::span<const quint16> districts)
{
    return countInScope(lockType, R::district, districts);
}

bool NetworkLockLists::hasDuplicates(const QString &table, const QString &column, bool skipNull)
{
    // Row counts as the distinct list and the full list give them: a NULL
    // counts once among the distinct values, like any other value. Both
    // tables name their lock type column the same.
    const QString where = QStringLiteral("%1 = %2%3")
                              .arg(R::locktype, QString::number(TcpLock),
                                   skipNull ? QStringLiteral(" AND %1 IS NOT NULL").arg(column) : QString());
    // The lock type is written into the text rather than bound, so both statements run without
    // parameters. skipNull removes rows whose column is NULL from both counts.
    const int all =
        toInt(Sql::scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), {}, 0));
    const int distinct = toInt(Sql::scalar(
        FDb, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT %1 FROM %2 WHERE %3) D").arg(column, table, where),
        {}, 0));
    // The counts differ only when some value repeats. With skipNull false, two rows with NULL
    // addresses give all 2 and distinct 1, so they count as duplicates.
    return all != distinct;
}

// With NULLs counted, several TCP/IP rooms without an address or MAC report duplicates.
bool NetworkLockLists::HasDuplicateLockIp() { return hasDuplicates(R::table, R::ipadder, false); }
bool NetworkLockLists::HasDuplicateLockMac() { return hasDuplicates(R::table, R::mac, false); }

bool NetworkLockLists::HasDuplicateIpAddress(DeviceTable table)
{
    // These checks skip NULLs, so unset addresses never count as duplicates. The door table uses
    // its own address column.
    return table == DeviceTable::Rooms ? hasDuplicates(R::table, R::ipadder, true)
                                       : hasDuplicates(CD::table, CD::ipaddress, true);
}

bool NetworkLockLists::HasDuplicateMac(DeviceTable table)
{
    // As for addresses, unset MACs are skipped, and the door table is checked on its own MAC
    // column.
    return table == DeviceTable::Rooms ? hasDuplicates(R::table, R::mac, true)
                                       : hasDuplicates(CD::table, CD::mac, true);
}

bool NetworkLockLists::IsValidIPAddress(const QString &text)
{
    // Any character other than a digit or dot fails at once, so signs, spaces and letters are
    // rejected before parsing.
    for (QChar c : text)
        if ((c < u'0' || c > u'9') && c != u'.')
            return false;
    const QStringList parts = text.split(u'.');
    // Exactly four parts are needed: "1.2.3" and "1.2.3.4." fail, and an empty text splits into
    // one part.
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return false;
    }
    return true;
}
