/*
 * Decides whether an operator's group may work on a list of rooms by looking up one row per
 * non-zero room in table L, keyed by group and room. The short overload takes the operator and
 * group from LockSystemInfo and delegates to the full one.
 */
#include "hotel/RoomPermission.h"

#include "core/DbSchema.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "hotel/GroupRights.h"

#include <algorithm>

using namespace Db::Tables;

namespace {
constexpr int RoomsCheckedByDefault = 8;
}

bool CheckOperatorRoomLimit(const QSqlDatabase &db, std::span<const int> rooms, bool allRooms)
{
    return CheckOperatorRoomLimit(db, LockSystemInfo.MakeUser, LockSystemInfo.GroupID, rooms, allRooms);
}

bool CheckOperatorRoomLimit(const QSqlDatabase &db, const QString &operatorId, int groupId, std::span<const int> rooms,
                            bool allRooms)
{
    if (IsUnlimitedOperator(operatorId, groupId))
        return true;
    const QString sql =
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = ? LIMIT 1").arg(L::table, L::GroupID, L::room);
    // Without allRooms only the first eight slots count. For example, twelve rooms with allRooms
    // false checks only indices 0 to 7.
    const size_t count = allRooms ? rooms.size() : std::min<size_t>(rooms.size(), RoomsCheckedByDefault);
    for (size_t i = 0; i < count; ++i) {
        if (rooms[i] == 0)
            continue;
        // An invalid result, the default passed here, means the group has no row for that room.
        // The check then refuses at once without looking at the rest.
        if (!Sql::scalar(db, sql, {groupId, rooms[i]}, QVariant()).isValid())
            return false;
    }
    return true;
}

// Kind 1 gives 188; any other kind gives 114.
int RoomPermissionRefusalText(int kind) { return kind == 1 ? 188 : 114; }
