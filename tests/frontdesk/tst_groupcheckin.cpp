// Group bookings end to end on SQLite and PostgreSQL, with the real encoder
// library on simulated cards: a booking of three rooms stored, encoded room
// by room and checked out together, after its group was renamed; a used
// card taken back before it becomes a group card; the refusals that keep a
// booking and its cards in step; a stay that does not end after it starts
// and a booking no longer open are never saved; rooms not stored yet show
// the details of stored ones; a new booking is numbered after the highest;
// a group card made while another desk checks the booking out or removes
// its room is either seen by that desk or refused, never left on a closed
// booking.

#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "core/SqlDate.h"
#include "core/SqlTransaction.h"
#include "frontdesk/GroupCheckIn.h"
#include "support/CheckInSupport.h"
#include "support/OtherDesk.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

#include <chrono>
#include <optional>
#include <semaphore>
#include <thread>

namespace {

const QDateTime Now = fixtureNow();
const QDateTime In(Now.date(), QTime(12, 0));
const QDateTime Out(Now.date().addDays(2), QTime(12, 0));

struct GroupDesk : Desk {
    QStringList confirmed;
    TGroupCheckInPrompts groupPrompts()
    {
        return {prompts(), [this](const QString &text) {
                    confirmed << text;
                    return agrees;
                }};
    }
};

int addGroup(LookupFixture &f, const QString &name)
{
    f.exec(QStringLiteral("INSERT INTO group_info (group_name) VALUES (?)"), {name});
    return f.scalar(QStringLiteral("SELECT MAX(group_id) FROM group_info")).toInt();
}

// The simulated encoder, running `beforeRead` once, just before the card is
// first read: the card-making has found its booking open by then.
class HookedEncoder : public TLibraryCardEncoder {
public:
    std::function<void()> beforeRead;
    int readCard(TLock_Make &card) override
    {
        if (const std::function<void()> hook = std::exchange(beforeRead, nullptr))
            hook();
        return TLibraryCardEncoder::readCard(card);
    }
};

enum class GroupRace { CheckOutBeforeRecord, RoomRemovedBeforeRecord, CheckOutWhileRecording };

int validRows(LookupFixture &f, const QString &rom)
{
    return f.scalar(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
        .toInt();
}

int openStays(LookupFixture &f, int room)
{
    return f.scalar(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room})
        .toInt();
}

}

Q_DECLARE_METATYPE(GroupRace)

class TestGroupCheckIn : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void threeRoomsInAndOutAfterARename_data() { addEngineRows(); }
    void threeRoomsInAndOutAfterARename();
    void usedCardIsTakenBackFirst_data() { addEngineRows(); }
    void usedCardIsTakenBackFirst();
    void bookingRefusals_data() { addEngineRows(); }
    void bookingRefusals();
    void roomIdsOnGroupCards();
    void bookingNumbers_data() { addEngineRows(); }
    void bookingNumbers();
    void bookingsSavedAtOnce();
    void periodAndSaving_data() { addEngineRows(); }
    void periodAndSaving();
    void pickedRoomsShowTheirDetails_data() { addEngineRows(); }
    void pickedRoomsShowTheirDetails();
    void cardRacingTheBooking_data();
    void cardRacingTheBooking();
};

