// The guest check-in end to end on SQLite and PostgreSQL, with the real
// encoder library on simulated cards: what the card holds, the rows, the
// room states and the change flag, a reused card, the override, network
// rooms and common doors, and every way a check-in can fail without
// leaving anything half done.

#include "CardNumber.h"
#include "CheckInSupport.h"
#include "DataModule.h"
#include "Lock.h"
#include "LockTime.h"
#include "RoomLookup.h"
#include "../cards/SimulatedEncoder.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

TLock_Make readCard()
{
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        card.Rom.fill(0xFFFF);
    return card;
}

QDateTime lockTime(const std::array<quint16, 6> &time) { return LockTimeToDateTimeWithSeconds(time); }

// A failing insert into the stay table: the database refuses after the card was encoded.
void breakStayTable(LookupFixture &f)
{
    if (f.engine() == Engine::Sqlite) {
        f.exec(QStringLiteral("CREATE TRIGGER refuse_stay BEFORE INSERT ON guestinrecord "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    } else {
        f.exec(QStringLiteral("CREATE FUNCTION refuse_stay() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'disk full'; "
                              "END $$ LANGUAGE plpgsql"));
        f.exec(QStringLiteral("CREATE TRIGGER refuse_stay BEFORE INSERT ON guestinrecord FOR EACH ROW "
                              "EXECUTE FUNCTION refuse_stay()"));
    }
}

}

class TestCheckIn : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void twoRooms_data() { engines(); }
    void twoRooms();
    void reusedGuestCard_data() { engines(); }
    void reusedGuestCard();
    void refusedBeforeTheCardIsTouched_data();
    void refusedBeforeTheCardIsTouched();
    void encoderFailures_data();
    void encoderFailures();
    void databaseFailureAfterEncoding_data() { engines(); }
    void databaseFailureAfterEncoding();
    void overrideClosesEveryRoomsStay_data() { engines(); }
    void overrideClosesEveryRoomsStay();
    void secondKeyJoinsTheStay_data() { engines(); }
    void secondKeyJoinsTheStay();
    void networkRoomsAndCommonDoors_data();
    void networkRoomsAndCommonDoors();
    void roomIdsOnTheCard();
    void liftFailureStillRecordsTheCard();
    void progressAndUnsubscribe();
    void helpers();

private:
    static void engines()
    {
        addEngineColumn();
        for (Engine e : {Engine::Sqlite, Engine::Postgres})
            QTest::newRow(engineName(e)) << e;
    }
};

#define OPEN_HOTEL(f, engine)                                                                                     \
    SimulatedEncoder encoder;                                                                                     \
    QCOMPARE(encoder.initResult(), 1);                                                                            \
    LookupFixture f;                                                                                              \
    OPEN_FIXTURE(f, engine);                                                                                      \
    f.buildHotel()

void TestCheckIn::twoRooms()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    LockSystemInfo.TimeTolerance = 30;
    const QString rom = encoder.createCard();
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });

    const TCheckInResult result = service.CheckIn(stayRequest({101, 102}));
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, rom);
    QCOMPARE(result.recordedRooms, (QList<int>{101, 102}));

    // The card: both rooms, the times widened by the tolerance.
    const TLock_Make card = readCard();
    QCOMPARE(int(card.FlagBit[0]), int(ctGuest));
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(int(card.Room[1]), 102);
    QCOMPARE(int(card.Room[2]), 0);
    QCOMPARE(lockTime(card.StartTime), QDateTime(Now.date(), QTime(11, 30)));
    QCOMPARE(lockTime(card.EndTime), QDateTime(Now.date().addDays(1), QTime(12, 30)));
    QCOMPARE(int(card.enOverride), 1);

    // One valid row and one open stay per room, both rooms occupied, the flag moved.
    for (int room : {101, 102}) {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND room = ? AND "
                                        "cardstatus = 0 AND cardtype = 4 AND holder = 'Alice' AND explain = '101,102'"),
                         {rom, room}),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE rom = ? AND room = ? AND "
                                        "enoverride = 0 AND guestname = 'Alice' AND guestid = 'ID-Alice'"),
                         {rom, room}),
                 1);
        QCOMPARE(RoomLookup(f.db()).GetRoomState(room), 5);
    }
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
    // Nothing to tell with network locks off; the success text shown once.
    QVERIFY(network.sent.isEmpty());
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons.first(), int(NoticeInformation));
}

