// Packets and packet cards on SQLite and PostgreSQL: the packet rows' text
// forms; a packet and its rooms are stored in one transaction with the id
// the insert returned, and a failure part-way leaves nothing; a packet holds
// at most 68 rooms; the room grid's filter binds what is typed; a packet
// card for 68 rooms reads back with every room and its rows; on network
// locks the reused card leaves its old locks and the packet's rooms and
// common doors get it; a failed write records nothing.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/SimulatedEncoder.h"
#include "cards/LockTime.h"
#include "cards/PacketCard.h"
#include "hotel/CardNumber.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "frontdesk/Packets.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

// One fixed instant shared by the new packets, the card dates and the service clock, so every
// expected date and time can be derived from it.
const QDateTime Now = fixtureNow();

// Consecutive room numbers; roomRange(1000, PacketCardRooms + 1) gives 1000 to 1068, one room over
// the limit.
QList<int> roomRange(int first, int count)
{
    QList<int> rooms;
    for (int i = 0; i < count; ++i)
        rooms << first + i;
    return rooms;
}

// The remarks hold an apostrophe so every save also checks that quotes are stored and read back
// unchanged.
TPacket packetOf(int number, const QList<int> &rooms, int type = ptStaff)
{
    TPacket packet = NewPacket(Now, 2, QTime(12, 0), false);
    packet.packetId = number;
    packet.name = QStringLiteral("Floor staff %1").arg(number);
    packet.remarks = QStringLiteral("it's theirs");
    packet.type = type;
    packet.rooms = rooms;
    return packet;
}

// Stands in for the operator: it records every prompt text and every list of affected cards, and
// answers each confirmation with agrees.
struct PacketDesk {
    QStringList texts;
    QList<QList<TAffectedCard>> affected;
    bool agrees = true;
    TPacketCardPrompts prompts()
    {
        TPacketCardPrompts p;
        // Reuse and overwrite confirmations share one handler, so both add to texts and both
        // return the same answer.
        p.confirmReuse = p.confirmOverwrite = [this](const QString &text) {
            texts << text;
            return agrees;
        };
        p.confirmAffected = [this](const QList<TAffectedCard> &cards) {
            affected << cards;
            return agrees;
        };
        // The title and the numeric argument of inform are ignored; only the text is recorded for
        // comparison.
        p.inform = [this](const QString &text, const QString &, int) { texts << text; };
        return p;
    }
};

// The card validity runs from 08:00 today to 18:00 thirty days later; cardHoldsEveryRoom checks
// both ends on the written card.
TPacketCardRequest cardRequest(const TPacket &packet)
{
    TPacketCardRequest request = PacketCardRequest(packet);
    request.holder = QStringLiteral("Housekeeping");
    request.startDate = Now.date();
    request.startTime = QTime(8, 0);
    request.endDate = Now.date().addDays(30);
    request.endTime = QTime(18, 0);
    return request;
}

}

class TestPackets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One lock server runs for the whole class; only networkLocks talks to it, through
        // commandThread and deviceHasCard.
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    // networkLocks sets LockSystemInfo fields, and resetting before and after each test keeps
    // those values out of the other tests.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void textForms();
    void liftAccess_data();
    void liftAccess();
    // addEngineRows supplies the engine column, so each of these tests runs once per database
    // engine.
    void storedInOneTransaction_data() { addEngineRows(); }
    void storedInOneTransaction();
    void roomLimit_data() { addEngineRows(); }
    void roomLimit();
    void roomFilter_data() { addEngineRows(); }
    void roomFilter();
    void cardHoldsEveryRoom_data();
    void cardHoldsEveryRoom();
    void networkLocks_data() { addEngineRows(); }
    void networkLocks();
    void failedWriteRecordsNothing_data() { addEngineRows(); }
    void failedWriteRecordsNothing();

