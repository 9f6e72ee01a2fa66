// The network-lock address lists on a small hotel, in SQLite and PostgreSQL:
// which locks each list names, exact scope matching, the lookups by device
// code, the counts and the duplicate checks.

#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "support/HotelCache.h"
#include "support/NetworkLockHotel.h"

#include <QtTest>

#include <array>

namespace {

const QDateTime Start = NetworkLockHotel::start(), End = NetworkLockHotel::end();
// Locks are given the card number as the decimal value of its last six hex digits. A1B2C3 is
// 10597059, which every list built for Card is expected to carry.
const QString Card = QStringLiteral("01A1B2C3");   // lock card number 0xA1B2C3
const QString CardOnLocks = QStringLiteral("10597059");

// Collects the Room of each lock in list order, so the comparisons also check the order in which
// the queries return locks.
QList<int> roomsOf(const TTCPIPLockInfos &locks)
{
    QList<int> rooms;
    for (const TNetworkLockInfo &lock : locks)
        rooms << lock.Room;
    return rooms;
}

using Scope = std::array<quint16, 5>;
}

// Registered so that Scope can serve as a QTest data column.
Q_DECLARE_METATYPE(Scope)

class TestLockLists : public QObject {
    Q_OBJECT
private slots:
    // Drops the hotels that FHotels built for each engine once the last test has run.
    void cleanupTestCase() { FHotels.clear(); }

    void scopeListsMatchExactly_data();
    void scopeListsMatchExactly();
    void cardLocksFollowTheValidRows_data() { addEngineRows(); }
    void cardLocksFollowTheValidRows();
    void roomCardsNeedAnOpenStay_data() { addEngineRows(); }
    void roomCardsNeedAnOpenStay();
    void commonDoors_data();
    void commonDoors();
    void lookupsByDeviceCode_data() { addEngineRows(); }
    void lookupsByDeviceCode();
    void lookupsIgnoreTheStoredCase_data();
    void lookupsIgnoreTheStoredCase();
    void countsAndDuplicates_data() { addEngineRows(); }
    void countsAndDuplicates();
    void validAddresses_data();
    void validAddresses();
    void lockCardNumbers_data();
    void lockCardNumbers();

private:
    // The hotel of the row's engine, made once.
    HotelCache FHotels{&NetworkLockHotel::build};
};

// Each test's rows are written in a transaction that is rolled back.
#define HOTEL(engine)                                      \
    ROLLED_BACK_HOTEL(FHotels, engine, fixture);           \
    NetworkLockHotel hotelRows(*fixture), *h = &hotelRows; \
    NetworkLockLists lists(h->db())

void TestLockLists::scopeListsMatchExactly_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("builder");
    QTest::addColumn<int>("building");
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QList<int>>("rooms");
    struct Row {
        const char *name, *builder;
        int building;
        Scope scope;
        QList<int> rooms;
    };
    // Scope numbers are matched whole, so floor 1 does not pick up floors 10 or 11. Zeros select
    // nothing, and only the first four entries are read, so a number in the fifth entry is
    // ignored. Floor lists also need the building to match, and building 0 finds none.
    const Row rows[] = {
        {"floor 1 is not 10 or 11", "floor", 1, {1, 0, 0, 0, 0}, {101}},
        {"floor 11 alone", "floor", 1, {11, 0, 0, 0, 0}, {111}},
        {"G is floor 127", "floor", 1, {127, 0, 0, 0, 0}, {127}},
        {"several floors", "floor", 1, {10, 11, 0, 0, 0}, {110, 111}},
        {"floors of another building", "floor", 2, {1, 0, 0, 0, 0}, {201}},
        {"no floor", "floor", 1, {0, 0, 0, 0, 0}, {}},
        {"no building", "floor", 0, {1, 0, 0, 0, 0}, {}},
        {"building 3 has one lock", "buildings", 0, {3, 0, 0, 0, 0}, {301}},
        {"two buildings", "buildings", 0, {2, 3, 0, 0, 0}, {201, 301}},
        {"zeros select nothing", "buildings", 0, {0, 0, 0, 0, 0}, {}},
        {"only four count", "buildings", 0, {0, 0, 0, 0, 2}, {}},
        {"district 2", "districts", 0, {2, 0, 0, 0, 0}, {110, 201}},
        {"card's buildings", "card buildings", 0, {2, 0, 0, 0, 0}, {201}},
        {"card's districts", "card districts", 0, {3, 0, 0, 0, 0}, {127, 301}},
    };
    for (Engine e : AllEngines)
        for (const Row &row : rows)
            QTest::addRow("%s: %s", engineName(e), row.name)
                << e << row.builder << row.building << row.scope << row.rooms;
}