void TestCheckIn::reusedGuestCard()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(service.CheckIn(stayRequest({201}, QStringLiteral("Old"))).ok());
    QCOMPARE(network.sent.size(), 1);
    network.sent.clear();
    desk.clear();

    // The same card, still a valid guest card of 201, is used for 102.
    const TCheckInResult result = service.CheckIn(stayRequest({102}, QStringLiteral("New")));
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(desk.questions.size(), 1);
    QVERIFY2(desk.questions[0].contains(QStringLiteral("201")), qPrintable(desk.questions[0]));
    // The old stay closed, its row revoked, its room free; its lock told to delete the card.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 201 AND cardstatus = 0")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(201), 0);
    QCOMPARE(network.sent.size(), 1);
    QCOMPARE(network.sent[0].command, int(CmdDeleteUser));
    QCOMPARE(network.sent[0].locks.size(), 1);
    QCOMPARE(network.sent[0].locks[0].Mac, QStringLiteral("A1B2C3"));
    QCOMPARE(network.sent[0].locks[0].CardNumber, CardNumber::RomToCardNo(readCard().Rom));
    // The new card and its rows.
    QCOMPARE(int(readCard().Room[0]), 102);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102 AND enoverride = 0 AND "
                                    "guestname = 'New'")),
             1);
}

void TestCheckIn::refusedBeforeTheCardIsTouched_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    const QList<std::pair<const char *, TCheckInStatus>> cases{
        {"no room", TCheckInStatus::NoRoom},
        {"unknown room", TCheckInStatus::InvalidRoom},
        {"quota reached", TCheckInStatus::QuotaReached},
        {"not permitted", TCheckInStatus::NotPermitted},
        {"leaves before arriving", TCheckInStatus::BadTimes},
        {"same minute", TCheckInStatus::BadTimes},
        {"beyond the card's years", TCheckInStatus::BadTimes},
    };
    for (Engine e : {Engine::Sqlite, Engine::Postgres})
        for (const auto &[name, status] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << int(status);
}

void TestCheckIn::refusedBeforeTheCardIsTouched()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, status);
    OPEN_HOTEL(f, engine);
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    // The card on the encoder still holds a valid guest card of room 102.
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Old"))).ok());
    desk.clear();
    const QByteArray imageBefore = encoder.image(rom);

    TCheckInRequest request = stayRequest({101});
    if (situation == QLatin1String("no room"))
        request.Rooms[0] = 0;
    else if (situation == QLatin1String("unknown room"))
        request = stayRequest({101, 999});
    else if (situation == QLatin1String("quota reached"))
        request = stayRequest({103});   // room type with a quota of no card
    else if (situation == QLatin1String("not permitted")) {
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = 2;
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 102)"));
        request = stayRequest({102, 101});
    } else if (situation == QLatin1String("leaves before arriving"))
        request.CheckOutDate = request.CheckInDate.addDays(-1);
    else if (situation == QLatin1String("same minute"))
        request.CheckOutDate = request.CheckInDate;
    else if (situation == QLatin1String("beyond the card's years"))
        request.CheckOutDate = QDate(2300, 1, 1);

    const TCheckInResult result = service.CheckIn(request);
    QCOMPARE(int(result.status), status);
    QCOMPARE(desk.texts.size(), 1);   // the refusal, and nothing asked
    QVERIFY(desk.questions.isEmpty());
    if (situation == QLatin1String("unknown room"))
        QVERIFY2(desk.texts[0].contains(QStringLiteral("999")), qPrintable(desk.texts[0]));
    // The old card, its row and its stay are as they were.
    QCOMPARE(encoder.image(rom), imageBefore);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND room = 102"),
                     {rom}),
             1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE enoverride = 0")), 1);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 0);
}

void TestCheckIn::encoderFailures_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: no card").arg(engineName(e)))) << e << "no card" << -1;
        QTest::newRow(qPrintable(QStringLiteral("%1: wrong key").arg(engineName(e)))) << e << "wrong key" << -3;
        QTest::newRow(qPrintable(QStringLiteral("%1: write fails").arg(engineName(e)))) << e << "write fails" << -10;
    }
}

void TestCheckIn::encoderFailures()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, code);
    OPEN_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;   // failures show whatever the rooms' locks
    Desk desk;
    RecordingNetwork network;
    FaultyEncoder faulty;
    CheckInService service(f.db(), faulty, network, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    if (situation == QLatin1String("no card"))
        encoder.remove();
    if (situation == QLatin1String("wrong key")) {
        QVERIFY(service.CheckIn(stayRequest({102})).ok());
        encoder.writeSecrets(QStringLiteral("B0B1B2B3B4B5"), QLatin1String(SimulatedEncoder::kHotelCode));
        desk.clear();
    }
    if (situation == QLatin1String("write fails"))
        faulty.failMakes = 1;
    const int rowsBefore = f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0"));

    const TCheckInResult result = service.CheckIn(stayRequest({201}));
    QCOMPARE(int(result.status), int(TCheckInStatus::EncoderFailed));
    QCOMPARE(result.code, code);
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons[0], int(NoticeError));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0")), rowsBefore);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(201), 0);
    const auto added = std::count_if(network.sent.begin(), network.sent.end(),
                                     [](const RecordingNetwork::Sent &s) { return s.command == CmdAdderUser; });
    QCOMPARE(int(added), 0);
}

