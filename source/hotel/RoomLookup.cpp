/*
 * Answers room questions against roominfo and the building and floor tables: existence, lock type
 * and device code, building and floor, room text, state and counts. It also writes a room's state,
 * flag and long-open setting. Each method runs its own bound query on the connection given at
 * construction, so calls need no order. List fillers return text items, with "0" standing for an
 * empty result or leading the building list. Two free functions convert floor numbers to and from
 * floor-card codes.
 */
#include "hotel/RoomLookup.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/Occupancy.h"

#include <QSqlQuery>

using namespace Sql;
using namespace Db::Tables;

namespace {

// Only the first eight slots of a room array are converted; later entries stay as they are.
constexpr int MaxRoomSlots = 8;

// Returns the first column of each row, or the single item "0" when the query gives no rows.
QStringList listOrZero(QSqlQuery &query)
{
    QStringList items;
    while (query.next())
        items << query.value(0).toString();
    if (items.isEmpty())
        items << QStringLiteral("0");
    return items;
}

// "SELECT <column> FROM roominfo WHERE room = ?"
QString roomColumn(QLatin1String column)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, R::table, R::room);
}

}

RoomLookup::RoomLookup(const QSqlDatabase &db) : FDb(db) {}

// Valid only when a row is found, since the default is an invalid QVariant.
bool RoomLookup::RoomExists(int room) { return scalar(FDb, roomColumn(R::ID), {room}, QVariant()).isValid(); }

// mac is cleared first, so a missing room or a room that fails the rule leaves it empty. The code
// is trimmed before the rule sees it, so an all-space code fails.
bool RoomLookup::GetNetworkLockMac(int room, QString &mac)
{
    mac.clear();
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?").arg(R::locktype, R::mac, R::table, R::room),
            {room});
    if (!query.next())
        return false;
    const QString deviceCode = query.value(1).toString().trimmed();
    if (!NetworkLockRule::isNetworkLock(toInt(query.value(0)), deviceCode))
        return false;
    mac = deviceCode;
    return true;
}

int RoomLookup::GetRoomLockType(int room) { return toInt(scalar(FDb, roomColumn(R::locktype), {room}, 0)); }

bool RoomLookup::IsNetworkLockRoom(int room)
{
    QString mac;
    return GetNetworkLockMac(room, mac);
}

// data[0] holds a room number; building and floor go into data[1] and data[2]. Spans shorter than
// three and unknown rooms leave the data untouched.
void RoomLookup::FillRoomBuildingFloor(std::span<quint16> data)
{
    if (data.size() < 3)
        return;
    int building = 0, floor = 0;
    if (!readBuildingFloor(int(data[0]), building, floor))
        return;
    data[1] = quint16(building);
    data[2] = quint16(floor);
}

// Both outputs are zeroed first, so an unknown room reads as building 0, floor 0.
void RoomLookup::GetRoomBuildingFloor(int room, int &building, int &floor)
{
    building = 0;
    floor = 0;
    readBuildingFloor(room, building, floor);
}

bool RoomLookup::readBuildingFloor(int room, int &building, int &floor)
{
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?").arg(R::building, R::floor, R::table, R::room),
            {room});
    if (!query.next())
        return false;
    building = toInt(query.value(0));
    floor = toInt(query.value(1));
    return true;
}

// Room 0 returns empty text without a query.
QString RoomLookup::GetRoomStr(int room)
{
    if (room == 0)
        return {};
    return scalar(FDb, roomColumn(R::room_str), {room}, QString()).toString();
}

// When several rooms share the text, ORDER BY makes the lowest room number win; 0 when none
// matches.
int RoomLookup::GetRoomByRoomStr(const QString &roomStr)
{
    return toInt(
        scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1").arg(R::room, R::table, R::room_str),
               {roomStr}, 0));
}