void TestLockLists::scopeListsMatchExactly()
{
    QFETCH(Engine, engine);
    QFETCH(QString, builder);
    QFETCH(int, building);
    QFETCH(Scope, scope);
    QFETCH(QList<int>, rooms);
    HOTEL(engine);
    // The span covers all five entries; the row with a number only in the fifth entry relies on
    // the lists reading just four.
    const std::span<const quint16> numbers(scope);
    TTCPIPLockInfos locks;
    // Lists built without a card leave CardNumber empty. The card-scoped building and district
    // lists put DoorNumber 0 where the other lists put 1. The two flags record which case applies
    // to this row.
    bool withCard = true, doorNumber = true;
    if (builder == "floor")
        locks = lists.GetFloorLocksForCard(Card, building, numbers);
    else if (builder == "buildings")
        locks = lists.GetBuildingLocks(numbers), withCard = false;
    else if (builder == "districts")
        locks = lists.GetDistrictLocks(numbers), withCard = false;
    else if (builder == "card buildings")
        locks = lists.GetBuildingLocksForCard(Card, numbers), doorNumber = false;
    else
        locks = lists.GetDistrictLocksForCard(Card, numbers), doorNumber = false;
    QCOMPARE(roomsOf(locks), rooms);
    // Every list names locks with card type 4 and a non-empty device code, whichever builder made
    // it.
    for (const TNetworkLockInfo &lock : locks) {
        QCOMPARE(lock.CardType, 4);
        QCOMPARE(lock.CardNumber, withCard ? CardOnLocks : QString());
        QCOMPARE(lock.DoorNumber, doorNumber ? 1 : 0);
        QVERIFY(!lock.Mac.isEmpty());
    }
}

void TestLockLists::cardLocksFollowTheValidRows()
{
    QFETCH(Engine, engine);
    HOTEL(engine);
    // Room 120 has an address but an empty device code, so a card row for it must not produce a
    // lock.
    h->addRoom(120, 1, 1, 1, 1, "127.0.0.120", "");   // a TCP/IP lock without its device code
    h->addCard(Card, 101, 4);
    h->addCard(Card, 201, 4);
    h->addCard(Card, 111, 4, 1);   // cancelled row
    h->addCard(Card, 301, 4);      // RS-485: a network lock too
    h->addCard(Card, 302, 4);      // no network lock
    h->addCard(Card, 120, 4);      // not addressable
    // The number is passed in lower case to show that matching ignores case. Only live rows on
    // rooms with a network lock count: 111 is cancelled, 302 has no network lock and 120 has no
    // code.
    TTCPIPLockInfos locks = lists.GetCardNetworkLocks(Card.toLower());
    QCOMPARE(roomsOf(locks), (QList<int>{101, 201, 301}));
    QCOMPARE(locks.first().CardNumber, CardOnLocks);
    // Mac and IpAdder come from the room. DeviceType tells the TCP/IP lock in room 101, shown as
    // 1, from the RS-485 lock in room 301, shown as 2.
    QCOMPARE(locks.first().Mac, QString("A1000101"));
    QCOMPARE(locks.first().IpAdder, QString("127.0.0.101"));
    QCOMPARE(locks.first().DeviceType, 1);
    QCOMPARE(locks.last().Mac, QString("A1000301"));
    QCOMPARE(locks.last().DeviceType, 2);

    // Stays name no room: a further key has a row but no stay in its room,
    // and another guest's card keeps a stay open after this card's row went.
    h->addStay(Card, 127, 1);
    h->addStay(Card, 110);
    h->addStay(Card, 301);
    // Stays alone add no room to this list: 110 and 127 have only stays, and the result is
    // unchanged.
    QCOMPARE(roomsOf(lists.GetCardNetworkLocks(Card)), (QList<int>{101, 201, 301}));
    QVERIFY(lists.GetCardNetworkLocks("FFFFFFFF").isEmpty());
    // The wider list also takes the rooms named by stays and the cancelled row for 111. It still
    // leaves out 120 and 302.
    QCOMPARE(roomsOf(lists.GetAllLocksForCard(Card)), (QList<int>{101, 110, 111, 127, 201, 301}));
}

