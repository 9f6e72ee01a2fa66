// The reports of locks and power switches, end to end on 127.0.0.1: the real
// lock server sends them to the program's listener, the report handler
// changes the rooms and hands door events and power requests on, the power
// command reaches the simulated switch; datagrams from another address or
// malformed ones are dropped and counted. The online check asks the lock
// server (or the ping program, on loopback only) and marks a stopped lock
// offline. Door events are described and recorded on a thread of their
// own: every one once and in the order sent, also those the window had no
// time to show and those still waiting when the side stops; one that cannot
// be written is logged and shown.

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/SqlDate.h"
#include "frontdesk/RoomModel.h"
#include "network/DeviceReportHandler.h"
#include "network/DoorEventRecorder.h"
#include "network/MainWindowNetworkSide.h"
#include "support/LockDatagrams.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QString RoomLock = QStringLiteral("A1000101");    // room 101, TCP lock on 127.0.0.101
const QString DoorLock = QStringLiteral("CD000001");    // common door 1
const QString Switch = QStringLiteral("5101AB0C");      // room 401's power switch
const QString GuestCard = QStringLiteral("0012D687");   // a guest of room 401, valid for a year

// What the network side hands the main window; power requests are sent at
// once, as the window does.
struct RecordingSink : IMainWindowNetworkSink {
    TMainWindowNetworkSide *side = nullptr;
    QList<TNetworkLockRecords> doors;
    QList<TWMSwitch> switches;
    QList<TOnlineCheckMethod> methods;
    QList<bool> pendingAfterSend;   // for each power request: its command counted as on its way
    void doorEvents(const QList<TNetworkLockRecords> &events) override { doors << events; }
    void switchEvent(const TWMSwitch &event) override
    {
        switches << event;
        side->sendSwitchPower({event.RoomNumber, event.Mac, event.Circuitry1, event.Circuitry2});
        pendingAfterSend << side->switchCommandPending(event.Mac);
    }
    void onlineCheckMethod(TOnlineCheckMethod method) override { methods << method; }
    void eventsNotHeard(const QString &server, quint16 port) override { notHeard << qMakePair(server, port); }
    QList<QPair<QString, quint16>> notHeard;
};

TRoomRow row(int room, int lockType, const QString &ip, const QString &mac, const QString &switchMac = QString())
{
    TRoomRow r;
    r.RoomNo = room;
    r.RoomName = QString::number(room);
    r.Building = 1;
    r.Floor = 1;
    r.Devices = {lockType, 0, mac, ip, switchMac};
    return r;
}

TNLockOpenDoorMode openMode(const TRoomModel &rooms, int room)
{
    return rooms.FindRoomByNo(room)->NetworkLock()->NLockOpenDoor();
}

TNLockConnect connection(const TRoomModel &rooms, int room)
{
    return rooms.FindRoomByNo(room)->NetworkLock()->NLockConnect();
}

}

class TestDeviceEvents : public QObject {
    Q_OBJECT
private slots:
    void init() { LockSystemInfo.NetWorkSwitch = 1; }
    void cleanup() { LockSystemInfo.NetWorkSwitch = 0; }
    void reportsReachRoomsAndEventList_data() { addEngineRows(); }
    void reportsReachRoomsAndEventList();
    void onlyTheLockServerIsHeard();
    void doorEventsAreRecordedOffTheWindowThread_data() { addEngineRows(); }
    void doorEventsAreRecordedOffTheWindowThread();
    void everyDoorEventRecordedOnceInOrder_data() { addEngineRows(); }
    void everyDoorEventRecordedOnceInOrder();
    void unwrittenDoorEventIsStillShown_data() { addEngineRows(); }
    void unwrittenDoorEventIsStillShown();
    void switchReportPowersTheSwitch_data() { addEngineRows(); }
    void switchReportPowersTheSwitch();
    void onlineCheckMarksAStoppedLockOffline();
    void onlineCheckAsksEachLockOnceARound();
    void onlineCheckByPingProgram();
    void serverNamedByHostName();
    void quietRemoteServerIsSaid();

private:
    // The hotel, its rooms in a model, the lock server sending to the
    // network side's listener, and the command thread.
    bool open(Engine engine, TCheckControlOnLine::Options check = {});
    QJsonObject raise(const QJsonObject &event);

    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<TRoomModel> FRooms;
    std::unique_ptr<LockServerFixture> FServer;
    std::unique_ptr<TOperateControl> FCommands;
    std::unique_ptr<ProgramCommandsStandIn> FProgramCommands;
    std::unique_ptr<TMainWindowNetworkSide> FSide;
    RecordingSink FSink;
};

