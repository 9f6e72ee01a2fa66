/*
 * Tests the periodic checks behind the front desk. TRefreshTick decides when the room model must
 * be re-read, TMemoryGuard reads and logs free memory, and TDailyBackup copies a file database at
 * most once a day. Refresh tests tick against a SQLite fixture and refill a TRoomModel through
 * RoomReload whenever tick reports a change. The global flags RoomsChanged and ExpiryCheckDue are
 * set by the tests and cleared by tick, so init resets them before each test. Backup tests write
 * the client settings into a temporary program folder's ini, call run at chosen clock times, and
 * inspect the backup folder.
 */
#include "frontdesk/MainWindowTimers.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/RoomTree.h"

#include "support/LookupFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One fixed tree choice that every fill below uses, so what the model holds depends only on the
// database rows and the clock passed in.
const TRoomTreeChoice kEveryRoom{{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}}, {}, {}};

void fill(TRoomModel &model, const QSqlDatabase &db, const QDateTime &now)
{
    QString error;
    // A failing QVERIFY2 returns from this helper, not from the calling test, so a failed fill
    // shows up as a failure here while the caller goes on.
    QVERIFY2(RoomReload(db).fill(model, kEveryRoom, TRoomModel::SortByRoomNo, &error, now), qPrintable(error));
}

void writeClientConfig(const TempProgramFolder &home, const QString &backupPath, const QString &oldFile = QString())
{
    // ProgramFolder::iniPath() resolves inside the TempProgramFolder that the caller keeps alive,
    // so each test starts from its own ini.
    IniFile ini(ProgramFolder::iniPath());
    ini.writeString(QStringLiteral("Client Config"), QStringLiteral("TimeDatabaseBackup"), QStringLiteral("12:00:00"));
    // A relative path with a backslash is accepted and resolved under the program folder;
    // backupOnceADayAfterItsTime expects the copy in home.file("Backups").
    ini.writeString(QStringLiteral("Client Config"), QStringLiteral("PathDatabaseBackup"), backupPath);
    // A null oldFile leaves the key unwritten, so run sees no earlier copy to remove.
    if (!oldFile.isNull())
        ini.writeString(QStringLiteral("Client Config"), QStringLiteral("OldFileDatabaseBackup"), oldFile);
    QVERIFY(ini.save());
    Q_UNUSED(home);
}

// Keeps only the names that TDailyBackup::isDatedBackup accepts, so a foreign file such as
// notes_Backup.db stays out of the comparisons.
QStringList datedCopies(const QString &folder)
{
    QStringList copies;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (TDailyBackup::isDatedBackup(name))
            copies.append(name);
    return copies;
}

}

class TestMainWindowTimers : public QObject {
    Q_OBJECT
private slots:
    // Both flags are process globals that tick clears when it acts; a value left over from an
    // earlier test would make the first tick report a change.
    void init()
    {
        ExpiryCheckDue = false;
        RoomsChanged = false;
    }
    void changeOnAnotherConnectionShowsWithinOneTick();
    void expiryCheckMarksExpiredRooms();
    void memoryGuardLogsEveryTick();
    void memoryGuardReadsMeminfo();
    void backupOnceADayAfterItsTime();
    void backupKeepsOneCopyAndSurvivesAFailedCopy();
    void backupReportsAMissingDatabaseOnceADay();
};

void TestMainWindowTimers::changeOnAnotherConnectionShowsWithinOneTick()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    QString error;
    QSqlDatabase second = DbConnection::open(f.settings(), DbConnection::uniqueName(QStringLiteral("second")), &error);
    QVERIFY2(second.isOpen(), qPrintable(error));

    TRoomModel model;
    TRefreshTick refresh(f.db());
    refresh.tick();   // the first tick takes the current stamp
    fill(model, f.db(), fixtureNow());
    // After the first tick and a fill, a tick with no new change returns false, and the model is
    // not reloaded.
    QVERIFY(!refresh.tick());
    QCOMPARE(model.FindRoomByNo(101)->RoomState(), FstNormal);

    // Another workstation checks a guest in.
    QSqlQuery query(second);
    query.prepare(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"));
    query.addBindValue(int(Occupied));
    query.addBindValue(101);
    QVERIFY(query.exec());
    // The row update alone is not enough: tick notices only once the shared multi-user flag has
    // been set on the second connection.
    QVERIFY(!Tdm::SetMultiUserUpdateFlag(second).isEmpty());

    QVERIFY(refresh.tick());
    fill(model, f.db(), fixtureNow());
    QCOMPARE(model.FindRoomByNo(101)->RoomState(), Occupied);
    // The tick that reported the change took the new stamp, so the next tick is quiet again.
    QVERIFY(!refresh.tick());

    // A change of this workstation re-queries without the shared flag.
    RoomsChanged = true;
    QVERIFY(refresh.tick());
    QVERIFY(!RoomsChanged);
    second.close();
}

