#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class Tdm;

// The operator's own copies of the database file (SQLite only; a server
// database is left to the server's own backup) and putting one of them back.
namespace DatabaseBackup {

// The name the save dialog offers: the moment as "yyMMddhhmmss" + "_BackUp.db".
QString suggestedFileName(const QDateTime &now = QDateTime::currentDateTime());

enum class BackupResult {
    Made,
    DatabaseMissing,   // the database file is not there
    TargetExists,      // a copy is never written over an existing file
    Failed,
};

// A consistent copy of the open database (db) into target, which must not
// exist yet. databaseFile: the file db is open on.
BackupResult backUp(const QSqlDatabase &db, const QString &databaseFile, const QString &target,
                    QString *error = nullptr);

enum class RestoreCheck {
    Usable,
    Missing,         // no such file
    NotSqlite,       // not an SQLite database file at all
    NotThisSystem,   // an SQLite file without this system's version row
    Newer,           // made by a newer program version than this one
    Damaged,         // the integrity check found faults
};

// Whether file is a database of this system that can replace the live one.
// Only reads the file. detail: what the check found (version, SQLite's
// complaint).
RestoreCheck checkRestoreFile(const QString &file, QString *detail = nullptr);

// Puts chosen in place of databaseFile, which no connection may have open.
// The replaced file (with its write-ahead log, when one is left) is kept
// beside it as "<name>_replaced_yyyyMMddhhmmss<suffix>"; keptAs receives its
// path. The chosen file is copied in under a temporary name first, so a
// failed copy leaves the database as it was.
bool replaceDatabase(const QString &databaseFile, const QString &chosen, QString *keptAs, QString *error,
                     const QDateTime &now = QDateTime::currentDateTime());

struct RestoreOutcome {
    bool restored = false;
    QString keptAs;   // the replaced file, when restored
    QString error;    // why not
    // The operator who was logged on before, and whether the restored
    // database still has him (then he stays logged on, with his group as it
    // has it; else nobody is logged on).
    QString operatorId;
    bool operatorKept = false;
};

// The whole restore of the data module's SQLite database, which nothing
// else may use meanwhile: the connection closed, the file replaced
// (replaceDatabase), opened again and brought to this program's version (or
// the earlier file put back), then the settings read again with the
// logged-on operator kept (KeepLoggedOnOperator).
RestoreOutcome restoreDatabase(Tdm &dataModule, const QString &chosen);

}
