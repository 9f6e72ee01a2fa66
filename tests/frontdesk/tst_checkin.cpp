// The guest check-in end to end on SQLite and PostgreSQL, with the real
// encoder library on simulated cards: what the card holds, the rows, the
// room states and the change flag, a reused card, the override, network
// rooms and common doors, every way a check-in can fail without leaving
// anything half done, a program killed between recording and writing the
// card, and twenty workstations checking into one room at once.

#include "cards/CardCheck.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QThread>
#include <QtTest>

#include <latch>

namespace {

// Every service gets a clock returning this fixed instant, so the times on cards and in rows can
// be compared exactly.
const QDateTime Now = fixtureNow();

TLock_Make readCard()
{
    TLock_Make card;
    // A failed read fills Rom with 0xFFFF. Other fields keep the values the default TLock_Make
    // has.
    if (ReadCardToLockMake(card) != 1)
        card.Rom.fill(0xFFFF);
    return card;
}

QDateTime lockTime(const std::array<quint16, 6> &time) { return LockTimeToDateTimeWithSeconds(time); }

// A failing insert into the stay table: the database refuses the check-in's rows.
void breakStayTable(LookupFixture &f)
{
    // SQLite can abort an insert from a trigger body directly. PostgreSQL needs a plpgsql function
    // for the trigger to call. Either way, any insert into guestinrecord fails with 'disk full',
    // and databaseFailureBeforeWriting looks for that text in result.error.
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

// The simulated encoder that cannot erase a card.
class NoEraseEncoder : public TLibraryCardEncoder {
public:
    // Erasing always fails with -10. oldCardNotErased expects that code in the result and its text
    // in the single notice.
    int clearCard(std::array<quint16, 9> &) override { return -10; }
};

// The program dies at the moment it writes the card: nothing after runs.
struct ProgramKilled {};
// make runs the atWrite hook and then throws, so CheckIn never returns and nothing it would do
// after writing runs. The hook lets the test inspect the database from another connection at that
// exact moment.
class DyingEncoder : public TLibraryCardEncoder {
public:
    std::function<void()> atWrite;
    int make(TCardMaker, TLock_Make &) override
    {
        if (atWrite)
            atWrite();
        throw ProgramKilled();
    }
};

int sentCount(const RecordingNetwork &network, int command)
{
    // Counts the commands of one code among everything the recording network was asked to send.
    return int(std::count_if(network.sent.begin(), network.sent.end(),
                             [&](const RecordingNetwork::Sent &s) { return s.command == command; }));
}

}

class TestCheckIn : public QObject {
    Q_OBJECT

private slots:
    // LockSystemInfo is global. Resetting it before and after each test keeps one test's
    // tolerance, network or operator settings from reaching the next.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void twoRooms_data() { addEngineRows(); }
    void twoRooms();
    void reusedGuestCard_data() { addEncodeDirectlyRows(); }
    void reusedGuestCard();
    void refusedBeforeTheCardIsTouched_data();
    void refusedBeforeTheCardIsTouched();
    void encoderFailures_data();
    void encoderFailures();
    void oldCardNotErased_data() { addEngineRows(); }
    void oldCardNotErased();
    void databaseFailureBeforeWriting_data() { addEngineRows(); }
    void databaseFailureBeforeWriting();
    void overrideClosesEveryRoomsStay_data() { addEngineRows(); }
    void overrideClosesEveryRoomsStay();
    void secondKeyJoinsTheStay_data() { addEngineRows(); }
    void secondKeyJoinsTheStay();
    void networkRoomsAndCommonDoors_data();
    void networkRoomsAndCommonDoors();
    void roomIdsOnTheCard();
    void liftFailureStillRecordsTheCard();
    void progressAndUnsubscribe();
    void overrideTellsTheRevokedCardsLocks_data();
    void overrideTellsTheRevokedCardsLocks();
    void reusedCardLeavesItsCommonDoors_data() { addEngineRows(); }
    void reusedCardLeavesItsCommonDoors();
    void killedBeforeTheCardIsWritten_data();
    void killedBeforeTheCardIsWritten();
    void twentyDesksIntoOneRoom_data();
    void twentyDesksIntoOneRoom();
    void helpers();
    void defaultStay_data();
    void defaultStay();
    void passageModeShown_data();
    void passageModeShown();
    void standAloneOptionsOffered_data();
    void standAloneOptionsOffered();
    void liftRightsOfTheFirstRoom();
};

void TestCheckIn::twoRooms()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    // With a 30-minute tolerance the card's 11:30 start and next-day 12:30 end are the stay's noon
    // times moved out by 30 minutes each way. The 10-minute tolerance in
    // networkRoomsAndCommonDoors gives 11:50 and 12:10 accordingly.
    LockSystemInfo.TimeTolerance = 30;
    const QString rom = encoder.createCard();
    // The multi-user flag is read before the check-in so the test can prove the check-in changed
    // it.
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());
    Desk desk;
    RecordingNetwork network;
    // CountingEncoder counts erases and writes, which shows whether a blank card was erased before
    // being written.
    CountingEncoder device;
    CheckInService service(f.db(), device, network, desk.prompts(), [] { return Now; });

    const TCheckInResult result = service.CheckIn(stayRequest({101, 102}));
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, rom);
    QCOMPARE(result.recordedRooms, (QList<int>{101, 102}));
    // A blank card is written once, never erased first.
    QCOMPARE(device.clears, 0);
    QCOMPARE(device.makes, 1);

    // The card: both rooms, the times widened by the tolerance.
    const TLock_Make card = readCard();
    QCOMPARE(int(card.FlagBit[0]), int(ctGuest));
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(int(card.Room[1]), 102);
    QCOMPARE(int(card.Room[2]), 0);
    QCOMPARE(lockTime(card.StartTime), QDateTime(Now.date(), QTime(11, 30)));
    QCOMPARE(lockTime(card.EndTime), QDateTime(Now.date().addDays(1), QTime(12, 30)));
    // A check-in without override leaves enOverride at 1. overrideClosesEveryRoomsStay expects 0
    // for a card with override.
    QCOMPARE(int(card.enOverride), 1);

    // One valid row and one open stay per room, both rooms occupied, the flag moved.
    for (int room : {101, 102}) {
        // Each room gets its own row, while explain holds the list of all rooms on the card,
        // '101,102' for both rows.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND room = ? AND "
                                        "cardstatus = 0 AND cardtype = 4 AND holder = 'Alice' AND explain = '101,102'"),
                         {rom, room}),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE rom = ? AND room = ? AND "
                                        "enoverride = 0 AND guestname = 'Alice' AND guestid = 'ID-Alice'"),
                         {rom, room}),
                 1);
        // Both rooms reach state 5. The tests here read 0 for rooms that are free.
        QCOMPARE(RoomLookup(f.db()).GetRoomState(room), 5);
    }
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
    // Nothing to tell with network locks off; the success text shown once.
    QVERIFY(network.sent.isEmpty());
    // A successful check-in with network locks off shows exactly one notice, with the information
    // icon.
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons.first(), int(NoticeInformation));
}