// Each nonzero slot is replaced by that room's ID. A number with no room becomes 0, and zero slots
// are skipped.
void RoomLookup::RoomNumbersToIDs(std::span<quint16> rooms)
{
    for (size_t i = 0; i < rooms.size() && i < MaxRoomSlots; ++i)
        if (rooms[i] != 0)
            rooms[i] = quint16(toInt(scalar(FDb, roomColumn(R::ID), {int(rooms[i])}, 0)));
}

// The reverse of RoomNumbersToIDs over the same eight slots. The statement is built once and
// reused for each slot.
void RoomLookup::RoomIDsToNumbers(std::span<quint16> ids)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(R::room, R::table, R::ID);
    for (size_t i = 0; i < ids.size() && i < MaxRoomSlots; ++i)
        if (ids[i] != 0)
            ids[i] = quint16(toInt(scalar(FDb, sql, {int(ids[i])}, 0)));
}

// An empty name gives none without a query. Duplicate names resolve to the lowest ID. The name is
// matched as given, while GetFloorID trims its name first.
std::optional<int> RoomLookup::GetBuildingID(const QString &buildingName)
{
    if (buildingName.isEmpty())
        return std::nullopt;
    const QVariant id = scalar(FDb,
                               QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                                   .arg(B::building_id, B::table, B::building_name),
                               {buildingName}, QVariant());
    return id.isValid() ? std::optional<int>(toInt(id)) : std::nullopt;
}

std::optional<int> RoomLookup::GetFloorID(const QString &floorName)
{
    const QString name = floorName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const QVariant id =
        scalar(FDb,
               QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1").arg(F::floor_id, F::table, F::floor_name),
               {name}, QVariant());
    return id.isValid() ? std::optional<int>(toInt(id)) : std::nullopt;
}

QString RoomLookup::GetBuildingName(int buildingId)
{
    return scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(B::building_name, B::table, B::building_id),
                  {buildingId}, QString())
        .toString();
}

// Floors from -128 to 127 except 0 map to one byte, with negatives wrapped: 5 gives 5, -1 gives
// 255, -128 gives 128. Floor 0 and out-of-range floors give none.
std::optional<quint16> FloorCardCode(int floor)
{
    if (floor == 0 || floor < -128 || floor > 127)
        return std::nullopt;
    return quint16(floor < 0 ? floor + 256 : floor);
}

// Reverses FloorCardCode: 255 gives -1, 128 gives -128, 5 gives 5. Codes above 255 come back
// unchanged.
int FloorOfCardCode(quint16 code) { return code >= 128 && code <= 255 ? int(code) - 256 : int(code); }

// The ground-floor name matches without regard to case. Other text must parse as a whole integer
// after trimming, or the result is none.
std::optional<int> RoomLookup::floorCode(const QString &item)
{
    const QString text = item.trimmed();
    if (text.compare(F::GroundFloorName, Qt::CaseInsensitive) == 0)
        return F::GroundFloor;
    bool ok = false;
    const int code = text.toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

QString RoomLookup::floorItem(int floor)
{
    return floor == F::GroundFloor ? QString(F::GroundFloorName) : QString::number(floor);
}

// Each comma-separated item keeps its position, and an unparsable item or unknown ID yields an
// empty name. For example, "1,x,3" gives "name1,,name3". Blank input returns empty text.
QString RoomLookup::GetFloorNames(const QString &floorIds)
{
    if (floorIds.trimmed().isEmpty())
        return {};
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(F::floor_name, F::table, F::floor_id);
    QStringList names;
    for (const QString &item : floorIds.split(u',')) {
        const std::optional<int> id = floorCode(item);
        names << (id ? scalar(FDb, sql, {*id}, QString()).toString() : QString());
    }
    return names.join(u',');
}

QStringList RoomLookup::FillFloorNames()
{
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(F::floor_name, F::table, F::floor_id));
    return listOrZero(query);
}

QStringList RoomLookup::FillFloorIDs()
{
    QSqlQuery query = run(FDb, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(F::floor_id, F::table));
    return listOrZero(query);
}

