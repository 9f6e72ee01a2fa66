/*
 * Reads and edits the four catalogue tables through one class chosen by TCatalogue. Each switch
 * maps the kind to its table, key column, edited columns, service right or display column; Groups
 * is the final default. save runs the right check, the field checks, the number and renumbering
 * checks, and then an insert or update inside a transaction. remove runs the right check and the
 * in-use check before deleting. In use means rooms that refer to the row, or, for groups, rooms of
 * the group's open stays and bookings.
 */
#include "frontdesk/CatalogueTables.h"

#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"
#include "hotel/ServiceRights.h"
#include "hotel/Occupancy.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {
using namespace Db::Tables;
using Sql::run;

QString joined(const QList<Db::Name> &names)
{
    QStringList list;
    for (Db::Name n : names)
        list << QString(n);
    return list.join(QStringLiteral(", "));
}

// Null, empty and whitespace-only values all count as blank.
bool blank(const QVariant &value) { return value.isNull() || value.toString().trimmed().isEmpty(); }

// A positive whole number typed into a number field.
bool isNumber(const QVariant &value)
{
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok && n > 0;
}

// Sorts, then drops adjacent repeats: {12, 3, 12} becomes {3, 12}.
QList<int> sortedUnique(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}
}

TCatalogueTable::TCatalogueTable(TCatalogue kind, const QSqlDatabase &db) : FKind(kind), FDb(db) {}

// Groups breaks out to the final return, so a value outside the enum also gets a column.
Db::Name TCatalogueTable::keyColumn() const
{
    switch (FKind) {
    case TCatalogue::RoomTypes: return T::ID;
    case TCatalogue::Buildings: return B::building_id;
    case TCatalogue::Floors: return F::floor_id;
    case TCatalogue::Groups: break;
    }
    return GI::group_id;
}

static Db::Name tableOf(TCatalogue kind)
{
    switch (kind) {
    case TCatalogue::RoomTypes: return T::table;
    case TCatalogue::Buildings: return B::table;
    case TCatalogue::Floors: return F::table;
    case TCatalogue::Groups: break;
    }
    return GI::table;
}

QList<Db::Name> TCatalogueTable::columns() const
{
    switch (FKind) {
    // This order is the order of TCatalogueRow::values and of the SELECT in rows(). check and save
    // address values by position; index 0 is the number for buildings and floors.
    case TCatalogue::RoomTypes: return {T::title, T::guest_count, T::price, T::logogram, T::cardqty, T::Limit};
    case TCatalogue::Buildings: return {B::building_id, B::building_name};
    case TCatalogue::Floors: return {F::floor_id, F::floor_name};
    case TCatalogue::Groups: break;
    }
    return {GI::group_name, GI::contact, GI::phone};
}

QList<TCatalogueRow> TCatalogueTable::rows()
{
    const QList<Db::Name> edited = columns();
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(keyColumn(), joined(edited), tableOf(FKind)));
    QList<TCatalogueRow> result;
    while (query.next()) {
        TCatalogueRow row;
        row.key = query.value(0);
        for (int i = 0; i < edited.size(); ++i)
            row.values << query.value(i + 1);
        result << row;
    }
    return result;
}

TCatalogueRow TCatalogueTable::newRow() const
{
    TCatalogueRow row;
    for (Db::Name column : columns())
        row.values << (column == T::Limit ? QVariant(1) : column == T::cardqty ? QVariant(1) : QVariant());
    return row;
}

// Buildings and floors need a positive whole number at index 0 and a non-blank name. For example,
// " 5 " passes, while "0" and "5a" fail. Room types need an abbreviation; groups pass unchecked.
TEditRefusal TCatalogueTable::check(TCatalogueRow &row) const
{
    switch (FKind) {
    case TCatalogue::RoomTypes:
        if (blank(row.value(columnIndex(T::logogram))))
            return TEditRefusal::number(TextAbbreviationMissing, T::logogram);
        break;
    case TCatalogue::Buildings:
        if (!isNumber(row.value(0)))
            return TEditRefusal::number(TextBuildingNumberMissing, B::building_id);
        if (blank(row.value(1)))
            return TEditRefusal::number(TextBuildingNameMissing, B::building_name);
        break;
    case TCatalogue::Floors:
        if (!isNumber(row.value(0)))
            return TEditRefusal::number(TextFloorNumberMissing, F::floor_id);
        // On the ground floor number, the fixed name replaces whatever was typed, before the blank
        // check, so that floor never fails for a missing name.
        if (row.value(0).toString().trimmed().toInt() == F::GroundFloor)
            row.values[1] = QString(F::GroundFloorName);
        if (blank(row.value(1)))
            return TEditRefusal::number(TextFloorNameMissing, F::floor_name);
        break;
    case TCatalogue::Groups: break;
    }
    return TEditRefusal::none();
}