void TestLockLists::roomCardsNeedAnOpenStay()
{
    QFETCH(Engine, engine);
    HOTEL(engine);
    h->addCard("00000011", 101, 4);
    h->addCard("00000012", 101, 4);
    h->addCard("00000013", 101, 4, 1);
    h->addCard("00000021", 201, 4);
    // Card rows alone are not enough: without an open stay in the room, the list is empty.
    QVERIFY(lists.GetRoomCardNetworkLocks(101).isEmpty());
    // Two open stays in one room must not break the query.
    h->addStay("00000011", 101);
    h->addStay("00000012", 101);
    const TTCPIPLockInfos locks = lists.GetRoomCardNetworkLocks(101);
    // There is one entry per card with an open stay. Here those are 0x11 and 0x12, whose lock card
    // numbers are 17 and 18. The cancelled 00000013 has no stay and adds nothing.
    QCOMPARE(roomsOf(locks), (QList<int>{101, 101}));
    QCOMPARE(locks.at(0).CardNumber, QString("17"));
    QCOMPARE(locks.at(1).CardNumber, QString("18"));
    QCOMPARE(locks.at(0).Mac, QString("A1000101"));
    h->addCard("00000031", 301, 4);
    h->addStay("00000031", 301);
    QCOMPARE(roomsOf(lists.GetRoomCardNetworkLocks(301)), QList<int>{301});   // RS-485
    h->addCard("00000032", 302, 4);
    h->addStay("00000032", 302);
    QVERIFY2(lists.GetRoomCardNetworkLocks(302).isEmpty(), "no network lock");
    // Room 0 names no room and yields nothing.
    QVERIFY(lists.GetRoomCardNetworkLocks(0).isEmpty());
}

void TestLockLists::commonDoors_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("mask");       // the card's CommonDoors, a row's each after "+"; "-" for no card
    QTest::addColumn<int>("defaultDoors");   // low byte of the first default word
    QTest::addColumn<QList<int>>("doors");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // When there is a card, only its own masks count. defaultDoors is ignored even when the
        // card's mask is zero or malformed, and door 2 is dropped because it has no network lock.
        QTest::addRow("%s: doors 1 and 32", engine) << e << "01000080" << 0 << QList<int>{1, 32};
        QTest::addRow("%s: no door", engine) << e << "00000000" << 1 << QList<int>{};
        QTest::addRow("%s: door without network", engine) << e << "02000000" << 0 << QList<int>{};
        QTest::addRow("%s: malformed mask", engine) << e << "01X00080" << 1 << QList<int>{};
        // Without a card the defaults apply: 0x11 sets bits 0 and 4 of the low byte, which are
        // doors 1 and 5.
        QTest::addRow("%s: defaults without a card", engine) << e << "-" << 0x11 << QList<int>{1, 5};
        // The masks of several card rows are merged. A malformed row adds nothing but leaves the
        // other rows' doors in place.
        QTest::addRow("%s: the doors of every row", engine) << e << "01000000+00000080" << 0 << QList<int>{1, 32};
        QTest::addRow("%s: a malformed row adds none", engine) << e << "01000000+01X00080" << 1 << QList<int>{1};
    }
}

