// The program's start-up as far as the database goes, run as the program
// itself (without a screen it prepares the database and ends): a fresh
// program folder gets DB/lock.db at the current version; a kill at any moment
// of a first start leaves a folder that starts; a journal left by an
// interrupted write is rolled back; what the program refuses is left byte for
// byte as it was; a database it cannot write or that is damaged is named at
// start; every text of it in the language of the settings.

#include "support/DbTestSupport.h"
#include "core/DatabaseBackup.h"
#include "core/DbUpgrade.h"
#include "core/IniFile.h"
#include "core/Logon.h"
#include "core/Secrets.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Run {
    int exitCode = -1;
    QString errors;
};

// The unprivileged user a test runs the program as when the tests run as
// root, to whom file modes apply.
constexpr uid_t kNobody = 65534;

bool runsAsRoot() { return ::geteuid() == 0; }

void configure(QProcess &program, const QString &home, const QString &runtime, bool unprivileged)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSARYN_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char *screen : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(screen));
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(HOTEL_BIN_DIR "/hotellock"));
    if (unprivileged && runsAsRoot()) {
        program.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
    }
}

// Gives the program folder to the unprivileged user (when running as root).
void handOver(const QString &folder)
{
    if (!runsAsRoot())
        return;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths)
        QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
}

Run startProgram(const QString &home, bool unprivileged = false)
{
    // Its own runtime folder keeps it clear of the single-instance lock of a
    // copy that may run beside the tests.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (unprivileged)
        handOver(runtime.path());
    QProcess program;
    configure(program, home, runtime.path(), unprivileged);
    program.start();
    if (!program.waitForFinished(120000))
        program.kill();
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

QString ready(int lcid)
{
    const QString text = textIn(lcid, "Startup", "ReadyNeedsScreen");
    if (text.isEmpty())
        qFatal("no text [Startup] ReadyNeedsScreen");
    return text;
}

void execAll(const DbSettings &settings, const QStringList &statements)
{
    ScopedDbConnection connection(settings);
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    for (const QString &sql : statements)
        EXEC_OK(connection.database(), sql);
}

// The text of a message up to its second placeholder, the first one filled.
QString textUpToSecondArgument(int lcid, const char *section, const char *key, const QString &first)
{
    TVelLanguage language;
    language.SetLanguageID(lcid);
    const QString pattern = language.ReadString(QLatin1String(section), QLatin1String(key));
    const qsizetype second = pattern.indexOf(QLatin1String("%s"), pattern.indexOf(QLatin1String("%s")) + 2);
    return VelFormat(pattern.left(second), {first});
}

// The permission bits of a file or folder; -1 when it is not there.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

}

class TestDbStartup : public QObject {
    Q_OBJECT
private slots:
    void freshProgramFolderGetsTheDatabase();
    void roomTypesWaitForTheFirstLogon();
    void restoreCutShortIsFinishedAtStart();
    void foreignFileEndsTheStart();
    void firstStartMakesTheLockServerToken();
    void startupTextsInTheSettingsLanguage_data();
    void startupTextsInTheSettingsLanguage();
    void killsDuringFirstStartLeaveAFolderThatStarts();
    void journalOfAnInterruptedWriteIsRolledBack();
    void refusedDatabaseIsLeftByteIdentical_data();
    void refusedDatabaseIsLeftByteIdentical();
    void unusableDatabaseIsNamedAtStart_data();
    void unusableDatabaseIsNamedAtStart();
    void controlCharacterInDbPathIsRefused();
    void widelyReadableSecretsFileIsNarrowed();
    void databaseIsPrivateFromItsCreation();
    void widelyReadableDatabaseIsNarrowed();
};

