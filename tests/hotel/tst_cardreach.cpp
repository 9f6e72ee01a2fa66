// Which network locks and common doors a card reaches, on SQLite and
// PostgreSQL: by the type and scope of its valid row, what each entry tells
// the devices, and which devices a changed card no longer reaches.

#include "hotel/CardLookup.h"
#include "hotel/CardReach.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "support/LookupFixture.h"

#include <QtTest>

namespace {

// Collects the Room of every entry and sorts the list, so each check compares sets of rooms and
// does not depend on the order GetCardReach lists its entries in.
QList<int> roomsOf(const TTCPIPLockInfos &locks)
{
    QList<int> rooms;
    for (const TNetworkLockInfo &lock : locks)
        rooms << lock.Room;
    std::sort(rooms.begin(), rooms.end());
    return rooms;
}

}

Q_DECLARE_METATYPE(TScopeExplain)

class TestCardReach : public QObject {
    Q_OBJECT

private slots:
    void byTypeAndScope_data();
    void byTypeAndScope();
    void scopeExplainReadBack_data();
    void scopeExplainReadBack();
    void entriesAndDoors_data();
    void entriesAndDoors();
    void reachLost();
};

// Needs an "engine" column in the data, which addEngineColumn or addEngineRows supplies; it
// declares a fixture under the given name, opens it on that engine and builds the hotel, so it
// must come before any other QFETCH and before the fixture is used.
#define OPEN_HOTEL(f)        \
    QFETCH(Engine, engine);  \
    LookupFixture f;         \
    OPEN_FIXTURE(f, engine); \
    f.buildHotel()

// Every case runs once per engine. The room column is a null QVariant for scope cards, building is
// put into the loaded row, openStay adds a stay in 202, and rooms is the sorted list of lock rooms
// expected.
void TestCardReach::byTypeAndScope_data()
{
    addEngineColumn();
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QVariant>("room");
    QTest::addColumn<int>("building");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<bool>("openStay");
    QTest::addColumn<QList<int>>("rooms");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": master card: every network lock"))
            << e << 10 << QVariant() << 0 << "" << false << QList<int>{201, 202, 205};
        QTest::newRow(qPrintable(n + ": guest card of a network room"))
            << e << 4 << QVariant(201) << 0 << "" << false << QList<int>{201};
        QTest::newRow(qPrintable(n + ": guest card of a stand-alone room"))
            << e << 4 << QVariant(101) << 0 << "" << false << QList<int>{};
        // The stay opened in 202 is ignored: the reach still follows the row's own room, 201.
        QTest::newRow(qPrintable(n + ": the row decides, not a stay"))
            << e << 4 << QVariant(201) << 0 << "" << true << QList<int>{201};
        QTest::newRow(qPrintable(n + ": floor card G and 2"))
            << e << 5 << QVariant() << 2 << "G,2" << false << QList<int>{202, 205};
        // Same text "G,2" as the row above, yet building 1 gives {201} instead of {202, 205}, so
        // the floors are looked up in the row's building.
        QTest::newRow(qPrintable(n + ": floor card of another building"))
            << e << 5 << QVariant() << 1 << "G,2" << false << QList<int>{201};
        QTest::newRow(qPrintable(n + ": district card")) << e << 6 << QVariant() << 0 << "2,0,0,0" << false << QList<int>{201};
        QTest::newRow(qPrintable(n + ": building card")) << e << 8 << QVariant() << 0 << "2" << false << QList<int>{202, 205};
        // Text with no number in it reaches no lock at all rather than every lock.
        QTest::newRow(qPrintable(n + ": building card, nothing parsable"))
            << e << 8 << QVariant() << 0 << "x,y" << false << QList<int>{};
        // A type 2 card names no room or scope, so it reaches nothing.
        QTest::newRow(qPrintable(n + ": time card")) << e << 2 << QVariant() << 0 << "" << false << QList<int>{};
        // clang-format on
    }
}

void TestCardReach::byTypeAndScope()
{
    OPEN_HOTEL(f);
    QFETCH(int, cardType);
    QFETCH(QVariant, room);
    QFETCH(int, building);
    QFETCH(QString, explain);
    QFETCH(bool, openStay);
    QFETCH(QList<int>, rooms);
    const QString rom = QStringLiteral("00C0FFEE");
    f.addCard(rom, cardType, room, fixtureNow(), fixtureNow().addDays(1), 0, QStringLiteral("Holder"), explain);
    if (openStay)
        f.addStay(202, rom);
    TGuestInfo row = *CardLookup(f.db()).LoadCardInfo(rom);
    // addCard takes no building, so for a row with no room the test writes the case's building
    // into the loaded row before it is turned into a scope.
    if (!row.RoomNo)
        row.Building = building;   // a scope card's building is its row's own
    // The scope comes from the stored row through CardScopeOfRow; GetCardReach is given the
    // database, the rom and that scope.
    const TCardReach reach = GetCardReach(f.db(), rom, CardScopeOfRow(row));
    QCOMPARE(roomsOf(reach.locks), rooms);
    QVERIFY(reach.doors.isEmpty());   // the row names no common door
}

