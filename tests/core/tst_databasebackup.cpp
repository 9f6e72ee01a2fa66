#include "core/DatabaseBackup.h"
#include "core/DataModule.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"

#include "support/LookupFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace DatabaseBackup;

namespace {

// An SQLite file holding one table of someone else's.
void writeForeignDatabase(const QString &file, const QStringList &statements)
{
    const QString name = QStringLiteral("foreign");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}

class TestDatabaseBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void backupCopiesAndNeverOverwrites();
    void restoreAcceptsOnlyThisSystemsDatabase_data();
    void restoreAcceptsOnlyThisSystemsDatabase();
    void replacingKeepsTheReplacedFile();
    void restoreKeepsTheLoggedOnOperator_data();
    void restoreKeepsTheLoggedOnOperator();
    void interruptedRestoreIsFinishedOrUndoneAtStart_data();
    void interruptedRestoreIsFinishedOrUndoneAtStart();
    void restoreKeepsItsJournalUntilTheCopyIsOpened();
    void restoreNeverPutsAnUncheckedOrUnopenedFileInPlace();

private:
    QString hotelFile() const { return FHotel->settings().dbPath; }
    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
    QTemporaryDir FDirs;
    QDir FDir;
    int FRun = 0;
};

void TestDatabaseBackup::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->buildHotel();
    // A folder of its own for each test and row.
    const QString folder = QStringLiteral("run%1").arg(++FRun);
    QVERIFY(QDir(FDirs.path()).mkpath(folder));
    FDir = QDir(FDirs.filePath(folder));
}

void TestDatabaseBackup::cleanup()
{
    LockSystemInfo = TLockSystemInfo();
    FHotel.reset();
    FHome.reset();
}

void TestDatabaseBackup::backupCopiesAndNeverOverwrites()
{
    QCOMPARE(suggestedFileName(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), QStringLiteral("260304050607_BackUp.db"));
    const QString target = FDir.filePath(QStringLiteral("copy.db"));
    QString error;
    QCOMPARE(backUp(FHotel->db(), hotelFile(), target, &error), BackupResult::Made);
    QCOMPARE(checkRestoreFile(target), RestoreCheck::Usable);

    const QString taken = FDir.filePath(QStringLiteral("taken.db"));
    QFile f(taken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    QCOMPARE(backUp(FHotel->db(), hotelFile(), taken), BackupResult::TargetExists);
    QCOMPARE(FileBytes(taken), QByteArray("keep me"));
    QCOMPARE(backUp(FHotel->db(), FDir.filePath(QStringLiteral("gone.db")), target + u'2'),
             BackupResult::DatabaseMissing);
}

void TestDatabaseBackup::restoreAcceptsOnlyThisSystemsDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("a copy of this system's database") << "copy" << int(RestoreCheck::Usable);
    QTest::newRow("a file that has gone") << "missing" << int(RestoreCheck::Missing);
    QTest::newRow("a text file") << "text" << int(RestoreCheck::NotSqlite);
    QTest::newRow("another program's SQLite file") << "foreign" << int(RestoreCheck::NotThisSystem);
    QTest::newRow("a newer program's database") << "newer" << int(RestoreCheck::Newer);
    QTest::newRow("a damaged copy") << "damaged" << int(RestoreCheck::Damaged);
}

void TestDatabaseBackup::restoreAcceptsOnlyThisSystemsDatabase()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    const QString file = FDir.filePath(kind + QStringLiteral(".db"));
    if (kind == QLatin1String("copy") || kind == QLatin1String("newer") || kind == QLatin1String("damaged"))
        QCOMPARE(backUp(FHotel->db(), hotelFile(), file), BackupResult::Made);
    if (kind == QLatin1String("newer"))
        writeForeignDatabase(file, {QStringLiteral("UPDATE systemInfos SET varValue = '%1' WHERE varName = 'DbVersion'")
                                        .arg(Db::CurrentVersion + 1, 4, 10, QLatin1Char('0'))});
    if (kind == QLatin1String("damaged")) {
        // Scramble every page but the first: the header and the table list stay.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(size > 8 * 4096);
        f.seek(4096);
        f.write(QByteArray(size - 4096, '\x5a'));
        f.close();
    }
    if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Room,Guest\n101,Ann\n");
    }
    if (kind == QLatin1String("foreign"))
        writeForeignDatabase(file, {QStringLiteral("CREATE TABLE songs (title TEXT)")});
    if (kind == QLatin1String("copy"))   // in write-ahead logging, as the program keeps its database
        writeForeignDatabase(file, {QStringLiteral("PRAGMA journal_mode = WAL")});
    QString detail;
    QCOMPARE(int(checkRestoreFile(file, &detail)), expected);
    // The look leaves nothing beside the file.
    QCOMPARE(FDir.entryList({kind + QStringLiteral(".db-*")}, QDir::Files | QDir::Hidden), QStringList());
}