private:
    // Make can leave network commands running, so this waits up to 30 seconds for commandsRunning
    // to reach zero before the locks are checked.
    TPacketCardResult make(PacketCardService &service, const TPacketCardRequest &r)
    {
        const TPacketCardResult result = service.Make(r);
        // QTRY_COMPARE_WITH_TIMEOUT returns with no value from its enclosing function on failure,
        // which would not compile in a function returning a result; the void lambda takes that
        // return.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000); }();
        return result;
    }
    // Keeps the order of macs and only those devices whose card list holds rom, so comparisons
    // against a fixed list are exact.
    QStringList locksHolding(const QString &rom, const QStringList &macs) const
    {
        QStringList holding;
        for (const QString &mac : macs)
            if (FServer->deviceHasCard(mac, rom))
                holding << mac;
        return holding;
    }

    std::unique_ptr<LockServerFixture> FServer;
};

void TestPackets::textForms()
{
    // Door n sets bit n − 1: doors 1, 2 and 32 give bits 0, 1 and 31, written as 80000003; doors 1
    // and 10 give bits 0 and 9, which is 0x201.
    QCOMPARE(PacketText::commonDoors(CommonDoorMask::fromDoorIds({1, 2, 32})), QStringLiteral("80000003"));
    QCOMPARE(PacketText::commonDoors(CommonDoorMask::fromDoorIds({1, 10})), QStringLiteral("00000201"));
    // Reading 00000201 gives the mask bytes low byte first: 0x01, 0x02, 0, 0.
    QCOMPARE(PacketText::commonDoorsOf(QStringLiteral("00000201")), (TCommonDoorMask{1, 2, 0, 0}));
    QCOMPARE(PacketText::commonDoorsOf(QStringLiteral("not hex")), TCommonDoorMask{});
    // Surrounding spaces are trimmed, while a negative number or trailing text gives no number at
    // all.
    QCOMPARE(PacketText::packetNumber(QStringLiteral(" 12 ")), std::optional<int>(12));
    QCOMPARE(PacketText::packetNumber(QStringLiteral("-1")), std::nullopt);
    QCOMPARE(PacketText::packetNumber(QStringLiteral("1; DROP")), std::nullopt);
}

void TestPackets::liftAccess_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Each row gives the stored text, whether it parses, and the twelve values expected from it in
    // order.
    QTest::addColumn<QList<int>>("rights");
    // clang-format off
    QTest::newRow("building 2, floors 1-12") << "02010CFF0000FF0000FF0000" << true
                                             << QList<int>{2, 1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The building's number, not its place in a list.
    QTest::newRow("buildings 10 and 20") << "0A0105140310FF0000FF0000" << true
                                         << QList<int>{10, 1, 5, 20, 3, 16, 0, 0, 0, 0, 0, 0};
    // Text shorter than the full 24 characters gives no lift access rather than a partial one.
    QTest::newRow("too short: no lift access") << "02010C" << false << QList<int>{};
    // One group that is not hexadecimal makes the whole text invalid.
    QTest::newRow("no hexadecimal: no lift access") << "0201XXFF0000FF0000FF0000" << false << QList<int>{};
    // clang-format on
}

void TestPackets::liftAccess()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, rights);
    const std::optional<TLiftRights> read = PacketText::liftAccessOf(text);
    QCOMPARE(read.has_value(), valid);
    if (!valid)
        return;
    TLiftRights expected{};
    // Values not listed in the row stay zero in expected.
    std::copy(rights.begin(), rights.end(), expected.begin());
    QCOMPARE(*read, expected);
    // Writing the parsed rights back yields the exact stored text, including the FF0000 groups for
    // unused entries.
    QCOMPARE(PacketText::liftAccess(*read), text);
}