// A guest card still in use is taken back for the new guest only after the
// operator agreed, whether the card windows overwrite directly or not.
void TestCheckIn::reusedGuestCard()
{
    QFETCH(Engine, engine);
    QFETCH(int, encodeDirectly);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.EncodeDirectly = encodeDirectly;
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CountingEncoder device;
    CheckInService service(f.db(), device, network, desk.prompts(), [] { return Now; });
    // The first check-in into 201, a room with a network lock, sends one command. The list and the
    // desk are cleared so the second check-in is judged alone.
    QVERIFY(service.CheckIn(stayRequest({201}, QStringLiteral("Old"))).ok());
    QCOMPARE(device.clears, 0);
    QCOMPARE(network.sent.size(), 1);
    network.sent.clear();
    desk.clear();

    // The same card, still a valid guest card of 201, is used for 102.
    RoomChangeLog mainWindow;
    const TCheckInResult result = service.CheckIn(stayRequest({102}, QStringLiteral("New")));
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    // The main window repaints the room the card left (posted, as 9048 is).
    QVERIFY(mainWindow.rooms.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(mainWindow.rooms, QList<int>{201});
    // The operator is asked exactly once, and the question names the room the card still opens.
    QCOMPARE(desk.questions.size(), 1);
    QVERIFY2(desk.questions[0].contains(QStringLiteral("201")), qPrintable(desk.questions[0]));
    QCOMPARE(device.clears, 1);   // the old guest card erased before it is rewritten
    // The old stay closed, its row revoked, its room free; its lock told to delete the card.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 201 AND cardstatus = 0")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(201), 0);
    // The one command tells 201's lock to delete the card. Its card number is derived from the ROM
    // of the same physical card now on the encoder.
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
        {"room without a room type", TCheckInStatus::NoRoomType},
    };
    // One row per engine and situation, named "engine: situation", with the status the refusal
    // must produce.
    for (Engine e : AllEngines)
        for (const auto &[name, status] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << int(status);
}

void TestCheckIn::refusedBeforeTheCardIsTouched()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, status);
    OPEN_ENCODER_HOTEL(f, engine);
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    // The card on the encoder still holds a valid guest card of room 102.
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Old"))).ok());
    desk.clear();
    // The card's bytes are kept so the test can prove afterwards that the encoder never wrote to
    // it.
    const QByteArray imageBefore = encoder.image(rom);

    // The default request is room 101 alone. Each situation below changes only what it needs.
    TCheckInRequest request = stayRequest({101});
    if (situation == QLatin1String("no room"))
        request.Rooms[0] = 0;
    else if (situation == QLatin1String("unknown room"))
        request = stayRequest({101, 999});
    else if (situation == QLatin1String("quota reached"))
        request = stayRequest({103});   // room type with a quota of no card
    else if (situation == QLatin1String("not permitted")) {
        // Operator group 2 may check in but is limited to room 102. Asking for 102 and 101 exceeds
        // the limit on 101.
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = 2;
        f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, checkin) VALUES (2, 'Desk', 1)"));
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 102)"));
        request = stayRequest({102, 101});
    } else if (situation == QLatin1String("leaves before arriving"))
        request.CheckOutDate = request.CheckInDate.addDays(-1);
    else if (situation == QLatin1String("same minute"))
        request.CheckOutDate = request.CheckInDate;
    else if (situation == QLatin1String("beyond the card's years"))
        request.CheckOutDate = QDate(2300, 1, 1);
    else if (situation == QLatin1String("room without a room type")) {
        // Room 301 loses its room type. The refusal text must then name 301 rather than 101.
        f.exec(QStringLiteral("UPDATE roominfo SET roomtype = NULL WHERE room = 301"));
        request = stayRequest({101, 301});
    }

    const TCheckInResult result = service.CheckIn(request);
    QCOMPARE(int(result.status), status);
    QCOMPARE(desk.texts.size(), 1);   // the refusal, and nothing asked
    QVERIFY(desk.questions.isEmpty());
    if (situation == QLatin1String("unknown room"))
        QVERIFY2(desk.texts[0].contains(QStringLiteral("999")), qPrintable(desk.texts[0]));
    if (situation == QLatin1String("room without a room type"))
        QVERIFY2(desk.texts[0].contains(QStringLiteral("301")), qPrintable(desk.texts[0]));
    // The old card, its row and its stay are as they were.
    QCOMPARE(encoder.image(rom), imageBefore);
    // The earlier card still has exactly one valid row for 102. Only one stay is open, and 101
    // stays free.
    QCOMPARE(f.count(QStringLiteral(
                         "SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND room = 102"),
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
    for (Engine e : AllEngines) {
        // Each situation is paired with the encoder code the result must carry: -1, -3 or -10.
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
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;   // failures show whatever the rooms' locks
    Desk desk;
    RecordingNetwork network;
    FaultyEncoder faulty;
    CheckInService service(f.db(), faulty, network, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    // With the card removed, the encoder finds nothing to write to.
    if (situation == QLatin1String("no card"))
        encoder.remove();
    // A card is first written, then the encoder's secrets are replaced. The next check-in meets
    // the situation this row calls "wrong key", and the desk is cleared of the first check-in's
    // notice.
    if (situation == QLatin1String("wrong key")) {
        QVERIFY(service.CheckIn(stayRequest({102})).ok());
        encoder.writeSecrets(QStringLiteral("B0B1B2B3B4B5"), QLatin1String(SimulatedEncoder::kHotelCode));
        desk.clear();
    }
    // Only the first write fails; reading and erasing work as usual.
    if (situation == QLatin1String("write fails"))
        faulty.failMakes = 1;
    // Counted after any setup check-in, so the "wrong key" row starts with one valid row already
    // there.
    const int rowsBefore = f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0"));

    const TCheckInResult result = service.CheckIn(stayRequest({201}));
    QCOMPARE(int(result.status), int(TCheckInStatus::EncoderFailed));
    QCOMPARE(result.code, code);
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons[0], int(NoticeError));
    // A write that failed after the rows were recorded took them back: no
    // valid row, no open stay, the room free.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0")), rowsBefore);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    // Only a failed write leaves a row for 201, and it is no longer open. The stay was recorded
    // and then closed. The other failures stop before anything is recorded.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201")),
             situation == QLatin1String("write fails") ? 1 : 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(201), 0);
    // No lock was told to add a card that never got written.
    const auto added = std::count_if(network.sent.begin(), network.sent.end(),
                                     [](const RecordingNetwork::Sent &s) { return s.command == CmdAdderUser; });
    QCOMPARE(int(added), 0);
}

// An old guest card that cannot be erased stays its guest's: the failure
// is shown once, under the check-in's caption, and nothing is recorded.
void TestCheckIn::oldCardNotErased()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    // The first service uses a working encoder to give the card to the old guest of 201.
    CheckInService oldGuest(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(oldGuest.CheckIn(stayRequest({201}, QStringLiteral("Old"))).ok());
    desk.clear();
    const QByteArray imageBefore = encoder.image(rom);

    // The second service can read but never erase. The operator agrees to take the card back, and
    // the erase then fails.
    NoEraseEncoder device;
    CheckInService service(f.db(), device, network, desk.prompts(), [] { return Now; });
    const TCheckInResult result = service.CheckIn(stayRequest({102}, QStringLiteral("New")));
    QCOMPARE(int(result.status), int(TCheckInStatus::Refused));
    QCOMPARE(result.code, -10);
    QCOMPARE(desk.questions.size(), 1);   // the operator agreed to take it back
    // The only notice is the encoder's text for -10, with the error icon and the check-in's
    // caption.
    QCOMPARE(desk.texts, QStringList{EncoderResultText(-10)});
    QCOMPARE(desk.icons, QList<int>{int(NoticeError)});
    QCOMPARE(desk.captions, QStringList{VelLang.GetValue(TextCaption)});
    // The card and its 201 row are untouched, and no stay for 102 was created.
    QCOMPARE(encoder.image(rom), imageBefore);
    QCOMPARE(f.count(QStringLiteral(
                         "SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND room = 201"),
                     {rom}),
             1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102")), 0);
}

void TestCheckIn::databaseFailureBeforeWriting()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    const QString rom = encoder.createCard();
    // The trigger is installed before the service exists, so the first insert of this check-in
    // fails.
    breakStayTable(f);
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });

    // 201 has a network lock, so the test also proves that no lock was told anything.
    const TCheckInResult result = service.CheckIn(stayRequest({101, 201}));
    QCOMPARE(int(result.status), int(TCheckInStatus::DatabaseFailed));
    QVERIFY2(result.error.contains(QStringLiteral("disk full")), qPrintable(result.error));
    QCOMPARE(desk.texts.size(), 1);
    QCOMPARE(desk.icons[0], int(NoticeError));
    // The card never written, no row, no state, no flag, no lock told.
    const TLock_Make card = readCard();
    // The card still carries the ROM it was created with, but no guest flag and no room, so it was
    // never written.
    QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
    QCOMPARE(int(card.FlagBit[0]), 0);
    QCOMPARE(int(card.Room[0]), 0);
    // No row of any status remains, not even a revoked one.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 0);
    // The flag is unchanged, so other workstations are not told about a check-in that did not
    // happen.
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(f.db()), flagBefore);
    QVERIFY(network.sent.isEmpty());
}