bool TestDeviceEvents::open(Engine engine, TCheckControlOnLine::Options check)
{
    FSide.reset();
    FProgramCommands.reset();
    FCommands.reset();
    FServer.reset();
    FSink = RecordingSink();
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    if (!FHotel->create(engine, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    NetworkLockHotel::build(*FHotel);
    NetworkLockHotel hotel(*FHotel);
    hotel.addRoom(401, 1, 1, 1, 0, QString(), QString(), Switch);
    const QDateTime now = QDateTime::currentDateTime();
    FHotel->addCard(GuestCard, 4, 401, now.addDays(-1), now.addYears(1));

    FRooms = std::make_unique<TRoomModel>();
    FRooms->setSwitchesEnabled(true);
    FRooms->applyRooms({row(101, 1, "127.0.0.101", RoomLock), row(110, 1, "127.0.0.110", "A1000110"),
                        row(401, 0, QString(), QString(), Switch)});

    TMainWindowNetworkSide::Options options;
    options.events.port = 0;
    options.onlineCheck = std::move(check);
    options.db = FHotel->db();
    FServer = std::make_unique<LockServerFixture>();
    FCommands = nullptr;
    FSide = std::make_unique<TMainWindowNetworkSide>(options);
    FSink.side = FSide.get();
    if (!FSide->start(*FRooms, FSink, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    FServer->sendEventsTo(FSide->eventPort());
    if (!FServer->start())
        return false;
    FCommands = FServer->commandThread(FHotel->settings());
    FProgramCommands = std::make_unique<ProgramCommandsStandIn>(*FCommands);
    return true;
}

QJsonObject TestDeviceEvents::raise(const QJsonObject &event)
{
    const RemoteCallResult result = FServer->client()->call(QStringLiteral("Event"), event);
    if (!result.done())
        qWarning("event not raised: %s", qPrintable(result.describe()));
    return result.out;
}

void TestDeviceEvents::reportsReachRoomsAndEventList()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    // The event list names the building as the catalogue does, not by its number.
    QSqlQuery rename(FHotel->db());
    QVERIFY(rename.exec(QStringLiteral("UPDATE building SET building_name = 'East wing' WHERE building_id = 1")));

    raise({{"mac", RoomLock}, {"type", "card"}, {"card", GuestCard}, {"time", "2026-05-10T12:00:30"}});
    QTRY_COMPARE(FSink.doors.size(), 1);
    const TNetworkLockRecords card = FSink.doors.first();
    QCOMPARE(card.RoomNumber, 101);
    QCOMPARE(card.CommonDoor, 0);
    QCOMPARE(card.Building, QStringLiteral("East wing"));
    QCOMPARE(card.BrushCardTime, QStringLiteral("2026-05-10 12:00:30"));
    QCOMPARE(card.CardNumber, GuestCard);
    QCOMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::Card);

    // A key opening carries no card; a closed door shows on the room.
    raise({{"mac", RoomLock}, {"type", "key"}, {"card", GuestCard}});
    raise({{"mac", RoomLock}, {"type", "door"}, {"doorState", 1}});
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::omClose);
    // Door events reach the window in batches, a moment after the rooms.
    QTRY_COMPARE(FSink.doors.size(), 2);
    QVERIFY(FSink.doors.at(1).CardNumber.isEmpty());
    QVERIFY(FSink.doors.at(1).CardHolder.isEmpty());

    // A common door's event is its door's: room 1 (its ID as a room number) is not touched.
    raise({{"mac", DoorLock}, {"type", "card"}, {"card", GuestCard}});
    QTRY_COMPARE(FSink.doors.size(), 3);
    QCOMPARE(FSink.doors.at(2).CommonDoor, 1);
    QCOMPARE(FSink.doors.at(2).RoomNumber, 0);
    QVERIFY(FSink.doors.at(2).Building.isEmpty());

    // A device that pads its datagrams is heard all the same.
    const QJsonObject padded = raise({{"mac", RoomLock}, {"type", "card"}, {"card", GuestCard}, {"pad", 10}});
    QCOMPARE(padded.value("datagram").toString().size(), 2 * 32);
    QTRY_COMPARE(FSink.doors.size(), 4);
    QCOMPARE(FSink.doors.at(3).RoomNumber, 101);
    QCOMPARE(FSink.doors.at(3).CardNumber, GuestCard);
    QCOMPARE(FSide->datagramCounts().malformed, quint64(0));

    // A lock nobody knows changes nothing and is counted.
    raise({{"mac", "0BADC0DE"}, {"type", "card"}, {"card", GuestCard}});
    QTRY_COMPARE(FSide->unknownDevices(), quint64(1));
    QCOMPARE(FSink.doors.size(), 4);
}

void TestDeviceEvents::onlyTheLockServerIsHeard()
{
    QVERIFY(open(Engine::Sqlite));
    const QByteArray doorOpen = QByteArray::fromHex("020101A100010100000000300000000000000000"
                                                    "0303");
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QUdpSocket server;   // the lock server's address, 127.0.0.1
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QHostAddress listener(QHostAddress::LocalHost);

    stranger.writeDatagram(doorOpen, listener, FSide->eventPort());
    server.writeDatagram(doorOpen.left(21), listener, FSide->eventPort());
    server.writeDatagram(QByteArray(doorOpen).replace(0, 1, "\x05"), listener, FSide->eventPort());
    QTRY_COMPARE(FSide->datagramCounts().malformed, quint64(2));
    QCOMPARE(FSide->datagramCounts().foreignSender, quint64(1));
    QCOMPARE(FSide->datagramCounts().accepted, quint64(0));
    QCOMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::NoShow);

    server.writeDatagram(doorOpen, listener, FSide->eventPort());
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::omOpen);
    QCOMPARE(FSide->datagramCounts().accepted, quint64(1));
}