void TestMainWindowTimers::expiryCheckMarksExpiredRooms()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    const QDateTime now = fixtureNow();
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Occupied), 101});
    // The card ends 120 seconds after now, so it is still valid at the first fill and has expired
    // by the fill at now + 300 s.
    f.addCard(QStringLiteral("0000A001"), 4, 101, now.addDays(-1), now.addSecs(120));
    f.addStay(101, QStringLiteral("0000A001"));

    TRoomModel model;
    TRefreshTick refresh(f.db());
    refresh.tick();
    fill(model, f.db(), now);
    QCOMPARE(model.FindRoomByNo(101)->GetExpiryCount(), 0);

    // Five minutes on, the expiry timer asks for the re-check.
    QVERIFY(!refresh.tick());
    ExpiryCheckDue = true;
    // tick returns true for the pending expiry check and clears the flag, which the next line
    // confirms.
    QVERIFY(refresh.tick());
    QVERIFY(!ExpiryCheckDue);
    fill(model, f.db(), now.addSecs(300));
    // The cell now shows the expired card (x1:1) beside its guest count.
    QCOMPARE(model.FindRoomByNo(101)->GetExpiryCount(), 1);
    QCOMPARE(model.FindRoomByNo(101)->GuestCount(), 1);
}

// Every reading goes to the debug log while it is on; every reading below
// the limit also to the error entries, which are always written.
void TestMainWindowTimers::memoryGuardLogsEveryTick()
{
    TempProgramFolder home;
    const qint64 low = 9 * 1024 * 1024;
    const qint64 enough = 512 * 1024 * 1024;
    TDebugLog::SetLogEnabled(true);
    // 512 MiB is above the limit and returns false; 9 MiB is below it and returns true.
    QVERIFY(!TMemoryGuard::check(enough));
    QVERIFY(TMemoryGuard::check(low));
    QVERIFY(TMemoryGuard::check(low));
    // An unknown reading (nullopt) returns false, and the expected count of three debug lines
    // shows that it writes no reading.
    QVERIFY(!TMemoryGuard::check(std::nullopt));
    TDebugLog::SetLogEnabled(false);
    // With the debug log off, a low reading still returns true and still adds the error entry,
    // which makes the third one.
    QVERIFY(TMemoryGuard::check(low));
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QCOMPARE(text.count(QStringLiteral(")=: Memory=")), 3);
    // The value in the entry is the low reading in bytes: 9 × 1024 × 1024 = 9437184.
    QCOMPARE(text.count(QStringLiteral("当前系统可用物理内存小于10M 时,强制最小化,再还原 Memory=9437184")), 3);
}

void TestMainWindowTimers::memoryGuardReadsMeminfo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // MemFree is larger than MemAvailable here, so the expected result shows that MemAvailable is
    // the line that counts.
    file.write("MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable:       9216 kB\n");
    file.close();
    // 9216 kB × 1024 = 9437184 bytes, the same value the memory guard test logs as too low.
    QCOMPARE(TMemoryGuard::availableMemory(path), std::optional<qint64>(9216LL * 1024));
    // A file that cannot be read gives nullopt, not zero.
    QCOMPARE(TMemoryGuard::availableMemory(dir.filePath(QStringLiteral("none"))), std::nullopt);
}

void TestMainWindowTimers::backupOnceADayAfterItsTime()
{
    TempProgramFolder home;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    writeClientConfig(home, QStringLiteral("Backups\\"));
    const QString folder = home.file(QStringLiteral("Backups"));
    TDailyBackup backup;
    const QDate day(2024, 5, 10);

    QCOMPARE(backup.run(f.settings(), f.db(), QDateTime(day, QTime(11, 59, 59))).result, TDailyBackup::NotDue);
    // At exactly the configured 12:00:00 the backup is still not due; the run 55 seconds later
    // makes it.
    QCOMPARE(backup.run(f.settings(), f.db(), QDateTime(day, QTime(12, 0, 0))).result, TDailyBackup::NotDue);
    const TDailyBackup::Outcome made = backup.run(f.settings(), f.db(), QDateTime(day, QTime(12, 0, 55)));
    QVERIFY2(made.result == TDailyBackup::Made, qPrintable(made.error));
    // The copy is named after the day as yyyy-MM-dd followed by _Backup.db, inside the configured
    // folder.
    QCOMPARE(made.path, QDir(folder).filePath(QStringLiteral("2024-05-10_Backup.db")));
    // A later run on the same day reports AlreadyMade and leaves the single dated copy.
    QCOMPARE(backup.run(f.settings(), f.db(), QDateTime(day, QTime(12, 1, 50))).result, TDailyBackup::AlreadyMade);
    QCOMPARE(datedCopies(folder), QStringList{QStringLiteral("2024-05-10_Backup.db")});

    // A server database is left to the server's own backup.
    DbSettings server = f.settings();
    server.connType = 1;
    // A settings value with connType 1 is never due, even on a later day and past the configured
    // time.
    QCOMPARE(backup.run(server, f.db(), QDateTime(day.addDays(1), QTime(13, 0))).result, TDailyBackup::NotDue);
}

