#pragma once

#include "core/DbCatalogue.h"
#include "core/DbSchema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

struct DbSettings;
struct sqlite3;

// Every difference between the two database engines, in one object per
// connection kind: ConnType 0 is SQLite (QSQLITE), 1 PostgreSQL (QPSQL).
// Code that needs a dialect takes it from the connection it works on
// (Tdm::dialect(), DbConnection), never from the ini file, so a connection of
// one engine is never driven with the other's SQL.
//
// What is the same in both and needs no dialect: "DELETE FROM t WHERE ...",
// "LIMIT n" (both engines), "INSERT ... RETURNING ID" (use returning()),
// "a || b" for text concatenation, CASE, COALESCE, and unquoted mixed-case
// names from Db:: constants.
//
// Bit columns are smallint 0/1 in both engines: bind Db-style booleans with
// bit(), never a bool (PostgreSQL refuses 'true' for smallint).
class SqlDialect {
public:
    enum Kind { Sqlite = 0, Postgres = 1 };

    virtual ~SqlDialect() = default;

    // The dialect of a ConnType value; nullptr for any other value.
    static const SqlDialect *forConnType(int connType);
    // The dialect of a Qt SQL driver name ("QSQLITE", "QPSQL"); nullptr for others.
    static const SqlDialect *forDriver(const QString &driverName);
    static const SqlDialect &sqlite();
    static const SqlDialect &postgres();

    virtual Kind kind() const = 0;
    int connType() const { return kind(); }
    // The Qt SQL driver: "QSQLITE" or "QPSQL".
    virtual QString driverName() const = 0;
    // "SQLite" or "PostgreSQL", for messages.
    virtual QString displayName() const = 0;

    // ---- Rendering the schema declaration ----

    // The column's type as the engine's catalogue reports it.
    virtual QString columnType(const Db::ColumnDef &column) const = 0;
    // One column definition of CREATE TABLE (name, type, key, NOT NULL, DEFAULT).
    virtual QString columnDefinition(const Db::ColumnDef &column) const = 0;
    // CREATE TABLE and its indexes. The schema supplies the foreign keys
    // that SQLite declares inside the table.
    QStringList createTable(const Db::TableDef &table, const Db::SchemaDef &schema) const;
    // CREATE [UNIQUE] INDEX of one declared index, the columns in key order
    // (the same text in both engines).
    QString createIndex(const Db::TableDef &table, const Db::IndexDef &index) const;
    // The statements that add a foreign key to an existing table: ALTER TABLE
    // on PostgreSQL; none on SQLite, which declares keys in CREATE TABLE (a
    // key added later needs rebuildTable()).
    virtual QStringList addForeignKey(const Db::ForeignKeyDef &key) const = 0;
    virtual bool declaresForeignKeysInline() const = 0;
    // ALTER TABLE t ADD COLUMN ... (one column per statement).
    QString addColumn(const Db::TableDef &table, const Db::ColumnDef &column) const;
    // Makes a varchar column as wide as the declaration: ALTER COLUMN TYPE on
    // PostgreSQL; nothing on SQLite, which does not limit text widths.
    virtual QStringList widenColumn(const Db::TableDef &table, const Db::ColumnDef &column) const = 0;
    // After rows were inserted with explicit counter values: moves the
    // table's counter past them (PostgreSQL); nothing on SQLite.
    virtual QStringList moveCounterPastRows(const Db::TableDef &table) const = 0;

    // ---- Reading the live catalogue (DbCatalogue) ----

    // User tables (no engine-internal ones).
    virtual QStringList readTables(QSqlDatabase db) const = 0;
    // The table's columns in table order; none for an unknown table.
    virtual QList<DbCatalogue::Column> readColumns(QSqlDatabase db, const QString &table) const = 0;
    // Indexes made by CREATE INDEX (not those behind primary keys).
    virtual QList<DbCatalogue::Index> readIndexes(QSqlDatabase db) const = 0;
    virtual QList<DbCatalogue::ForeignKey> readForeignKeys(QSqlDatabase db) const = 0;

    // ---- Statements that read back new ids ----

    // " RETURNING <column>" to end an INSERT; exec the query and read value 0
    // (lastInsertId() is empty on QPSQL).
    QString returning(Db::Name idColumn) const;

    // ---- Row locks ----