void TestGroupCheckIn::threeRoomsInAndOutAfterARename()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.TimeTolerance = 30;
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int group = addGroup(f, QStringLiteral("Choir"));

    const int recId = service.CreateBooking(group, {101, 102, 201, 101}, In, Out);
    QVERIFY(recId > 0);
    QCOMPARE(service.Bookings().size(), 1);
    QCOMPARE(service.Bookings().first().GroupName, QStringLiteral("Choir"));
    QCOMPARE(service.BookingRooms(recId).size(), 3);

    QStringList roms;
    for (int room : {101, 102, 201}) {
        const QString rom = encoder.createCard();
        const TCheckInResult result = service.Encode(recId, room, false);
        QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
        QCOMPARE(result.rom, rom);
        roms << rom;
        // The card: its room and the booking's stay widened once by the tolerance.
        TLock_Make card;
        QCOMPARE(ReadCardToLockMake(card), 1);
        QCOMPARE(int(card.Room[0]), room);
        QCOMPARE(LockTimeToDateTime(card.StartTime), In.addSecs(-30 * 60));
        QCOMPARE(LockTimeToDateTime(card.EndTime), Out.addSecs(30 * 60));
        QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                     .toString(),
                 QStringLiteral("Choir"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_id FROM guestinrecord WHERE rom = ? AND enoverride = 0"), {rom})
                     .toInt(),
                 group);
        QCOMPARE(f.scalar(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {room}).toInt(), 5);
    }
    for (const TGroupRoom &room : service.BookingRooms(recId))
        QVERIFY(room.Occupied);

    // The group's name changes after its cards were made: the check-out
    // still finds every card by the group itself.
    f.exec(QStringLiteral("UPDATE group_info SET group_name = ? WHERE group_id = ?"),
           {QStringLiteral("Chorus"), group});
    const TCheckOutResult out = service.CheckOut(recId);
    QVERIFY2(out.ok(), qPrintable(desk.texts.join(u'|') + out.error));
    QCOMPARE(desk.confirmed.size(), 1);   // one question for the whole group
    for (const QString &rom : roms)
        QCOMPARE(validRows(f, rom), 0);
    for (int room : {101, 102, 201}) {
        QCOMPARE(openStays(f, room), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {room}).toInt(), 0);
    }
    QVERIFY(service.Bookings().isEmpty());
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE rec_id = ? AND enoverride = 1 "
                                     "AND leavetime IS NOT NULL"),
                      {recId})
                 .toInt(),
             3);
}

void TestGroupCheckIn::usedCardIsTakenBackFirst()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    // The card on the encoder still opens room 104 for an earlier guest.
    const QString rom = encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({104}, QStringLiteral("Old"))).ok());
    QCOMPARE(openStays(f, 104), 1);
    desk.clear();

    const int recId = service.CreateBooking(addGroup(f, QStringLiteral("Team")), {101}, In, Out);
    desk.agrees = false;
    QCOMPARE(int(service.Encode(recId, 101, false).status), int(TCheckInStatus::Refused));
    QCOMPARE(openStays(f, 104), 1);   // refused: the old guest keeps his card
    QCOMPARE(openStays(f, 101), 0);

    desk.agrees = true;
    QVERIFY2(service.Encode(recId, 101, false).ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(openStays(f, 104), 0);
    QCOMPARE(openStays(f, 101), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toInt(),
             101);
}

void TestGroupCheckIn::bookingRefusals()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int group = addGroup(f, QStringLiteral("Team"));
    const int first = service.CreateBooking(group, {101, 102}, In, Out);
    const int second = service.CreateBooking(group, {104}, In, Out);
    QVERIFY(first != second);
    QCOMPARE(service.BookingRooms(second).size(), 1);

    // A room twice in one booking: text 88, nothing added.
    QVERIFY(!service.AddRoom(first, 102));
    QVERIFY(desk.texts.last().contains(QStringLiteral("102")));
    QVERIFY(service.AddRoom(first, 201));
    QCOMPARE(service.BookingRooms(first).size(), 3);

    // A room whose group card is valid stays in the booking.
    encoder.createCard();
    QVERIFY(service.Encode(first, 101, false).ok());
    desk.clear();
    QVERIFY(!service.RemoveRoom(first, 101));
    QVERIFY(desk.confirmed.isEmpty());
    QVERIFY(desk.texts.last().contains(QStringLiteral("101")));
    QVERIFY(service.RemoveRoom(first, 201));
    QCOMPARE(service.BookingRooms(first).size(), 2);

    // A room with another guest's stay takes a group card only with override,
    // which ends that stay.
    encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({102}, QStringLiteral("Guest"))).ok());
    encoder.createCard();
    QCOMPARE(int(service.Encode(first, 102, false).status), int(TCheckInStatus::Refused));
    QVERIFY(desk.texts.last().contains(QStringLiteral("102")));
    QVERIFY(service.Encode(first, 102, true).ok());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102 AND enoverride = 0 AND "
                                    "group_id = ?"),
                     {group}),
             1);
    QCOMPARE(openStays(f, 102), 1);

    // The operator says no to the check-out: nothing changes.
    desk.agrees = false;
    QCOMPARE(int(service.CheckOut(first).status), int(TCheckOutStatus::Refused));
    QCOMPARE(openStays(f, 101), 1);
    QCOMPARE(service.Bookings().size(), 2);

    // The other booking of the same group keeps its open stay apart.
    desk.agrees = true;
    QVERIFY(service.CheckOut(second).ok());
    QCOMPARE(openStays(f, 101), 1);
    QCOMPARE(service.Bookings().size(), 1);
}

