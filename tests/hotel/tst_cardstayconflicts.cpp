// A card and stay write that meets another workstation's on one PostgreSQL
// server: the other desk (a thread with its own connection) forces the
// conflict inside the write, through the same lock order, once or twice.
// Undone once, the write runs again from the start and is done, the retry
// logged with the engine's cause; undone twice, it fails with the engine's
// own code and message and leaves nothing written. Both conflicts the engine
// resolves so: a deadlock (a room locked out of order, as a card's row
// written for another room meanwhile makes it), and a serialization failure
// (a server whose transactions are repeatable read).

#include "core/DebugLog.h"
#include "core/SqlTransaction.h"
#include "hotel/CardStayLocks.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomLookup.h"
#include "support/LookupFixture.h"
#include "support/OtherDesk.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>

namespace {

const QDateTime Now = fixtureNow();
const QString Rom = QStringLiteral("0A0B0C0D");
constexpr int FirstRoom = 101;   // the write locks it first, in order
constexpr int LateRoom = 102;    // and this one late

enum class Conflict { Deadlock, Serialization };

// The other desk: in each of `rounds` rounds, once this desk's write holds
// its first room, it takes the late room (deadlock: locks it and then waits
// for the first room; serialization: changes it and commits).
//
// Of two sessions waiting for each other, the server undoes the one whose
// deadlock check (run once, a deadlock timeout after its wait began) comes
// first while both wait. So that this is always the write, the other desk
// waits first, and the write closes the circle only once the other desk's
// check has run and found nothing. And as the locks of an undone write go
// to whoever asks first, the write's next attempt starts only once the
// round is over: else it could take the first room again before the other
// desk, and then wait for the other desk's next round while this round
// waits for the write.
class RacingDesk {
public:
    RacingDesk(const DbSettings &settings, const QSqlDatabase &thisDesk, Conflict conflict, int rounds)
        : FConflict(conflict), FRounds(rounds), FThisDesk(thisDesk),
          FDesk(settings, [this](const QSqlDatabase &db) { run(db); })
    {
    }
    ~RacingDesk()
    {
        FStop = true;
        FMineHeld.release(FRounds);   // a round still waiting ends
    }

    // Returns once every round begun so far is over: at the start of each
    // attempt of the write, and after it.
    void roundsOver()
    {
        for (; FRoundsOver < FRoundsStarted; ++FRoundsOver)
            FRoundOver.acquire();
    }
    // This desk's write holds its first room; returns once the other desk
    // did its part of the round (nothing when its rounds are over).
    void firstRoomHeld()
    {
        if (FRoundsStarted >= FRounds || !FDesk.connected())
            return;
        ++FRoundsStarted;
        FMineHeld.release();
        FTheirsDone.acquire();
        if (FConflict == Conflict::Deadlock && FDesk.waitUntilBlockedOrFinished(FThisDesk) && !FDesk.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * deadlockTimeoutMs()));
    }
    // What went wrong on the other desk; empty when all went to plan. Read
    // once its rounds are over.
    QString failure() const { return FDesk.connected() ? FFailure : QStringLiteral("not connected"); }

private:
    void run(const QSqlDatabase &db)
    {
        for (int round = 0; round < FRounds; ++round) {
            FMineHeld.acquire();
            if (FStop)
                return;
            try {
                if (FConflict == Conflict::Deadlock)
                    deadlock(db);
                else
                    changeLateRoom(db);
            } catch (const DbError &e) {
                FFailure = e.message();
                FTheirsDone.release();
                FRoundOver.release();
                return;
            }
            FRoundOver.release();
        }
    }

    void deadlock(const QSqlDatabase &db)
    {
        Sql::Transaction transaction(db, Sql::Transaction::Write);
        CardStayLocks locks(db);
        locks.lockRooms({LateRoom});
        FTheirsDone.release();
        locks.lockRooms({FirstRoom});   // granted once the server undid the write
        RoomLookup(db).SetRoomState(0, LateRoom);
        transaction.commit();
    }

    void changeLateRoom(const QSqlDatabase &db)
    {
        Sql::Transaction transaction(db, Sql::Transaction::Write);
        CardStayLocks locks(db);
        locks.lockRooms({LateRoom});
        RoomLookup(db).SetRoomState(0, LateRoom);
        transaction.commit();
        FTheirsDone.release();
    }

