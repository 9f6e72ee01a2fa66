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
// failed copy leaves the database as it was; while the live file is moved
// aside a journal beside it names where it went (finishInterruptedRestore).
bool replaceDatabase(const QString &databaseFile, const QString &chosen, QString *keptAs, QString *error,
                     const QDateTime &now = QDateTime::currentDateTime());

// What the start found of a restore that the program did not live to end
// (replaceDatabase keeps a journal beside the database while the live file
// is moved aside).
struct RestoreRecovery {
    enum Status {
        Nothing,      // no restore was under way
        Finished,     // the restored copy is the database now
        Undone,       // the database is the one the restore would have replaced
        Unresolved,   // neither file can be put in place (error); nothing was made
    };
    Status status = Nothing;
    // Finished: the replaced file kept beside it; Undone: the file put back;
    // Unresolved: the files that lie beside the missing database.
    QString keptAs;
    QString error;
};

// Run at start before the database is opened or created: a restore that
// ended between moving the live file aside and putting the restored copy in
// its place is finished when that copy is a whole database of this system,
// else undone. Never leaves the database's place empty while the hotel's
// data lies beside it without saying so (Unresolved).
RestoreRecovery finishInterruptedRestore(const QString &databaseFile);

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
// the earlier file put back) through Tdm::SwitchDatabase, which reads the
// logged-on operator again from it as after every switch.
RestoreOutcome restoreDatabase(Tdm &dataModule, const QString &chosen);

}
