// Room, building and floor lookups and room states on SQLite and
// PostgreSQL: numbers and IDs both ways, names, combo lists, states and
// counts.

#include "support/HotelCache.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomLookup.h"

#include <QtTest>

// The read-only cases share one cached hotel per engine. lists and states open their own fixture
// because they delete rows and set room states.
class TestRoomLookup : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { FHotels.clear(); }
    void rooms_data() { addEngineRows(); }
    void rooms();
    void numbersAndIds_data() { addEngineRows(); }
    void numbersAndIds();
    void names_data();
    void names();
    void lists_data() { addEngineRows(); }
    void lists();
    void states_data() { addEngineRows(); }
    void states();

private:
    // The hotel, made once per engine: these cases only read.
    HotelCache FHotels{[](LookupFixture &f) { f.buildHotel(); }};
    // Returns the cached fixture for the engine. SHARED_HOTEL checks it for null before binding a
    // reference to it.
    LookupFixture *hotel(Engine engine) { return FHotels.hotel(engine); }
};

// Fetches the engine, requires it to be available, and binds f to the shared fixture. QVERIFY
// returns from the test on a null fixture, so f is never bound to null. The call site supplies the
// final semicolon.
#define SHARED_HOTEL(f)                           \
    QFETCH(Engine, engine);                       \
    REQUIRE_ENGINE(engine);                       \
    LookupFixture *hotelFixture_ = hotel(engine); \
    QVERIFY(hotelFixture_);                       \
    LookupFixture &f = *hotelFixture_

void TestRoomLookup::rooms()
{
    SHARED_HOTEL(f);
    RoomLookup lookup(f.db());
    QVERIFY(lookup.RoomExists(101));
    QVERIFY(!lookup.RoomExists(999));
    // An unknown room gives lock type 0 rather than an error.
    QCOMPARE(lookup.GetRoomLockType(202), 2);
    QCOMPARE(lookup.GetRoomLockType(999), 0);

    // mac starts with a value so the calls can show they overwrite it: success writes "A1B2C3",
    // and the failure for 203 resets it to an empty string.
    QString mac = QStringLiteral("stale");
    QVERIFY(lookup.GetNetworkLockMac(201, mac));
    QCOMPARE(mac, QStringLiteral("A1B2C3"));
    QVERIFY(lookup.GetNetworkLockMac(202, mac));    // RS-485 locks are network locks too
    QVERIFY(!lookup.GetNetworkLockMac(203, mac));   // no device code to reach it by
    QCOMPARE(mac, QString());
    QVERIFY(!lookup.GetNetworkLockMac(204, mac));   // another lock kind
    QVERIFY(!lookup.GetNetworkLockMac(999, mac));

    // building and floor start at -1 to show that the call writes them. Room 205 gives building 2
    // and floor 127, the ground floor's ID, and an unknown room writes 0 to both.
    int building = -1, floor = -1;
    lookup.GetRoomBuildingFloor(205, building, floor);
    QCOMPARE(building, 2);
    QCOMPARE(floor, 127);
    lookup.GetRoomBuildingFloor(999, building, floor);
    QCOMPARE(building, 0);
    QCOMPARE(floor, 0);

    // Element 0 carries the room number, and elements 1 and 2 receive its building and floor, so
    // 301 gives 3 and 3. Element 3 is left as it was. An unknown room leaves the whole array
    // unchanged, unlike GetRoomBuildingFloor, which zeroes its outputs.
    std::array<quint16, 4> data{301, 7, 7, 7};
    lookup.FillRoomBuildingFloor(data);
    QCOMPARE(data, (std::array<quint16, 4>{301, 3, 3, 7}));
    data = {999, 7, 7, 7};
    lookup.FillRoomBuildingFloor(data);
    QCOMPARE(data, (std::array<quint16, 4>{999, 7, 7, 7}));
}