void TestMainWindowTimers::backupKeepsOneCopyAndSurvivesAFailedCopy()
{
    TempProgramFolder home;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    // The ini names the live database as the last copy: it must never be removed.
    writeClientConfig(home, QStringLiteral("Backups\\"), f.settings().dbPath);
    const QString folder = home.file(QStringLiteral("Backups"));
    QVERIFY(QDir().mkpath(folder));
    home.writeFile(QStringLiteral("Backups/notes_Backup.db"), "not ours");
    home.writeFile(QStringLiteral("Backups/2024-05-09_Backup.db"), "yesterday");
    TDailyBackup backup;
    const QDateTime today(QDate(2024, 5, 10), QTime(13, 0));

    // A copy that fails (the connection is gone) leaves yesterday's copy and no partial file.
    QSqlDatabase closed = f.db();
    // Closing the handle makes the copy fail, so the old dated copy must survive and no new file
    // may appear.
    closed.close();
    const TDailyBackup::Outcome failed = backup.run(f.settings(), closed, today);
    QCOMPARE(failed.result, TDailyBackup::Failed);
    QVERIFY(!failed.error.isEmpty());
    QCOMPARE(datedCopies(folder), QStringList{QStringLiteral("2024-05-09_Backup.db")});
    // Two files means yesterday's copy plus notes_Backup.db, so a failed copy leaves no partial
    // file behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);

    // The handle is reopened so that the second run on the same day can make the copy.
    QVERIFY(closed.open());
    const TDailyBackup::Outcome made = backup.run(f.settings(), closed, today);
    QVERIFY2(made.result == TDailyBackup::Made, qPrintable(made.error));
    // Yesterday's dated copy is gone and today's replaces it, while notes_Backup.db is kept
    // because it is not a dated name.
    QCOMPARE(datedCopies(folder), QStringList{QStringLiteral("2024-05-10_Backup.db")});
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes_Backup.db"))));
    QVERIFY(QFileInfo::exists(f.settings().dbPath));
    // After a successful run the ini records the new copy in native separators as the file that a
    // later run removes.
    QCOMPARE(IniFile(ProgramFolder::iniPath())
                 .readString(QStringLiteral("Client Config"), QStringLiteral("OldFileDatabaseBackup")),
             QDir::toNativeSeparators(made.path));

    // The copy is a database with the rooms' table.
    {
        QString error;
        DbSettings copy = f.settings();
        copy.dbPath = made.path;
        QSqlDatabase db = DbConnection::open(copy, DbConnection::uniqueName(QStringLiteral("copy")), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM roominfo")));
        db.close();
    }
}

void TestMainWindowTimers::backupReportsAMissingDatabaseOnceADay()
{
    TempProgramFolder home;
    writeClientConfig(home, QStringLiteral("Backups\\"));
    DbSettings settings;
    settings.dbPath = home.file(QStringLiteral("DB/missing.db"));
    TDailyBackup backup;
    const QDate day(2024, 5, 10);
    // A default QSqlDatabase is passed because the file does not exist and no connection can be
    // opened.
    const TDailyBackup::Outcome first = backup.run(settings, QSqlDatabase(), QDateTime(day, QTime(12, 30)));
    QCOMPARE(first.result, TDailyBackup::DatabaseMissing);
    QVERIFY(first.tellOperator);
    // A second report on the same day is suppressed; the next day's run tells the operator again.
    QVERIFY(!backup.run(settings, QSqlDatabase(), QDateTime(day, QTime(12, 31))).tellOperator);
    QVERIFY(backup.run(settings, QSqlDatabase(), QDateTime(day.addDays(1), QTime(12, 30))).tellOperator);
}

QTEST_GUILESS_MAIN(TestMainWindowTimers)
#include "tst_mainwindowtimers.moc"