void TestCheckIn::overrideClosesEveryRoomsStay()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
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
    // A card made with override carries enOverride 0.
    QCOMPARE(int(readCard().enOverride), 0);
    // Each room ends with exactly one open stay, and it belongs to the new card, along with
    // exactly one valid row.
    for (int room : {101, 201}) {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"),
                         {room}),
                 1);
        QCOMPARE(f.count(QStringLiteral(
                             "SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0 AND rom = ?"),
                         {room, fresh}),
                 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = ? AND cardstatus = 0"),
                         {room}),
                 1);
    }
    // The override revoked the earlier guests' cards in both rooms.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom IN (?, ?) AND cardstatus = 0"),
                     {first, second}),
             0);
}

void TestCheckIn::secondKeyJoinsTheStay()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    encoder.createCard();
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Alice"))).ok());
    encoder.createCard();
    QVERIFY(service.CheckIn(stayRequest({102}, QStringLiteral("Bob"))).ok());
    // Two valid cards but one stay row: the second guest's card joined Alice's stay instead of
    // opening another. The room stays at state 5.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = 102 AND cardstatus = 0")), 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102")), 1);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(102), 5);
    // Room type 2 allows two cards: a third is refused before anything happens.
    encoder.createCard();
    QCOMPARE(int(service.CheckIn(stayRequest({102}, QStringLiteral("Carol"))).status),
             int(TCheckInStatus::QuotaReached));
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
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    // DataExtension puts common doors on the card. The 10-minute tolerance moves the lock
    // command's times to 11:50 and 12:10.
    LockSystemInfo.NetWorkLock = networkOn ? 1 : 0;
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.TimeTolerance = 10;
    // The default common doors are D0=5 and D3=128. Door 3 is then given a network lock, so it is
    // told about the card as well.
    encoder.writeIni("[Default Common doors]\nD0=5\nD1=0\nD2=0\nD3=128\n");
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = 'CD0003', ipaddress = '127.0.0.3' WHERE ID = 3"));
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    TCheckInRequest request = stayRequest({201, 101});
    // The deadbolt override must reach 201's lock as DeadboltId 1.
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
    // With network locks on, 201 leaves the card and is told through its lock. 101 moves to slot 0
    // and slot 1 is empty.
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(int(card.Room[1]), 0);
    QCOMPARE(result.networkRooms, QList<int>{201});
    // Exactly two commands go out: the card added to 201's lock with the tolerance-widened times,
    // then the card added to door 3's lock.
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
    OPEN_ENCODER_HOTEL(f, Engine::Postgres);
    // With UseRoomID the card holds each room's roominfo ID instead of its number. The rows are
    // still recorded under the room numbers.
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
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.Lift = 1;
    // The check-in still succeeds with one warning. The card is written for 101 and recorded, so
    // the lift failure cost only the warning.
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
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    QStringList lines;
    {
        CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
        // Each notice the service turns into a line is collected, so the test can count the lines
        // and read their texts.
        service.setProgressHandler([&](const TNetworkCommandNotice &n) { lines << service.progressText(n); });
        QVERIFY(service.CheckIn(stayRequest({201, 205})).ok());
        // Checking into the network rooms 201 and 205 leaves one command running until the network
        // reports its end.
        QCOMPARE(service.commandsRunning(), 1);
        const RecordingNetwork::Sent add = network.sent[0];
        // Each notice below is reported to the service's listener in the order given. Seven
        // notices in all produce the seven lines checked later.
        network.notify(add, CommandNotice::CardAddStep, 0, 1);
        network.notify(add, CommandNotice::CardAddStep, 1);
        // 205's lock refuses: the batch does not end on "done" but names it.
        TNetworkCommandNotice refused;
        refused.command = add.command;
        refused.message = CommandNotice::CardAddStep;
        refused.wParam = 2;
        refused.lParam = 1;
        refused.room = 205;
        // The refusal is delivered straight to the listener so it can carry room 205.
        add.listener->networkCommandNotice(refused);
        network.notify(add, CommandNotice::CardAddStep, 3);
        QCOMPARE(service.commandsRunning(), 1);
        // Neither batch results nor a worker error end the command.
        network.notify(add, CommandNotice::CardBatchResults, 0, 0, TWaitMakeCardList{});
        network.notify(add, CommandNotice::WorkerError, 0);
        QCOMPARE(service.commandsRunning(), 1);   // only the command's end counts
        network.notify(add, CommandNotice::CommandEnded, 0);
        QCOMPARE(service.commandsRunning(), 0);
        QCOMPARE(lines.size(), 7);
        QVERIFY2(lines[0].startsWith(QStringLiteral("201 ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("201")), qPrintable(lines[1]));
        QCOMPARE(lines[3], TCommandRefusals::RefusalText({QStringLiteral("205")}));
        // The next command starts clean.
        network.notify(add, CommandNotice::CardAddStep, 3);
        QCOMPARE(lines.last(), VelLang.GetValue(44));
    }
    // The service is gone: the worker's later notices reach nobody.
    QVERIFY(network.listeners.isEmpty());
}

void TestCheckIn::overrideTellsTheRevokedCardsLocks_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("writeFails");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: card written").arg(engineName(e)))) << e << false;
        QTest::newRow(qPrintable(QStringLiteral("%1: card write fails").arg(engineName(e)))) << e << true;
    }
}

