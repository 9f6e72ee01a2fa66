/*
 * Reads and stores permission groups, their right columns and their room limit rows for the group
 * editor. Each storing method first asks rights() for the logged-on operator and checks what he
 * may add. It then runs its writes through storing(), which commits one transaction and turns a
 * DbError into a failed outcome. Tick lists are positional: entry i always stands for FOffered[i],
 * fixed when the service is built.
 */
#include "records/PermissionGroups.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Db::Tables;

namespace {

// Runs work inside one transaction and reaches commit only when work throws nothing. A DbError
// thrown inside the try becomes TPersonnelOutcome::failed, carrying the database's text.
template <typename Work>
TPersonnelOutcome storing(const QSqlDatabase &db, Work work)
{
    try {
        Sql::Transaction transaction(db);
        work();
        transaction.commit();
        return TPersonnelOutcome::done();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
}

// Every room the group has a row for: what the room check lets it work on.
QSet<int> roomsWithARow(const QSqlDatabase &db, int groupId)
{
    // DISTINCT because a room may have several rows for the same group, and here any row at all
    // counts.
    QSqlQuery query =
        Sql::run(db, QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 = ?").arg(L::room, L::table, L::GroupID),
                 {groupId});
    QSet<int> rooms;
    while (query.next())
        rooms << query.value(0).toInt();
    return rooms;
}

}

PermissionGroupService::PermissionGroupService(QSqlDatabase db, bool networkLock)
    : FDb(std::move(db)), FOffered(OfferedGroupRights(networkLock))
{
}

QList<TPermissionGroup> PermissionGroupService::groups() const
{
    QSqlQuery query = Sql::run(FDb, QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1")
                                        .arg(GP::ID, GP::groupname, GP::explain, GP::table));
    QList<TPermissionGroup> groups;
    while (query.next())
        groups.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()});
    return groups;
}

// Gives one tick per offered right, in FOffered order. The administrator group is ticked
// throughout, whatever its row says. When load returns no row, every tick is false, and a read
// failure of load propagates as DbError.
QList<bool> PermissionGroupService::groupRights(int groupId) const
{
    QList<bool> ticks;
    const std::optional<TGroupRights> stored = TGroupRights::load(FDb, groupId);
    for (const TGroupRight &right : FOffered)
        ticks << (groupId == AdministratorGroup || (stored && stored->has(right.column)));
    return ticks;
}

QList<int> PermissionGroupService::rooms() const
{
    QSqlQuery query = Sql::run(FDb, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(R::room, R::table));
    QList<int> rooms;
    while (query.next())
        rooms << query.value(0).toInt();
    return rooms;
}

// Counts rows per room and keeps the rooms with exactly one. Example: rows (101, g), (102, g),
// (102, g) give {101}, since 102 has two. The administrator group is not queried and gets every
// room from rooms().
QSet<int> PermissionGroupService::limitedRooms(int groupId) const
{
    if (groupId == AdministratorGroup) {
        const QList<int> all = rooms();
        return QSet<int>(all.cbegin(), all.cend());
    }
    QSqlQuery query = Sql::run(FDb,
                               QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? GROUP BY %1 HAVING COUNT(*) = 1")
                                   .arg(L::room, L::table, L::GroupID),
                               {groupId});
    QSet<int> rooms;
    while (query.next())
        rooms << query.value(0).toInt();
    return rooms;
}

QList<bool> PermissionGroupService::grantableRights() const
{
    const TPersonnelRights editor = rights();
    QList<bool> grantable;
    for (const TGroupRight &right : FOffered)
        grantable << editor.holds(right.column);
    return grantable;
}

// nullopt means no limit and goes only to an administrator. Anyone else gets his own group's
// rooms, which may be empty, and a read failure raises DbError.
std::optional<QSet<int>> PermissionGroupService::grantableRooms() const
{
    const TPersonnelRights editor = rights();
    if (editor.isAdministrator())
        return std::nullopt;
    return editor.ownRooms(FDb);
}

// Only the built-in operator may add. The name is stored trimmed and the description as typed. The
// new ID comes from the dialect's RETURNING row when there is one, otherwise from lastInsertId.
TPersonnelOutcome PermissionGroupService::addGroup(const QString &name, const QString &explain, int *newId)
{
    if (!rights().mayAddGroup())
        return TPersonnelOutcome::refused("NoRight");
    if (name.trimmed().isEmpty())
        return TPersonnelOutcome::problem(TextGroupNameMissing);
    const SqlDialect &dialect = *SqlDialect::forDriver(FDb.driverName());
    return storing(FDb, [&] {
        QSqlQuery query =
            Sql::run(FDb,
                     QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(GP::table, GP::groupname, GP::explain)
                         + dialect.returning(GP::ID),
                     {name.trimmed(), explain});
        const int id = query.next() ? query.value(0).toInt() : query.lastInsertId().toInt();
        if (newId)
            *newId = id;
    });
}