void TestLockLists::commonDoors()
{
    QFETCH(Engine, engine);
    QFETCH(QString, mask);
    QFETCH(int, defaultDoors);
    QFETCH(QList<int>, doors);
    HOTEL(engine);
    // The first default word has 0x100 set above its low byte. That bit names no door, so only
    // defaultDoors decides which doors the defaults grant.
    const std::array<quint16, 4> defaults{quint16(0x100 | defaultDoors), 0, 0, 0};
    QString rom;
    // A mask of "-" means no card: rom stays empty and no card row is written. Otherwise one card
    // row for room 101 is added for each mask separated by "+".
    if (mask != "-") {
        rom = Card;
        for (const QString &rowMask : mask.split(u'+'))
            h->addCard(Card, 101, 4, 0, 0, "", rowMask);
    }
    const TTCPIPLockInfos locks = lists.GetCardCommonDoorLocks(rom, defaults);
    QCOMPARE(roomsOf(locks), doors);
    for (const TNetworkLockInfo &lock : locks) {
        QCOMPARE(lock.CardType, 4);
        QCOMPARE(lock.DoorNumber, 1);
        QVERIFY(lock.CardNumber.isEmpty());
    }
    // Door 1's address and code are checked whenever that door heads the list, which happens in
    // every row that grants door 1.
    if (!locks.isEmpty() && locks.first().Room == 1) {
        QCOMPARE(locks.first().IpAdder, QString("127.0.0.251"));
        QCOMPARE(locks.first().Mac, QString("CD000001"));
    }
}

void TestLockLists::lookupsByDeviceCode()
{
    QFETCH(Engine, engine);
    HOTEL(engine);
    // The lower-case code still finds the room, because the lookup ignores case.
    TLockPlace place = lists.GetRoomByLockMac("a1000101");
    QCOMPARE(place.kind, TLockPlace::Room);   // room and door share the code: the room wins
    QCOMPARE(place.id, 101);
    place = lists.GetRoomByLockMac("CD000032");
    QCOMPARE(place.kind, TLockPlace::CommonDoor);
    QCOMPARE(place.id, 32);
    place = lists.GetRoomByLockMac("A1000301");   // an RS-485 lock is a network lock too
    QCOMPARE(place.kind, TLockPlace::Room);
    QCOMPARE(place.id, 301);
    // Door 2 has a code but no network lock, so it is not found; unknown and empty codes are not
    // found either.
    QVERIFY2(!lists.GetRoomByLockMac("CD000002").found(), "a door without network");
    QVERIFY(!lists.GetRoomByLockMac("FFFFFFFF").found());
    QVERIFY(!lists.GetRoomByLockMac("").found());

    QCOMPARE(lists.GetRoomBySwitchMac("s101"), 101);
    QCOMPARE(lists.GetRoomBySwitchMac("S999"), 0);
    QCOMPARE(lists.GetRoomBySwitchMac(""), 0);   // room 110's switch code is empty

    const auto info = lists.GetRoomInfo(101);
    QVERIFY(info);
    QCOMPARE(info->IpAdder, QString("127.0.0.101"));
    QCOMPARE(info->Mac, QString("A1000101"));
    QCOMPARE(info->LockType, 1);
    QCOMPARE(info->switchmac, QString("S101"));
    // An unknown room yields an empty optional rather than a blank record.
    QVERIFY(!lists.GetRoomInfo(999));

    // SetLongOpenDoor changes only network-lock rooms: 101 and the RS-485 room 301 are set, while
    // 302, which has no network lock, stays 0.
    RoomLookup(h->db()).SetLongOpenDoor(101, 1);
    RoomLookup(h->db()).SetLongOpenDoor(301, 1);
    RoomLookup(h->db()).SetLongOpenDoor(302, 1);
    // The fallback of -1 is returned when no row comes back, so a missing room fails the
    // comparison instead of passing it.
    QCOMPARE(Sql::scalar(h->db(), "SELECT Longopendoor FROM roominfo WHERE room = 101", {}, -1).toInt(), 1);
    QCOMPARE(Sql::scalar(h->db(), "SELECT Longopendoor FROM roominfo WHERE room = 301", {}, -1).toInt(), 1);
    QCOMPARE(Sql::scalar(h->db(), "SELECT Longopendoor FROM roominfo WHERE room = 302", {}, -1).toInt(), 0);
}

enum class CodeOf { Lock, Door, Switch };
Q_DECLARE_METATYPE(CodeOf)