bool TCatalogueTable::numberTaken(const QVariant &number, const QVariant &exceptKey)
{
    // Rows under the row's own current key are excluded, so saving an unchanged building or floor
    // does not collide with itself.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(tableOf(FKind), keyColumn());
    QVariantList values{number};
    if (!exceptKey.isNull()) {
        sql += QStringLiteral(" AND %1 <> ?").arg(keyColumn());
        values << exceptKey;
    }
    return Sql::toInt(Sql::scalar(FDb, sql, values, 0)) > 0;
}

namespace {

TService serviceOf(TCatalogue kind)
{
    switch (kind) {
    case TCatalogue::RoomTypes: return TService::RoomTypes;
    case TCatalogue::Buildings: return TService::Buildings;
    case TCatalogue::Floors: return TService::Floors;
    case TCatalogue::Groups: return TService::GuestGroups;
    }
    // Reached only for a value outside the enum.
    return TService::RoomTypes;
}

}

TEditRefusal TCatalogueTable::rightRefusal() const
{
    const QString refusal = RequireServiceRight(FDb, serviceOf(FKind));
    // An empty text from RequireServiceRight means the right is held.
    return refusal.isEmpty() ? TEditRefusal::none() : TEditRefusal::engine(refusal);
}

TEditRefusal TCatalogueTable::save(TCatalogueRow &row)
{
    if (TEditRefusal refused = rightRefusal(); refused.refused())
        return refused;
    if (TEditRefusal refused = check(row); refused.refused())
        return refused;
    const bool numbered = FKind == TCatalogue::Buildings || FKind == TCatalogue::Floors;
    const int notSaved = FKind == TCatalogue::Buildings ? TextBuildingNotSaved : TextFloorNotSaved;
    // Strings are trimmed in a copy. row.values takes the copy only after a successful store, so a
    // refusal leaves the typed values as they were.
    QVariantList values = row.values;
    for (QVariant &v : values)
        if (v.typeId() == QMetaType::QString)
            v = v.toString().trimmed();
    const QList<Db::Name> edited = columns();
    try {
        if (numbered) {
            // The number, already checked positive by check(), is bound and compared as an int.
            values[0] = values[0].toString().toInt();
            if (numberTaken(values[0], row.key))
                return TEditRefusal::number(notSaved, edited[0]);
            // Rooms store the building or floor number, so an existing row cannot take a new
            // number while rooms still refer to the old one.
            if (!row.key.isNull() && values[0].toInt() != row.key.toInt())
                if (TEditRefusal used = inUse(row.key, true); used.refused())
                    return used;
        }
        if (FKind == TCatalogue::RoomTypes) {
            const int limit = columnIndex(T::Limit);
            // The limit flag is stored in the dialect's bit form, whatever type the editor gave
            // it.
            values[limit] = SqlDialect::bit(Sql::toBool(values[limit]));
        }
        // commit is reached only when every statement ran; a DbError jumps past it to the catch.
        Sql::Transaction transaction(FDb);
        if (row.key.isNull()) {
            QStringList marks(edited.size(), QStringLiteral("?"));
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(tableOf(FKind), joined(edited), marks.join(QStringLiteral(", ")));
            // Buildings and floors supply their own key in values[0]. Other kinds get the counter
            // back from the RETURNING clause, and their key stays null if no row comes back.
            if (numbered) {
                run(FDb, sql, values);
                row.key = values[0];
            } else {
                QSqlQuery query = run(FDb, sql + SqlDialect::sqlite().returning(keyColumn()), values);
                if (query.next())
                    row.key = query.value(0);
            }
        } else {
            QStringList sets;
            for (Db::Name column : edited)
                sets << QStringLiteral("%1 = ?").arg(column);
            run(FDb, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(tableOf(FKind), sets.join(u','), keyColumn()),
                values + QVariantList{row.key});
            // The update may have changed the number, which is the key, so the row follows it for
            // its next save.
            if (numbered)
                row.key = values[0];
        }
        transaction.commit();
    } catch (const DbError &e) {
        // For buildings and floors, any database failure, a taken number included, shows as the
        // not-saved text on the number column. Other kinds show the engine's message.
        return numbered ? TEditRefusal::number(notSaved, edited[0]) : TEditRefusal::engine(e.message());
    }
    row.values = values;
    return TEditRefusal::none();
}

