#pragma once

#include "core/DbSchema.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>
#include <span>

// The permission group that holds every right and every room; it cannot be
// changed or deleted.
inline constexpr int AdministratorGroup = 1;
// The built-in operator, never limited.
inline constexpr QLatin1String SystemOperator{"SYSTEM"};

// One right of a permission group: its column of `groups` and the main-window
// actions it allows (one or two; the second may be null). Every way to the
// same function is listed: the menu item, its pop-up twin, a hidden item; a
// tool button is the menu item's own action.
struct TGroupRight {
    Db::Name column;
    std::array<const char *, 2> actions;
    // Listed, loaded and stored only with network locks (NetWorkLock = 1).
    bool networkLockOnly = false;
};

// The rights table: every right column in the order the group editor lists
// and stores them. Entry i is named by entry i of the language list
// SystemMenu. The main window asks it which right an action needs; the
// editors list their ticks from it.
std::span<const TGroupRight> GroupRightTable();

// The rights the editor offers: the whole table with network locks, else
// without the network-lock entries.
QList<TGroupRight> OfferedGroupRights(bool networkLock);

// The column that allows the main-window action; none when the action needs
// no right.
std::optional<Db::Name> RightOfAction(const QString &actionName);

// The rights of a permission group: the right columns of its `groups` row.
class TGroupRights {
public:
    // The group's row; none when the group has no row. Database failures
    // raise DbError.
    static std::optional<TGroupRights> load(const QSqlDatabase &db, int groupId);

    int groupId() const { return FGroupId; }
    // The column's own value (false for an unknown column).
    bool has(Db::Name column) const;
    // What a menu item guarded by the column allows: its value, and every
    // right for group 1.
    bool allows(Db::Name column) const { return FGroupId == AdministratorGroup || has(column); }

private:
    int FGroupId = 0;
    QHash<QString, bool> FRights;   // by lower-case column name
};

// Clearing old records has no right column of its own: the administrator
// group alone may do it.
inline bool MayClearOldData(int groupId) { return groupId == AdministratorGroup; }
inline constexpr QLatin1String ClearOldDataAction{"A_ClearData"};

// The built-in operator and every member of the administrator group are
// never limited: every right, every room.
inline bool IsUnlimitedOperator(const QString &operatorId, int groupId)
{
    return operatorId == SystemOperator || groupId == AdministratorGroup;
}
