// The guest check-in with the real command thread and the real lock server
// on 127.0.0.1, on SQLite and PostgreSQL: a lock that refuses the card is
// named at the end, never reported as done, and leaves a waiting row; an
// override removes the previous guest's card from the lock; a reused card
// leaves the old guest's common door.

#include "support/SimulatedEncoder.h"
#include "support/LockServerFixture.h"
#include "support/CheckInSupport.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "hotel/NetworkLockLists.h"
#include "frontdesk/MainWindowMessages.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

// One fixed time, passed to each CheckInService as its clock, so card times do not depend on when
// the test runs.
const QDateTime Now = fixtureNow();
const QString RoomLock = QStringLiteral("A1B2C3");   // room 201's lock
const QString DoorLock = QStringLiteral("CD0003");   // common door 3

// The main window's status line, as the handler sets it for every command.
struct StatusLine : IMainWindowMessageTarget, INetworkCommandListener {
    StatusLine() : handler(*this) {}
    TMainWindowMessages handler;
    QString text;
    void networkCommandNotice(const TNetworkCommandNotice &notice) override { handler.handle(notice); }
    void setStatusText(const QString &t) override { text = t; }
    void setAllDoorActionsEnabled(bool) override {}
    void setLongOpenFlag(int, int) override {}
    void showWaitingCardList(const TWaitMakeCardList &) override {}
    void setOnlineCheckSuspended(bool) override {}
    void refreshRooms(const QList<int> &) override {}
    void addDoorEventLine(const TNetworkLockRecords &) override {}
    void sendSwitchCommand(const TWMSwitch &) override {}
    void showMessage(const QString &, int) override {}
};

}

class TestCheckInLockServer : public QObject {
    Q_OBJECT

private slots:
    // One lock server serves every test and row, and is started once.
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    // Each test starts with default settings, network locks on, and the lock server's faults
    // cleared, so a refusal set for one row never reaches the next.
    void init()
    {
        resetSettings();
        LockSystemInfo.NetWorkLock = 1;
        QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    }
    void cleanup() { resetSettings(); }
    void refusingLock_data();
    void refusingLock();
    void overrideRemovesThePreviousCard_data() { addEngineRows(); }
    void overrideRemovesThePreviousCard();
    void reusedCardLeavesTheOldDoor_data() { addEngineRows(); }
    void reusedCardLeavesTheOldDoor();

private:
    // A real command thread working against this fixture's database settings.
    std::unique_ptr<TOperateControl> makeControl(const LookupFixture &hotel)
    {
        return FServer->commandThread(hotel.settings());
    }
    // Checks in and waits until the commands it sent have ended.
    TCheckInResult checkIn(CheckInService &service, const TCheckInRequest &request)
    {
        const TCheckInResult result = service.CheckIn(request);
        // Wrapped in a lambda because a failing QTRY macro returns from the enclosing function,
        // which must return void; this function returns a value.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000); }();
        return result;
    }

    std::unique_ptr<LockServerFixture> FServer;
};

#define OPEN_HOTEL(f, engine)      \
    OPEN_ENCODER_HOTEL(f, engine); \
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.21"), 201})

// For each engine, one row where the lock takes the card and one where it refuses.
void TestCheckInLockServer::refusingLock_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("refuses");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: lock takes the card").arg(engineName(e)))) << e << false;
        QTest::newRow(qPrintable(QStringLiteral("%1: lock refuses").arg(engineName(e)))) << e << true;
    }
}