    // " FOR UPDATE" to end a SELECT whose rows the transaction must hold
    // until it ends (PostgreSQL); nothing on SQLite, whose one writer at a
    // time already serialises the writing transactions of this one PC.
    virtual QString forUpdate() const = 0;
    // The statement that opens a transaction which will write, taking the
    // write lock at once: "BEGIN IMMEDIATE" on SQLite (a deferred transaction
    // that read first cannot always become a writer later); empty on
    // PostgreSQL, whose row locks do that work (the driver's own BEGIN).
    virtual QString beginWriteTransaction() const = 0;
    // Whether the engine's error code says it undid the transaction to
    // resolve a conflict with another one, so running it again may succeed:
    // PostgreSQL's deadlock (40P01) and serialization failure (40001).
    virtual bool isTransactionConflict(const QString &code) const = 0;
    // The statement, run first in a write transaction, that makes every other
    // writer of the table wait until the transaction ends while readers go on,
    // so that a number taken from the table's rows stays unique: PostgreSQL's
    // LOCK TABLE; empty on SQLite, whose write transaction already holds the
    // whole database (BEGIN IMMEDIATE).
    virtual QString lockTableWriters(Db::Name table) const = 0;

    // ---- Values ----

    // The value to bind for a bit column.
    static QVariant bit(bool value) { return value ? 1 : 0; }
    // A date column selected as its stored text ("yyyy-MM-dd HH:mm:ss"),
    // named as the column: SQLite keeps that text; PostgreSQL formats its
    // timestamp so, which spares making a QDateTime of every value of a long
    // list (SqlDate::fromSql reads either). The column must be a schema
    // constant, qualified where the statement needs it.
    virtual QString dateAsText(const QString &column) const = 0;

    // ---- Sessions ----

    // Run once on every new connection, workers' included: SQLite switches on
    // foreign keys and a busy time-out; PostgreSQL sets the session time zone
    // to the client's, so timestamps mean local wall-clock times.
    virtual bool prepareSession(QSqlDatabase &db, QString *error) const = 0;
    // Puts the database into write-ahead logging (SQLite; a lasting change of
    // the file, so only for a database the program has checked and uses);
    // nothing on PostgreSQL.
    virtual bool useWriteAheadLog(QSqlDatabase &db, QString *error) const = 0;
    // For a connection that reads whole tables over and over (the room
    // grid's loader): SQLite keeps at most this many KiB of pages in the
    // connection's own cache (2 MiB by default), which a table larger than
    // the cache turns over at every scan anyway; the system's file cache
    // still holds them. Nothing on PostgreSQL, whose cache is the server's.
    virtual bool limitPageCache(QSqlDatabase &db, int kibibytes, QString *error) const = 0;
    // Whether a forward-only query keeps its unread rows while other
    // statements run on the same connection. SQLite steps each statement on
    // its own; PostgreSQL streams a forward-only result row by row, and any
    // other statement on the connection discards the rows not yet read.
    virtual bool streamsBesideOtherStatements() const = 0;

    // A statement that needs the right to change the database and changes
    // nothing lasting once its transaction is rolled back: SQLite makes a
    // table (so the file and its journal are written), PostgreSQL updates no
    // row of a lock table (so the login's rights and a read-only server are
    // checked).
    virtual QString writeProbe() const = 0;

    // Connect options given to QSqlDatabase::setConnectOptions before open().
    virtual QString connectOptions() const = 0;

    // ---- Backups ----

    // The ending of a backup file's name: ".db" (a database file) or ".sql"
    // (pg_dump's plain output).
    virtual QString backupSuffix() const = 0;
    // Why no backup can be made of the database on db, or empty: PostgreSQL
    // needs a pg_dump as new as the server (ChoosePgDump).
    virtual QString backupProblem(QSqlDatabase db) const = 0;
    // A complete copy of the database into the new file target: SQLite
    // VACUUM INTO on the open connection, PostgreSQL pg_dump.
    virtual bool backup(QSqlDatabase db, const DbSettings &settings, const QString &target, QString *error) const = 0;

protected:
    SqlDialect() = default;
};

// A PostgreSQL database name that may be used in CREATE DATABASE, pg_dump and
// connections: lower-case letters, digits and '_', starting with a letter or
// '_', at most 63 characters.
bool IsValidDatabaseName(const QString &name);
// The name quoted as an identifier (only for a valid name).
QString QuotedDatabaseName(const QString &name);

// Gives a SQLite connection the upper() that every connection of the program
// has (prepareSession): one that folds every script, not ASCII alone.
// SQLITE_OK, or SQLite's error code.
int UseUnicodeUpper(sqlite3 *connection);