// The override revokes the old guest's card for the network room: that
// lock is told to delete it, even when the new card is not written in the
// end; the old card's other room keeps it.
void TestCheckIn::overrideTellsTheRevokedCardsLocks()
{
    QFETCH(Engine, engine);
    QFETCH(bool, writeFails);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    Desk desk;
    RecordingNetwork network;
    FaultyEncoder faulty;
    CheckInService service(f.db(), faulty, network, desk.prompts(), [] { return Now; });
    encoder.createCard();
    // The old guest's card opens both the network room 201 and 102.
    const QString old = service.CheckIn(stayRequest({201, 102}, QStringLiteral("Old"))).rom;
    QVERIFY(!old.isEmpty());
    network.sent.clear();

    encoder.createCard();
    TCheckInRequest request = stayRequest({201}, QStringLiteral("New"));
    request.Override = true;
    faulty.failMakes = writeFails ? 1 : 0;
    const TCheckInResult result = service.CheckIn(request);
    QCOMPARE(result.ok(), !writeFails);

    // Exactly one delete goes to 201's lock, and it is the first command sent, before the new card
    // is written or fails. Its card number is derived from the old card's ROM.
    QCOMPARE(sentCount(network, CmdDeleteUser), 1);
    const RecordingNetwork::Sent &deleted = network.sent[0];
    QCOMPARE(deleted.command, int(CmdDeleteUser));
    QCOMPARE(deleted.locks.size(), 1);
    QCOMPARE(deleted.locks[0].Mac, QStringLiteral("A1B2C3"));
    QCOMPARE(deleted.locks[0].CardNumber, NetworkLockLists::LockCardNumber(old));
    // The new card is added to the lock only when it was actually written.
    QCOMPARE(sentCount(network, CmdAdderUser), writeFails ? 0 : 1);
    // The old card still opens 102, and its stay there goes on.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {old}), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102 AND enoverride = 0")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")),
             writeFails ? 0 : 1);
}

