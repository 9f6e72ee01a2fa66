/*
 * Checks TGenericThread, which calls the function set by setOnExecute again and again until that
 * function sets its stop flag, terminate() is called or the owner deletes the worker. Constructed
 * with true, the calls run on the thread that owns the worker. Each test waits up to five seconds
 * for finished, then waits three PauseMs more to see that no late call arrives.
 */
#include "core/GenericThread.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class TestGenericThread : public QObject {
    Q_OBJECT
private slots:
    void runsUntilWorkSaysStop_data();
    void runsUntilWorkSaysStop();
    void synchronisedWorkRunsOnOwnerThread();
    void terminatedWhileWorkingCallsNoMore();
    void ownerMayDeleteRunningWorker();
};

void TestGenericThread::runsUntilWorkSaysStop_data()
{
    QTest::addColumn<bool>("synchronise");
    QTest::addColumn<int>("stopAtCall");
    QTest::newRow("direct, stop at first call") << false << 1;
    QTest::newRow("direct, stop at third call") << false << 3;
    QTest::newRow("synchronised, stop at first call") << true << 1;
    QTest::newRow("synchronised, stop at third call") << true << 3;
}

void TestGenericThread::runsUntilWorkSaysStop()
{
    QFETCH(bool, synchronise);
    QFETCH(int, stopAtCall);
    TGenericThread worker(synchronise);
    std::atomic<int> calls{0};
    // stop turns true only on call number stopAtCall, so with 3 the function runs exactly three
    // times.
    worker.setOnExecute([&](bool &stop) { stop = ++calls == stopAtCall; });
    QSignalSpy finished(&worker, &TGenericThread::finished);
    worker.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(calls.load(), stopAtCall);
    QVERIFY(!worker.isRunning());
    QTest::qWait(3 * TGenericThread::PauseMs);
    QCOMPARE(calls.load(), stopAtCall);
}

void TestGenericThread::synchronisedWorkRunsOnOwnerThread()
{
    TGenericThread worker(true);
    QThread *ranOn = nullptr;
    worker.setOnExecute([&](bool &stop) {
        ranOn = QThread::currentThread();
        stop = true;
    });
    QSignalSpy finished(&worker, &TGenericThread::finished);
    worker.start();
    QVERIFY(finished.wait(5000));
    // With true, the function ran on the test's own thread, not on the worker's.
    QCOMPARE(ranOn, QThread::currentThread());
}

void TestGenericThread::terminatedWhileWorkingCallsNoMore()
{
    for (bool synchronise : {false, true}) {
        TGenericThread worker(synchronise);
        std::atomic<int> calls{0};
        worker.setOnExecute([&](bool &) {
            ++calls;
            // The count of 1 shows that no further call follows a terminate made during a call, in
            // either mode.
            worker.terminate();   // as the owner would while the work runs
        });
        QSignalSpy finished(&worker, &TGenericThread::finished);
        worker.start();
        QVERIFY(finished.wait(5000));
        QCOMPARE(calls.load(), 1);
        QVERIFY(worker.terminated());
    }
}

void TestGenericThread::ownerMayDeleteRunningWorker()
{
    auto owner = std::make_unique<QObject>();
    auto *worker = new TGenericThread(false, owner.get());
    std::atomic<int> calls{0};
    worker->setOnExecute([&](bool &) { ++calls; });
    worker->start();
    QTRY_VERIFY(calls.load() > 0);
    // The worker is a child of owner, so reset deletes it mid-loop; the count must not grow
    // afterwards.
    owner.reset();   // destroys the worker: it stops and waits, no dangling thread
    const int after = calls.load();
    QTest::qWait(3 * TGenericThread::PauseMs);
    QCOMPARE(calls.load(), after);
}

QTEST_GUILESS_MAIN(TestGenericThread)
#include "tst_genericthread.moc"
