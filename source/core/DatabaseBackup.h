#pragma once

#include <QDateTime>
#include <QList>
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
// The chosen file is copied in under a temporary name and checked as
// checkRestoreFile checks it (nothing else ever takes the database's place),
// so a failed copy or check leaves the database as it was. The replaced file
// (with its write-ahead log, when one is left) is kept beside it as
// "<name>_replaced_yyyyMMddhhmmss<suffix>"; keptAs receives its path. Before
// the live file moves, a journal beside it names where it goes; the journal
// stays after a true return until the restored database has been opened and
// the restore is confirmed (confirmRestore) or undone (undoRestore), so a
// start after a kill finishes or undoes it and says which
// (finishInterruptedRestore).
bool replaceDatabase(const QString &databaseFile, const QString &chosen, QString *keptAs, QString *error,
                     const QDateTime &now = QDateTime::currentDateTime());

// The restored database was opened: its journal goes.
void confirmRestore(const QString &databaseFile);

// The restored database could not be opened: it is removed (the chosen file
// stays where it was) and kept, checked, goes back into its place; then the
// journal goes. On failure the journal stays for the next start.
bool undoRestore(const QString &databaseFile, const QString &kept, QString *error);

// One file of a restore that the start could neither finish nor undo, for
// the operator: what it is and why it could not be used.
struct RestoreLeftover {
    enum Role {
        Journal,       // the restore's journal, which cannot be read
        Database,      // the database's place
        Kept,          // the file the journal names as the replaced database
        Copy,          // the copy being restored
        EarlierKept,   // the newest file a restore replaced, other than Kept
    };
    Role role = Database;
    QString path;
    bool there = false;
    // Why it could not be put in the database's place: the check's finding
    // (detail: what it found), or Usable with detail the rename's error.
    RestoreCheck check = RestoreCheck::Usable;
    QString detail;
};

// What the start found of a restore that the program did not live to
// confirm (replaceDatabase keeps a journal beside the database meanwhile).
struct RestoreRecovery {
    enum Status {
        Nothing,      // no restore was under way
        Finished,     // the restored copy is the database now
        Undone,       // the database is the one the restore would have replaced
        Unresolved,   // the journal cannot be followed: nothing was changed
    };
    Status status = Nothing;
    // Finished: the replaced file kept beside it (empty when unknown);
    // Undone: the file put back.
    QString keptAs;
    // Unresolved: what lies where, the database's place first.
    QList<RestoreLeftover> leftovers;
    QString journal;   // the journal's path
};

// Run at start before the database is opened or created. A restore whose
// journal names a replaced file that is there is finished when the
// restored copy is in place or waits whole beside it, else undone by putting
// the replaced file back; either file moves only when it passes the check of
// checkRestoreFile. A copy waiting without a journal (a restore of a
// database that did not exist) is finished when whole. Anything else (a
// journal that cannot be read or names a file that is not there, files that
// fail the check) is Unresolved: nothing is moved, removed or created, and
// the start stops.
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
// (replaceDatabase), opened again and brought to this program's version
// through Tdm::SwitchDatabase, which reads the logged-on operator again from
// it; then the restore is confirmed, or (when the reopen failed) undone.
RestoreOutcome restoreDatabase(Tdm &dataModule, const QString &chosen);

}