// A reused card is deleted from the common doors its old guest had; the new
// guest gets none.
void TestCheckIn::reusedCardLeavesItsCommonDoors()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DataExtension = 1;
    // D0=4 gives the first guest a common door. Door 3's network lock is told about it, which the
    // single door command below confirms.
    encoder.writeIni("[Default Common doors]\nD0=4\nD1=0\nD2=0\nD3=0\n");
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = 'CD0003', ipaddress = '127.0.0.3' WHERE ID = 3"));
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(service.CheckIn(stayRequest({101}, QStringLiteral("Old"))).ok());
    QCOMPARE(sentCount(network, CmdAddCommonDoor), 1);
    network.sent.clear();

    TCheckInRequest request = stayRequest({102}, QStringLiteral("New"));
    // The new guest is given no common doors. The single command sent deletes the reused card from
    // door 3's lock.
    request.AutoCommonDoors = false;
    QVERIFY(service.CheckIn(request).ok());
    QCOMPARE(network.sent.size(), 1);
    QCOMPARE(network.sent[0].command, int(CmdDeleteUser));
    QCOMPARE(network.sent[0].locks.size(), 1);
    QCOMPARE(network.sent[0].locks[0].Mac, QStringLiteral("CD0003"));
    QCOMPARE(network.sent[0].locks[0].CardNumber, NetworkLockLists::LockCardNumber(rom));
}