namespace {

QString timeOf(int second)
{
    return QDateTime(QDate::currentDate(), QTime(0, 0).addSecs(second)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The recorded times of the room's events in the order they were written.
QStringList recordedTimes(const QSqlDatabase &db, int room)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT brushcardtime FROM brushcardlog WHERE Room = ? ORDER BY ID"));
    query.addBindValue(room);
    QStringList times;
    if (query.exec())
        while (query.next())
            times << SqlDate::fromSql(query.value(0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return times;
}

QStringList timesFrom(int first, int count)
{
    QStringList times;
    for (int i = first; i < first + count; ++i)
        times << timeOf(i);
    return times;
}

}

void TestDeviceEvents::doorEventsAreRecordedOffTheWindowThread()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    QList<TNetworkLockRecords> shown;
    TDoorEventRecorder recorder(FHotel->db(), &TDeviceReportHandler::describe,
                                [&shown](const QList<TNetworkLockRecords> &events) { shown << events; });
    QList<TDoorEventEntry> entries;
    for (int i = 0; i < 200; ++i) {
        TDoorEventEntry entry;
        entry.event.RoomNumber = 101;
        entry.event.MACAddress = RoomLock;
        entry.event.BrushCardTime = timeOf(i);
        entry.event.CardNumber = GuestCard;
        entry.cardOpening = true;
        entry.show = i % 2 == 0;
        entries << entry;
    }
    // Every value is bound: a quote in a text is stored as it is.
    const QString quoted = QStringLiteral("Card open'); DROP TABLE roominfo; --");
    entries[0].event.EventType = quoted;

    // Another desk holds brushcardlog: handing the events over still returns at once.
    ScopedDbConnection desk(FHotel->settings(), QStringLiteral("desk"));
    QVERIFY2(desk.isOpen(), qPrintable(desk.error()));
    QSqlQuery hold(desk.database());
    QVERIFY(desk.database().transaction());
    QVERIFY2(hold.exec(engine == Engine::Postgres ? QStringLiteral("LOCK TABLE brushcardlog IN SHARE MODE")
                                                  : QStringLiteral("DELETE FROM brushcardlog WHERE 1 = 0")),
             qPrintable(hold.lastError().text()));
    QElapsedTimer clock;
    clock.start();
    recorder.record(entries);
    QVERIFY(clock.elapsed() < 200);
    QThread::msleep(300);
    QCOMPARE(recorder.pending(), qsizetype(200));
    QVERIFY(desk.database().commit());

    // This thread stays busy (no event handled) while the rows are written.
    const QSqlDatabase db = desk.database();
    QDeadlineTimer deadline(10000);
    while (recordedTimes(db, 101).size() < 200 && !deadline.hasExpired())
        QThread::msleep(20);
    QCOMPARE(recordedTimes(db, 101), timesFrom(0, 200));
    QVERIFY(shown.isEmpty());
    QCOMPARE(FHotel->scalar(QStringLiteral("SELECT eventtype FROM brushcardlog ORDER BY ID LIMIT 1")).toString(),
             quoted);
    QVERIFY(FHotel->count("SELECT COUNT(*) FROM roominfo") > 0);
    QCOMPARE(FHotel->count("SELECT COUNT(*) FROM brushcardlog WHERE holder = ?", {QStringLiteral("Guest")}), 200);

    // The events to show come back on this thread, in order and described.
    QTRY_COMPARE(shown.size(), 100);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(shown.at(i).BrushCardTime, timeOf(2 * i));
    QCOMPARE(shown.first().CardHolder, QStringLiteral("Guest"));
    QVERIFY(!shown.first().Building.isEmpty());
}

void TestDeviceEvents::everyDoorEventRecordedOnceInOrder()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    QUdpSocket lockServer;   // the lock server's address, 127.0.0.1
    QVERIFY(lockServer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const auto send = [&](int first, int count) {
        for (int i = first; i < first + count; ++i)
            lockServer.writeDatagram(CardOpeningDatagram(RoomLock, GuestCard, i), QHostAddress(QHostAddress::LocalHost),
                                     FSide->eventPort());
    };
    // Heard is not yet taken: the reports wait in this thread's queue until
    // its event loop runs, so only the rows written say the side is done.
    const auto settled = [&](quint64 sent) {
        return FSide->datagramCounts().accepted == sent && FSide->waitingReports() == 0
               && FSide->unrecordedDoorEvents() == 0 && recordedTimes(FHotel->db(), 101).size() == qsizetype(sent);
    };

    // The window keeps up with some, falls behind with others (their lines
    // skipped): each is recorded once, in the order the lock sent them.
    send(0, 200);
    QTRY_VERIFY(settled(200));
    FSide->setMaxWaitingReports(1);
    send(200, 600);
    // Every report is heard before this thread handles any, so the window
    // surely falls behind however the machine schedules the listener.
    QDeadlineTimer heard(10000);
    while (FSide->datagramCounts().accepted < 800 && !heard.hasExpired())
        QThread::msleep(5);
    QTRY_VERIFY_WITH_TIMEOUT(settled(800), 20000);
    QVERIFY(FSide->skippedScreenUpdates() > 0);
    QCOMPARE(recordedTimes(FHotel->db(), 101), timesFrom(0, 800));
    QTRY_COMPARE(FSink.doors.size() + qsizetype(FSide->skippedScreenUpdates()), qsizetype(800));
    QStringList shownTimes;
    for (const TNetworkLockRecords &event : FSink.doors)
        shownTimes << event.BrushCardTime;
    QCOMPARE(shownTimes.mid(0, 200), timesFrom(0, 200));
    QVERIFY(std::is_sorted(shownTimes.cbegin(), shownTimes.cend()));

    // Events handled but not yet written when the side stops are written
    // before stop() returns.
    FSide->setMaxWaitingReports(TMainWindowNetworkSide::MaxWaitingReports);
    send(800, 300);
    // Handled: each is recorded or on its way to the recorder.
    QTRY_VERIFY(FSide->waitingReports() == 0
                && FSide->unrecordedDoorEvents() + recordedTimes(FHotel->db(), 101).size() >= 1100);
    FSide->stop();
    QCOMPARE(FSide->unrecordedDoorEvents(), qsizetype(0));
    QCOMPARE(recordedTimes(FHotel->db(), 101), timesFrom(0, 1100));
}

void TestDeviceEvents::unwrittenDoorEventIsStillShown()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    FHotel->exec(QStringLiteral("ALTER TABLE brushcardlog RENAME TO brushcardlog_away"));
    raise({{"mac", RoomLock}, {"type", "card"}, {"card", GuestCard}, {"time", "2026-05-10T12:00:30"}});
    QTRY_COMPARE(FSink.doors.size(), 1);
    QCOMPARE(FSink.doors.first().CardNumber, GuestCard);
    QTRY_COMPARE(FSide->unrecordedDoorEvents(), qsizetype(0));
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Door event of room 101 not recorded")));
}

void TestDeviceEvents::switchReportPowersTheSwitch()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    QCOMPARE(FRooms->RoomSwitch(401)->CommandState(), csAutoOperator);

