#pragma once

#include "core/DbConnection.h"
#include "core/PgDump.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class SqlDialect;

// What CheckDatabaseVersion found and did.
struct DbUpgradeResult {
    bool ok = false;
    int fromVersion = -1;                 // the version the database had
    int toVersion = -1;                   // the version it has now
    QString backupPath;                   // the backup taken before the first step; empty when none exists
    bool upgradedWithoutBackup = false;   // the operator chose to go on without a copy
    QString message;                      // for the user: the failure, or what was upgraded

    bool upgraded() const { return ok && toVersion > fromVersion; }
};

// Asked before an upgrade that cannot take its copy first (no usable
// pg_dump); true to upgrade without it. The question names what is missing.
using UpgradeConsent = std::function<bool(const QString &question)>;

// Brings the configured database to Db::CurrentVersion. It opens the
// database on its own connection (never creating anything: a missing
// database is an error) and checks it before it changes anything: a file or
// database that is not a lock database or is newer than this program is
// refused and left as it was, byte for byte; one that cannot be written or
// fails SQLite's quick integrity check is refused with a message naming it.
// Only then does a SQLite file go into write-ahead logging. The database is
// backed up before the first step that runs, and each step runs with its
// version write in one transaction. A failed backup or step stops the
// upgrade and leaves the database at the last finished version. When no
// pg_dump can copy a server database, consent decides (no consent: refused).
DbUpgradeResult CheckDatabaseVersion(const DbSettings &settings, const UpgradeConsent &consent = {});

// The version in systemInfos (0 when the table is missing); -1 with error
// when the table holds something else than four digits.
int ReadDatabaseVersion(QSqlDatabase db, const SqlDialect &dialect, QString *error);

// Program folder + "Backup_Ver<step>_<yyyy-MM-dd-HHmmss>" + ".db" (SQLite
// copy) or ".sql" (pg_dump output).
QString GetBackupFileName(int version, const SqlDialect &dialect);

// A complete copy of the database in a new file: SQLite VACUUM INTO on the
// open connection; PostgreSQL pg_dump (ChoosePgDump), run without a shell, the
// password in its environment (PGPASSWORD). The copy is written as
// "<target>.part" and takes its name only when complete, so a file of that
// name is always a whole copy. An existing target is never overwritten; a
// failed backup leaves no file.
bool BackupDatabase(const DbSettings &settings, QSqlDatabase db, const QString &target, QString *error);

// Removes the temporaries that interrupted upgrade backups left in the
// program folder (our own naming only).
void RemoveStaleBackupTemporaries();
