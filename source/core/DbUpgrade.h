#pragma once

#include "DbConnection.h"

#include <QSqlDatabase>
#include <QString>

class SqlDialect;

// What CheckDatabaseVersion found and did.
struct DbUpgradeResult {
    bool ok = false;
    int fromVersion = -1;   // the version the database had
    int toVersion = -1;     // the version it has now
    QString backupPath;     // the backup taken before the first step; empty when none exists
    QString message;        // for the user: the failure, or what was upgraded

    bool upgraded() const { return ok && toVersion > fromVersion; }
};

// Brings the configured database to Db::CurrentVersion. It opens the
// database on its own connection (never creating anything: a missing
// database is an error), refuses a file or database that is not a lock
// database or is newer than this program, backs the database up before the
// first step that runs, and runs each step with its version write in one
// transaction. A failed backup or step stops the upgrade and leaves the
// database at the last finished version.
DbUpgradeResult CheckDatabaseVersion(const DbSettings &settings);

// The version in systemInfos (0 when the table is missing); -1 with error
// when the table holds something else than four digits.
int ReadDatabaseVersion(QSqlDatabase db, const SqlDialect &dialect, QString *error);

// Program folder + "Backup_Ver<step>_<yyyy-MM-dd-HHmmss>" + ".db" (SQLite
// copy) or ".sql" (pg_dump output).
QString GetBackupFileName(int version, const SqlDialect &dialect);

// A complete copy of the database in a new file: SQLite VACUUM INTO on the
// open connection; PostgreSQL pg_dump, run without a shell, the password in
// its environment (PGPASSWORD). An existing target is never overwritten; a
// failed backup leaves no file.
bool BackupDatabase(const DbSettings &settings, QSqlDatabase db, const QString &target, QString *error);

// pg_dump from $HOTELLOCK_PG_BIN, else the PATH, else the newest
// /usr/lib/postgresql/*/bin; empty when none is found.
QString FindPgDump();