void TestRoomLookup::numbersAndIds()
{
    SHARED_HOTEL(f);
    RoomLookup lookup(f.db());
    // The IDs are read back from the database because the engine assigns them.
    const int id101 = f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 101")).toInt();
    const int id205 = f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 205")).toInt();
    const int id301 = f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = 301")).toInt();

    // Every used slot of eight keeps its own place; an unknown room becomes 0.
    std::array<quint16, 8> cardSlots{301, 0, 101, 999, 0, 0, 0, 205};
    // The conversion works in place, slot by slot. Zero slots stay 0 and the unknown 999 becomes
    // 0, so the conversion back cannot recover 999.
    lookup.RoomNumbersToIDs(cardSlots);
    QCOMPARE(cardSlots, (std::array<quint16, 8>{quint16(id301), 0, quint16(id101), 0, 0, 0, 0, quint16(id205)}));
    lookup.RoomIDsToNumbers(cardSlots);
    QCOMPARE(cardSlots, (std::array<quint16, 8>{301, 0, 101, 0, 0, 0, 0, 205}));
    // An ID that matches no room converts to 0.
    std::array<quint16, 2> unknownId{60000, 0};
    lookup.RoomIDsToNumbers(unknownId);
    QCOMPARE(unknownId, (std::array<quint16, 2>{0, 0}));
}

void TestRoomLookup::names_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("floorIds");
    QTest::addColumn<QString>("floorNames");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e));
        // clang-format off
        QTest::newRow(qPrintable(n + ": two floors")) << e << "1,3" << "1,3";
        // Floor 9 does not exist, so its place stays as an empty item after the comma: "1,9" gives
        // "1,".
        QTest::newRow(qPrintable(n + ": unknown floor gives an empty item")) << e << "1,9" << "1,";
        QTest::newRow(qPrintable(n + ": ground floor as G")) << e << "G, 2" << "G,2";
        QTest::newRow(qPrintable(n + ": ground floor as 127")) << e << "127" << "G";
        // An item that is not a number empties the whole result; the known floor 1 is dropped as
        // well.
        QTest::newRow(qPrintable(n + ": no number")) << e << "1;DROP TABLE floor" << "";
        QTest::newRow(qPrintable(n + ": empty")) << e << "  " << "";
        // clang-format on
    }
}

void TestRoomLookup::names()
{
    SHARED_HOTEL(f);
    QFETCH(QString, floorIds);
    QFETCH(QString, floorNames);
    RoomLookup lookup(f.db());
    QCOMPARE(lookup.GetFloorNames(floorIds), floorNames);

    // A room number gives its name, and room 0 gives an empty string.
    QCOMPARE(lookup.GetRoomStr(201), QStringLiteral("R201"));
    QCOMPARE(lookup.GetRoomStr(0), QString());
    QCOMPARE(lookup.GetRoomStrById(999), QString());
    QCOMPARE(lookup.GetRoomByRoomStr(QStringLiteral("R202")), 202);
    // The quoted text is matched as a literal room name, so it finds no room and gives 0.
    QCOMPARE(lookup.GetRoomByRoomStr(QStringLiteral("R202' OR '1'='1")), 0);
    // The optional separates "no such building", which is nullopt, from any valid ID. An empty
    // name is also nullopt.
    QCOMPARE(lookup.GetBuildingID(QStringLiteral("East")), std::optional<int>(2));
    QCOMPARE(lookup.GetBuildingID(QStringLiteral("Nowhere")), std::nullopt);
    QCOMPARE(lookup.GetBuildingID(QString()), std::nullopt);
    // The name is trimmed before lookup, so " G " finds the ground floor, 127, and a blank name
    // finds nothing.
    QCOMPARE(lookup.GetFloorID(QStringLiteral(" G ")), std::optional<int>(127));
    QCOMPARE(lookup.GetFloorID(QStringLiteral("  ")), std::nullopt);
    QCOMPARE(lookup.GetBuildingName(3), QStringLiteral("West"));
    QCOMPARE(lookup.GetBuildingName(9), QString());
}

