#include "records/PersonnelRights.h"

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/LookupSupport.h"

TPersonnelRights::TPersonnelRights(const QString &operatorId, int groupId, std::optional<TGroupRights> groupRights)
    : FOperatorId(operatorId), FGroupId(groupId), FGroupRights(std::move(groupRights))
{
}

TPersonnelRights TPersonnelRights::current(const QSqlDatabase &db)
{
    return TPersonnelRights(LockSystemInfo.MakeUser, LockSystemInfo.GroupID,
                            TGroupRights::load(db, LockSystemInfo.GroupID));
}

TPersonnelRights TPersonnelRights::loggedOn(const QSqlDatabase &db)
{
    try {
        return current(db);
    } catch (const LookupSupport::DbError &e) {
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
