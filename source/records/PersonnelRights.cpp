/*
 * Answers, for one operator, which personnel changes he may make, from his ID, his group ID and
 * his group's row of rights. The rule methods combine the service rights with the cases of the
 * built-in operator and the administrator group. The two room methods query the room limit table,
 * comparing his group's rows with another group's.
 */
#include "records/PersonnelRights.h"

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"

#include <QSqlQuery>

using namespace Db::Tables;

TPersonnelRights::TPersonnelRights(const QString &operatorId, int groupId, std::optional<TGroupRights> groupRights)
    : FOperatorId(operatorId), FGroupId(groupId), FGroupRights(std::move(groupRights))
{
}

TPersonnelRights TPersonnelRights::current(const QSqlDatabase &db)
{
    return TPersonnelRights(LockSystemInfo.MakeUser, LockSystemInfo.GroupID,
                            TGroupRights::load(db, LockSystemInfo.GroupID));
}

// On a read failure the group row is left out. allows() is then false for every right unless
// isAdministrator holds, which needs only the ID and group.
TPersonnelRights TPersonnelRights::loggedOn(const QSqlDatabase &db)
{
    try {
        return current(db);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Operator rights not read: ") + e.message());
        return TPersonnelRights(LockSystemInfo.MakeUser, LockSystemInfo.GroupID, std::nullopt);
    }
}

bool TPersonnelRights::allows(Db::Name column) const
{
    return isAdministrator() || (FGroupRights && FGroupRights->allows(column));
}

bool TPersonnelRights::mayDeleteGroup(int groupId) const { return mayAddGroup() && groupId != AdministratorGroup; }

bool TPersonnelRights::mayEditGroupRights(int groupId) const
{
    return mayManageGroups() && groupId != AdministratorGroup && groupId != FGroupId;
}

bool TPersonnelRights::mayEditOperator(const QString &operatorId, int operatorGroup) const
{
    if (!mayManageOperators())
        return false;
    // Unless he is an administrator, he can touch neither the built-in operator nor any member of
    // the administrator group.
    return isAdministrator() || (operatorId != SystemOperator && operatorGroup != AdministratorGroup);
}

bool TPersonnelRights::mayDeleteOperator(const QString &operatorId, int operatorGroup) const
{
    return operatorId != SystemOperator && mayEditOperator(operatorId, operatorGroup);
}

bool TPersonnelRights::mayPutIntoGroup(int groupId) const
{
    return mayManageOperators() && (groupId != AdministratorGroup || isAdministrator());
}

bool TPersonnelRights::mayChangeGroupOf(const QString &operatorId) const
{
    return mayManageOperators() && operatorId != SystemOperator && (operatorId != FOperatorId || isAdministrator());
}

bool TPersonnelRights::maySetPassword(bool newRow) const
{
    return mayManageOperators() && (newRow || isAdministrator());
}

// Walks the whole GroupRightTable, not only the offered rights. A right the editor never sees
// still blocks when the group has it and he lacks it.
bool TPersonnelRights::holdsEveryRightOf(const TGroupRights &group) const
{
    if (isAdministrator())
        return true;
    if (group.groupId() == AdministratorGroup)
        return false;
    for (const TGroupRight &right : GroupRightTable())
        if (group.has(right.column) && !holds(right.column))
            return false;
    return true;
}

// An empty set here means every room for an administrator but no room for anyone else, so callers
// must ask isAdministrator first.
QSet<int> TPersonnelRights::ownRooms(const QSqlDatabase &db) const
{
    QSet<int> rooms;
    if (isAdministrator())
        return rooms;
    QSqlQuery query =
        Sql::run(db, QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 = ?").arg(L::room, L::table, L::GroupID),
                 {FGroupId});
    while (query.next())
        rooms << query.value(0).toInt();
    return rooms;
}

// One query looks for any non-null room of the group with no row for his group. Example: the group
// has 101 and 102 and his group only 101, so 102 is found and the answer is false. A group with no
// rows gives true.
bool TPersonnelRights::holdsEveryRoomOf(const QSqlDatabase &db, int groupId) const
{
    if (isAdministrator())
        return true;
    if (groupId == AdministratorGroup)
        return false;
    // A room of the group for which the editor's group has no row.
    const QVariant missing =
        Sql::scalar(db,
                    QStringLiteral("SELECT 1 FROM %2 t WHERE t.%3 = ? AND t.%1 IS NOT NULL AND NOT EXISTS "
                                   "(SELECT 1 FROM %2 e WHERE e.%3 = ? AND e.%1 = t.%1) LIMIT 1")
                        .arg(L::room, L::table, L::GroupID),
                    {groupId, FGroupId}, QVariant());
    return !missing.isValid();
}