void TestPackets::storedInOneTransaction()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    PacketStore store(f.db());

    TPacket first = packetOf(7, {103, 101});
    first.lift = {2, 1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    first.commonDoors = CommonDoorMask::fromDoorIds({1, 10});
    first.timeStart = QTime(8, 30);
    first.timeStop = QTime(18, 0);
    first.override = first.passage = true;
    QCOMPARE(store.Save(first), ppNone);
    // Save fills packetInfoId with the id the insert returned.
    QVERIFY(first.packetInfoId > 0);
    // Another workstation's packet comes later: each keeps its own rooms.
    TPacket second = packetOf(8, {201});
    QCOMPARE(store.Save(second), ppNone);
    QVERIFY(second.packetInfoId > first.packetInfoId);

    const std::optional<TPacket> loaded = store.Load(first.packetInfoId);
    QVERIFY(loaded);
    QCOMPARE(loaded->packetId, 7);
    QCOMPARE(loaded->remarks, QStringLiteral("it's theirs"));
    // The rooms were saved as 103, 101 and come back in ascending order.
    QCOMPARE(loaded->rooms, (QList<int>{101, 103}));
    QCOMPARE(loaded->lift, first.lift);
    QCOMPARE(loaded->commonDoors, first.commonDoors);
    QCOMPARE(loaded->start, first.start);
    QCOMPARE(loaded->stop, first.stop);
    QCOMPARE(loaded->timeStart, QTime(8, 30));
    QCOMPARE(loaded->timeStop, QTime(18, 0));
    QVERIFY(loaded->override && loaded->passage && !loaded->deadbolt);
    QCOMPARE(store.Load(second.packetInfoId)->rooms, QList<int>{201});
    QCOMPARE(f.scalar(QStringLiteral("SELECT LiftAccess FROM Packet_Info WHERE packet_id = 7")).toString(),
             QStringLiteral("02010CFF0000FF0000FF0000"));

    // A number is usable once; a packet keeps its own.
    TPacket third = packetOf(7, {102});
    // Number 7 is already taken, so Save refuses it and packetInfoId stays 0.
    QCOMPARE(store.Save(third), ppNumberUnusable);
    QCOMPARE(third.packetInfoId, 0);
    TPacket changed = *loaded;
    changed.rooms = {101, 104};
    // Saving the loaded packet under its own number is allowed and replaces its room list.
    QCOMPARE(store.Save(changed), ppNone);
    QCOMPARE(store.Load(first.packetInfoId)->rooms, (QList<int>{101, 104}));
    // Changing packet 7's rooms does not free its number for another packet.
    QCOMPARE(store.Save(third), ppNumberUnusable);
    // A packet without rooms is refused with ppNoRoom.
    QCOMPARE(store.Save(*std::make_unique<TPacket>(packetOf(9, {}))), ppNoRoom);

    // A name with a quote or a wildcard is found as typed.
    QCOMPARE(store.List(QStringLiteral("staff 7")).size(), 1);
    // A typed % or quote is searched for literally, so neither matches any of the saved names.
    QCOMPARE(store.List(QStringLiteral("%")).size(), 0);
    QCOMPARE(store.List(QStringLiteral("'")).size(), 0);

    // The rooms cannot be written: neither the packet nor its rooms stay.
    f.exec(QStringLiteral("DROP TABLE Packet_Rooms"));
    TPacket failing = packetOf(10, {101});
    // With Packet_Rooms gone the rooms cannot be written, Save throws DbError, and the counts
    // below show that the packet row was rolled back as well.
    QVERIFY_THROWS_EXCEPTION(DbError, store.Save(failing));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info WHERE packet_id = 10")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 2);
    // Remove also throws and leaves both packets in Packet_Info.
    QVERIFY_THROWS_EXCEPTION(DbError, store.Remove(first.packetInfoId));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 2);
}