QList<int> TCatalogueTable::roomsWith(Db::Name column, const QVariant &value)
{
    QList<int> rooms;
    QSqlQuery query =
        run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1").arg(R::room, R::table, column), {value});
    while (query.next())
        rooms << query.value(0).toInt();
    return rooms;
}

QList<int> TCatalogueTable::roomsOfOpenGroupStays(const QVariant &groupId)
{
    QList<int> rooms;
    // Both open guest stays and open bookings of the group are searched; a room found in both is
    // listed once after sortedUnique.
    for (const auto &[table, room, group, open] :
         {std::tuple{G::table, G::room, G::group_id, Occupancy::openStayCondition()},
          std::tuple{GC::table, GC::room, GC::group_id, Occupancy::openBookingCondition()}}) {
        QSqlQuery query =
            run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4").arg(room, table, group, open), {groupId});
        while (query.next())
            rooms << query.value(0).toInt();
    }
    return sortedUnique(rooms);
}

QString TCatalogueTable::displayName(const QVariant &key)
{
    Db::Name column = GI::group_name;
    switch (FKind) {
    case TCatalogue::RoomTypes: column = T::title; break;
    case TCatalogue::Buildings: column = B::building_name; break;
    case TCatalogue::Floors: column = F::floor_name; break;
    case TCatalogue::Groups: break;
    }
    const QString name =
        Sql::scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, tableOf(FKind), keyColumn()),
                    {key}, QVariant())
            .toString()
            .trimmed();
    // Falls back to the key's text when the row has no name or no longer exists, so the refusal
    // can still name it.
    return name.isEmpty() ? key.toString() : name;
}

TEditRefusal TCatalogueTable::inUse(const QVariant &key, bool renumbering)
{
    QList<int> rooms;
    const char *text = nullptr;
    switch (FKind) {
    case TCatalogue::RoomTypes:
        rooms = roomsWith(R::roomtype, key);
        text = "RoomTypeInUse";
        break;
    case TCatalogue::Buildings:
        rooms = roomsWith(R::building, key);
        text = renumbering ? "BuildingRenumberInUse" : "BuildingInUse";
        break;
    case TCatalogue::Floors:
        rooms = roomsWith(R::floor, key);
        text = renumbering ? "FloorRenumberInUse" : "FloorInUse";
        break;
    case TCatalogue::Groups:
        rooms = roomsOfOpenGroupStays(key);
        text = "GroupInUse";
        break;
    }
    if (rooms.isEmpty())
        return TEditRefusal::none();
    // The refusal carries the display name and the room list, so the operator sees which rooms
    // still hold the row.
    return TEditRefusal::named(text, {displayName(key), NumberList(rooms)});
}

TEditRefusal TCatalogueTable::remove(const QVariant &key)
{
    // A row never stored has nothing to delete, so it is removed without a right check.
    if (key.isNull())
        return TEditRefusal::none();
    if (TEditRefusal refused = rightRefusal(); refused.refused())
        return refused;
    try {
        // A DbError from the in-use check or from the delete becomes an engine refusal.
        if (TEditRefusal used = inUse(key); used.refused())
            return used;
        run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tableOf(FKind), keyColumn()), {key});
    } catch (const DbError &e) {
        return TEditRefusal::engine(e.message());
    }
    return TEditRefusal::none();
}