    // A valid card in the switch while its power is off: power on (the
    // switch pads its report; the layout's fields are read).
    raise({{"mac", Switch}, {"type", "switch"}, {"card", GuestCard}, {"state", 3}, {"pad", 4}});
    QTRY_COMPARE(FSink.switches.size(), 1);
    QCOMPARE(FSink.switches.first().Circuitry1, 1);
    QCOMPARE(FSink.pendingAfterSend, QList<bool>{true});
    QTRY_COMPARE(FServer->device(Switch).value("circuitry1").toInt(), 1);
    QTRY_VERIFY(!FSide->switchCommandPending(Switch));
    QCOMPARE(FRooms->RoomSwitch(401)->SwitchState(), ssON);
    QCOMPARE(FRooms->RoomSwitch(401)->CardNumber(), GuestCard);
    // One automatic log row for the room, with the card's holder.
    QCOMPARE(FHotel->count("SELECT COUNT(*) FROM NetworkSwitchOperator WHERE Room = ? AND Rom = ?", {401, GuestCard}),
             1);

    // The card taken out while the power is on: power off.
    raise({{"mac", Switch}, {"type", "switch"}, {"card", "00000000"}, {"state", 2}});
    QTRY_COMPARE(FServer->device(Switch).value("circuitry1").toInt(), 0);
    QCOMPARE(FSink.switches.size(), 2);
    QCOMPARE(FRooms->RoomSwitch(401)->SwitchState(), ssOFF);
}

