// The room check of every room action, in SQLite and PostgreSQL: who is never
// limited, which entries count, and which rooms a limited group may work on.

#include "hotel/RoomPermission.h"
#include "support/HotelCache.h"

#include <QtTest>

#include <vector>

namespace {

// Group 2 may work on the first eight rooms of the fixture hotel, not on 205
// or 301; group 3 on none.
void limitGroups(LookupFixture &f)
{
    // Group rows Desk and Night are added after buildHotel. The limits below are written for
    // GroupID 2 only, so group 3 has no room rows.
    f.buildHotel();
    for (const char *name : {"Desk", "Night"})
        f.exec(QStringLiteral("INSERT INTO groups (groupname) VALUES (?)"), {QLatin1String(name)});
    // These are the eight rooms group 2 may work on. Rooms 205 and 301 of the fixture hotel are
    // left out.
    for (int room : {101, 102, 103, 104, 201, 202, 203, 204})
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (room, GroupID) VALUES (?, 2)"), {room});
}

}

// One hotel per engine, built by limitGroups, serves every row, since the check only reads.
class TestRoomPermission : public QObject {
    Q_OBJECT
private slots:
    void roomsOfTheGroup_data();
    void roomsOfTheGroup();

private:
    HotelCache FHotels{&limitGroups};
};

void TestRoomPermission::roomsOfTheGroup_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<int>("group");
    QTest::addColumn<std::vector<int>>("rooms");
    QTest::addColumn<bool>("allRooms");
    QTest::addColumn<bool>("allowed");
    // The ninth entry, 301, lies outside group 2. It decides the outcome only when every entry is
    // checked.
    const std::vector<int> firstEight{101, 102, 103, 104, 201, 202, 203, 204};
    std::vector<int> nineWithOutside = firstEight;
    nineWithOutside.push_back(301);
    struct Row {
        const char *name, *operatorId;
        int group;
        std::vector<int> rooms;
        bool allRooms, allowed;
    };
    // Rows in order: SYSTEM passes even in the roomless group 3, and an operator of group 1 with
    // allRooms passes with no room rows. Zero slots are skipped, and an empty list passes even for
    // group 3. The nine-entry list passes when only the first eight entries are checked and fails
    // once allRooms brings 301 into the check.
    const Row rows[] = {
        {"SYSTEM, whatever his group", "SYSTEM", 3, {301}, false, true},
        {"an administrator without room rows", "boss", 1, {205, 301}, true, true},
        {"a room of his group", "clerk", 2, {101}, false, true},
        {"a room outside it", "clerk", 2, {301}, false, false},
        {"one room outside among his", "clerk", 2, {101, 205}, false, false},
        {"empty slots are no rooms", "clerk", 2, {0, 101, 0}, false, true},
        {"a group without rooms", "night", 3, {101}, false, false},
        {"no rooms at all", "night", 3, {}, false, true},
        {"only the first eight entries count", "clerk", 2, nineWithOutside, false, true},
        {"every entry counts with all rooms", "clerk", 2, nineWithOutside, true, false},
    };
    // Every row is repeated for each engine, and its name is prefixed with the engine's name.
    for (Engine e : AllEngines)
        for (const Row &row : rows)
            QTest::newRow(
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engineName(e)), QLatin1String(row.name))))
                << e << QString::fromLatin1(row.operatorId) << row.group << row.rooms << row.allRooms << row.allowed;
}

void TestRoomPermission::roomsOfTheGroup()
{
    QFETCH(Engine, engine);
    QFETCH(QString, operatorId);
    QFETCH(int, group);
    QFETCH(std::vector<int>, rooms);
    QFETCH(bool, allRooms);
    QFETCH(bool, allowed);
    // The engine must be available before its cached hotel is fetched.
    REQUIRE_ENGINE(engine);
    LookupFixture *hotel = FHotels.hotel(engine);
    QVERIFY(hotel);
    // The operator's ID, group, rooms and all-rooms switch go straight to the check, whose answer
    // must match the row.
    QCOMPARE(CheckOperatorRoomLimit(hotel->db(), operatorId, group, rooms, allRooms), allowed);
}

QTEST_MAIN(TestRoomPermission)
#include "tst_roompermission.moc"