void TestGroupCheckIn::roomIdsOnGroupCards()
{
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    LockSystemInfo.UseRoomID = true;
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int recId = service.CreateBooking(addGroup(f, QStringLiteral("Team")), {102}, In, Out);
    encoder.createCard();
    QVERIFY(service.Encode(recId, 102, false).ok());
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    QCOMPARE(int(card.Room[0]), f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 102")).toInt());
}

// A new booking takes the highest booking number + 1, whatever the row
// counter says and whether that booking is still open.
void TestGroupCheckIn::bookingNumbers()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int group = addGroup(f, QStringLiteral("Team"));
    QCOMPARE(service.CreateBooking(group, {101, 102, 104}, In, Out), 1);
    QCOMPARE(service.CreateBooking(group, {201}, In, Out), 2);
    f.exec(QStringLiteral("INSERT INTO group_checkin_rec (rec_id, group_id, room, enoverride) VALUES (7, ?, 102, 1)"),
           {group});
    QCOMPARE(service.CreateBooking(group, {102, 104}, In, Out), 8);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE rec_id = 8")), 2);
    QCOMPARE(service.Bookings().size(), 3);
}

// Two workstations save a booking at once on one PostgreSQL server: the
// second waits until the first one's booking is stored and takes the next
// number, never the same.
void TestGroupCheckIn::bookingsSavedAtOnce()
{
    OPEN_ENCODER_HOTEL(f, Engine::Postgres);
    const int group = addGroup(f, QStringLiteral("Team"));
    std::binary_semaphore firstStored{0};
    int first = 0;
    std::thread otherDesk([&] {
        ScopedDbConnection connection(f.settings(), QStringLiteral("other-desk"));
        GroupDesk desk;
        RecordingNetwork network;
        GroupCheckInService service(connection.database(), LibraryCardEncoder(), network, desk.groupPrompts(),
                                    [] { return Now; });
        // Its save is still open when this desk saves.
        try {
            Sql::Transaction open(connection.database(), Sql::Transaction::Write);
            first = service.CreateBooking(group, {101, 102}, In, Out);
            firstStored.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            open.commit();
        } catch (const DbError &) {
            if (first <= 0) {
                first = -1;
                firstStored.release();
            }
        }
    });
    firstStored.acquire();
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int second = service.CreateBooking(group, {104}, In, Out);
    otherDesk.join();
    QCOMPARE(first, 1);
    QCOMPARE(second, 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE rec_id = 1")), 2);
}

// The service itself refuses a stay that does not end after it starts, and
// a save that changed no row (the booking was checked out meanwhile) is
// reported, never taken for done.
void TestGroupCheckIn::periodAndSaving()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const int group = addGroup(f, QStringLiteral("Team"));
    const QString notAfter = CheckInTexts::text("EndNotAfterStart");

    for (const QDateTime &end : {In, In.addSecs(-60)}) {
        desk.clear();
        QCOMPARE(service.CreateBooking(group, {101}, In, end), 0);
        QCOMPARE(desk.texts, QStringList{notAfter});
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec")), 0);

    const int recId = service.CreateBooking(group, {101, 102}, In, Out);
    QVERIFY(recId > 0);
    desk.clear();
    QVERIFY(!service.SaveBooking(recId, group, Out, In));
    QCOMPARE(desk.texts, QStringList{notAfter});
    QCOMPARE(service.Booking(recId)->OutTime, Out);

    desk.clear();
    QVERIFY(service.SaveBooking(recId, group, In, Out.addDays(1)));
    QVERIFY(desk.texts.isEmpty());
    QCOMPARE(service.Booking(recId)->OutTime, Out.addDays(1));

    // Checked out at another workstation: nothing to save, and said so.
    f.exec(QStringLiteral("UPDATE group_checkin_rec SET enoverride = 1 WHERE rec_id = ?"), {recId});
    QVERIFY(!service.SaveBooking(recId, group, In, Out.addDays(2)));
    QCOMPARE(desk.texts.size(), 1);
    QVERIFY2(desk.texts.first().contains(QString::number(recId)), qPrintable(desk.texts.first()));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE out_time = ?"),
                     {SqlDate::toSql(Out.addDays(2))}),
             0);
}

