#pragma once

// The logic of the main window's three timers, without the window: the
// 3-second refresh tick (shared change flag, local changes, expiry re-check),
// the low-memory guard, and the daily backup of the local database file.

#include "core/DbConnection.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

#include <optional>

// One refresh tick decides whether the rooms are read again.
class TRefreshTick {
public:
    explicit TRefreshTick(const QSqlDatabase &db) : FDb(db) {}

    // Reads the shared change flag; true (and the new stamp kept) when it
    // differs from the last one seen.
    bool UpdateFlagChanged();
    // One tick: true when the rooms are to be read again, because another
    // workstation changed data, this one did (RoomsChanged) or the
    // five-minute expiry re-check is due (ExpiryCheckDue). Clears both flags.
    bool tick();
    // Before the window's first load: the expiry re-check due at start runs
    // now, and the stamp is taken after it, so the first load shows both and
    // the first tick has nothing to read again unless a desk changed data.
    void beforeFirstLoad();

    QString lastUpdateFlag() const { return FLastUpdateFlag; }

private:
    QSqlDatabase FDb;
    QString FLastUpdateFlag = QStringLiteral("0");
};

// Watches the memory the system has available, at every tick of the main
// window's timer.
class TMemoryGuard {
public:
    static constexpr qint64 LowMemoryBytes = 10 * 1024 * 1024;

    // Available bytes as the system reports them (MemAvailable of
    // /proc/meminfo on Linux); none when unknown.
    static std::optional<qint64> availableMemory(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));

    // One tick's reading: written to the debug log (while it is switched on:
    // an error entry every three seconds would flood the error log), and
    // when below the limit the error entry that the window is minimised and
    // restored. True when below the limit.
    static bool check(std::optional<qint64> available);
};

// The daily copy of the local (SQLite) database file, once a day after
// [Client Config] TimeDatabaseBackup, into PathDatabaseBackup as
// "yyyy-MM-dd_Backup.db". The copy is made under a temporary name and renamed
// when complete; only then are older copies of that naming in that folder
// removed. Nothing else is ever deleted. A server database is left to the
// server's own backup.
class TDailyBackup {
public:
    enum Result {
        NotDue,            // before the backup time, or not the file database
        AlreadyMade,       // today's copy exists
        Made,              // today's copy made now
        DatabaseMissing,   // the database file is not there
        Failed,            // the copy failed; older copies are kept
    };

    struct Outcome {
        Result result = NotDue;
        QString path;   // today's copy
        QString error;
        // DatabaseMissing: text 152 is to be shown (once a day; then only logged).
        bool tellOperator = false;
    };

    // settings: the connection's; db: its open connection (VACUUM INTO runs on it).
    Outcome run(const DbSettings &settings, const QSqlDatabase &db,
                const QDateTime &now = QDateTime::currentDateTime());

    // The folder of the copies, resolved against the program folder.
    static QString backupFolder();
    static QString backupFileName(const QDate &date);
    // Whether a file name is one of this program's dated copies.
    static bool isDatedBackup(const QString &fileName);

private:
    QDate FMissingReported;
};