void TestRoomLookup::lists()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    RoomLookup lookup(f.db());
    // A new database's catalogue, then one without buildings.
    QCOMPARE(lookup.FillBuildingNames(), (QStringList{"0", "1", "2", "3"}));
    // Before buildHotel the fresh database already lists buildings "0" to "3". Building 1 has no
    // floors yet and gives the single item "0", and the base-data check gives 0.
    QCOMPARE(lookup.GetBuildingFloorList(1), QStringList{"0"});
    QCOMPARE(lookup.CheckBaseDataExists(), 0);
    f.buildHotel();
    // The names sort with "G" last, and the IDs follow the same order with 127 in the place of
    // "G".
    QCOMPARE(lookup.FillFloorNames(), (QStringList{"1", "2", "3", "G"}));
    QCOMPARE(lookup.FillFloorIDs(), (QStringList{"1", "2", "3", "127"}));
    QCOMPARE(lookup.FillBuildingFloorNames(2), (QStringList{"2", "G"}));
    QCOMPARE(lookup.GetBuildingFloorList(2), (QStringList{"2", "127"}));
    // An unknown building gives the same single "0" item as a building without floors.
    QCOMPARE(lookup.FillBuildingFloorNames(9), QStringList{"0"});

    f.exec(QStringLiteral("DELETE FROM roominfo"));
    f.exec(QStringLiteral("DELETE FROM roomtype"));
    // The test fixes the check's codes: 0 with the full catalogue, 3 once rooms and room types are
    // gone, and 1 once buildings are gone too.
    QCOMPARE(lookup.CheckBaseDataExists(), 3);
    f.exec(QStringLiteral("DELETE FROM building"));
    // With no buildings left, only the "0" item remains.
    QCOMPARE(lookup.FillBuildingNames(), QStringList{"0"});
    QCOMPARE(lookup.CheckBaseDataExists(), 1);
}

void TestRoomLookup::states()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    RoomLookup lookup(f.db());
    // The change flag is read before the three writes so it can be compared afterwards.
    const QString flagBefore = f.scalar(QStringLiteral("SELECT UpdateFlag FROM MultiUserUpdated")).toString();
    lookup.SetRoomState(5, 101);
    lookup.SetRoomState(5, 102);
    lookup.SetRoomState(4, 301);
    // The write that sets a state moves the change flag last, not each state.
    QCOMPARE(f.scalar(QStringLiteral("SELECT UpdateFlag FROM MultiUserUpdated")).toString(), flagBefore);
    QCOMPARE(lookup.GetRoomState(101), 5);
    QCOMPARE(lookup.GetRoomState(0), 0);
    QCOMPARE(lookup.GetRoomState(999), 0);
    QCOMPARE(lookup.GetRoomCountByState(5), 2);
    // Ten rooms, two in state 5 and one in state 4, leave 10 − 2 − 1 = 7 rooms in state 0.
    QCOMPARE(lookup.GetRoomCountByState(0), 7);
    QCOMPARE(lookup.GetTotalRoomCount(), 10);
    // A state the catalogue does not know is refused by the engine.
    QVERIFY_THROWS_EXCEPTION(DbError, lookup.SetRoomState(9, 101));
    // The refused write leaves room 101 in the state it had.
    QCOMPARE(lookup.GetRoomState(101), 5);

    // The flag goes to the Flag column of roominfo, which is read back directly.
    lookup.SetRoomFlag(201, 2);
    QCOMPARE(f.scalar(QStringLiteral("SELECT Flag FROM roominfo WHERE room = 201")).toInt(), 2);

    // The legend's one pass gives what the per-state counts give; a room
    // without a state counts in the total only.
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = NULL WHERE room = 202"));
    const RoomLookup::StateCounts counts = lookup.GetRoomCountsByState();
    // With room 202's state nulled, state 0 falls from 7 to 6. ByState then sums to 9 while Total
    // stays 10.
    QCOMPARE(counts.ByState, (QMap<int, int>{{0, 6}, {4, 1}, {5, 2}}));
    QCOMPARE(counts.Total, lookup.GetTotalRoomCount());
    // value() gives 0 for a state missing from the map, which matches a per-state count of 0.
    for (int state = 0; state <= 6; ++state)   // the states of roomstatetype
        QCOMPARE(counts.ByState.value(state), lookup.GetRoomCountByState(state));
}

QTEST_GUILESS_MAIN(TestRoomLookup)
#include "tst_roomlookup.moc"