void TestCheckIn::databaseFailureAfterEncoding()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    const QString rom = encoder.createCard();
    breakStayTable(f);
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });

    const TCheckInResult result = service.CheckIn(stayRequest({101, 201}));
    QCOMPARE(int(result.status), int(TCheckInStatus::DatabaseFailed));
    QVERIFY(result.cardErased);
    QVERIFY2(result.error.contains(QStringLiteral("disk full")), qPrintable(result.error));
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons[0], int(NoticeError));
    // The card erased again, no row, no state, no flag, no lock told.
    const TLock_Make card = readCard();
    QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
    QCOMPARE(int(card.FlagBit[0]), 0);
    QCOMPARE(int(card.Room[0]), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 0);
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(f.db()), flagBefore);
    QVERIFY(network.sent.isEmpty());
}

void TestCheckIn::overrideClosesEveryRoomsStay()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    // Old guests in 101 and in the network room 201, each with a card of their own.
    const QString first = encoder.createCard();
    QVERIFY(service.CheckIn(stayRequest({101}, QStringLiteral("Old"))).ok());
    encoder.createCard();
    const QString second = service.CheckIn(stayRequest({201}, QStringLiteral("Older"))).rom;
    QVERIFY(!second.isEmpty());

    // A new card with override for both rooms: 201 gives its slot to 101.
    const QString fresh = encoder.createCard();
    TCheckInRequest request = stayRequest({201, 101}, QStringLiteral("New"));
    request.Override = true;
    QVERIFY(service.CheckIn(request).ok());
    QCOMPARE(int(readCard().Room[0]), 101);
    QCOMPARE(int(readCard().enOverride), 0);
    for (int room : {101, 201}) {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room}), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0 AND rom = ?"),
                         {room, fresh}),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = ? AND cardstatus = 0"), {room}), 1);
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom IN (?, ?) AND cardstatus = 0"),
                     {first, second}),
             0);
}

void TestCheckIn::secondKeyJoinsTheStay()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    encoder.createCard();
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Alice"))).ok());
    encoder.createCard();
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Bob"))).ok());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 102 AND cardstatus = 0")), 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102")), 1);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(102), 5);
    // Room type 2 allows two cards: a third is refused before anything happens.
    encoder.createCard();
    QCOMPARE(int(service.CheckIn(stayRequest({102}, QStringLiteral("Carol"))).status), int(TCheckInStatus::QuotaReached));
}

void TestCheckIn::networkRoomsAndCommonDoors_data()
{
    QTest::addColumn<bool>("networkOn");
    QTest::newRow("network locks on") << true;
    QTest::newRow("network locks off") << false;
}

void TestCheckIn::networkRoomsAndCommonDoors()
{
    QFETCH(bool, networkOn);
    OPEN_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.NetWorkLock = networkOn ? 1 : 0;
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.TimeTolerance = 10;
    encoder.writeIni("[Default Common doors]\nD0=5\nD1=0\nD2=0\nD3=128\n");
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = 'CD0003', ipaddress = '127.0.0.3' WHERE ID = 3"));
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    TCheckInRequest request = stayRequest({201, 101});
    request.DeadboltOverride = true;

    const TCheckInResult result = service.CheckIn(request);
    QVERIFY(result.ok());
    const TLock_Make card = readCard();
    // Doors 1, 3 and 32 after the room slots.
    QCOMPARE(int(card.Room[8]), 5);
    QCOMPARE(int(card.Room[11]), 128);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE CommonDoors = '05000080'")), 2);
    if (!networkOn) {
        // Nothing will tell the lock: the room keeps its slot on the card.
        QCOMPARE(int(card.Room[0]), 201);
        QCOMPARE(int(card.Room[1]), 101);
        QVERIFY(network.sent.isEmpty());
        return;
    }
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(int(card.Room[1]), 0);
    QCOMPARE(result.networkRooms, QList<int>{201});
    QCOMPARE(network.sent.size(), 2);
    const RecordingNetwork::Sent &rooms = network.sent[0];
    QCOMPARE(rooms.command, int(CmdAdderUser));
    QCOMPARE(rooms.locks.size(), 1);
    QCOMPARE(rooms.locks[0].Room, 201);
    QCOMPARE(rooms.locks[0].Mac, QStringLiteral("A1B2C3"));
    QCOMPARE(rooms.locks[0].CardNumber, CardNumber::RomToCardNo(card.Rom));
    QCOMPARE(rooms.locks[0].DeadboltId, 1);
    QCOMPARE(rooms.locks[0].BegDateTime, QDateTime(Now.date(), QTime(11, 50)));
    QCOMPARE(rooms.locks[0].EndDateTime, QDateTime(Now.date().addDays(1), QTime(12, 10)));
    const RecordingNetwork::Sent &doors = network.sent[1];
    QCOMPARE(doors.command, int(CmdAddCommonDoor));
    QCOMPARE(doors.locks.size(), 1);
    QCOMPARE(doors.locks[0].Mac, QStringLiteral("CD0003"));
    QCOMPARE(doors.locks[0].CardNumber, CardNumber::RomToCardNo(card.Rom));
    // The progress line reports instead of a box.
    QVERIFY(desk.texts.isEmpty());
}

