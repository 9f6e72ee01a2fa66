// A guest card cancelled on the simulated encoder with the real command
// thread and the real lock server on 127.0.0.1, on SQLite and PostgreSQL:
// the card leaves the network lock of its room; a lock that refuses the
// delete leaves a waiting delete, while the card is cancelled all the same.

#include "support/CommandWaiter.h"
#include "support/LockServerFixture.h"
#include "support/LookupFixture.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardCheck.h"
#include "cards/CardRecords.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "core/LockSystemInfo.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

// The fixed clock of this test: the stay dates are set from it, and CardCheckService gets it
// through its clock lambda, so the cancel sees the stay as current.
const QDateTime Now = fixtureNow();
constexpr int Room = 201;
// The lock-server device that deviceHasCard queries and the refuse fault targets; the asserts only
// hold if room 201's network lock is this device.
const QString LockMac = QStringLiteral("A1B2C3");

// Encodes a guest card for Room on the card lying on the encoder, valid from yesterday to
// tomorrow, then records it as the check-in does: row, open stay, room state 5. An empty string
// means the read or the encode failed, which the test checks before going on.
QString checkIn(LookupFixture &f)
{
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        return QString();
    card.Room[0] = Room;
    card.StartTime = DateTimeToLockTime(Now.addDays(-1));
    card.EndTime = DateTimeToLockTime(Now.addDays(1));
    card.enOverride = 1;
    if (Encoder().MakeGuestCard(card) != 1)
        return QString();
    // FlagBit[0] is set on the in-memory copy before RecordMadeCard, because the recorded row
    // takes its card type from FlagBit[0].
    card.FlagBit[0] = ctGuest;
    RecordMadeCard(f.db(), card, Room, QStringLiteral("Guest"), QStringLiteral("OK"), Now);
    const QString rom = CardNumber::RomToHex(card.Rom);
    f.addStay(Room, rom);
    // State 5 marks the room occupied, as a check-in leaves it.
    RoomLookup(f.db()).SetRoomState(5, Room);
    return rom;
}

}

class TestCardCheckLockServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One server serves every data row, so init must clear any fault that an earlier row left
        // on it.
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init()
    {
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        // Without ClearFaults, the refuse fault of a "lock refuses" row would still be armed in
        // the next "lock deletes" row.
        QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    }
    // Resets the whole global settings struct, so NetWorkLock and MakeUser set by a row do not
    // reach later rows or tests.
    void cleanup() { LockSystemInfo = TLockSystemInfo{}; }
    void cardLeavesItsLock_data();
    void cardLeavesItsLock();

private:
    std::unique_ptr<LockServerFixture> FServer;
};

void TestCardCheckLockServer::cardLeavesItsLock_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("lockRefuses");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: lock deletes").arg(engineName(e)))) << e << false;
        QTest::newRow(qPrintable(QStringLiteral("%1: lock refuses").arg(engineName(e)))) << e << true;
    }
}

void TestCardCheckLockServer::cardLeavesItsLock()
{
    QFETCH(Engine, engine);
    QFETCH(bool, lockRefuses);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // Stores an IP address for the room's lock in roominfo before the card is made.
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.21"), Room});
    // Network-lock handling is switched on only for this row; cleanup switches it off again.
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    const QString rom = checkIn(f);
    QVERIFY(!rom.isEmpty());

    TOperateControl::Options options;
    const RemoteServerAddress address = FServer->address();
    const DbSettings database = f.settings();
    // Both lambdas capture copies of the address and the settings, so the command thread can call
    // them after this scope's locals change.
    options.server = [address] { return address; };
    options.database = [database] { return database; };
    TOperateControl control(options);

    // The card on its lock, as the check-in put it there.
    TTCPIPLockInfos locks = NetworkLockLists(f.db()).GetCardNetworkLocks(rom);
    // The guest card opens only Room, so exactly one network lock is expected.
    QCOMPARE(locks.size(), 1);
    // The lock list from the database is completed with the card's validity, guest type and door 1
    // before the add command is sent.
    for (TNetworkLockInfo &lock : locks) {
        lock.BegDateTime = Now.addDays(-1);
        lock.EndDateTime = Now.addDays(1);
        lock.CardType = ctGuest;
        lock.DoorNumber = 1;
    }
    // 1 means the add command finished; deviceHasCard then confirms that the server's device
    // really holds the card, so a later absence is due to the cancel.
    QCOMPARE(CommandWaiter(control).doIt(CmdAdderUser, locks), 1);
    QVERIFY(FServer->deviceHasCard(LockMac, rom));
    if (lockRefuses) {
        // Arms the server to refuse the next two UDPDeleteCardUser calls for LockMac.
        const RemoteCallResult set =
            FServer->client()->call(QStringLiteral("Fault"), QJsonObject{{"method", "UDPDeleteCardUser"},
                                                                         {"mac", LockMac},
                                                                         {"action", "refuse"},
                                                                         {"times", 2}});
        QVERIFY2(set.done(), qPrintable(set.describe()));
    }

    QStringList shown;
    // Both questions are answered yes; the third callback collects every message shown, and the
    // failure text of QVERIFY2 is built from them.
    TCardCancelPrompts prompts{[](const QString &) { return true; }, [](const QString &) { return true; },
                               [&](const QString &text, int) { shown << text; }};
    // The service reads the simulated encoder through the card library and sends lock commands
    // through the same control that added the card.
    CardCheckService service(f.db(), LibraryCardEncoder(), control, prompts, [] { return Now; });
    QCOMPARE(service.ReadCard().code, 1);
    const TCardCancelResult result = service.CancelCard();
    QVERIFY2(result.ok(), qPrintable(shown.join(u'|')));
    // CancelCard returns while its lock delete is still queued on the command thread; the test
    // then waits up to 30 s for it to finish before looking at the lock.
    QCOMPARE(service.commandsRunning(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);

    // The card is blank and cancelled whatever the lock said.
    TLock_Make after;
    QCOMPARE(ReadCardToLockMake(after), 1);
    // Type 0 on the card read back shows that the card itself was erased, whatever the lock
    // replied.
    QCOMPARE(int(after.FlagBit[0]), 0);
    // No row remains in the valid status 0, and the stay is no longer open.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {Room}),
             0);

    // The lock forgot it, or its delete waits to be run again.
    QCOMPARE(FServer->deviceHasCard(LockMac, rom), lockRefuses);
    // The waiting delete row names the card by the lock's card-number form, not by the hex ROM,
    // and exists only when the lock refused.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE room = ? AND rom = ? AND cardstatus = 1"),
                     {Room, NetworkLockLists::LockCardNumber(rom)}),
             lockRefuses ? 1 : 0);
}

QTEST_MAIN(TestCardCheckLockServer)
#include "tst_cardchecklockserver.moc"