void TestLockLists::lookupsIgnoreTheStoredCase_data()
{
    addEngineColumn();
    QTest::addColumn<CodeOf>("codeOf");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("twice");   // a later room holds the code upper-cased too
    QTest::addColumn<int>("found");    // room or door; 0 for none
    for (Engine engine : AllEngines) {
        const char *e = engineName(engine);
        // clang-format off
        QTest::addRow("%s: lock stored lower, asked upper", e) << engine << CodeOf::Lock << QStringLiteral("aabbccdd0501") << QStringLiteral("AABBCCDD0501") << false << 501;
        QTest::addRow("%s: lock stored upper, asked lower", e) << engine << CodeOf::Lock << QStringLiteral("AABBCCDD0501") << QStringLiteral("aabbccdd0501") << false << 501;
        QTest::addRow("%s: lock stored mixed, asked mixed", e) << engine << CodeOf::Lock << QStringLiteral("AaBbCcDd0501") << QStringLiteral(" aAbBcCdD0501 ") << false << 501;
        // Both rooms hold the code, the second one upper-cased; the lookup returns the lower room
        // id, 501.
        QTest::addRow("%s: lock in two rooms, first by id", e) << engine << CodeOf::Lock << QStringLiteral("aabbccdd0501") << QStringLiteral("AABBCCDD0501") << true << 501;
        // The asked code is trimmed, as the padded rows show, but the stored code is not, so a
        // stored trailing space makes the lookup miss.
        QTest::addRow("%s: lock stored with a trailing space", e) << engine << CodeOf::Lock << QStringLiteral("AABBCCDD0501 ") << QStringLiteral("AABBCCDD0501") << false << 0;
        QTest::addRow("%s: door stored lower, asked upper", e) << engine << CodeOf::Door << QStringLiteral("cdcd0007") << QStringLiteral("CDCD0007") << false << 7;
        QTest::addRow("%s: door stored mixed, asked mixed", e) << engine << CodeOf::Door << QStringLiteral("CdCd0007") << QStringLiteral("cdCD0007 ") << false << 7;
        QTest::addRow("%s: switch stored lower, asked upper", e) << engine << CodeOf::Switch << QStringLiteral("sw0aa501") << QStringLiteral("SW0AA501") << false << 501;
        QTest::addRow("%s: switch stored mixed, asked mixed", e) << engine << CodeOf::Switch << QStringLiteral("Sw0Aa501") << QStringLiteral(" sw0AA501") << false << 501;
        QTest::addRow("%s: switch in two rooms, first by id", e) << engine << CodeOf::Switch << QStringLiteral("sw0aa501") << QStringLiteral("SW0AA501") << true << 501;
        // clang-format on
    }
}

// Device codes are stored as each editor wrote them; the lookups compare them
// upper-cased, whatever index serves them.
void TestLockLists::lookupsIgnoreTheStoredCase()
{
    QFETCH(Engine, engine);
    QFETCH(CodeOf, codeOf);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, twice);
    QFETCH(int, found);
    HOTEL(engine);
    switch (codeOf) {
    case CodeOf::Lock:
        h->addRoom(501, 1, 1, 1, 1, "127.0.0.51", stored);
        if (twice)
            h->addRoom(502, 1, 1, 1, 1, "127.0.0.52", stored.toUpper());
        break;
    case CodeOf::Door: h->addDoor(7, 1, "127.0.0.57", stored); break;
    case CodeOf::Switch:
        h->addRoom(501, 1, 1, 1, 1, "127.0.0.51", "A1000501", stored);
        if (twice)
            h->addRoom(502, 1, 1, 1, 1, "127.0.0.52", "A1000502", stored.toUpper());
        break;
    }

    // Switch codes name rooms only, so GetRoomBySwitchMac returns a room number, or 0 for none,
    // and no lock place is checked.
    if (codeOf == CodeOf::Switch) {
        QCOMPARE(lists.GetRoomBySwitchMac(asked), found);
        return;
    }
    const TLockPlace place = lists.GetRoomByLockMac(asked);
    QCOMPARE(place.found(), found != 0);
    if (found) {
        QCOMPARE(place.kind, codeOf == CodeOf::Door ? TLockPlace::CommonDoor : TLockPlace::Room);
        QCOMPARE(place.id, found);
    }
}