void TestDbStartup::freshProgramFolderGetsTheDatabase()
{
    TempProgramFolder folder;
    const Run run = startProgram(folder.path());
    QVERIFY2(run.errors.contains(ready(2052)), qPrintable(run.errors));

    // Made in write-ahead logging (header bytes 18 and 19 are 2), so no
    // change of journal mode follows the first start.
    const QByteArray header = FileBytes(folder.file(QStringLiteral("DB/lock.db"))).left(20);
    QCOMPARE(header.mid(18, 2), QByteArray("\x02\x02"));

    TestDatabase database(0);
    {
        ScopedDbConnection connection(database.settings());
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        QCOMPARE(DbCatalogue::tables(connection.database(), SqlDialect::sqlite()).size(), 29);
        QCOMPARE(scalar(connection.database(),
                        QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'DbVersion'"))
                     .toString(),
                 Db::versionText(Db::CurrentVersion));
    }
    // A second start opens what the first made.
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
}

// A start without a screen makes the database and ends before any logon:
// the next program's first logon on it still gives the room types their
// titles, and only that one.
void TestDbStartup::roomTypesWaitForTheFirstLogon()
{
    TempProgramFolder folder;
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    VelLang.SetLanguageID(2052);
    VelLang.Reload();
    TestDatabase database(0);
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    const QString titles = QStringLiteral("SELECT title, logogram FROM roomtype ORDER BY ID");
    QSqlQuery q(db);
    QVERIFY(q.exec(titles));
    QStringList seeded;
    while (q.next())
        seeded << q.value(0).toString() + u'/' + q.value(1).toString();
    QCOMPARE(seeded, (QStringList{"0/", "1/", "2/", "3/"}));

    QVERIFY(InitDataForLogon(db, VelLang));
    QStringList expected, given;
    for (qsizetype i = 0; i < 4; ++i)
        expected << VelLang.RoomType().value(i) + u'/' + VelLang.SortRoomType().value(i);
    QVERIFY(q.exec(titles));
    while (q.next())
        given << q.value(0).toString() + u'/' + q.value(1).toString();
    QCOMPARE(given, expected);
    QVERIFY(!VelLang.SortRoomType().value(0).isEmpty());
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM systemInfos WHERE varName = 'NewDatabaseFlag'")).toInt(),
             0);
}

// The program died between moving the live database aside and putting the
// restored copy in its place: the next start puts the copy in place and says
// so, never opening an empty database beside the hotel's data.
void TestDbStartup::restoreCutShortIsFinishedAtStart()
{
    TempProgramFolder folder;
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    TestDatabase database(0);
    execAll(database.settings(), {QStringLiteral("INSERT INTO roominfo (room) VALUES (808)")});
    const QString live = folder.file(QStringLiteral("DB/lock.db"));
    const QString kept = folder.file(QStringLiteral("DB/lock_replaced_20261215010203.db"));
    QVERIFY(QFile::copy(live, live + QStringLiteral(".restoring")));
    QVERIFY(QFile::rename(live, kept));

    const Run run = startProgram(folder.path());
    QVERIFY2(run.errors.contains(textIn(2052, "Database", "RestoreFinishedKept",
                                        {QDir::toNativeSeparators(live), QDir::toNativeSeparators(kept)})),
             qPrintable(run.errors));
    QVERIFY2(run.errors.contains(ready(2052)), qPrintable(run.errors));
    ScopedDbConnection connection(database.settings());
    QCOMPARE(scalar(connection.database(), QStringLiteral("SELECT room FROM roominfo")).toInt(), 808);
    QVERIFY(!QFile::exists(live + QStringLiteral(".restoring")));
}

void TestDbStartup::foreignFileEndsTheStart()
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("DB/lock.db"), "keep me");
    const Run run = startProgram(folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(textIn(2052, "Database", "NotADatabase", {folder.file(QStringLiteral("DB/lock.db"))})),
             qPrintable(run.errors));
    QCOMPARE(FileBytes(folder.file(QStringLiteral("DB/lock.db"))), QByteArray("keep me"));
}

void TestDbStartup::startupTextsInTheSettingsLanguage_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("readyText");
    QTest::addColumn<QString>("refusalPattern");
    QTest::newRow("Chinese") << 2052 << QStringLiteral("数据库已就绪；登录需要显示屏。")
                             << QStringLiteral("文件 %1 不是数据库；文件未被改动。");
    QTest::newRow("English") << 1033 << QStringLiteral("the database is ready; logging on needs a screen.")
                             << QStringLiteral("The file %1 is not a database; it was left untouched.");
}

void TestDbStartup::startupTextsInTheSettingsLanguage()
{
    QFETCH(int, lcid);
    QFETCH(QString, readyText);
    QFETCH(QString, refusalPattern);
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Tessaryn.ini"), "[SystemInfo]\nLanguageID=" + QByteArray::number(lcid) + "\n");
    Run run = startProgram(folder.path());
    QVERIFY2(run.errors.contains(readyText), qPrintable(run.errors));

    folder.writeFile(QStringLiteral("Tessaryn.ini"), "[SystemInfo]\nLanguageID=" + QByteArray::number(lcid)
                                                         + "\n[Client Config]\nDbPath=DB/notes.db\n");
    folder.writeFile(QStringLiteral("DB/notes.db"), QByteArray(4096, 'n'));
    run = startProgram(folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(refusalPattern.arg(folder.file(QStringLiteral("DB/notes.db")))),
             qPrintable(run.errors));
}

