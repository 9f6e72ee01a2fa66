#include "frontdesk/RoomRefreshController.h"

#include <QSignalSpy>
#include <QTest>

// The reload of the main window: requests made before a reload starts make
// one reload; requests made while it runs make exactly one more.
class TestRoomRefresh : public QObject {
    Q_OBJECT
private slots:
    void requestsBeforeTheStartMakeOneReload();
    void requestDuringAReloadRunsOnceMore_data();
    void requestDuringAReloadRunsOnceMore();
    void reloadStartsFromTheEventLoop();
    void deferredReloadRunsUntilFinished();
};

void TestRoomRefresh::requestsBeforeTheStartMakeOneReload()
{
    int runs = 0;
    TRoomRefreshController refresh([&] { ++runs; });
    QSignalSpy idle(&refresh, &TRoomRefreshController::idle);
    refresh.requestReload();
    refresh.requestReload();
    refresh.requestReload();
    QVERIFY(refresh.isPending());
    QVERIFY(idle.wait());
    QCOMPARE(runs, 1);
    QVERIFY(!refresh.isPending());

    // Once idle, the next request runs again.
    refresh.requestReload();
    QVERIFY(idle.wait());
    QCOMPARE(runs, 2);
}

void TestRoomRefresh::requestDuringAReloadRunsOnceMore_data()
{
    QTest::addColumn<int>("requestsWhileRunning");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestRoomRefresh::requestDuringAReloadRunsOnceMore()
{
    QFETCH(int, requestsWhileRunning);
    int runs = 0;
    QList<bool> updatingSeen;
    TRoomRefreshController *self = nullptr;
    TRoomRefreshController refresh([&] {
        ++runs;
        updatingSeen << self->isUpdating();
        // Another workstation's change arrives while the first reload runs.
        if (runs == 1)
            for (int i = 0; i < requestsWhileRunning; ++i)
                self->requestReload();
    });
    self = &refresh;
    QSignalSpy idle(&refresh, &TRoomRefreshController::idle);
    QSignalSpy finished(&refresh, &TRoomRefreshController::reloadFinished);
    refresh.requestReload();
    QVERIFY(idle.wait());
    QCOMPARE(runs, 2);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(idle.count(), 1);
    QCOMPARE(updatingSeen, (QList<bool>{true, true}));
    QVERIFY(!refresh.isUpdating());
    QVERIFY(!refresh.isPending());
}

void TestRoomRefresh::reloadStartsFromTheEventLoop()
{
    int runs = 0;
    TRoomRefreshController refresh([&] { ++runs; });
    refresh.requestReload();
    QCOMPARE(runs, 0);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

void TestRoomRefresh::deferredReloadRunsUntilFinished()
{
    // The job hands its work to a worker and returns; the answer ends it.
    int runs = 0;
    TRoomRefreshController *self = nullptr;
    TRoomRefreshController refresh([&] {
        ++runs;
        self->deferFinish();
    });
    self = &refresh;
    QSignalSpy idle(&refresh, &TRoomRefreshController::idle);
    refresh.requestReload();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
    QVERIFY(refresh.isUpdating());

    // A change arriving while the worker reads makes exactly one more run.
    refresh.requestReload();
    refresh.requestReload();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
    refresh.finish();
    QVERIFY(!refresh.isUpdating());
    QCOMPARE(idle.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 2);
    refresh.finish();
    QCOMPARE(idle.count(), 1);
    QVERIFY(!refresh.isPending());

    // A finish without a running reload changes nothing.
    refresh.finish();
    QCOMPARE(idle.count(), 1);
}

QTEST_GUILESS_MAIN(TestRoomRefresh)
#include "tst_roomrefresh.moc"