void TestDatabaseBackup::replacingKeepsTheReplacedFile()
{
    const QString live = FDir.filePath(QStringLiteral("lock.db"));
    const QString copy = FDir.filePath(QStringLiteral("copy.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), live), BackupResult::Made);
    QCOMPARE(backUp(FHotel->db(), hotelFile(), copy), BackupResult::Made);
    writeForeignDatabase(live, {QStringLiteral("DELETE FROM roominfo")});
    const QByteArray liveBytes = FileBytes(live);
    // A log the last connection left belongs to the replaced file.
    QFile wal(live + QStringLiteral("-wal"));
    QVERIFY(wal.open(QIODevice::WriteOnly));
    wal.write("log of the replaced file");
    wal.close();

    QString kept;
    QString error;
    const QDateTime now(QDate(2026, 12, 15), QTime(1, 2, 3));
    QVERIFY2(replaceDatabase(live, copy, &kept, &error, now), qPrintable(error));
    QCOMPARE(kept, FDir.filePath(QStringLiteral("lock_replaced_20261215010203.db")));
    QCOMPARE(FileBytes(kept), liveBytes);
    QCOMPARE(FileBytes(kept + QStringLiteral("-wal")), QByteArray("log of the replaced file"));
    QVERIFY(!QFile::exists(live + QStringLiteral("-wal")));
    QCOMPARE(FileBytes(live), FileBytes(copy));
    QVERIFY(!QFile::exists(live + QStringLiteral(".restoring")));

    // A second restore in the same second keeps both replaced files.
    QString second;
    QVERIFY(replaceDatabase(live, kept, &second, &error, now));
    QVERIFY(second != kept && QFile::exists(second));
    QCOMPARE(FileBytes(live), liveBytes);

    // A file that cannot be read leaves the database where it was.
    QVERIFY(!replaceDatabase(live, FDir.filePath(QStringLiteral("none.db")), &kept, &error, now));
    QCOMPARE(FileBytes(live), liveBytes);
}

// The restore reads the operator again; the operator who was logged on stays,
// with his group as the restored database has it, or, when it does not know
// him, nobody is logged on (and the program asks for a logon).
void TestDatabaseBackup::restoreKeepsTheLoggedOnOperator_data()
{
    QTest::addColumn<int>("restoredGroup");   // 0: not in the restored database
    QTest::newRow("in the restored database in another group") << 3;
    QTest::newRow("not in the restored database") << 0;
}

void TestDatabaseBackup::restoreKeepsTheLoggedOnOperator()
{
    QFETCH(int, restoredGroup);
    for (const char *group : {"Desk", "Night"})
        FHotel->exec(QStringLiteral("INSERT INTO groups (groupname) VALUES (?)"), {QLatin1String(group)});
    if (restoredGroup)
        FHotel->exec(QStringLiteral(
                         "INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES ('desk', 'x', ?, 1)"),
                     {restoredGroup});
    const QString chosen = FDir.filePath(QStringLiteral("chosen.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), chosen), BackupResult::Made);
    // Meanwhile he is in group 2 of the live database, and logged on.
    FHotel->exec(QStringLiteral("DELETE FROM operator WHERE ID = 'desk'"));
    FHotel->exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES ('desk', 'x', 2, 0)"));
    Tdm dataModule;
    QString error;
    QVERIFY2(dataModule.ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
    LockSystemInfo.MakeUser = QStringLiteral("desk");
    LockSystemInfo.GroupID = 2;
    LockSystemInfo.MustHaveCardOut = false;

    const RestoreOutcome outcome = restoreDatabase(dataModule, chosen);
    QVERIFY2(outcome.restored, qPrintable(outcome.error));
    QVERIFY(QFile::exists(outcome.keptAs));
    QVERIFY(dataModule.isConnected());
    QCOMPARE(outcome.operatorId, QStringLiteral("desk"));
    QCOMPARE(outcome.operatorKept, restoredGroup != 0);
    QCOMPARE(LockSystemInfo.MakeUser, restoredGroup ? QStringLiteral("desk") : QString());
    QCOMPARE(LockSystemInfo.GroupID, restoredGroup);
    QCOMPARE(LockSystemInfo.MustHaveCardOut, restoredGroup != 0);
    QSqlQuery query(dataModule.conn());
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM operator WHERE ID = 'desk'")) && query.next());
    QCOMPARE(query.value(0).toInt(), restoredGroup ? 1 : 0);
}

// A restore moves the live database aside, then puts the restored copy in its
// place, and keeps its journal until the copy has been opened. The program
// may die at any point between; the next start (the database creation, which
// would otherwise make an empty database) finishes the restore when the copy
// is whole, else undoes it, and says which. A journal it cannot follow (not
// readable, or naming a file that is missing or no database of this
// program), or files that fail the check, stop the start: nothing is moved,
// removed or made, and the operator is told what lies where.
void TestDatabaseBackup::interruptedRestoreIsFinishedOrUndoneAtStart_data()
{
    QTest::addColumn<QString>("journal");    // Kept names: "kept", "missing", "foreign" file; "folder"; "" none
    QTest::addColumn<QString>("database");   // "live" in place, "moved" aside, "swapped" (the copy in place)
    QTest::addColumn<QString>("incoming");   // the copy waiting beside it: "whole", "damaged", "" none
    QTest::addColumn<QString>("outcome");    // "finished", "undone", "refused"
    const auto row = [](const char *name, const char *journal, const char *database, const char *incoming,
                        const char *outcome) {
        QTest::newRow(name) << QString::fromLatin1(journal) << QString::fromLatin1(database)
                            << QString::fromLatin1(incoming) << QString::fromLatin1(outcome);
    };
    row("copy waiting, no journal (an earlier program)", "", "moved", "whole", "finished");
    row("copy waiting", "kept", "moved", "whole", "finished");
    row("copy damaged", "kept", "moved", "damaged", "undone");
    row("copy gone", "kept", "moved", "", "undone");
    row("nothing moved yet", "kept", "live", "whole", "undone");
    row("copy in place, not yet opened", "kept", "swapped", "", "finished");
    row("damaged copy, no journal", "", "moved", "damaged", "refused");
    row("journal names a missing file", "missing", "moved", "", "refused");
    row("journal names a missing file, copy waiting", "missing", "moved", "whole", "refused");
    row("journal names a missing file, copy in place", "missing", "swapped", "", "refused");
    row("journal names another file", "foreign", "moved", "", "refused");
    row("journal names another file, copy waiting", "foreign", "moved", "whole", "refused");
    row("journal names another file, copy damaged", "foreign", "moved", "damaged", "refused");
    row("journal is a folder, database in place", "folder", "live", "", "refused");
    row("journal is a folder, copy waiting", "folder", "moved", "whole", "refused");
}

void TestDatabaseBackup::interruptedRestoreIsFinishedOrUndoneAtStart()
{
    QFETCH(QString, journal);
    QFETCH(QString, database);
    QFETCH(QString, incoming);
    QFETCH(QString, outcome);
    const QString live = FDir.filePath(QStringLiteral("lock.db"));
    const QString chosen = FDir.filePath(QStringLiteral("chosen.db"));
    const QString copy = live + QStringLiteral(".restoring");
    const QString note = live + QStringLiteral(".restore");
    QCOMPARE(backUp(FHotel->db(), hotelFile(), chosen), BackupResult::Made);
    // In write-ahead logging, as the program keeps its database.
    writeForeignDatabase(chosen, {QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("DELETE FROM roominfo")});
    QCOMPARE(backUp(FHotel->db(), hotelFile(), live), BackupResult::Made);
    const QByteArray liveBytes = FileBytes(live);
    const QByteArray chosenBytes = FileBytes(chosen);
    const QString kept = FDir.filePath(QStringLiteral("lock_replaced_20261215010203.db"));
    const QString named = journal == QLatin1String("missing")   ? FDir.filePath(QStringLiteral("lock_replaced_2099.db"))
                          : journal == QLatin1String("foreign") ? FDir.filePath(QStringLiteral("notes.db"))
                                                                : kept;

    if (!incoming.isEmpty()) {
        QVERIFY(QFile::copy(chosen, copy));
        if (incoming == QLatin1String("damaged"))
            QVERIFY(QFile::resize(copy, 3000));
    }
    if (journal == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(note));
    } else if (!journal.isEmpty()) {
        IniFile ini(note);
        ini.writeString(QStringLiteral("Restore"), QStringLiteral("Kept"), named);
        QVERIFY(ini.save());
    }
    if (journal == QLatin1String("foreign")) {
        QFile notes(named);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Room,Guest\n101,Ann\n");
    }
    if (database != QLatin1String("live"))
        QVERIFY(QFile::rename(live, kept));
    if (database == QLatin1String("swapped"))
        QVERIFY(QFile::copy(chosen, live));
    const QMap<QString, QByteArray> before = FolderContents(FDir.path());

    DbSettings settings;
    settings.dbPath = live;
    const DbCreateResult result = CreateLockDatabase(settings);
    const QString shown = QDir::toNativeSeparators(live);
    const auto line = [](const char *key, const QString &file) {
        return VelText("Database", key, {QDir::toNativeSeparators(file)});
    };
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(result.status, DbCreateResult::Failed);
        QCOMPARE(result.failure, DbCreateResult::RestoreUnfinished);
        QVERIFY2(result.message.startsWith(VelText("Database", "RestoreUnresolved")), qPrintable(result.message));
        // Nothing moved, removed or made: the hotel's data lies where it lay.
        QCOMPARE(FolderContents(FDir.path()), before);
        // Where the hotel's data is, by its name; the copy never called that.
        const QStringList lines = result.message.split(u'\n');
        QVERIFY2(lines.contains(database == QLatin1String("live") ? line("RestoreLeftDatabase", live)
                                                                  : line("RestoreLeftEarlierKept", kept)),
                 qPrintable(result.message));
        if (!incoming.isEmpty()) {
            const qsizetype at = lines.indexOf(line("RestoreLeftCopy", copy));
            QVERIFY2(at > 0, qPrintable(result.message));
            // What keeps a damaged copy out is said; a whole one has no fault.
            QCOMPARE(lines.value(at + 1).startsWith(VelText("Database", "RestoreLeftFault", {QString()})),
                     incoming == QLatin1String("damaged"));
        }
        if (journal == QLatin1String("missing"))
            QVERIFY2(lines.contains(line("RestoreLeftKeptMissing", named)), qPrintable(result.message));
        if (journal == QLatin1String("foreign")) {
            const qsizetype at = lines.indexOf(line("RestoreLeftKept", named));
            QVERIFY2(at > 0, qPrintable(result.message));
            QCOMPARE(lines.value(at + 1),
                     VelText("Database", "RestoreLeftFault", {VelText("Database", "RestoreCheckNotSqlite")}));
        }
        if (journal == QLatin1String("folder"))
            QVERIFY2(lines.contains(line("RestoreLeftJournal", note)), qPrintable(result.message));
        QCOMPARE(lines.last(), journal.isEmpty() ? VelText("Database", "RestoreUnresolvedEndNoJournal", {shown})
                                                 : VelText("Database", "RestoreUnresolvedEnd",
                                                           {shown, QDir::toNativeSeparators(note)}));
        // The next start stops the same way.
        QCOMPARE(CreateLockDatabase(settings).message, result.message);
        return;
    }
    QVERIFY2(result.status == DbCreateResult::Existed, qPrintable(result.message));
    if (outcome == QLatin1String("finished")) {
        QCOMPARE(result.notice, VelText("Database", "RestoreFinishedKept", {shown, QDir::toNativeSeparators(kept)}));
        QCOMPARE(FileBytes(live), chosenBytes);
        QCOMPARE(FileBytes(kept), liveBytes);
    } else {
        QCOMPARE(result.notice, VelText("Database", "RestoreUndone", {shown}));
        QCOMPARE(FileBytes(live), liveBytes);
        QVERIFY(!QFile::exists(kept));
    }
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(note));
    // The next start finds nothing more to do.
    const DbCreateResult again = CreateLockDatabase(settings);
    QCOMPARE(again.status, DbCreateResult::Existed);
    QVERIFY(again.notice.isEmpty());
}

// The journal stays from before the live file moves until the restored copy
// has been opened: a kill before that is told at the next start, which
// names the replaced file; once opened, the restore leaves nothing behind.
void TestDatabaseBackup::restoreKeepsItsJournalUntilTheCopyIsOpened()
{
    const QString chosen = FDir.filePath(QStringLiteral("chosen.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), chosen), BackupResult::Made);
    writeForeignDatabase(chosen, {QStringLiteral("DELETE FROM roominfo")});
    const QString note = hotelFile() + QStringLiteral(".restore");
    Tdm dataModule;
    QString error;
    QVERIFY2(dataModule.ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
    QStringList whileOpening;
    connect(&dataModule, &Tdm::connectionChanged, this,
            [&] { whileOpening << IniFile(note).readString(QStringLiteral("Restore"), QStringLiteral("Kept")); });

    const RestoreOutcome outcome = restoreDatabase(dataModule, chosen);
    QVERIFY2(outcome.restored, qPrintable(outcome.error));
    QCOMPARE(whileOpening, QStringList{outcome.keptAs});
    QVERIFY(!QFile::exists(note));
    // Neither the copy nor logs its check may have made.
    QCOMPARE(QFileInfo(hotelFile()).dir().entryList({QStringLiteral("*.restoring*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    QCOMPARE(CreateLockDatabase(FHotel->settings()).notice, QString());

    // Killed once the files are swapped, before the copy is opened.
    dataModule.disconnectDatabase();
    QString kept;
    QVERIFY2(replaceDatabase(hotelFile(), outcome.keptAs, &kept, &error), qPrintable(error));
    const DbCreateResult start = CreateLockDatabase(FHotel->settings());
    QCOMPARE(start.notice, VelText("Database", "RestoreFinishedKept",
                                   {QDir::toNativeSeparators(hotelFile()), QDir::toNativeSeparators(kept)}));
    QVERIFY(!QFile::exists(note));
}

// What takes the database's place is always checked: a chosen file that
// fails the check replaces nothing, and a copy whose opening fails (its
// upgrade breaks off) is taken out again, the database put back as it was.
void TestDatabaseBackup::restoreNeverPutsAnUncheckedOrUnopenedFileInPlace()
{
    Tdm dataModule;
    QString error;
    QVERIFY2(dataModule.ConnectDatabase(FHotel->settings(), &error), qPrintable(error));
    const int rooms = FHotel->scalar(QStringLiteral("SELECT COUNT(*) FROM roominfo")).toInt();
    QVERIFY(rooms > 0);

    const QString damaged = FDir.filePath(QStringLiteral("damaged.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), damaged), BackupResult::Made);
    QVERIFY(QFile::resize(damaged, 4096 * 3));
    QString kept;
    QVERIFY(!replaceDatabase(FDir.filePath(QStringLiteral("lock.db")), damaged, &kept, &error));
    QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("lock.db.restoring"))));

    // An older database whose upgrade cannot run.
    const QString older = FDir.filePath(QStringLiteral("older.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), older), BackupResult::Made);
    writeForeignDatabase(older, {QStringLiteral("DROP TABLE roomtype"),
                                 QStringLiteral("UPDATE systemInfos SET varValue = '%1' WHERE varName = 'DbVersion'")
                                     .arg(Db::CurrentVersion - 1, 4, 10, QLatin1Char('0'))});
    QCOMPARE(checkRestoreFile(older), RestoreCheck::Usable);
    const RestoreOutcome outcome = restoreDatabase(dataModule, older);
    QVERIFY(!outcome.restored);
    QVERIFY(dataModule.isConnected());
    QSqlQuery query(dataModule.conn());
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM roominfo")) && query.next());
    QCOMPARE(query.value(0).toInt(), rooms);
    QVERIFY(!outcome.error.isEmpty());
    // Nothing of the restore is left beside the database.
    QCOMPARE(QFileInfo(hotelFile())
                 .dir()
                 .entryList({QStringLiteral("*_replaced_*"), QStringLiteral("*.restore"),
                             QStringLiteral("*.restoring")},
                            QDir::AllEntries | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