void TestCheckIn::killedBeforeTheCardIsWritten_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("clearedBy");
    for (Engine e : AllEngines)
        for (const char *by : {"card query", "check-out"})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), by))) << e << QString::fromLatin1(by);
}

// The program dies between recording the card and writing it: the rows are
// already committed (another workstation sees them), the card is blank, and
// that recorded but unwritten card is cleared by the card query or by
// check-out. No moment leaves a working card without its rows.
void TestCheckIn::killedBeforeTheCardIsWritten()
{
    QFETCH(Engine, engine);
    QFETCH(QString, clearedBy);
    OPEN_ENCODER_HOTEL(f, engine);
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    DyingEncoder dying;
    // Stays at -1 unless the hook ran. Sql::scalar also returns -1 if the query fails, so only a
    // real count can reach 1.
    int seenByOthers = -1;
    dying.atWrite = [&] {
        QString error;
        const QString name = DbConnection::uniqueName(QStringLiteral("other-desk"));
        {
            QSqlDatabase other = DbConnection::open(f.settings(), name, &error);
            // Joins the card's valid row with its open stay, as seen from a separate connection. A
            // count of 1 shows that both were committed before the write began.
            seenByOthers = Sql::scalar(other,
                                       QStringLiteral("SELECT COUNT(*) FROM makecardrecord m JOIN guestinrecord g "
                                                      "ON g.rom = m.rom WHERE m.rom = ? AND m.cardstatus = 0 "
                                                      "AND g.enoverride = 0"),
                                       {rom}, -1)
                               .toInt();
        }
        DbConnection::close(name);
    };
    CheckInService service(f.db(), dying, network, desk.prompts(), [] { return Now; });
    // The exception leaves CheckIn exactly as a killed program would: no rollback, no notice, no
    // card.
    QVERIFY_THROWS_EXCEPTION(ProgramKilled, service.CheckIn(stayRequest({101}, QStringLiteral("Alice"))));
    QCOMPARE(seenByOthers, 1);

    // After the restart: a blank card that the records call valid.
    TLock_Make card = readCard();
    QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
    QCOMPARE(int(card.FlagBit[0]), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 5);

    if (clearedBy == QLatin1String("card query")) {
        QStringList shown;
        // Both questions are answered yes, and every notice is kept so a failed cancel can show
        // why.
        TCardCancelPrompts prompts{[](const QString &) { return true; }, [](const QString &) { return true; },
                                   [&](const QString &text, int) { shown << text; }};
        CardCheckService query(f.db(), LibraryCardEncoder(), network, prompts, [] { return Now; });
        const TCardCheckView view = query.ReadCard();
        QCOMPARE(view.Rom, rom);
        QCOMPARE(view.CardHolder, QStringLiteral("Alice"));
        QVERIFY2(query.CancelCard().ok(), qPrintable(shown.join(u'|')));
    } else {
        // Checking out Alice from 101 returns the ROMs it revoked, here just the unwritten card.
        QCOMPARE(MakeCardRecords(f.db()).CheckOutRoomHolder(101, QStringLiteral("Alice"), Now), QStringList{rom});
    }
    // Either way the row is revoked, the stay closed and the room freed.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 101 AND enoverride = 0")), 0);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(101), 0);

    // The same card makes the next check-in as any blank card does.
    CheckInService next(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(next.CheckIn(stayRequest({101}, QStringLiteral("Bob"))).ok());
    QCOMPARE(int(readCard().FlagBit[0]), int(ctGuest));
}

void TestCheckIn::twentyDesksIntoOneRoom_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("cards");   // the cards the room may hold
    // Room 101 has no quota, so all 20 desks succeed. Room 102 allows two cards, so 2 succeed and
    // 18 get QuotaReached.
    QTest::newRow("no quota") << 101 << 20;
    QTest::newRow("quota of two") << 102 << 2;
}

