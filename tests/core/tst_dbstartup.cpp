// The program's start-up as far as the database goes: a fresh program folder
// gets DB/lock.db at the current version; what is not a database is kept and
// reported, and the program ends.

#include "DbTestSupport.h"

#include "Secrets.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
struct Run {
    int exitCode = -1;
    QString errors;
};

Run startProgram(const QString &home)
{
    // Without a screen the program prepares the database and ends, instead
    // of waiting at the logon form; its own runtime folder keeps it clear of
    // the single-instance lock of a copy that may run beside the tests.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSARYN_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const char *screen : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(screen));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(HOTEL_BIN_DIR "/hotellock"), {});
    if (!program.waitForFinished(120000))
        program.kill();
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
}
}

class TestDbStartup : public QObject {
    Q_OBJECT
private slots:
    void freshProgramFolderGetsTheDatabase();
    void foreignFileEndsTheStart();
    void firstStartMakesTheLockServerToken();
};

void TestDbStartup::freshProgramFolderGetsTheDatabase()
{
    TempProgramFolder folder;
    const Run run = startProgram(folder.path());
    QVERIFY2(run.errors.contains(QStringLiteral("the database is ready")), qPrintable(run.errors));

    TestDatabase database(0);
    ScopedDbConnection connection(database.settings());
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    QCOMPARE(DbCatalogue::tables(connection.database(), SqlDialect::sqlite()).size(), 29);
    QCOMPARE(scalar(connection.database(), QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'DbVersion'")).toString(),
             Db::versionText(Db::CurrentVersion));
    // A second start opens what the first made.
    QVERIFY(startProgram(folder.path()).errors.contains(QStringLiteral("the database is ready")));
}

void TestDbStartup::foreignFileEndsTheStart()
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("DB/lock.db"), "keep me");
    const Run run = startProgram(folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("is not a database")), qPrintable(run.errors));
    QFile file(folder.file(QStringLiteral("DB/lock.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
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
