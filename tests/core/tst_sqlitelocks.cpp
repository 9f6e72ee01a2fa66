// Opening one more connection, or asking whether a file is a database, must
// leave the locks of the connections already open untouched: on POSIX,
// closing any descriptor of a file drops every lock the process holds on it,
// and another program (a second workstation tool, sqlite3) could then reset
// the write-ahead log under the running program.

#include "core/DbCreate.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "support/DbTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The POSIX locks this process holds on the file, from /proc/locks.
int locksHeldOn(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QString pid = QString::number(::getpid());
    const QString inode = QStringLiteral(":%1 ").arg(info.st_ino);
    int count = 0;
    for (const QByteArray &raw : locks.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() > 5 && fields.contains(pid) && (line + u' ').contains(inode))
            ++count;
    }
    return count;
}
}

class TestSqliteLocks : public QObject {
    Q_OBJECT
private slots:
    void newConnectionsKeepTheLocksOfOpenOnes();
    void tellsDatabasesFromOtherFiles();
    void writeTransactionsTakeTheWriteLockFirst();
};

void TestSqliteLocks::newConnectionsKeepTheLocksOfOpenOnes()
{
    if (!QFile::exists(QStringLiteral("/proc/locks")))
        QSKIP("needs /proc/locks");
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    const QString path = database.settings().sqlitePath();

    ScopedDbConnection first(database.settings(), QStringLiteral("first"));
    QVERIFY2(first.isOpen(), qPrintable(first.error()));
    QSqlQuery reading(first.database());
    QVERIFY(reading.exec(QStringLiteral("BEGIN")));
    QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM roominfo")) && reading.next());
    const int held = locksHeldOn(path);
    QVERIFY2(held > 0, "an open read transaction holds a lock on the database file");

    QVERIFY(DbConnection::IsSqliteFile(path));
    {
        ScopedDbConnection second(database.settings(), QStringLiteral("second"));
        QVERIFY2(second.isOpen(), qPrintable(second.error()));
    }
    QCOMPARE(locksHeldOn(path), held);
    QVERIFY(reading.exec(QStringLiteral("COMMIT")));
}

void TestSqliteLocks::tellsDatabasesFromOtherFiles()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QVERIFY(DbConnection::IsSqliteFile(database.settings().sqlitePath()));
    folder.writeFile(QStringLiteral("empty.db"), QByteArray());
    folder.writeFile(QStringLiteral("text.db"), QByteArray(4096, 'x'));
    QVERIFY(!DbConnection::IsSqliteFile(folder.file(QStringLiteral("empty.db"))));
    QVERIFY(!DbConnection::IsSqliteFile(folder.file(QStringLiteral("text.db"))));
    QVERIFY(!DbConnection::IsSqliteFile(folder.file(QStringLiteral("missing.db"))));
    QCOMPARE(QFile(folder.file(QStringLiteral("text.db"))).size(), qint64(4096));   // never changed

    // A file cut short (its header counts pages it no longer has), as a
    // write or checkpoint killed halfway can leave it beside its log, is a
    // database for SQLite to recover or to report as damaged.
    QFile::copy(database.settings().sqlitePath(), folder.file(QStringLiteral("torn.db")));
    QFile torn(folder.file(QStringLiteral("torn.db")));
    QVERIFY(torn.resize(torn.size() - 4096));
    QVERIFY(DbConnection::IsSqliteFile(torn.fileName()));

    // The file is named to SQLite as a URI: characters that mean something
    // there are part of the name.
    DbSettings odd = database.settings();
    odd.dbPath = QStringLiteral("DB/odd #1 %20 ?x=1&y 酒店/lock.db");
    QVERIFY(CreateLockDatabase(odd).ok());
    QVERIFY(QFileInfo::exists(odd.sqlitePath()));
    QVERIFY(DbConnection::IsSqliteFile(odd.sqlitePath()));
}

// A write transaction holds the write lock from its start, before it read
// anything (BEGIN IMMEDIATE), so a workstation that reads, decides and then
// writes never finds the database changed under its decision; a read
// transaction leaves other writers free.
void TestSqliteLocks::writeTransactionsTakeTheWriteLockFirst()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection first(database.settings(), QStringLiteral("first"));
    ScopedDbConnection second(database.settings(), QStringLiteral("second"));
    QVERIFY(first.isOpen() && second.isOpen());
    QVERIFY(QSqlQuery(second.database()).exec(QStringLiteral("PRAGMA busy_timeout = 0")));
    const auto otherMayWrite = [&] {
        QSqlQuery other(second.database());
        if (!other.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return false;
        return other.exec(QStringLiteral("ROLLBACK"));
    };
    {
        Sql::Transaction writing(first.database(), Sql::Transaction::Write);
        QVERIFY(!otherMayWrite());
        writing.commit();
    }
    QVERIFY(otherMayWrite());
    {
        Sql::Transaction reading(first.database());
        QVERIFY(QSqlQuery(first.database()).exec(QStringLiteral("SELECT count(*) FROM roominfo")));
        QVERIFY(otherMayWrite());
        reading.commit();
    }
}

QTEST_GUILESS_MAIN(TestSqliteLocks)
#include "tst_sqlitelocks.moc"
