/*
 * Tests the guard that keeps a name to one running copy. Two guards of the same name cannot both
 * hold it. Destroying the holder frees the name. A lock file left behind by a process that no
 * longer runs is taken over. A lock folder that cannot be written gives Failed rather than
 * HeldElsewhere.
 */
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QTest>
#include <QFile>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <memory>

namespace {
// A name of its own, so the test never meets a running program or another test.
QString uniqueName() { return QStringLiteral("hotellock-test-") + QUuid::createUuid().toString(QUuid::Id128); }
}

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceIsRefused();
    void releasedLockCanBeTaken();
    void lockOfDeadProcessIsTakenOver();
    void unusableFolderIsAFailureNotAnotherCopy();
};

void TestSingleInstance::secondInstanceIsRefused()
{
    const QString name = uniqueName();
    SingleInstance first(name);
    QVERIFY(first.tryAcquire());
    QVERIFY(first.tryAcquire());   // asking again keeps it

    SingleInstance second(name);
    // acquire returns a Result where tryAcquire returns a bool, so the test can tell a lock held
    // by another copy apart from a failure.
    QCOMPARE(second.acquire(), SingleInstance::Result::HeldElsewhere);
    QVERIFY(!second.isHeld());
    QVERIFY(first.isHeld());

    // A guard with a different name is unaffected by the one already held.
    SingleInstance other(uniqueName());
    QVERIFY(other.tryAcquire());
}

void TestSingleInstance::releasedLockCanBeTaken()
{
    const QString name = uniqueName();
    auto first = std::make_unique<SingleInstance>(name);
    QVERIFY(first->tryAcquire());
    first.reset();   // the program ended
    SingleInstance next(name);
    QVERIFY(next.tryAcquire());
    // Constructing a guard that never acquires leaves no file at its lock path.
    QVERIFY(!QFile::exists(SingleInstance(uniqueName()).lockFilePath()));
}

void TestSingleInstance::lockOfDeadProcessIsTakenOver()
{
    const QString name = uniqueName();
    const QString path = SingleInstance(name).lockFilePath();
    // What a crashed copy leaves: a lock file naming a process that is gone.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The file holds one value per line: process number, application name, host name. Name and
    // host match this run, so the dead process is the only thing the guard can go by when it
    // decides to take the lock over.
    stale.write("2147483000\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    SingleInstance next(name);
    QVERIFY(next.tryAcquire());
}

void TestSingleInstance::unusableFolderIsAFailureNotAnotherCopy()
{
#ifdef Q_OS_UNIX
    // Root can create files in "/", so the failure this test needs would not happen.
    if (::geteuid() == 0)
        QSKIP("root may write anywhere");
#else
    QSKIP("needs a folder the user may not write");
#endif
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Pointing XDG_RUNTIME_DIR at "/" puts the lock file where an ordinary user cannot write it.
    qputenv("XDG_RUNTIME_DIR", "/");
    SingleInstance guard(uniqueName());
    QCOMPARE(guard.acquire(), SingleInstance::Result::Failed);
    // A failure must carry a message, not just the Failed code.
    QVERIFY(!guard.errorString().isEmpty());
    qputenv("XDG_RUNTIME_DIR", old);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