// Twenty workstations check a guest each into the same room at the same
// instant, each on its own connection to the PostgreSQL server: the room
// gets one open stay, and never more guest cards than its quota.
void TestCheckIn::twentyDesksIntoOneRoom()
{
    QFETCH(int, room);
    QFETCH(int, cards);
    REQUIRE_POSTGRES();
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    constexpr int Desks = 20;
    const DbSettings settings = f.settings();
    std::latch ready(Desks);
    QList<QThread *> desks;
    QList<int> outcomes(Desks, -1);
    QStringList errors;
    QMutex errorLock;
    for (int i = 0; i < Desks; ++i) {
        desks << QThread::create([&, i] {
            const QString name = DbConnection::uniqueName(QStringLiteral("desk"));
            {
                QString error;
                QSqlDatabase db = DbConnection::open(settings, name, &error);
                TNoNetworkCommands network;
                // No prompts are given and no network commands are sent, so the threads never wait
                // on an operator.
                CheckInService service(db, LibraryCardEncoder(), network, {}, [] { return Now; });
                TCheckInPlan plan;
                // Planning happens before the latch, so every desk plans against the empty room.
                // Only RecordCheckIn can then hold the room to one stay and its quota.
                const bool planned = db.isOpen() && service.Plan(stayRequest({room}), plan).ok();
                // The latch releases all twenty desks at once, once the last has planned.
                ready.arrive_and_wait();
                try {
                    if (planned)
                        outcomes[i] = int(
                            service.RecordCheckIn(plan, QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')), Now)
                                .status);
                    else
                        error = QStringLiteral("desk %1 could not plan: %2").arg(i).arg(error);
                } catch (const DbError &e) {
                    error = e.message();
                }
                if (!error.isEmpty()) {
                    // The desks add errors concurrently, so the list is appended under the mutex.
                    QMutexLocker lock(&errorLock);
                    errors << error;
                }
            }
            DbConnection::close(name);
        });
    }
    for (QThread *desk : std::as_const(desks))
        desk->start();
    for (QThread *desk : std::as_const(desks)) {
        // Each desk gets up to 120000 ms, two minutes, to finish before the test fails.
        QVERIFY(desk->wait(120000));
        delete desk;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'|')));
    // Exactly `cards` desks are Done and every other desk is QuotaReached, so no desk ended in any
    // third state.
    QCOMPARE(int(outcomes.count(int(TCheckInStatus::Done))), cards);
    QCOMPARE(int(outcomes.count(int(TCheckInStatus::QuotaReached))), Desks - cards);
    // However many desks succeeded, the room holds one open stay, and no more valid rows than its
    // quota.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room}),
             1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE room = ? AND cardstatus = 0"), {room}),
             cards);
}

void TestCheckIn::helpers()
{
    LockSystemInfo.TimeTolerance = 15;
    TGuestInfo card;
    card.StartTime = QDateTime(QDate(2024, 5, 1), QTime(13, 45));
    card.EndTime = QDateTime(QDate(2024, 5, 3), QTime(12, 15));
    // EnteredStay undoes the 15-minute widening: 13:45 + 15 gives 14:00 and 12:15 − 15 gives
    // 12:00.
    const auto [start, end] = CheckInService::EnteredStay(card);
    QCOMPARE(start, QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
    QCOMPARE(end, QDateTime(QDate(2024, 5, 3), QTime(12, 0)));
    // The text is four hex bytes, 05 00 00 80 giving 5, 0, 0, 128. Text that is not such hex gives
    // four zeros.
    QCOMPARE(CommonDoorMask::fromTextOrEmpty(QStringLiteral("05000080")), (std::array<quint16, 4>{5, 0, 0, 128}));
    QCOMPARE(CommonDoorMask::fromTextOrEmpty(QStringLiteral("junk")), (std::array<quint16, 4>{}));

    // Only the first four fields count: 101, 101, 0 and 102 become 101 and 102. The 103 in the
    // fifth field is ignored.
    TCheckInRequest request = stayRequest({101, 101, 0, 102, 103});
    QCOMPARE(CheckInService::CountedRooms(request), (QList<int>{101, 102}));   // four fields, no repeats
    // RoomExtension brings the fifth field into the count, adding 103.
    LockSystemInfo.RoomExtension = 1;
    QCOMPARE(CheckInService::CountedRooms(request), (QList<int>{101, 102, 103}));
    // With MoreRooms off, only the first room is counted.
    request.MoreRooms = false;
    QCOMPARE(CheckInService::CountedRooms(request), QList<int>{101});
}

void TestCheckIn::defaultStay_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QTime>("leave");
    QTest::newRow("two nights") << 2 << QTime(12, 0);
    QTest::newRow("day use") << 0 << QTime(18, 30);
    // Forty days crosses a month's end, which addDays must handle.
    QTest::newRow("over the month's end") << 40 << QTime(11, 0);
}