void TestCheckIn::roomIdsOnTheCard()
{
    OPEN_HOTEL(f, Engine::Postgres);
    LockSystemInfo.UseRoomID = true;
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(service.CheckIn(stayRequest({102, 301})).ok());
    const TLock_Make card = readCard();
    QCOMPARE(int(card.Room[0]), f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 102")).toInt());
    QCOMPARE(int(card.Room[1]), f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 301")).toInt());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room IN (102, 301)")), 2);
}

void TestCheckIn::liftFailureStillRecordsTheCard()
{
    OPEN_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.Lift = 1;
    encoder.writeIni("[Config]\nM1CommonDataSector=40\n");   // a sector the card does not have
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const TCheckInResult result = service.CheckIn(stayRequest({101}));
    QVERIFY(result.ok());
    QCOMPARE(result.warnings.size(), 1);
    QCOMPARE(desk.icons, QList<int>{int(NoticeWarning)});
    QCOMPARE(int(readCard().Room[0]), 101);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
}

void TestCheckIn::progressAndUnsubscribe()
{
    OPEN_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    QStringList lines;
    {
        CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
        service.setProgressHandler([&](const TNetworkCommandNotice &n) { lines << CheckInService::ProgressText(n); });
        QVERIFY(service.CheckIn(stayRequest({201})).ok());
        QCOMPARE(service.commandsRunning(), 1);
        const RecordingNetwork::Sent add = network.sent[0];
        network.notify(add, CommandNotice::CardAddStep, 0, 1);
        network.notify(add, CommandNotice::CardAddStep, 1);
        network.notify(add, CommandNotice::CardAddStep, 3);
        QCOMPARE(service.commandsRunning(), 1);
        network.notify(add, CommandNotice::CardBatchResults, 0, 0, TWaitMakeCardList{});
        network.notify(add, CommandNotice::WorkerError, 0);
        QCOMPARE(service.commandsRunning(), 1);  // only the command's end counts
        network.notify(add, CommandNotice::CommandEnded, 0);
        QCOMPARE(service.commandsRunning(), 0);
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[0].startsWith(QStringLiteral("201 ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("201")), qPrintable(lines[1]));
    }
    // The service is gone: the worker's later notices reach nobody.
    QVERIFY(network.listeners.isEmpty());
}

void TestCheckIn::helpers()
{
    LockSystemInfo.TimeTolerance = 15;
    TGuestInfo card;
    card.StartTime = QDateTime(QDate(2024, 5, 1), QTime(13, 45));
    card.EndTime = QDateTime(QDate(2024, 5, 3), QTime(12, 15));
    const auto [start, end] = CheckInService::EnteredStay(card);
    QCOMPARE(start, QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
    QCOMPARE(end, QDateTime(QDate(2024, 5, 3), QTime(12, 0)));
    QCOMPARE(CheckInService::CommonDoorWords(QStringLiteral("05000080")), (std::array<quint16, 4>{5, 0, 0, 128}));
    QCOMPARE(CheckInService::CommonDoorWords(QStringLiteral("junk")), (std::array<quint16, 4>{}));

    TCheckInRequest request = stayRequest({101, 101, 0, 102, 103});
    QCOMPARE(CheckInService::CountedRooms(request), (QList<int>{101, 102}));   // four fields, no repeats
    LockSystemInfo.RoomExtension = 1;
    QCOMPARE(CheckInService::CountedRooms(request), (QList<int>{101, 102, 103}));
    request.MoreRooms = false;
    QCOMPARE(CheckInService::CountedRooms(request), QList<int>{101});
}

QTEST_GUILESS_MAIN(TestCheckIn)
#include "tst_checkin.moc"