// Killed at a random moment of its first start (files installed, database
// built and renamed, checked, upgraded), the program starts cleanly next time.
void TestDbStartup::killsDuringFirstStartLeaveAFolderThatStarts()
{
    const int runs = qEnvironmentVariableIntValue("HOTELLOCK_KILL_RUNS") > 0
                         ? qEnvironmentVariableIntValue("HOTELLOCK_KILL_RUNS")
                         : 30;
    QTemporaryDir runtime;
    QElapsedTimer clock;
    qint64 firstStart = 0;
    {
        TempProgramFolder folder;
        clock.start();
        QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
        firstStart = clock.elapsed();
    }
    for (int i = 0; i < runs; ++i) {
        TempProgramFolder folder;
        const int delay = QRandomGenerator::global()->bounded(static_cast<int>(firstStart) + 1);
        {
            QProcess program;
            configure(program, folder.path(), runtime.path(), false);
            program.start();
            QVERIFY(program.waitForStarted());
            QThread::msleep(delay);
            program.kill();
            program.waitForFinished();
        }
        const Run next = startProgram(folder.path());
        QVERIFY2(next.exitCode == 1 && next.errors.contains(ready(2052)),
                 qPrintable(QStringLiteral("killed after %1 ms: %2").arg(delay).arg(next.errors)));
    }
}