// Rooms picked for a booking not stored yet show the name, building, floor
// and type that the stored booking shows.
void TestGroupCheckIn::pickedRoomsShowTheirDetails()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    GroupDesk desk;
    RecordingNetwork network;
    GroupCheckInService service(f.db(), LibraryCardEncoder(), network, desk.groupPrompts(), [] { return Now; });
    const QList<TGroupRoom> picked = service.RoomDetails({201, 101, 201});
    const QList<TGroupRoom> stored =
        service.BookingRooms(service.CreateBooking(addGroup(f, QStringLiteral("Team")), {201, 101}, In, Out));
    QCOMPARE(picked.size(), 2);
    QCOMPARE(stored.size(), 2);
    for (qsizetype i = 0; i < picked.size(); ++i) {
        QCOMPARE(picked[i].Room, stored[i].Room);
        QCOMPARE(picked[i].RoomName, stored[i].RoomName);
        QCOMPARE(picked[i].Building, stored[i].Building);
        QCOMPARE(picked[i].Floor, stored[i].Floor);
        QCOMPARE(picked[i].RoomType, stored[i].RoomType);
        for (const QString &detail : {picked[i].Building, picked[i].Floor, picked[i].RoomType})
            QVERIFY(!detail.isEmpty());
    }
    QCOMPARE(picked[0].Room, 101);
    QCOMPARE(picked[0].Floor, f.scalar(QStringLiteral("SELECT floor_name FROM floor F JOIN roominfo I ON "
                                                      "I.floor = F.floor_id WHERE I.room = 101"))
                                  .toString());
}

void TestGroupCheckIn::cardRacingTheBooking_data()
{
    QTest::addColumn<GroupRace>("race");
    QTest::newRow("checked out before the card is recorded: the card is refused") << GroupRace::CheckOutBeforeRecord;
    QTest::newRow("room removed before the card is recorded: the card is refused")
        << GroupRace::RoomRemovedBeforeRecord;
    QTest::newRow("checked out while the card is recorded: the check-out sees it") << GroupRace::CheckOutWhileRecording;
}

