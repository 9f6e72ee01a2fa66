#pragma once

#include "hotel/GroupRights.h"
#include "hotel/ServiceRights.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// What an operator may do to operators, permission groups, departments,
// staff, room limits and passwords: the right each service needs comes from
// the table of service rights, the rules below are the personnel's own. The
// editors enable their controls from it; the services read it for the
// logged-on operator again at every change, so a control that should have
// been disabled, or a window opened for someone else, changes nothing.
//
// Only the built-in operator and the administrator group (the
// administrators) may put an operator into the administrator group, touch an
// administrator's row, or set the password of another existing operator;
// nobody else changes his own group or the rights or rooms of his own
// group, and the administrator group's stay whole. Without that, anyone with
// the operator right could make himself an administrator.
//
// Nobody but the administrators gives what he does not hold himself: a group
// edit adds only rights he holds and rooms his own group may work on
// (taking away is free), and an operator goes only into a group whose every
// right and every room he holds. Otherwise he could make a group with every
// right, put a new operator with a password of his choosing into it and log
// on as him.
class TPersonnelRights {
public:
    TPersonnelRights(const QString &operatorId, int groupId, std::optional<TGroupRights> groupRights);

    // The logged-on operator (the settings record's MakeUser and GroupID)
    // with his group's row. Database failures raise DbError.
    static TPersonnelRights current(const QSqlDatabase &db);
    // The same, for the editors: when his group's row cannot be read, the
    // failure is logged and he keeps only what needs no group right.
    static TPersonnelRights loggedOn(const QSqlDatabase &db);

    const QString &operatorId() const { return FOperatorId; }
    int groupId() const { return FGroupId; }
    bool isAdministrator() const { return IsUnlimitedOperator(FOperatorId, FGroupId); }

    // The right a service needs, as the table of service rights gives it.
    bool mayUse(TService service) const { return ServiceAllowed(service, FOperatorId, FGroupId, FGroupRights); }
    bool mayManageOperators() const { return mayUse(TService::Operators); }
    bool mayManageGroups() const { return mayUse(TService::PermissionGroups); }
    bool mayManageDepartments() const { return mayUse(TService::Departments); }
    bool mayManageStaff() const { return mayUse(TService::Staff); }
    bool mayReadCardRecords() const { return allows(Db::Groups::RecordInCard); }

    // Groups: only the built-in operator adds and deletes them; the
    // administrator group is never deleted.
    bool mayAddGroup() const { return FOperatorId == SystemOperator; }
    bool mayDeleteGroup(int groupId) const;
    // The name and description of a group.
    bool mayRenameGroup() const { return mayManageGroups(); }
    // The rights and the room limits of a group.
    bool mayEditGroupRights(int groupId) const;

    // Operators. operatorGroup is the group the row has now.
    bool mayEditOperator(const QString &operatorId, int operatorGroup) const;
    bool mayDeleteOperator(const QString &operatorId, int operatorGroup) const;
    bool mayPutIntoGroup(int groupId) const;
    // Whether the operator's group may be changed at all: never the built-in
    // operator's, and one's own only by an administrator.
    bool mayChangeGroupOf(const QString &operatorId) const;
    // A new row needs its first password. An existing one is set here by an
    // administrator only; its holder changes it where the old one is asked.
    bool maySetPassword(bool newRow) const;

    // Whether he holds the right himself (every right for an administrator).
    bool holds(Db::Name column) const { return allows(column); }
    // Whether he holds every right the group holds; never for the
    // administrator group unless he is an administrator.
    bool holdsEveryRightOf(const TGroupRights &group) const;
    // The rooms his own group may work on (a row of OperatorRoomLimit); none
    // when he is an administrator, who works on every room. Database
    // failures raise DbError.
    QSet<int> ownRooms(const QSqlDatabase &db) const;
    // Whether his group may work on every room the group may work on.
    bool holdsEveryRoomOf(const QSqlDatabase &db, int groupId) const;

private:
    bool allows(Db::Name column) const;

    QString FOperatorId;
    int FGroupId = 0;
    std::optional<TGroupRights> FGroupRights;
};