TPersonnelOutcome PermissionGroupService::renameGroup(int groupId, const QString &name, const QString &explain)
{
    if (!rights().mayRenameGroup())
        return TPersonnelOutcome::refused("NoRight");
    if (name.trimmed().isEmpty())
        return TPersonnelOutcome::problem(TextGroupNameMissing);
    return storing(FDb, [&] {
        Sql::run(FDb,
                 QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?")
                     .arg(GP::table, GP::groupname, GP::explain, GP::ID),
                 {name.trimmed(), explain, groupId});
    });
}

// Checks in this order: the editor may edit this group, the tick count matches the offered rights,
// and every tick that adds a right is one he holds. Example: offered A and B, the group has A, and
// the editor holds neither. Ticks (true, false) pass because A is kept; ticks (true, true) get
// RightNotHeld.
TPersonnelOutcome PermissionGroupService::storeRights(int groupId, const QList<bool> &ticks)
{
    const TPersonnelRights editor = rights();
    if (!editor.mayEditGroupRights(groupId))
        return TPersonnelOutcome::refused("NoRight");
    if (ticks.size() != FOffered.size())
        return TPersonnelOutcome::failed(
            QStringLiteral("%1 ticks for %2 rights").arg(ticks.size()).arg(FOffered.size()));
    // A right may be taken away, or kept, but only one he holds is added.
    try {
        const std::optional<TGroupRights> stored = TGroupRights::load(FDb, groupId);
        for (int i = 0; i < FOffered.size(); ++i)
            if (ticks[i] && !(stored && stored->has(FOffered[i].column)) && !editor.holds(FOffered[i].column))
                return TPersonnelOutcome::refused("RightNotHeld");
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    // Every offered column is written, so an unticked right is cleared. Columns not offered stay
    // out of the SET list and keep their values.
    QStringList assignments;
    QVariantList values;
    for (int i = 0; i < FOffered.size(); ++i) {
        assignments << QStringLiteral("%1 = ?").arg(FOffered[i].column);
        values << SqlDialect::bit(ticks[i]);
    }
    values << groupId;
    return storing(FDb, [&] {
        Sql::run(FDb, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(GP::table, assignments.join(u", "), GP::ID),
                 values);
    });
}

// A non-administrator may list only rooms the group already has a row for, or rooms of his own
// group; dropping a room needs no check. The rows are then replaced as a whole, so an empty list
// leaves the group with none.
TPersonnelOutcome PermissionGroupService::storeRoomLimits(int groupId, const QList<int> &rooms)
{
    const TPersonnelRights editor = rights();
    if (!editor.mayEditGroupRights(groupId))
        return TPersonnelOutcome::refused("NoRight");
    // Likewise a room: one the group has already, or one of his own group.
    try {
        if (!editor.isAdministrator()) {
            const QSet<int> had = roomsWithARow(FDb, groupId), own = editor.ownRooms(FDb);
            for (int room : rooms)
                if (!had.contains(room) && !own.contains(room))
                    return TPersonnelOutcome::refused("RoomNotHeld");
        }
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    return storing(FDb, [&] {
        Sql::run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(L::table, L::GroupID), {groupId});
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(L::table, L::room, L::GroupID);
        for (int room : rooms)
            Sql::run(FDb, insert, {room, groupId});
    });
}

// Refused while any operator row names the group. Otherwise its room limit rows are deleted before
// the group row, in one transaction committed after both statements.
TPersonnelOutcome PermissionGroupService::deleteGroup(int groupId)
{
    if (!rights().mayDeleteGroup(groupId))
        return TPersonnelOutcome::refused("NoRight");
    try {
        Sql::Transaction transaction(FDb);
        const QVariant member =
            Sql::scalar(FDb,
                        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1").arg(OP::ID, OP::table, OP::groupid),
                        {groupId}, QVariant());
        if (member.isValid())
            return TPersonnelOutcome::refused("GroupInUse");
        Sql::run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(L::table, L::GroupID), {groupId});
        Sql::run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(GP::table, GP::ID), {groupId});
        transaction.commit();
        return TPersonnelOutcome::done();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
}
