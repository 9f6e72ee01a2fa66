/*
 * Answers questions about the live database's tables, columns, indexes and foreign keys by handing
 * each one to the SqlDialect, which holds the engine's own catalogue queries. The existence checks
 * are built on the full lists and match names without regard to case.
 */
#include "core/DbCatalogue.h"

#include "core/SqlDialect.h"

// The catalogue queries differ by engine and live in SqlDialect.
namespace DbCatalogue {

QStringList tables(QSqlDatabase db, const SqlDialect &dialect) { return dialect.readTables(db); }

bool tableExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table)
{
    // The table list is read anew on each call, so a table made since the last call is found.
    return tables(db, dialect).contains(table, Qt::CaseInsensitive);
}

QList<Column> columns(QSqlDatabase db, const SqlDialect &dialect, const QString &table)
{
    return dialect.readColumns(db, table);
}

bool columnExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table, const QString &column)
{
    for (const Column &c : columns(db, dialect, table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<Index> indexes(QSqlDatabase db, const SqlDialect &dialect) { return dialect.readIndexes(db); }

QList<ForeignKey> foreignKeys(QSqlDatabase db, const SqlDialect &dialect) { return dialect.readForeignKeys(db); }

}