void TestCheckIn::defaultStay()
{
    QFETCH(int, days);
    QFETCH(QTime, leave);
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.DayCount = days;
    LockSystemInfo.LeaveTime = leave;
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    // The default stay starts at the clock's instant and ends `days` days later at the configured
    // leaving time.
    const TDefaultStay stay = service.DefaultStay();
    QCOMPARE(stay.StartDate, Now.date());
    QCOMPARE(stay.StartTime, Now.time());
    QCOMPARE(stay.Days, days);
    QCOMPARE(stay.EndDate, Now.date().addDays(days));
    QCOMPARE(stay.EndTime, leave);
}

void TestCheckIn::passageModeShown_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("shown");
    // Only a value of exactly 1 shows passage mode. 0, a missing key and 2 all hide it.
    QTest::newRow("on") << QByteArray("[SystemInfo]\nenNormalOPen=1\n") << true;
    QTest::newRow("off") << QByteArray("[SystemInfo]\nenNormalOPen=0\n") << false;
    QTest::newRow("not set") << QByteArray("[SystemInfo]\n") << false;
    QTest::newRow("another value") << QByteArray("[SystemInfo]\nenNormalOPen=2\n") << false;
}

void TestCheckIn::passageModeShown()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, shown);
    // Only the ini file is needed here, so the encoder is created without a hotel fixture.
    SimulatedEncoder encoder;
    encoder.writeIni(ini);
    QCOMPARE(CheckInService::PassageModeShown(), shown);
}

void TestCheckIn::standAloneOptionsOffered_data()
{
    QTest::addColumn<QList<int>>("rooms");
    QTest::addColumn<bool>("offered");
    QTest::newRow("stand-alone lock") << QList<int>{101} << true;
    QTest::newRow("network lock") << QList<int>{201} << false;
    // One stand-alone room among network rooms is enough for the options to be offered.
    QTest::newRow("network lock and a stand-alone one") << QList<int>{201, 101} << true;
    QTest::newRow("no room") << QList<int>{} << false;
}

void TestCheckIn::standAloneOptionsOffered()
{
    QFETCH(QList<int>, rooms);
    QFETCH(bool, offered);
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QCOMPARE(service.StandAloneOptionsOffered(rooms), offered);
    // A database that fails offers neither option.
    CheckInService unreachable(QSqlDatabase(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QVERIFY(!unreachable.StandAloneOptionsOffered(rooms));
}

void TestCheckIn::liftRightsOfTheFirstRoom()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    Desk desk;
    RecordingNetwork network;
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const TLiftRights none{};
    const TLiftRights chosen{9, 9, 9, 3, 1, 2, 0, 0, 0, 0, 0, 0};
    // Row 0 follows the first room; the operator's other rows stay.
    QCOMPARE(service.LiftRightsForFirstRoom(chosen, 205), (TLiftRights{2, 127, 127, 3, 1, 2, 0, 0, 0, 0, 0, 0}));
    // With nothing chosen, the first three values come from room 101's defaults and the rest stay
    // zero.
    QCOMPARE(service.LiftRightsForFirstRoom(none, 101), (TLiftRights{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The card: what was chosen, else the first room's default, else none.
    QCOMPARE(service.CardLiftRights(chosen, 101), chosen);
    // Nothing chosen for room 202 falls back to that room's defaults.
    QCOMPARE(service.CardLiftRights(none, 202), (TLiftRights{2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Nothing chosen and room 0 leaves the card without lift rights.
    QCOMPARE(service.CardLiftRights(none, 0), none);
}

QTEST_GUILESS_MAIN(TestCheckIn)
#include "tst_checkin.moc"
