#pragma once

#include "core/DbConnection.h"
#include "core/DbSchema.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class SqlDialect;

// What CreateLockDatabase found or did.
struct DbCreateResult {
    enum Status { Existed, Created, Failed };
    enum Failure {
        NoFailure,
        InvalidSettings,     // ConnType, path or database name unusable
        ServerUnreachable,   // the server (or its maintenance database) refused the connection
        NotADatabase,        // something else is at the database's place; left untouched
        CreationFailed,      // a statement failed; nothing was left behind
        RestoreUnfinished,   // an interrupted restore can be neither finished nor undone; nothing was changed
    };
    Status status = Failed;
    Failure failure = NoFailure;
    QString message;   // for the user when Failed
    QString caption;   // its box's caption; empty: the common one
    // For the user although all went well: what the start did to a restore
    // the program did not live to end.
    QString notice;

    bool ok() const { return status != Failed; }
};

// Makes sure the configured database exists. An existing database is not
// touched (the upgrade checks its contents and version). A restore of the
// SQLite file that was interrupted is finished or undone first
// (DatabaseBackup::finishInterruptedRestore; notice says which), and one that
// can be neither fails the start, its message telling what lies where,
// instead of making an empty database. A missing one is
// created at the current version with every table, index, foreign key and
// seed row, atomically: SQLite is built as "<file>.creating" and renamed when
// complete; PostgreSQL gets the catalogue (by its validated name, or an empty
// one a DBA made) filled in one transaction, and a catalogue made here is
// dropped again when filling fails. A database created here carries the
// NewDatabaseFlag row in systemInfos until the first logon titles its room
// types (InitDataForLogon).
DbCreateResult CreateLockDatabase(const DbSettings &settings);
// The same with another declaration (tests interrupt creation with one).
DbCreateResult CreateLockDatabase(const DbSettings &settings, const Db::SchemaDef &schema);

// Runs the CREATE statements of a declaration (tables, indexes, foreign
// keys) on an open connection; stops at the first error.
bool CreateSchema(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, QString *error);

// Adds the declared indexes that `wanted` picks to an existing database,
// leaving those it holds already (by name); stops at the first error. The
// upgrade step that adds indexes and CreateLookupIndexes use it, so the
// declaration stays the one list of indexes.
using IndexFilter = std::function<bool(const Db::IndexDef &)>;
bool CreateIndexes(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, const IndexFilter &wanted,
                   QString *error);

// Writes the seed rows of a new database for the tables and columns the
// declaration has, the version row with schema.version, and moves the
// counters past the explicit ids. operatorPass is stored as given.
bool SeedNewDatabase(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema,
                     const QString &operatorPass, QString *error);

// Puts the NewDatabaseFlag row into systemInfos unless it is there: the
// next logon gives the seeded room types their titles.
bool MarkNewDatabase(QSqlDatabase db, QString *error);

// The built-in operator's initial password: [Client Config] InitialSystemPass
// of Tessaryn.ini, default "1". A new database stores its Argon2id hash.
QString InitialSystemPassword();