void TestPackets::roomLimit()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    const QList<int> rooms = roomRange(1000, PacketCardRooms + 1);
    QCOMPARE(PacketCardRooms, 68);

    // The wizard's list takes 68 rooms, no room twice.
    QList<int> chosen{1000};
    // Adding rooms 1000 to 1068 to a list that already holds 1000 stops at 68 rooms, takes 1000
    // only once, and reports ppTooManyRooms.
    QCOMPARE(AddPacketRooms(chosen, rooms), ppTooManyRooms);
    QCOMPARE(chosen, rooms.mid(0, PacketCardRooms));
    // Adding a room already in the full list is accepted and changes nothing.
    QCOMPARE(AddPacketRooms(chosen, {1000}), ppNone);
    QCOMPARE(chosen.size(), PacketCardRooms);

    PacketStore store(f.db());
    TPacket packet = packetOf(3, rooms);
    // An over-long packet is refused before anything is written, as the zero count confirms.
    QCOMPARE(store.Save(packet), ppTooManyRooms);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 0);
    packet.rooms = chosen;
    QCOMPARE(store.Save(packet), ppNone);
    QCOMPARE(store.AddRoom(packet.packetInfoId, rooms.last()), ppTooManyRooms);
    // The packet is full, yet adding a room it already holds gives ppRoomInPacket, so the
    // duplicate check comes before the limit check.
    QCOMPARE(store.AddRoom(packet.packetInfoId, rooms.first()), ppRoomInPacket);
    store.RemoveRoom(packet.packetInfoId, rooms.first());
    // Removing one room leaves space, so room 1068 now fits and the count is back at 68.
    QCOMPARE(store.AddRoom(packet.packetInfoId, rooms.last()), ppNone);
    QCOMPARE(store.Rooms(packet.packetInfoId).size(), PacketCardRooms);
    QVERIFY(VelLang.GetValue(ppTooManyRooms).contains(QStringLiteral("68")));

    // Removing the packet deletes its room rows as well as its info row.
    store.Remove(packet.packetInfoId);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Rooms")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Packet_Info")), 0);
}

void TestPackets::roomFilter()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    f.addStay(101, QStringLiteral("0A0B0C0D"));
    f.exec(QStringLiteral("UPDATE roominfo SET room_str = ? WHERE room = 103"), {QStringLiteral("Suite 50%'A")});
    PacketStore store(f.db());
    const auto rooms = [&](const TPacketRoomFilter &filter) {
        QList<int> numbers;
        for (const TPacketRoomChoice &room : store.RoomChoices(filter))
            numbers << room.room;
        return numbers;
    };

    const QList<TPacketRoomChoice> all = store.RoomChoices({});
    // The built hotel has ten rooms, listed with 101 first; 101 counts as occupied because of the
    // stay added above.
    QCOMPARE(all.size(), 10);
    QCOMPARE(all.first().room, 101);
    QVERIFY(all.first().occupied);
    QCOMPARE(all.first().building, QStringLiteral("Main"));
    TPacketRoomFilter filter;
    filter.oddEven = TPacketRoomFilter::Odd;
    filter.building = QStringLiteral("Main");
    QCOMPARE(rooms(filter), (QList<int>{101, 103, 201}));
    filter.status = TPacketRoomFilter::Vacant;
    // Status narrows the odd rooms of Main further, dropping the occupied 101.
    QCOMPARE(rooms(filter), (QList<int>{103, 201}));
    // Assigning {} clears every criterion before the next case.
    filter = {};
    filter.status = TPacketRoomFilter::Occupied;
    QCOMPARE(rooms(filter), QList<int>{101});
    filter = {};
    filter.oddEven = TPacketRoomFilter::Even;
    filter.floor = QStringLiteral("G");
    QCOMPARE(rooms(filter), QList<int>{204});
    // What is typed is looked for as it is.
    filter = {};
    filter.roomName = QStringLiteral("50%'");
    // The room name of 103 contains 50%'A, so the typed text matches as a plain substring with its
    // quote and percent sign.
    QCOMPARE(rooms(filter), QList<int>{103});
    filter.roomName = QStringLiteral("%");
    // A bare % matches only the room whose name holds a percent sign, not every room.
    QCOMPARE(rooms(filter), QList<int>{103});
    filter.roomName = QStringLiteral("_");
    // An underscore is not treated as a single-character wildcard, so nothing matches.
    QCOMPARE(rooms(filter), QList<int>{});
}

void TestPackets::cardHoldsEveryRoom_data()
{
    addEngineColumn();
    QTest::addColumn<int>("type");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: staff packet").arg(engineName(e)))) << e << int(ptStaff);
        QTest::newRow(qPrintable(QStringLiteral("%1: guest packet").arg(engineName(e)))) << e << int(ptGuest);
    }
}

