#pragma once

#include "core/DbSchema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The rights of a permission group: the right columns of its `groups` row.
class TGroupRights {
public:
    // The group's row; none when the group has no row. Database failures
    // raise LookupSupport::DbError.
    static std::optional<TGroupRights> load(const QSqlDatabase &db, int groupId);

    int groupId() const { return FGroupId; }
    // The column's own value (false for an unknown column).
    bool has(Db::Name column) const;
    // What a menu item guarded by the column allows: its value, and every
    // right for group 1.
    bool allows(Db::Name column) const { return FGroupId == 1 || has(column); }

private:
    int FGroupId = 0;
    QHash<QString, bool> FRights;   // by lower-case column name
};
