#pragma once

#include "core/DbSchema.h"
#include "frontdesk/EditRefusal.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>

// The four lookup tables that rooms and group stays refer to.
enum class TCatalogue { RoomTypes, Buildings, Floors, Groups };

// One row of a catalogue: the key it is stored under (null for a row not
// stored yet) and its values in the order of TCatalogueTable::columns().
struct TCatalogueRow {
    QVariant key;
    QVariantList values;

    QVariant value(int column) const { return values.value(column); }
};

// The editing of one catalogue table: its rows, the checks before a row is
// stored, and the refusal to delete (or renumber) a row that is still in use.
// Every value is bound; names come from the schema. Database failures while
// reading raise DbError; save and remove report them as a
// refusal.
class TCatalogueTable {
public:
    TCatalogueTable(TCatalogue kind, const QSqlDatabase &db);

    TCatalogue kind() const { return FKind; }
    // The key column (room type and group: the counter; building and floor:
    // their number, which is also edited).
    Db::Name keyColumn() const;
    // The edited columns, in the order of TCatalogueRow::values.
    QList<Db::Name> columns() const;
    int columnIndex(Db::Name column) const { return columns().indexOf(column); }

    // Every row, in the catalogue's order (buildings and floors by number).
    QList<TCatalogueRow> rows();
    // A new row with the table's defaults.
    TCatalogueRow newRow() const;

    // The checks made before a row is stored; may complete the row (floor
    // 127 is always named "G").
    TEditRefusal check(TCatalogueRow &row) const;
    // Storing and deleting need the catalogue's right (a picker only reads):
    // the refusal, or none.
    TEditRefusal rightRefusal() const;
    // Checks and stores the row (insert when its key is null, else update);
    // a new row gets its key.
    TEditRefusal save(TCatalogueRow &row);
    // Deletes the row unless something still uses it.
    TEditRefusal remove(const QVariant &key);

    // What still uses the row: a refusal that names it, none when unused.
    TEditRefusal inUse(const QVariant &key, bool renumbering = false);

private:
    bool numberTaken(const QVariant &number, const QVariant &exceptKey);
    QList<int> roomsWith(Db::Name column, const QVariant &value);
    QList<int> roomsOfOpenGroupStays(const QVariant &groupId);
    QString displayName(const QVariant &key);

    TCatalogue FKind;
    QSqlDatabase FDb;
};