// numbers are the values handed to ScopeExplain; explain is the exact text expected back in the
// chosen form, and rooms are the locks that both the written and the read-back scope must reach.
void TestCardReach::scopeExplainReadBack_data()
{
    addEngineColumn();
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("building");
    QTest::addColumn<QList<int>>("numbers");   // floor numbers, districts or buildings
    QTest::addColumn<TScopeExplain>("form");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<QList<int>>("rooms");
    const auto made = TScopeExplain::Made;
    const auto rewritten = TScopeExplain::Rewritten;
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": floors G and 2 made"))
            << e << 5 << 2 << QList<int>{127, 2, 0, 0} << made << "G,2,0,0" << QList<int>{202, 205};
        // The same floors in the Rewritten form: 127 stays a number where the Made form writes
        // "G".
        QTest::newRow(qPrintable(n + ": floors G and 2 rewritten"))
            << e << 5 << 2 << QList<int>{127, 2, 0, 0} << rewritten << "127,2,0,0" << QList<int>{202, 205};
        QTest::newRow(qPrintable(n + ": floor below ground made"))
            << e << 5 << 2 << QList<int>{0, -1, 0, 0} << made << "0,-1,0,0" << QList<int>{206};
        QTest::newRow(qPrintable(n + ": floor below ground rewritten"))
            << e << 5 << 2 << QList<int>{0, -1, 0, 0} << rewritten << "0,-1,0,0" << QList<int>{206};
        QTest::newRow(qPrintable(n + ": buildings 1 and 2 made"))
            << e << 8 << 0 << QList<int>{1, 0, 2, 0} << made << "1,2" << QList<int>{201, 202, 205, 206};
        QTest::newRow(qPrintable(n + ": buildings 1 and 2 rewritten"))
            << e << 8 << 0 << QList<int>{1, 0, 2, 0} << rewritten << "1,2" << QList<int>{201, 202, 205, 206};
        // With every slot zero, the Made form writes "0" and the Rewritten form writes an empty
        // text (next row); both read back to a scope that reaches nothing.
        QTest::newRow(qPrintable(n + ": no building made"))
            << e << 8 << 0 << QList<int>{0, 0, 0, 0} << made << "0" << QList<int>{};
        QTest::newRow(qPrintable(n + ": no building rewritten"))
            << e << 8 << 0 << QList<int>{0, 0, 0, 0} << rewritten << "" << QList<int>{};
        QTest::newRow(qPrintable(n + ": district rewritten"))
            << e << 6 << 0 << QList<int>{0, 2, 0, 0} << rewritten << "0,2,0,0" << QList<int>{201};
        // clang-format on
    }
}

