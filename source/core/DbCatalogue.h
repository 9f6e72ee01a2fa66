#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class SqlDialect;

// What a live database holds, read from the engine's own catalogue. Names are
// reported as the engine stores them; compare them without regard to case.
namespace DbCatalogue {

struct Column {
    QString name;
    QString type;   // as SqlDialect::columnType() renders it
    bool notNull = false;
    QString defaultSql;   // the default's literal, without PostgreSQL casts
    bool primaryKey = false;
    bool identity = false;   // numbered by the engine
};

struct Index {
    QString name;
    QString table;
    QStringList columns;   // in key order; an expression as Db::normalisedIndexKey gives it
    bool unique = false;
};

struct ForeignKey {
    QString name;   // empty on SQLite, which does not keep key names
    QString table;
    QString column;
    QString refTable;
    QString refColumn;
};

// User tables (no engine-internal ones).
QStringList tables(QSqlDatabase db, const SqlDialect &dialect);
bool tableExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table);
QList<Column> columns(QSqlDatabase db, const SqlDialect &dialect, const QString &table);
bool columnExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table, const QString &column);
// Indexes made by CREATE INDEX (not those behind primary keys).
QList<Index> indexes(QSqlDatabase db, const SqlDialect &dialect);
QList<ForeignKey> foreignKeys(QSqlDatabase db, const SqlDialect &dialect);

}
