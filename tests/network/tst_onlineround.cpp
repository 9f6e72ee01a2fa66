// The online check's round as the rooms build it and the check walks it:
// one step (one pause) per room, in the rooms' order, rooms without a TCP
// network lock included; only a TCP lock is given to be asked, at its own
// room's step. The walk starts again at the first room after the last, on a
// new round, and when the check starts over (the lock server away).

#include "frontdesk/RoomModel.h"
#include "network/CheckControlOnLine.h"

#include <QTest>

namespace {

TRoomRow row(int no, int lockType)
{
    TRoomRow r;
    r.RoomNo = no;
    r.RoomName = QString::number(no);
    r.Building = 1;
    r.Floor = 1;
    r.Devices = {lockType, 0, QStringLiteral("M%1").arg(no), QStringLiteral("127.0.0.%1").arg(no % 100), QString()};
    return r;
}

// The round of rooms 101, 102, ... with these lock types.
TOnlineRound roundOf(const QList<int> &lockTypes)
{
    QList<TRoomRow> rows;
    for (qsizetype i = 0; i < lockTypes.size(); ++i)
        rows << row(101 + int(i), lockTypes.at(i));
    TRoomModel rooms;
    rooms.applyRooms(rows);
    return rooms.onlineCheckTargets();
}

// The room asked at each of these many steps, 0 for a step that only pauses.
QList<int> walk(TOnlineRoundWalk &walk, qsizetype steps)
{
    QList<int> asked;
    for (qsizetype i = 0; i < steps; ++i) {
        const TLockTarget *lock = walk.step();
        asked << (lock ? lock->RoomNo : 0);
    }
    return asked;
}

}

class TestOnlineRound : public QObject {
    Q_OBJECT
private slots:
    void everyRoomTakesItsStep_data();
    void everyRoomTakesItsStep();
    void startsAgainAtTheFirstRoom();
};

void TestOnlineRound::everyRoomTakesItsStep_data()
{
    QTest::addColumn<QList<int>>("lockTypes");
    QTest::addColumn<QList<int>>("asked");   // over two rounds

    const int none = lkStandard, tcp = lkTCPNetworkLock, rs485 = lkRS485NetworkLock, wireless = lkWireless;
    // clang-format off
    QTest::newRow("mixed") << QList<int>{none, tcp, rs485, tcp, none}
                           << QList<int>{0, 102, 0, 104, 0, 0, 102, 0, 104, 0};
    QTest::newRow("locks first and last") << QList<int>{tcp, none, none, tcp}
                                          << QList<int>{101, 0, 0, 104, 101, 0, 0, 104};
    QTest::newRow("every room a TCP lock") << QList<int>{tcp, tcp} << QList<int>{101, 102, 101, 102};
    QTest::newRow("no TCP lock") << QList<int>{none, rs485, wireless} << QList<int>{0, 0, 0, 0, 0, 0};
    // clang-format on
}

void TestOnlineRound::everyRoomTakesItsStep()
{
    QFETCH(QList<int>, lockTypes);
    QFETCH(QList<int>, asked);
    TOnlineRoundWalk round;
    round.setRound(roundOf(lockTypes));
    QCOMPARE(round.round().Rooms, lockTypes.size());
    // Only the TCP locks are held, each with its address and device code.
    for (const TLockTarget &lock : round.round().Locks) {
        QCOMPARE(lockTypes.at(lock.Turn), int(lkTCPNetworkLock));
        QCOMPARE(lock.RoomNo, 101 + lock.Turn);
        QCOMPARE(lock.MACAddress, QStringLiteral("M%1").arg(lock.RoomNo));
        QCOMPARE(lock.IPAddress, QStringLiteral("127.0.0.%1").arg(lock.RoomNo % 100));
    }
    // Without one the check asks nothing, not even the lock server.
    QCOMPARE(round.hasLocks(), asked.count(0) < asked.size());

    QVERIFY(round.atStart());
    QCOMPARE(walk(round, lockTypes.size()), asked.first(lockTypes.size()));
    QVERIFY(round.atStart());
    QCOMPARE(walk(round, lockTypes.size()), asked.sliced(lockTypes.size()));
}

void TestOnlineRound::startsAgainAtTheFirstRoom()
{
    const TOnlineRound mixed = roundOf({lkStandard, lkTCPNetworkLock, lkStandard, lkTCPNetworkLock});
    TOnlineRoundWalk round;
    round.setRound(mixed);
    QCOMPARE(walk(round, 3), (QList<int>{0, 102, 0}));
    QVERIFY(!round.atStart());

    // New rooms: the first room's step comes next.
    round.setRound(mixed);
    QVERIFY(round.atStart());
    QCOMPARE(walk(round, 4), (QList<int>{0, 102, 0, 104}));

    // The check starts over midway (the lock server was away).
    QCOMPARE(walk(round, 2), (QList<int>{0, 102}));
    round.restart();
    QVERIFY(round.atStart());
    QCOMPARE(walk(round, 4), (QList<int>{0, 102, 0, 104}));
}

QTEST_GUILESS_MAIN(TestOnlineRound)
#include "tst_onlineround.moc"