void TestDbStartup::journalOfAnInterruptedWriteIsRolledBack()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    const QString path = database.settings().sqlitePath();

    // An older database in rollback-journal mode, caught in the middle of a
    // large write: the file half written, the journal beside it.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer")).setDatabaseName(path);
    QByteArray torn, journal;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("writer"));
        QVERIFY(db.isOpen());
        EXEC_OK(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        EXEC_OK(db, QStringLiteral("PRAGMA cache_size = 1"));
        EXEC_OK(db, QStringLiteral("BEGIN"));
        for (int i = 0; i < 400; ++i)
            EXEC_OK(db, QStringLiteral("INSERT INTO brushcardlog (Room, cardno, eventtype) VALUES (101, '%1', '%2')")
                            .arg(i)
                            .arg(QString(200, u'x')));
        torn = FileBytes(path);
        journal = FileBytes(path + QStringLiteral("-journal"));
        EXEC_OK(db, QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QVERIFY(journal.size() > 512);
    folder.writeFile(QStringLiteral("DB/lock.db"), torn);
    folder.writeFile(QStringLiteral("DB/lock.db-journal"), journal);

    // The fixture is what a kill leaves: a read-only look cannot read it.
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        probe.setDatabaseName(path);
        probe.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(probe.open());
        QVERIFY(!QSqlQuery(probe).exec(QStringLiteral("PRAGMA schema_version")));
        probe.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    QVERIFY(DbConnection::IsSqliteFile(path));

    const Run run = startProgram(folder.path());
    QVERIFY2(run.errors.contains(ready(2052)), qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    ScopedDbConnection connection(database.settings());
    QCOMPARE(scalar(connection.database(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(rowCount(connection.database(), QStringLiteral("brushcardlog")), 0);
}

void TestDbStartup::refusedDatabaseIsLeftByteIdentical_data()
{
    QTest::addColumn<bool>("lockDatabase");
    QTest::newRow("newer version") << true;
    QTest::newRow("another program's database") << false;
}

// Databases in rollback-journal mode, as older programs and other programs
// keep them: the refusal changes neither the file nor its folder.
void TestDbStartup::refusedDatabaseIsLeftByteIdentical()
{
    QFETCH(bool, lockDatabase);
    TempProgramFolder folder;
    TestDatabase database(0);
    QString expected;
    if (lockDatabase) {
        QVERIFY(CreateLockDatabase(database.settings()).ok());
        execAll(database.settings(),
                {QStringLiteral("UPDATE systemInfos SET varValue = '0099' WHERE varName = 'DbVersion'")});
        expected =
            textIn(2052, "Database", "NewerVersion",
                   {database.settings().describe(), QStringLiteral("0099"), Db::versionText(Db::CurrentVersion)});
    } else {
        database.createEmpty();
        expected = textIn(2052, "Database", "NotALockDatabase", {database.settings().describe()});
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(database.settings().sqlitePath());
        QVERIFY(db.open());
        EXEC_OK(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (!lockDatabase)
            EXEC_OK(db, QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, total NUMERIC)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    const QMap<QString, QByteArray> before = FolderContents(folder.file(QStringLiteral("DB")));
    QCOMPARE(before.keys(), QStringList{QStringLiteral("lock.db")});

    const Run run = startProgram(folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(expected), qPrintable(run.errors));
    QCOMPARE(FolderContents(folder.file(QStringLiteral("DB"))), before);
}

void TestDbStartup::unusableDatabaseIsNamedAtStart_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("read-only file") << "file";
    QTest::newRow("read-only folder") << "folder";
    QTest::newRow("damaged table") << "page";
    QTest::newRow("cut short") << "size";
}

void TestDbStartup::unusableDatabaseIsNamedAtStart()
{
    QFETCH(QString, damage);
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    const QString path = database.settings().sqlitePath();
    QString expected = textIn(2052, "Database", "NotWritableFile", {path});
    if (damage == QLatin1String("page")) {
        // The first byte of a table's page says what kind of page it is.
        int root = 0, pageSize = 0;
        {
            ScopedDbConnection connection(database.settings());
            root = scalar(connection.database(),
                          QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'brushcardlog'"))
                       .toInt();
            pageSize = scalar(connection.database(), QStringLiteral("PRAGMA page_size")).toInt();
        }
        QVERIFY(root > 1 && pageSize > 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(qint64(root - 1) * pageSize));
        QVERIFY(file.write("\x55", 1) == 1);
        file.close();
        expected = textUpToSecondArgument(2052, "Database", "Damaged", path);
    }
    if (damage == QLatin1String("size")) {
        QFile file(path);
        QVERIFY(file.resize(file.size() - 4096));
        expected = textUpToSecondArgument(2052, "Database", "Damaged", path);
    }
    handOver(folder.path());
    if (damage == QLatin1String("file"))
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    if (damage == QLatin1String("folder"))
        QVERIFY(QFile::setPermissions(folder.file(QStringLiteral("DB")), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                             | QFileDevice::ReadOther
                                                                             | QFileDevice::ExeOther));
    const QByteArray before = FileBytes(path);

    const Run run = startProgram(folder.path(), true);
    QFile::setPermissions(folder.file(QStringLiteral("DB")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(!run.errors.contains(ready(2052)), qPrintable(run.errors));
    QVERIFY(!expected.isEmpty());
    QVERIFY2(run.errors.contains(expected), qPrintable(run.errors));
    QCOMPARE(FileBytes(path), before);
}

// A NUL in DbPath would end the name early at the file system: a stray file
// "lock", and every later start failing on tables that exist already.
void TestDbStartup::controlCharacterInDbPathIsRefused()
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Tessaryn.ini"), QByteArray("[Client Config]\nDbPath=DB\\lock\0.db\n", 35));
    for (int start = 0; start < 2; ++start) {
        const Run run = startProgram(folder.path());
        QCOMPARE(run.exitCode, 1);
        // No language set: the settings' default, English.
        QVERIFY2(run.errors.contains(
                     textIn(1033, "Database", "PathHasControlCharacter", {QStringLiteral("DB\\lock\\x00.db")})),
                 qPrintable(run.errors));
    }
    QCOMPARE(QDir(folder.file(QStringLiteral("DB"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestDbStartup::widelyReadableSecretsFileIsNarrowed()
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Tessaryn.secrets"), "[Card]\nHotelCode=12345678\n");
    QVERIFY(QFile::setPermissions(folder.file(QStringLiteral("Tessaryn.secrets")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther));
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    QCOMPARE(QFile::permissions(folder.file(QStringLiteral("Tessaryn.secrets")))
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const QString log = QString::fromUtf8(FileBytes(folder.file(
        QStringLiteral("Debug/Debug%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))));
    QVERIFY2(log.contains(QStringLiteral("Tessaryn.secrets")) && log.contains(QStringLiteral("0644")), qPrintable(log));
}

// Made under the usual umask, the database folder is its owner's alone, and
// so are the database, the log files SQLite adds beside it, and the copies.
void TestDbStartup::databaseIsPrivateFromItsCreation()
{
    const mode_t umaskBefore = ::umask(022);
    TempProgramFolder folder;
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    QCOMPARE(modeOf(folder.file(QStringLiteral("DB"))), 0700);
    QCOMPARE(modeOf(folder.file(QStringLiteral("DB/lock.db"))), 0600);

    TestDatabase database(0);
    {
        ScopedDbConnection connection(database.settings());
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        EXEC_OK(connection.database(), QStringLiteral("UPDATE operator SET staffer = 'x' WHERE ID = 'SYSTEM'"));
        for (const char *log : {"DB/lock.db-wal", "DB/lock.db-shm"})
            QCOMPARE(modeOf(folder.file(QLatin1String(log))), 0600);
        const QString copy = folder.file(QStringLiteral("DB/") + DatabaseBackup::suggestedFileName());
        QCOMPARE(DatabaseBackup::backUp(connection.database(), folder.file(QStringLiteral("DB/lock.db")), copy),
                 DatabaseBackup::BackupResult::Made);
        QCOMPARE(modeOf(copy), 0600);
        const QString beforeUpgrade = GetBackupFileName(1, SqlDialect::sqlite());
        QVERIFY(BackupDatabase(database.settings(), connection.database(), beforeUpgrade, nullptr));
        QCOMPARE(modeOf(beforeUpgrade), 0600);
    }
    // A restored file comes in private whatever the mode of the chosen one.
    const QString chosen = folder.file(QStringLiteral("chosen.db"));
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DB/lock.db")), chosen));
    QVERIFY(QFile::setPermissions(chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    QString kept;
    QVERIFY(DatabaseBackup::replaceDatabase(folder.file(QStringLiteral("DB/lock.db")), chosen, &kept, nullptr));
    QCOMPARE(modeOf(folder.file(QStringLiteral("DB/lock.db"))), 0600);
    QCOMPARE(modeOf(kept), 0600);
    ::umask(umaskBefore);
}

// An older installation made them readable by every local user: the next
// start narrows them and the debug log says so.
void TestDbStartup::widelyReadableDatabaseIsNarrowed()
{
    TempProgramFolder folder;
    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    const QStringList files{QStringLiteral("DB/lock.db"), QStringLiteral("DB/240101120000_BackUp.db"),
                            QStringLiteral("Backup_Ver0004_2024-01-01-120000.db")};
    for (const QString &file : files.mid(1))
        QVERIFY(QFile::copy(folder.file(files.first()), folder.file(file)));
    QVERIFY(::chmod(QFile::encodeName(folder.file(QStringLiteral("DB"))).constData(), 0755) == 0);
    for (const QString &file : files)
        QVERIFY(::chmod(QFile::encodeName(folder.file(file)).constData(), 0644) == 0);

    QVERIFY(startProgram(folder.path()).errors.contains(ready(2052)));
    QCOMPARE(modeOf(folder.file(QStringLiteral("DB"))), 0700);
    for (const QString &file : files)
        QVERIFY2(modeOf(folder.file(file)) == 0600, qPrintable(file));
    const QString log = QString::fromUtf8(FileBytes(folder.file(
        QStringLiteral("Debug/Debug%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))));
    QVERIFY2(log.contains(QStringLiteral("lock.db")) && log.contains(QStringLiteral("0644"))
                 && log.contains(QStringLiteral("0755")),
             qPrintable(log));
}

// The local lock server refuses to serve without a token; the first start
// makes one (kept ever after) and neither shows nor logs it.
void TestDbStartup::firstStartMakesTheLockServerToken()
{
    TempProgramFolder folder;
    QVERIFY(Secrets::read(Secrets::Key::LockServerToken).isEmpty());
    const Run first = startProgram(folder.path());
    const QString token = Secrets::read(Secrets::Key::LockServerToken);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch(), qPrintable(first.errors));
    const Run second = startProgram(folder.path());
    QCOMPARE(Secrets::read(Secrets::Key::LockServerToken), token);

    QVERIFY(!first.errors.contains(token) && !second.errors.contains(token));
    QDirIterator logs(folder.file(QStringLiteral("Debug")), QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(!log.readAll().contains(token.toLatin1()), qPrintable(log.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestDbStartup)
#include "tst_dbstartup.moc"