void TestCheckInLockServer::refusingLock()
{
    QFETCH(Engine, engine);
    QFETCH(bool, refuses);
    OPEN_HOTEL(f, engine);
    const QString rom = encoder.createCard();
    if (refuses) {
        // The room lock is told to refuse the add-card call twice.
        const RemoteCallResult set =
            FServer->client()->call(QStringLiteral("Fault"), QJsonObject{{"method", "UDPAddCardUser"},
                                                                         {"mac", RoomLock},
                                                                         {"action", "refuse"},
                                                                         {"times", 2}});
        QVERIFY2(set.done(), qPrintable(set.describe()));
    }
    auto control = makeControl(f);
    StatusLine mainWindow;
    // The main window listener receives the same notices as the service, so its status line can be
    // compared with the progress lines.
    control->setMainListener(&mainWindow);
    Desk desk;
    CheckInService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    QStringList lines;
    TWaitMakeCardList results;
    // Keeps every non-empty progress line and the batch results that CardBatchResults carries.
    service.setProgressHandler([&](const TNetworkCommandNotice &n) {
        const QString line = service.progressText(n);
        if (!line.isEmpty())
            lines << line;
        if (n.message == CommandNotice::CardBatchResults)
            results = n.results;
    });
    // Reset here, so that afterwards it is true only when the refused card left a waiting row.
    RoomsChanged = false;

    QVERIFY(checkIn(service, stayRequest({201})).ok());
    QVERIFY(desk.texts.isEmpty());   // the progress line reports
    // A refused card is missing from the lock and leaves one waiting row for its lock card number.
    // A taken card leaves none.
    QCOMPARE(FServer->deviceHasCard(RoomLock, rom), !refuses);
    QCOMPARE(f.count(QStringLiteral(
                         "SELECT COUNT(*) FROM waitmakecard WHERE room = 201 AND cardstatus = 0 AND rom = ?"),
                     {NetworkLockLists::LockCardNumber(rom)}),
             refuses ? 1 : 0);
    QCOMPARE(RoomsChanged, refuses);
    QVERIFY(!lines.isEmpty());
    if (refuses) {
        const QString refusal = TCommandRefusals::RefusalText({QStringLiteral("201")});
        QCOMPARE(lines.last(), refusal);
        QCOMPARE(mainWindow.text, refusal);
        QCOMPARE(TCommandRefusals::Places(results), QStringList{QStringLiteral("201")});
    } else {
        // When the lock takes the card, the last progress line and the main window's status use
        // two different VelLang entries.
        QCOMPARE(lines.last(), VelLang.GetValue(44));
        QCOMPARE(mainWindow.text, VelLang.GetValue(72));
        QVERIFY(TCommandRefusals::Places(results).isEmpty());
    }
    // Detached before mainWindow, which was declared after control, is destroyed first; otherwise
    // control would keep a listener that no longer exists.
    control->setMainListener(nullptr);
}

void TestCheckInLockServer::overrideRemovesThePreviousCard()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    Desk desk;
    CheckInService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    encoder.createCard();
    const QString old = checkIn(service, stayRequest({201}, QStringLiteral("Old"))).rom;
    QVERIFY(FServer->deviceHasCard(RoomLock, old));

    const QString fresh = encoder.createCard();
    TCheckInRequest request = stayRequest({201}, QStringLiteral("New"));
    // An override check-in in the same room: the new card must replace the old one in the lock,
    // not join it.
    request.Override = true;
    QVERIFY(checkIn(service, request).ok());
    QVERIFY(FServer->deviceHasCard(RoomLock, fresh));
    QVERIFY(!FServer->deviceHasCard(RoomLock, old));
    // Nothing is left waiting after the override.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestCheckInLockServer::reusedCardLeavesTheOldDoor()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    // With the data extension, the ini's default common doors, and door 3 made a network lock at
    // DoorLock, the first check-in also puts the card into door 3.
    LockSystemInfo.DataExtension = 1;
    encoder.writeIni("[Default Common doors]\nD0=4\nD1=0\nD2=0\nD3=0\n");
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = '127.0.0.3' WHERE ID = 3"),
           {DoorLock});
    auto control = makeControl(f);
    Desk desk;
    CheckInService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    QVERIFY(checkIn(service, stayRequest({101}, QStringLiteral("Old"))).ok());
    QVERIFY(FServer->deviceHasCard(DoorLock, rom));

    // The same card for a new guest without common doors.
    TCheckInRequest request = stayRequest({102}, QStringLiteral("New"));
    // The same card for a new guest without common doors must leave door 3's lock, with nothing
    // left waiting.
    request.AutoCommonDoors = false;
    QVERIFY(checkIn(service, request).ok());
    QVERIFY(!FServer->deviceHasCard(DoorLock, rom));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

QTEST_MAIN(TestCheckInLockServer)
#include "tst_checkinlockserver.moc"