void TestDeviceEvents::onlineCheckMarksAStoppedLockOffline()
{
    TCheckControlOnLine::Options check;
    check.probes.order = {TOnlineCheckMethod::LockServer};
    check.probes.lockServer = [this]() -> std::optional<RemoteServerAddress> { return FServer->address(); };
    // The server starts after the listener: the check finds it at its next look.
    check.retryChoiceMs = 100;
    QVERIFY(open(Engine::Sqlite, check));
    auto client = FServer->client();
    QVERIFY(client->AddDeviceToList("127.0.0.101", RoomLock, 1).succeeded());
    QVERIFY(client->AddDeviceToList("127.0.0.110", "A1000110", 1).succeeded());
    FSide->setOnlineCheckTargets(FRooms->onlineCheckTargets());

    QTRY_COMPARE(FSink.methods.value(FSink.methods.size() - 1), TOnlineCheckMethod::LockServer);
    QTRY_COMPARE(connection(*FRooms, 101), TNLockConnect::on);
    QTRY_COMPARE(connection(*FRooms, 110), TNLockConnect::on);

    // Lock 110 stops answering: the server reports it unconnected.
    QVERIFY(client
                ->call("Fault", QJsonObject{{"method", "getDeviceConnectState"},
                                            {"mac", "A1000110"},
                                            {"action", "refuse"},
                                            {"code", 0},
                                            {"times", 0}})
                .done());
    QTRY_COMPARE(connection(*FRooms, 110), TNLockConnect::OFF);
    QCOMPARE(connection(*FRooms, 101), TNLockConnect::on);

    // Paused (record collection), the check asks nothing: lock 110 comes back unseen.
    FSide->pauseOnlineCheck(true);
    QTest::qWait(200);
    QVERIFY(client->call("ClearFaults", QJsonObject()).done());
    QTest::qWait(500);
    QCOMPARE(connection(*FRooms, 110), TNLockConnect::OFF);
    FSide->pauseOnlineCheck(false);
    QTRY_COMPARE(connection(*FRooms, 110), TNLockConnect::on);
}

// The online check walks every room with its 50 ms pause, rooms without a
// TCP lock included: with ten rooms and one lock, the lock is asked once a
// round of ten pauses, not at every pause.
void TestDeviceEvents::onlineCheckAsksEachLockOnceARound()
{
    TCheckControlOnLine::Options check;
    check.probes.order = {TOnlineCheckMethod::LockServer};
    check.probes.lockServer = [this]() -> std::optional<RemoteServerAddress> { return FServer->address(); };
    check.retryChoiceMs = 100;
    QVERIFY(open(Engine::Sqlite, check));
    QVERIFY(FServer->client()->AddDeviceToList("127.0.0.101", RoomLock, 1).succeeded());
    TRoomModel rooms;
    QList<TRoomRow> rows{row(101, 1, "127.0.0.101", RoomLock)};
    for (int room = 102; room <= 110; ++room)
        rows << row(room, 0, QString(), QString());
    rooms.applyRooms(rows);
    FSide->setOnlineCheckTargets(rooms.onlineCheckTargets());
    QTRY_COMPARE(connection(*FRooms, 101), TNLockConnect::on);

    // The asks the simulated lock saw over two seconds, by the time of each.
    const auto asks = [this] {
        QList<QTime> times;
        for (const QJsonValue &line : FServer->device(RoomLock).value("log").toArray()) {
            const QString text = line.toString();
            if (text.contains(QStringLiteral(" getDeviceConnectState")))
                times << QTime::fromString(text.section(u' ', 0, 0), QStringLiteral("HH:mm:ss.zzz"));
        }
        return times;
    };
    const QTime from = QTime::currentTime();
    QTest::qWait(2000);
    QList<QTime> times = asks();
    times.removeIf([&from](const QTime &t) { return t < from; });
    QVERIFY2(times.size() >= 2 && times.size() <= 5, qPrintable(QString::number(times.size())));
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i - 1].msecsTo(times[i]) >= 400, qPrintable(QString::number(times[i - 1].msecsTo(times[i]))));
}