// Names of the floors that rooms of this building use, ordered by floor ID, or "0" when none.
QStringList RoomLookup::FillBuildingFloorNames(int building)
{
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (SELECT %4 FROM %5 WHERE %6 = ?) ORDER BY %3")
                              .arg(F::floor_name, F::table, F::floor_id, R::floor, R::table, R::building),
                          {building});
    return listOrZero(query);
}

// Distinct non-NULL floor numbers of the building's rooms as text, or "0" when none.
QStringList RoomLookup::GetBuildingFloorList(int building)
{
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 = ? AND %1 IS NOT NULL ORDER BY %1")
                              .arg(R::floor, R::table, R::building),
                          {building});
    return listOrZero(query);
}

// "0" always leads, even when the building table is empty, so the names start at index 1.
QStringList RoomLookup::FillBuildingNames()
{
    QStringList items{QStringLiteral("0")};
    for (const TBuildingChoice &building : GetBuildings())
        items << building.name;
    return items;
}

QList<TBuildingChoice> RoomLookup::GetBuildings()
{
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(B::building_id, B::building_name, B::table));
    QList<TBuildingChoice> buildings;
    while (query.next())
        buildings.append({toInt(query.value(0)), query.value(1).toString()});
    return buildings;
}

void RoomLookup::SetRoomState(int state, int room)
{
    run(FDb, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(R::table, R::roomstate, R::room), {state, room});
}

// The update skips rooms in the occupied or expired state, so a stay's state is never overwritten
// here. It returns false when no row changed.
bool RoomLookup::SetStateOfRoomWithoutStay(int state, int room)
{
    const QSqlQuery q = run(FDb,
                            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 NOT IN (?, ?)")
                                .arg(R::table, R::roomstate, R::room),
                            {state, room, Occupancy::OccupiedState, Occupancy::ExpiredState});
    return q.numRowsAffected() > 0;
}

int RoomLookup::GetRoomState(int room)
{
    if (room == 0)
        return 0;
    return toInt(scalar(FDb, roomColumn(R::roomstate), {room}, 0));
}

void RoomLookup::SetRoomFlag(int room, int flag)
{
    run(FDb, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(R::table, R::Flag, R::room), {flag, room});
}

// The network-lock condition limits the update, so a room without a network lock keeps its value.
void RoomLookup::SetLongOpenDoor(int room, int value)
{
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 AND %4 = ?")
            .arg(R::table, R::Longopendoor, NetworkLockRule::sqlCondition(), R::room),
        {value, room});
}

int RoomLookup::GetRoomCountByState(int state)
{
    return toInt(
        scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(R::table, R::roomstate), {state}, 0));
}

int RoomLookup::GetTotalRoomCount()
{
    return toInt(scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1").arg(R::table), {}, 0));
}

// Rooms with a NULL state count toward Total but go into no ByState entry, so ByState can sum to
// less than Total.
RoomLookup::StateCounts RoomLookup::GetRoomCountsByState()
{
    StateCounts counts;
    QSqlQuery query = run(FDb, QStringLiteral("SELECT %2, COUNT(*) FROM %1 GROUP BY %2").arg(R::table, R::roomstate));
    while (query.next()) {
        const int rooms = toInt(query.value(1));
        counts.Total += rooms;
        if (!query.value(0).isNull())
            counts.ByState[toInt(query.value(0))] += rooms;
    }
    return counts;
}

// Tables are checked in order and the first empty one decides: 1 for buildings, 2 for floors, 3
// for room types, 0 when all have rows. With no buildings and no floors, the result is 1.
int RoomLookup::CheckBaseDataExists()
{
    auto empty = [this](QLatin1String table) {
        return !scalar(FDb, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table), {}, QVariant()).isValid();
    };
    if (empty(B::table))
        return 1;
    if (empty(F::table))
        return 2;
    if (empty(Db::RoomType::table))
        return 3;
    return 0;
}