    // The server's deadlock timeout: twice as long, a wait has surely had
    // its check.
    int deadlockTimeoutMs() const
    {
        return Sql::scalar(FThisDesk, QStringLiteral("SELECT setting FROM pg_settings WHERE name = 'deadlock_timeout'"),
                           {}, 1000)
            .toInt();
    }

    const Conflict FConflict;
    const int FRounds;
    const QSqlDatabase FThisDesk;
    int FRoundsStarted = 0;
    int FRoundsOver = 0;
    std::atomic<bool> FStop{false};
    std::counting_semaphore<8> FMineHeld{0};
    std::counting_semaphore<8> FTheirsDone{0};
    std::counting_semaphore<8> FRoundOver{0};
    QString FFailure;
    OtherDesk FDesk;   // last: its thread uses the members above
};

}

class TestCardStayConflicts : public QObject {
    Q_OBJECT

private slots:
    void conflictInsideTheWrite_data();
    void conflictInsideTheWrite();
};

void TestCardStayConflicts::conflictInsideTheWrite_data()
{
    QTest::addColumn<Conflict>("conflict");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cause");
    QTest::newRow("deadlock once: run again") << Conflict::Deadlock << 1 << "40P01"
                                              << "deadlock";
    QTest::newRow("deadlock twice: reported") << Conflict::Deadlock << 2 << "40P01"
                                              << "deadlock";
    QTest::newRow("serialization failure once: run again") << Conflict::Serialization << 1 << "40001"
                                                           << "serialize";
    QTest::newRow("serialization failure twice: reported") << Conflict::Serialization << 2 << "40001"
                                                           << "serialize";
}

void TestCardStayConflicts::conflictInsideTheWrite()
{
    QFETCH(Conflict, conflict);
    QFETCH(int, rounds);
    QFETCH(QString, code);
    QFETCH(QString, cause);
    QTemporaryDir logs;
    DebugLog.setFolder(logs.path());
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    f.addCard(Rom, 4, FirstRoom, Now.addDays(-1), Now.addDays(1));
    f.addStay(FirstRoom, Rom);
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 5 WHERE room IN (101, 102)"));
    const QSqlDatabase db = f.db();
    if (conflict == Conflict::Serialization)
        f.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"));

    // The write: the card taken back, its room and the late room freed.
    RacingDesk other(f.settings(), db, conflict, rounds);
    int attempts = 0;
    std::optional<DbError> failed;
    try {
        RunCardStayWrite(db, [&] {
            ++attempts;
            other.roundsOver();
            CardStayLocks locks(db);
            locks.lockRooms({FirstRoom});
            other.firstRoomHeld();
            locks.lockRooms({LateRoom});
            MakeCardRecords(db).TakeBackLocked(locks, {Rom}, Now);
            RoomLookup(db).SetRoomState(0, LateRoom);
            locks.moveChangeFlag();
            return true;
        });
    } catch (const DbError &e) {
        failed = e;
    }
    other.roundsOver();
    QVERIFY2(other.failure().isEmpty(), qPrintable(other.failure()));
    QCOMPARE(attempts, 2);

    const int validRows =
        f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {Rom});
    const int openStays = f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE enoverride = 0"));
    const int firstRoomState = f.count(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = 101"));
    if (rounds == 1) {
        QVERIFY2(!failed, failed ? qPrintable(failed->message()) : "");
        QCOMPARE(validRows, 0);
        QCOMPARE(openStays, 0);
        QCOMPARE(firstRoomState, 0);
    } else {
        // Reported with the engine's own code and words, nothing written.
        QVERIFY(failed);
        QCOMPARE(failed->code(), code);
        QVERIFY2(failed->message().contains(cause, Qt::CaseInsensitive), qPrintable(failed->message()));
        QCOMPARE(validRows, 1);
        QCOMPARE(openStays, 1);
        QCOMPARE(firstRoomState, 5);
    }
    // The first conflict was logged with its cause before the write ran again.
    QStringList logged;
    for (const QFileInfo &file : QDir(logs.path()).entryInfoList(QDir::Files)) {
        QFile log(file.filePath());
        if (log.open(QIODevice::ReadOnly))
            logged << QString::fromUtf8(log.readAll());
    }
    QVERIFY2(logged.join(u'\n').contains(QStringLiteral("(%1)").arg(code)), qPrintable(logged.join(u'\n')));
    DebugLog.setFolder(QString());
}

QTEST_MAIN(TestCardStayConflicts)
#include "tst_cardstayconflicts.moc"