void TestDeviceEvents::onlineCheckByPingProgram()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QSKIP("no ping program on this machine");
    TCheckControlOnLine::Options check;
    check.probes.order = {TOnlineCheckMethod::PingProgram};
    QVERIFY(open(Engine::Sqlite, check));
    // Loopback addresses only; an address that is none is offline.
    FSide->setOnlineCheckTargets({{{101, 0, "127.0.0.101", RoomLock}, {110, 1, "not.an.address", "A1000110"}}, 2});
    QTRY_COMPARE(FSink.methods, QList<TOnlineCheckMethod>{TOnlineCheckMethod::PingProgram});
    QTRY_COMPARE_WITH_TIMEOUT(connection(*FRooms, 101), TNLockConnect::on, 10000);
    QCOMPARE(connection(*FRooms, 110), TNLockConnect::OFF);
}

// The settings may name the lock server by a host name, as the command
// client takes it: its reports are taken from the address the name stands for.
void TestDeviceEvents::serverNamedByHostName()
{
    QVERIFY(open(Engine::Sqlite));
    const QString kept = LockSystemInfo.ServerIp;
    LockSystemInfo.ServerIp = QStringLiteral("localhost");
    TMainWindowNetworkSide::Options options;
    options.events = TDeviceEventListener::fromSettings();
    LockSystemInfo.ServerIp = kept;
    QCOMPARE(options.events.lockServerName, QStringLiteral("localhost"));
    QCOMPARE(options.events.lockServer, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(!TDeviceEventListener::remoteServer(options.events));
    options.events.port = 0;
    options.db = FHotel->db();
    options.quietNoticeMs = 100;
    TMainWindowNetworkSide side(options);
    RecordingSink sink;
    sink.side = &side;
    QString error;
    QVERIFY2(side.start(*FRooms, sink, &error), qPrintable(error));
    QUdpSocket server;
    QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    server.writeDatagram(QByteArray::fromHex("020101A100010100000000300000000000000000"
                                             "0303"),
                         QHostAddress(QHostAddress::LocalHost), side.eventPort());
    QTRY_COMPARE(side.datagramCounts().accepted, quint64(1));
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::omOpen);
    // A server on this computer cannot be missed: nothing is said.
    QTest::qWait(300);
    QVERIFY(sink.notHeard.isEmpty());
    side.stop();
}

// A lock server on another computer that sends nothing (it may send its
// reports to another address or port) is said once in the window.
void TestDeviceEvents::quietRemoteServerIsSaid()
{
    QVERIFY(open(Engine::Sqlite));
    const QString kept = LockSystemInfo.ServerIp;
    // A documentation address: nothing is ever sent to it, it is only listened for.
    LockSystemInfo.ServerIp = QStringLiteral("192.0.2.10");
    TMainWindowNetworkSide::Options options;
    options.events = TDeviceEventListener::fromSettings();
    LockSystemInfo.ServerIp = kept;
    QVERIFY(TDeviceEventListener::remoteServer(options.events));
    options.events.port = 0;
    options.db = FHotel->db();
    options.quietNoticeMs = 200;
    TMainWindowNetworkSide side(options);
    RecordingSink sink;
    sink.side = &side;
    QString error;
    QVERIFY2(side.start(*FRooms, sink, &error), qPrintable(error));
    QTRY_COMPARE(sink.notHeard.size(), 1);
    QCOMPARE(sink.notHeard.first(), qMakePair(QStringLiteral("192.0.2.10"), side.eventPort()));
    QTest::qWait(400);
    QCOMPARE(sink.notHeard.size(), 1);
    side.stop();
}

QTEST_GUILESS_MAIN(TestDeviceEvents)
#include "tst_deviceevents.moc"