// A scope written into a card's row, in either form, is read back as the
// same scope and so reaches the same locks.
void TestCardReach::scopeExplainReadBack()
{
    OPEN_HOTEL(f);
    QFETCH(int, cardType);
    QFETCH(int, building);
    QFETCH(QList<int>, numbers);
    QFETCH(TScopeExplain, form);
    QFETCH(QString, explain);
    QFETCH(QList<int>, rooms);
    // A network room below ground: floor -1, code 255 on a card.
    f.exec(QStringLiteral("INSERT INTO floor (floor_id, floor_name) VALUES (?, ?)"), {-1, QStringLiteral("B1")});
    // Room 206 is added only for this test, so it shows up only in the cases that expect it: the
    // floor below ground and buildings 1 and 2.
    f.addRoom(206, 2, -1, 1, 1, QStringLiteral("0D0E0F"));

    // written is the expected scope, built by hand. On floor cards each floor is turned into its
    // card code with FloorCardCode, and a floor with no code becomes 0; other types store the
    // number as it is.
    TCardScope written;
    written.type = cardType;
    written.building = building;
    std::array<int, 4> given{};
    for (size_t i = 0; i < given.size(); ++i) {
        given[i] = numbers[qsizetype(i)];
        written.numbers[i] = cardType == 5 ? FloorCardCode(given[i]).value_or(0) : quint16(given[i]);
    }
    // The text must match the expected form exactly before it is stored as the card's explain.
    const QString text = ScopeExplain(cardType, given, form);
    QCOMPARE(text, explain);

    const QString rom = QStringLiteral("00C0FFEE");
    f.addCard(rom, cardType, QVariant(), fixtureNow(), fixtureNow().addDays(1), 0, QStringLiteral("Holder"), text);
    // The building is written straight into the row because addCard has no building argument.
    f.exec(QStringLiteral("UPDATE makecardrecord SET building = ? WHERE rom = ?"), {building, rom});
    const TCardScope read = CardScopeOfRow(*CardLookup(f.db()).LoadCardInfo(rom));
    QCOMPARE(read.type, written.type);
    QCOMPARE(read.building, written.building);
    // The same floors, districts or buildings (a building card's text
    // leaves its empty slots out, so they may move).
    const auto named = [](std::array<quint16, 4> numbers) {
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    QCOMPARE(named(read.numbers), named(written.numbers));
    // Both the scope read back from the row and the hand-built one must reach the same locks, so a
    // difference in text form cannot change the reach.
    QCOMPARE(roomsOf(GetCardReach(f.db(), rom, read).locks), rooms);
    QCOMPARE(roomsOf(GetCardReach(f.db(), rom, written).locks), rooms);
}

void TestCardReach::entriesAndDoors_data() { addEngineRows(); }

void TestCardReach::entriesAndDoors()
{
    OPEN_HOTEL(f);
    // Door 3 becomes a network door with a device code and an address. Door 9 keeps locktype 0, so
    // it is left out of the reach even though it has a device code.
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = 'CD0003', ipaddress = '127.0.0.3' WHERE ID = 3"));
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 0, mac = 'CD0009' WHERE ID = 9"));
    const QString rom = QStringLiteral("00ABCDEF");
    // Doors 3 and 9 on the card: only the networked one is reached.
    f.addCard(rom, 4, 201, fixtureNow(), fixtureNow().addDays(2));
    // Deadboltoverride = 1 has to show up both in the scope and as DeadboltId 1 on every entry
    // sent to the devices.
    f.exec(QStringLiteral("UPDATE makecardrecord SET CommonDoors = '04010000', Deadboltoverride = 1 WHERE rom = ?"),
           {rom});
    const TCardScope scope = CardScopeOfRow(*CardLookup(f.db()).LoadCardInfo(rom));
    QVERIFY(scope.deadbolt);
    const TCardReach reach = GetCardReach(f.db(), rom, scope);
    QCOMPARE(roomsOf(reach.locks), QList<int>{201});
    QCOMPARE(reach.doors.size(), 1);
    QCOMPARE(reach.doors[0].Mac, QStringLiteral("CD0003"));
    // Lock and door entries carry the same card data: the lock-side card number from
    // LockCardNumber, card type 4 in both type fields, door number 1, and the row's own start and
    // end.
    for (const TNetworkLockInfo &entry : reach.locks + reach.doors) {
        QCOMPARE(entry.CardNumber, NetworkLockLists::LockCardNumber(rom));
        QCOMPARE(entry.UserCardType, 4);
        QCOMPARE(entry.CardType, 4);
        QCOMPARE(entry.DoorNumber, 1);
        QCOMPARE(entry.DeadboltId, 1);
        QCOMPARE(entry.BegDateTime, fixtureNow());
        QCOMPARE(entry.EndDateTime, fixtureNow().addDays(2));
    }

    // A cancelled card reaches nothing, doors included.
    f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1 WHERE rom = ?"), {rom});
    // scope was read before the cancel, so GetCardReach checks the card's status in the database
    // itself instead of trusting the scope it is given.
    QVERIFY(GetCardReach(f.db(), rom, scope).isEmpty());

    // Every-door cards always override the deadbolt.
    TCardScope master;
    // A hand-built type 10 scope, with deadbolt left unset, still reaches every network lock for
    // this rom even after the cancel, and each of those entries carries DeadboltId 1.
    master.type = 10;
    const TCardReach all = GetCardReach(f.db(), rom, master);
    QCOMPARE(roomsOf(all.locks), (QList<int>{201, 202, 205}));
    for (const TNetworkLockInfo &entry : all.locks)
        QCOMPARE(entry.DeadboltId, 1);
}

void TestCardReach::reachLost()
{
    // Builds an entry that has only a room and a device code, since ReachLost is checked only on
    // those two fields.
    const auto device = [](int room, const QString &mac) {
        TNetworkLockInfo entry;
        entry.Room = room;
        entry.Mac = mac;
        return entry;
    };
    // Before the change the card reaches locks 201 and 202 and door 3. Afterwards it reaches only
    // 202, whose code is now in lower case, and no door, so 201 and door 3 are lost.
    TCardReach before{{device(201, QStringLiteral("A1B2C3")), device(202, QStringLiteral("D4E5F6"))},
                      {device(3, QStringLiteral("CD0003"))}};
    TCardReach after{{device(202, QStringLiteral("d4e5f6"))}, {}};
    const TCardReach lost = ReachLost(before, after);
    QCOMPARE(roomsOf(lost.locks), QList<int>{201});   // device codes match without regard to case
    QCOMPARE(lost.doors.size(), 1);
    // A reach compared with itself loses nothing.
    QVERIFY(ReachLost(before, before).isEmpty());
}

QTEST_GUILESS_MAIN(TestCardReach)
#include "tst_cardreach.moc"
