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
    QString detail;
    QCOMPARE(int(checkRestoreFile(file, &detail)), expected);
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
// place. The program may die at any point between; the next start (the
// database creation, which would otherwise make an empty database) finishes
// the restore when the copy is whole, else undoes it, and says which; when
// neither file can be put in place it refuses to start instead.
void TestDatabaseBackup::interruptedRestoreIsFinishedOrUndoneAtStart_data()
{
    QTest::addColumn<bool>("journal");       // the note a restore of this program leaves
    QTest::addColumn<bool>("liveMoved");     // the live database was moved aside
    QTest::addColumn<QString>("incoming");   // the copy waiting beside it: "whole", "damaged", "" none
    QTest::addColumn<QString>("outcome");    // "finished", "undone", "refused", "created" (nothing to put back)
    QTest::newRow("copy waiting, no journal (an earlier program)") << false << true << "whole"
                                                                   << "finished";
    QTest::newRow("copy waiting") << true << true << "whole"
                                  << "finished";
    QTest::newRow("copy damaged") << true << true << "damaged"
                                  << "undone";
    QTest::newRow("copy gone") << true << true << ""
                               << "undone";
    QTest::newRow("nothing moved yet") << true << false << "whole"
                                       << "undone";
    QTest::newRow("both moved, journal left") << true << false << ""
                                              << "finished";
    QTest::newRow("damaged copy, no journal") << false << true << "damaged"
                                              << "refused";
    QTest::newRow("journal left, nothing to put back") << true << true << ""
                                                       << "created";
}

void TestDatabaseBackup::interruptedRestoreIsFinishedOrUndoneAtStart()
{
    QFETCH(bool, journal);
    QFETCH(bool, liveMoved);
    QFETCH(QString, incoming);
    QFETCH(QString, outcome);
    const QString live = FDir.filePath(QStringLiteral("lock.db"));
    const QString chosen = FDir.filePath(QStringLiteral("chosen.db"));
    QCOMPARE(backUp(FHotel->db(), hotelFile(), chosen), BackupResult::Made);
    writeForeignDatabase(chosen, {QStringLiteral("DELETE FROM roominfo")});
    QCOMPARE(backUp(FHotel->db(), hotelFile(), live), BackupResult::Made);
    const QByteArray liveBytes = FileBytes(live);
    const QByteArray chosenBytes = FileBytes(chosen);
    const QString kept = FDir.filePath(QStringLiteral("lock_replaced_20261215010203.db"));

    if (!incoming.isEmpty()) {
        QVERIFY(QFile::copy(chosen, live + QStringLiteral(".restoring")));
        if (incoming == QLatin1String("damaged"))
            QVERIFY(QFile::resize(live + QStringLiteral(".restoring"), 1000));
    }
    if (journal) {
        IniFile note(live + QStringLiteral(".restore"));
        note.writeString(QStringLiteral("Restore"), QStringLiteral("Kept"), kept);
        QVERIFY(note.save());
    }
    if (liveMoved)
        QVERIFY(QFile::rename(live, kept));
    else if (incoming.isEmpty())   // the copy took the live file's place already
        QVERIFY(QFile::copy(live, kept) && QFile::remove(live) && QFile::copy(chosen, live));
    if (outcome == QLatin1String("created"))   // the moved file was taken away since
        QVERIFY(QFile::remove(kept));

    DbSettings settings;
    settings.dbPath = live;
    const DbCreateResult result = CreateLockDatabase(settings);
    const QString shown = QDir::toNativeSeparators(live);
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(result.status, DbCreateResult::Failed);
        QCOMPARE(result.failure, DbCreateResult::RestoreUnfinished);
        QVERIFY2(result.message.startsWith(VelText("Database", "RestoreUnresolved", {shown, QString()}).left(40)),
                 qPrintable(result.message));
        QVERIFY2(result.message.contains(QDir::toNativeSeparators(kept)), qPrintable(result.message));
        // No empty database beside the hotel's data; every file stays.
        QVERIFY(!QFile::exists(live));
        QCOMPARE(FileBytes(kept), liveBytes);
        QVERIFY(QFile::exists(live + QStringLiteral(".restoring")));
        return;
    }
    if (outcome == QLatin1String("created")) {
        // A start as without a database: a new one, and the journal gone.
        QVERIFY2(result.status == DbCreateResult::Created, qPrintable(result.message));
        QVERIFY(result.notice.isEmpty());
        QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));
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
    QVERIFY(!QFile::exists(live + QStringLiteral(".restoring")));
    QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));
    // The next start finds nothing more to do.
    const DbCreateResult again = CreateLockDatabase(settings);
    QCOMPARE(again.status, DbCreateResult::Existed);
    QVERIFY(again.notice.isEmpty());
}

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