void TestLockLists::countsAndDuplicates()
{
    QFETCH(Engine, engine);
    HOTEL(engine);
    const std::array<quint16, 4> floor1{1, 0, 0, 0}, building3{3, 0, 0, 0}, district2{2, 0, 0, 0}, none{0, 0, 0, 0};
    // These counts are over the fixture hotel: five rooms have lock type 1, one has type 0, and
    // there are seven rooms in all.
    QCOMPARE(lists.GetRoomCountByLockType(1), 5);
    QCOMPARE(lists.GetRoomCountByLockType(0), 1);
    QCOMPARE(lists.GetAllRoomCount(), 7);
    QCOMPARE(lists.CountLocksOnFloors(1, 1, floor1), 1);
    // Building 0 matches no floor, so the same floor scope counts nothing there.
    QCOMPARE(lists.CountLocksOnFloors(1, 0, floor1), 0);
    QCOMPARE(lists.CountLocksInBuildings(2, building3), 1);
    QCOMPARE(lists.CountLocksInBuildings(1, none), 0);
    QCOMPARE(lists.CountLocksInDistricts(1, district2), 2);

    QVERIFY(!lists.HasDuplicateLockIp());
    QVERIFY(!lists.HasDuplicateLockMac());
    QVERIFY(!lists.HasDuplicateIpAddress(NetworkLockLists::DeviceTable::CommonDoors));
    QVERIFY2(!lists.HasDuplicateMac(NetworkLockLists::DeviceTable::CommonDoors), "door 5 shares a room's code only");
    // Door 6 has no address and reuses door 32's code. That makes a duplicate code among the
    // doors, while two doors without an address are not a duplicate address.
    h->addDoor(6, 1, QVariant(), "CD000032");
    QVERIFY2(!lists.HasDuplicateIpAddress(NetworkLockLists::DeviceTable::CommonDoors), "doors without address");
    QVERIFY(lists.HasDuplicateMac(NetworkLockLists::DeviceTable::CommonDoors));
    // Room 401 reuses room 101's address under a new code, so only the address checks report a
    // duplicate.
    h->addRoom(401, 1, 1, 1, 1, "127.0.0.101", "A1000401");
    QVERIFY(lists.HasDuplicateLockIp());
    QVERIFY(!lists.HasDuplicateLockMac());
    QVERIFY(lists.HasDuplicateIpAddress(NetworkLockLists::DeviceTable::Rooms));
}

void TestLockLists::validAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An address is accepted only as four decimal parts from 0 to 255, joined by single dots, with
    // no blanks. A part too large for an int is refused as well.
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("part above 255") << "192.168.1.256" << false;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("empty part") << "1..2.3" << false;
    QTest::newRow("trailing dot") << "1.2.3.4." << false;
    QTest::newRow("blank") << " 1.2.3.4" << false;
    QTest::newRow("letters") << "a.b.c.d" << false;
    QTest::newRow("huge part") << "99999999999.1.1.1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLockLists::validAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(NetworkLockLists::IsValidIPAddress(text), valid);
}

void TestLockLists::lockCardNumbers_data()
{
    QTest::addColumn<QString>("rom");
    QTest::addColumn<QString>("number");
    // clang-format off
    QTest::newRow("last six digits") << "01A1B2C3" << "10597059";
    QTest::newRow("lower case") << "01a1b2c3" << "10597059";
    QTest::newRow("short") << "1F" << "31";
    // Non-hex characters are skipped before the digits are taken, so 0x1F reads as 01F, which is
    // 31.
    QTest::newRow("other characters skipped") << "0x1F" << "31";
    QTest::newRow("empty") << "" << "0";
    // clang-format on
}

void TestLockLists::lockCardNumbers()
{
    QFETCH(QString, rom);
    QFETCH(QString, number);
    QCOMPARE(NetworkLockLists::LockCardNumber(rom), number);
}

QTEST_GUILESS_MAIN(TestLockLists)
#include "tst_locklists.moc"