// One desk makes room 102's group card while another desk, on its own
// connection to the same PostgreSQL server, checks the booking out or
// removes the room: after the card-making found the booking open, or while
// its record is being written. Either the other desk sees the new card (and
// says to check out again, or keeps the room) or the card-making sees the
// closed booking and refuses before the card is written; never a valid group
// card on a room its booking's check-out cannot reach.
void TestGroupCheckIn::cardRacingTheBooking()
{
    QFETCH(GroupRace, race);
    OPEN_ENCODER_HOTEL(f, Engine::Postgres);
    const int group = addGroup(f, QStringLiteral("Team"));
    GroupDesk desk;
    RecordingNetwork network;
    HookedEncoder cards;
    GroupCheckInService service(f.db(), cards, network, desk.groupPrompts(), [] { return Now; });
    const int recId = service.CreateBooking(group, {101, 102}, In, Out);
    QVERIFY(recId > 0);
    const QString rom = encoder.createCard();
    const QByteArray blank = encoder.image(rom);

    GroupDesk otherDesk;
    TCheckOutResult otherCheckOut;
    bool otherRemoved = false;
    const OtherDesk::Action other = [&](const QSqlDatabase &db) {
        RecordingNetwork otherNetwork;
        GroupCheckInService there(db, LibraryCardEncoder(), otherNetwork, otherDesk.groupPrompts(), [] { return Now; });
        if (race == GroupRace::RoomRemovedBeforeRecord)
            otherRemoved = there.RemoveRoom(recId, 102);
        else
            otherCheckOut = there.CheckOut(recId);
    };

    TCheckInResult made;
    if (race == GroupRace::CheckOutWhileRecording) {
        // The card's write is held open on this desk until the other desk's
        // check-out runs into it (or ends without waiting).
        std::optional<OtherDesk> there;   // ends after the write below is over
        Sql::Transaction open(f.db(), Sql::Transaction::Write);
        made = service.Encode(recId, 102, false);
        there.emplace(f.settings(), other);
        QVERIFY(there->connected());
        QVERIFY(there->waitUntilBlockedOrFinished(f.db()));
        open.commit();
        there->join();
    } else {
        cards.beforeRead = [&] {
            OtherDesk there(f.settings(), other);
            QVERIFY(there.connected());
        };
        made = service.Encode(recId, 102, false);
    }

    const QString texts = desk.texts.join(u'|') + u'|' + otherDesk.texts.join(u'|');
    const int bookingRows =
        f.count(QStringLiteral(
                    "SELECT COUNT(*) FROM group_checkin_rec WHERE rec_id = ? AND enoverride = 0 AND room = 102"),
                {recId});
    if (race == GroupRace::CheckOutWhileRecording) {
        // The card stands; the check-out did not close the booking around it.
        QVERIFY2(made.ok(), qPrintable(texts));
        QVERIFY2(!otherCheckOut.ok() && !otherCheckOut.error.isEmpty(), qPrintable(texts));
        QCOMPARE(otherDesk.texts, QStringList{otherCheckOut.error});
        QCOMPARE(validRows(f, rom), 1);
        QCOMPARE(openStays(f, 102), 1);
        QCOMPARE(bookingRows, 1);
        // Checked out again, the group's card goes with it.
        QVERIFY2(service.CheckOut(recId).ok(), qPrintable(desk.texts.join(u'|')));
    } else {
        // Refused before anything was recorded or written, and said so.
        QCOMPARE(int(made.status), int(TCheckInStatus::BookingClosed));
        QVERIFY2(desk.texts.last().contains(QString::number(recId))
                     && desk.texts.last().contains(QStringLiteral("102")),
                 qPrintable(texts));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ?"), {rom}), 0);
        QCOMPARE(encoder.image(rom), blank);
        if (race == GroupRace::CheckOutBeforeRecord)
            QVERIFY2(otherCheckOut.ok(), qPrintable(texts));
        else
            QVERIFY2(otherRemoved, qPrintable(texts));
        QCOMPARE(bookingRows, 0);
    }
    QCOMPARE(validRows(f, rom), 0);
    QCOMPARE(openStays(f, 102), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0")), 0);
}

QTEST_MAIN(TestGroupCheckIn)
#include "tst_groupcheckin.moc"
