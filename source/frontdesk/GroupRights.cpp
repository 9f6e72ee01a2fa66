/*
 * Loads a permission group's row from the groups table and keeps every right column found in it as
 * a boolean, keyed by its lower-case column name, so has() can look a right up by column whatever
 * case the driver reports names in.
 */
#include "frontdesk/GroupRights.h"

#include "core/LookupSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace G = Db::Groups;

std::optional<TGroupRights> TGroupRights::load(const QSqlDatabase &db, int groupId)
{
    QSqlQuery query = LookupSupport::run(db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(G::table, G::ID), {groupId});
    if (!query.next())
        return std::nullopt;
    TGroupRights rights;
    rights.FGroupId = groupId;
    const QSqlRecord record = query.record();
    for (Db::Name column : Db::groupRightColumns()) {
        const int field = record.indexOf(Db::fieldName(column));
        // A right column missing from the row is left out of the hash, so has() answers false for
        // it.
        if (field >= 0)
            rights.FRights.insert(Db::fieldName(column).toLower(), LookupSupport::toBool(query.value(field)));
    }
    return rights;
}

bool TGroupRights::has(Db::Name column) const { return FRights.value(Db::fieldName(column).toLower(), false); }