void TestPackets::cardHoldsEveryRoom()
{
    QFETCH(Engine, engine);
    QFETCH(int, type);
    OPEN_ENCODER_HOTEL(f, engine);
    const QList<int> rooms = roomRange(1000, PacketCardRooms + 1);
    for (int room : rooms)
        f.addRoom(room, 1, 1, 1);
    PacketStore store(f.db());
    TPacket packet = packetOf(42, rooms.mid(0, PacketCardRooms), type);
    packet.timeStart = QTime(8, 30);
    packet.timeStop = QTime(18, 0);
    QCOMPARE(store.Save(packet), ppNone);
    QCOMPARE(store.AddRoom(packet.packetInfoId, rooms.last()), ppTooManyRooms);

    // The simulated encoder now holds a blank card, and its rom is the serial the written card
    // must report.
    const QString rom = encoder.createCard();
    TNoNetworkCommands noWorker;
    PacketDesk desk;
    // TNoNetworkCommands means no lock commands are sent, and the clock always returns Now.
    PacketCardService service(f.db(), LibraryCardEncoder(), noWorker, desk.prompts(), [] { return Now; });
    const TPacketCardResult made = service.Make(cardRequest(*store.Load(packet.packetInfoId)));
    QVERIFY2(made.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(made.rom, rom);
    // The only prompt shown is the encoder's result text for code 1, so no reuse or overwrite
    // question came up for a blank card.
    QCOMPARE(desk.texts, QStringList{VelLang.MakeCardText(1)});

    // The card holds the 68 rooms in words 16-83 and the packet's options.
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    // A staff packet writes the district card type and a guest packet writes the guest type.
    QCOMPARE(int(card.FlagBit[0]), type == ptStaff ? int(ctDistrict) : int(ctGuest));
    QList<int> onCard;
    for (int i = PacketRoomsFrom; i < PacketRoomsEnd; ++i)
        onCard << card.Room[size_t(i)];
    QCOMPARE(onCard, packet.rooms);
    // The card times come from the request (08:00 today), not from the packet's 08:30 daily
    // window.
    QCOMPARE(LockTimeToDateTime(card.StartTime), QDateTime(Now.date(), QTime(8, 0)));
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(Now.date().addDays(30), QTime(18, 0)));
    if (type == ptStaff)
        QCOMPARE(card.TimeWindow, (std::array<quint16, 5>{8, 30, 18, 0, 0}));

    // One valid district row with the packet number, one cancelled row a room.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                    "cardtype = 6 AND district = 42 AND explain = '42' AND holder = ?"),
                     {rom, QStringLiteral("Housekeeping")}),
             1);
    // Besides the one valid row there is one cancelled row for each of the 68 rooms, all with
    // district 42.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 1 AND "
                                    "cardtype = 6 AND district = 42 AND room >= 1000"),
                     {rom}),
             PacketCardRooms);
    const bool window =
        f.scalar(QStringLiteral("SELECT timebegintable FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
            .isNull();
    // The time table column is null for a guest card and filled for a staff card, matching the
    // window written above.
    QCOMPARE(window, type != ptStaff);

    // A 69th room does not reach the card either.
    TPacketCardRequest tooMany = cardRequest(packet);
    tooMany.rooms = rooms;
    // A request naming 69 rooms is refused before the encoder, and the operator sees the same text
    // as for ppTooManyRooms.
    QCOMPARE(service.Make(tooMany).status, TPacketCardStatus::TooManyRooms);
    QCOMPARE(desk.texts.last(), VelLang.GetValue(ppTooManyRooms));
    TPacketCardRequest noHolder = cardRequest(packet);
    noHolder.holder = QStringLiteral("  ");
    // A holder made only of spaces counts as no holder.
    QCOMPARE(service.Make(noHolder).status, TPacketCardStatus::NoHolder);
}

void TestPackets::networkLocks()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.Lift = 1;
    // Word 0 of the lift block below is preset to 2, the same value written here as
    // M1CommonDataSector, before the block is read.
    encoder.writeIni("[Config]\nM1CommonDataSector=2\n");
    auto control = FServer->commandThread(f.settings());
    PacketDesk desk;
    PacketCardService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const QStringList locks{"A1000101", "A1000110", "A1000111", "A1000201", "CD000001"};

    // The card was a packet card of rooms 111 and 201.
    const QString rom = encoder.createCard();
    // Rooms 111 and 201 give the card to locks A1000111 and A1000201 only.
    QVERIFY(make(service, cardRequest(packetOf(4, {111, 201}))).ok());
    QCOMPARE(locksHolding(rom, locks), (QStringList{"A1000111", "A1000201"}));

    // A staff packet of rooms 101 and 110 and common door 1, buildings 10 and 20 for the lift.
    TPacket packet = packetOf(12, {101, 110});
    packet.commonDoors = CommonDoorMask::fromDoorIds({1});
    packet.lift = {10, 1, 5, 20, 3, 16, 0, 0, 0, 0, 0, 0};
    // The second Make reuses the same card; desk.agrees is true, so every reuse question is
    // accepted.
    const TPacketCardResult made = make(service, cardRequest(packet));
    QVERIFY2(made.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(made.rom, rom);
    // It left the old rooms' locks and reached the packet's rooms and door.
    QCOMPARE(locksHolding(rom, locks), (QStringList{"A1000101", "A1000110", "CD000001"}));
    // Only one valid record remains for the card, the new one.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);

    // The lift block carries the building numbers unchanged.
    TCardBlock lift{};
    lift[0] = 2;
    QCOMPARE(Encoder().M1ReadCommonData(lift), 1);
    // The building numbers 10 and 20 are read back as written, not renumbered.
    QCOMPARE(LiftRights(lift), packet.lift);
    QCOMPARE(lift[26], quint16(ctGuest));

    // Cancelling it reaches the rooms the card was made with.
    const TCardReach reach = GetCardReach(f.db(), rom, {ctDistrict, 0, {12, 0, 0, 0}, Now, Now, false});
    QCOMPARE(reach.locks.size(), 2);
    QCOMPARE(reach.doors.size(), 1);
}

void TestPackets::failedWriteRecordsNothing()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    FaultyEncoder faulty;
    // The faulty encoder fails one make; the refused call below stops before the encoder, so that
    // failure falls on the second call.
    faulty.failMakes = 1;
    TNoNetworkCommands noWorker;
    PacketDesk desk;
    PacketCardService service(f.db(), faulty, noWorker, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();

    // Override lists the cards it cancels; stopping there reads no card.
    f.addCard(QStringLiteral("11223344"), ctMaster, QVariant(), Now, Now.addDays(1), 0, QStringLiteral("Chief"));
    TPacketCardRequest request = cardRequest(packetOf(3, {101, 102}));
    request.override = true;
    desk.agrees = false;
    // Refusing the list of affected cards stops with Cancelled after the list has been shown
    // exactly once.
    QCOMPARE(service.Make(request).status, TPacketCardStatus::Cancelled);
    QCOMPARE(desk.affected.size(), 1);
    // The only card listed is the master card added above, with its holder.
    QCOMPARE(desk.affected.first().first().rom, QStringLiteral("11223344"));
    QCOMPARE(desk.affected.first().first().holder, QStringLiteral("Chief"));

    desk.agrees = true;
    const TPacketCardResult result = service.Make(request);
    QCOMPARE(result.status, TPacketCardStatus::EncoderFailed);
    // The operator sees the encoder's text for the failure code, and no valid record is written
    // for the card.
    QCOMPARE(desk.texts.last(), VelLang.MakeCardText(faulty.failCode));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 0);
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    // Read back through the library encoder, the card is still blank after the failed write.
    QVERIFY(IsBlankCard(card));
}

QTEST_MAIN(TestPackets)
#include "tst_packets.moc"
