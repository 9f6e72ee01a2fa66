/*
 * Checks RoomQuery against the LookupFixture database on each engine row. run reads every room
 * with its type short name, state, building, floor and device columns, plus per-room guest, expiry
 * and waiting-operation counts. fill puts those rows into a TRoomModel in a chosen sort order.
 * Each test builds the fixture hotel, stocks it through stockHotel, then queries at fixtureNow(),
 * the same moment the cards are dated from. The filter tests pass type and state lists, and the
 * last test drops a table to show that a failed fill leaves the model as it was.
 */
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomQuery.h"

#include "support/LookupFixture.h"

#include <QTest>

namespace {

// Ticking every type and every state id returns all ten fixture rooms, so these two lists stand
// for an unfiltered query.
const QList<int> kAllTypes{1, 2, 3, 4};
const QList<int> kAllStates{0, 1, 2, 3, 4, 5, 6};

// The fixture hotel with states, short names, guest cards and waiting
// card operations:
//   101 occupied, open stay, two valid guest cards (one ended a minute ago)
//       and a cancelled one;
//   102 dirty, a valid guest card but no open stay, and a valid time card;
//   201 expired state, two waiting operations and one done;
//   301 out of service.
void stockHotel(LookupFixture &f)
{
    // The RoomType column of a result row is read from this logogram, as the STD and DBL values
    // checked for 101 and 102 show.
    f.exec(QStringLiteral("UPDATE roomtype SET logogram = ? WHERE ID = ?"), {QStringLiteral("STD"), 1});
    f.exec(QStringLiteral("UPDATE roomtype SET logogram = ? WHERE ID = ?"), {QStringLiteral("DBL"), 2});
    const QList<QPair<int, int>> states{{101, Occupied}, {102, Dirty}, {201, Expiry}, {301, Bad}};
    for (const auto &[room, state] : states)
        f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {state, room});
    // Only room 201 gets an IP address and a long-open-door flag, so the column test can tell
    // these values apart from the defaults.
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ?, Longopendoor = ? WHERE room = ?"),
           {QStringLiteral("127.0.0.21"), 1, 201});

    // Card dates are offsets from the same time later passed to run, so validity and expiry are
    // judged against it.
    const QDateTime now = fixtureNow();
    f.addCard(QStringLiteral("0000A001"), 4, 101, now.addDays(-1), now.addDays(1));
    // This card ended 60 seconds before now, so it is counted both as a guest card and as expired:
    // 101 ends with GuestCount 2 and ExpiryCount 1.
    f.addCard(QStringLiteral("0000A002"), 4, 101, now.addDays(-1), now.addSecs(-60));
    // The extra argument 1 marks the cancelled card, which is kept out of 101's counts.
    f.addCard(QStringLiteral("0000A003"), 4, 101, now.addDays(-1), now.addDays(1), 1);
    f.addStay(101, QStringLiteral("0000A001"));
    f.addCard(QStringLiteral("0000B001"), 4, 102, now.addDays(-1), now.addDays(1));
    // Card type 2 is the time card, so 102's GuestCount stays at 1.
    f.addCard(QStringLiteral("0000B002"), 2, 102, now.addDays(-1), now.addDays(1));
    f.addStay(102, QStringLiteral("0000B001"), false);
    // The three statuses give two waiting rows and one done row for 201, so its ExistfailedCard
    // comes out as 2.
    for (int status : {0, 1, 2})
        f.exec(QStringLiteral("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) VALUES (?, ?, 4, ?)"),
               {201, QStringLiteral("1234"), status});
}

// Keeps result order, so comparing this list also checks the order of the rows.
QList<int> roomNumbers(const QList<TRoomRow> &rows)
{
    QList<int> rooms;
    for (const TRoomRow &row : rows)
        rooms.append(row.RoomNo);
    return rooms;
}

// Returns a pointer into rows, or nullptr when the room is absent; it is valid only while that
// list lives.
const TRoomRow *find(const QList<TRoomRow> &rows, int room)
{
    for (const TRoomRow &row : rows)
        if (row.RoomNo == room)
            return &row;
    return nullptr;
}

}

class TestRoomQuery : public QObject {
    Q_OBJECT
private slots:
    void readsEveryRoomWithItsColumns_data();
    void readsEveryRoomWithItsColumns();
    void countsComeFromTheirOwnRows_data();
    void countsComeFromTheirOwnRows();
    void filtersByTreeChoice_data();
    void filtersByTreeChoice();
    void roomsComeByNumberWhateverTheStoredOrder_data();
    void roomsComeByNumberWhateverTheStoredOrder();
    void fillsTheModelInSortOrder_data();
    void fillsTheModelInSortOrder();
    void failureLeavesTheModel_data();
    void failureLeavesTheModel();

private:
    void engineRows();
};

// Each _data function adds one row per engine, so every test runs once per database engine.
void TestRoomQuery::engineRows() { addEngineRows(); }

void TestRoomQuery::readsEveryRoomWithItsColumns_data() { engineRows(); }

void TestRoomQuery::readsEveryRoomWithItsColumns()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    // run takes a {types, states} filter and the current time; the result carries ok, error and
    // rows.
    const TRoomQueryResult result = RoomQuery(f.db()).run({kAllTypes, kAllStates}, fixtureNow());
    QVERIFY2(result.ok, qPrintable(result.error));
    // The ten rooms come from buildHotel in room-number order.
    QCOMPARE(roomNumbers(result.rows), (QList<int>{101, 102, 103, 104, 201, 202, 203, 204, 205, 301}));

    const TRoomRow *r101 = find(result.rows, 101);
    QCOMPARE(r101->RoomName, QStringLiteral("R101"));
    QCOMPARE(r101->RoomType, QStringLiteral("STD"));
    QCOMPARE(r101->RoomState, Occupied);
    QCOMPARE(r101->Building, 1);
    QCOMPARE(r101->Floor, 1);
    QCOMPARE(r101->Devices.SwitchMac, QStringLiteral("SW1"));
    QCOMPARE(find(result.rows, 102)->RoomType, QStringLiteral("DBL"));

    const TRoomRow *r201 = find(result.rows, 201);
    // The lock type, MAC and switch values are as buildHotel stores them; stockHotel changes only
    // 201's IP and door flag.
    QCOMPARE(r201->Devices.LockType, int(lkTCPNetworkLock));
    QCOMPARE(r201->Devices.Mac, QStringLiteral("A1B2C3"));
    QCOMPARE(r201->Devices.IpAddress, QStringLiteral("127.0.0.21"));
    QCOMPARE(r201->Devices.LongOpenDoor, 1);
    QCOMPARE(r201->RoomState, Expiry);
    QCOMPARE(find(result.rows, 205)->Floor, 127);
    QCOMPARE(find(result.rows, 204)->Devices.LockType, 3);
}

void TestRoomQuery::countsComeFromTheirOwnRows_data() { engineRows(); }

void TestRoomQuery::countsComeFromTheirOwnRows()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    const TRoomQueryResult result = RoomQuery(f.db()).run({kAllTypes, kAllStates}, fixtureNow());
    QVERIFY2(result.ok, qPrintable(result.error));
    const TRoomRow *r101 = find(result.rows, 101);
    // A001 and A002 count as guest cards, A003 does not, giving 2; only A002 ended before now,
    // giving 1 expired.
    QCOMPARE(r101->GuestCount, 2);
    QCOMPARE(r101->ExpiryCount, 1);
    // No open stay, yet its valid guest card counts; the time card does not.
    QCOMPARE(find(result.rows, 102)->GuestCount, 1);
    QCOMPARE(find(result.rows, 102)->ExpiryCount, 0);
    // Waiting operations count without a stay; done ones do not.
    QCOMPARE(find(result.rows, 201)->ExistfailedCard, 2);
    QCOMPARE(find(result.rows, 201)->GuestCount, 0);
    // The same count for chosen rooms alone (a room without any is left out).
    QCOMPARE(RoomQuery(f.db()).waitingOperations({101, 201}), (QHash<int, int>{{201, 2}}));
    QCOMPARE(find(result.rows, 301)->GuestCount, 0);

    // A card ending within the current minute is not yet expired.
    f.addCard(QStringLiteral("0000A004"), 4, 101, fixtureNow().addDays(-1), fixtureNow().addSecs(-20));
    // A004 ended 20 seconds ago, so GuestCount rises to 3 while ExpiryCount stays 1 from A002.
    const TRoomQueryResult later = RoomQuery(f.db()).run({kAllTypes, kAllStates}, fixtureNow());
    QCOMPARE(find(later.rows, 101)->GuestCount, 3);
    QCOMPARE(find(later.rows, 101)->ExpiryCount, 1);
    // Each room once, however many stays it has.
    f.addStay(101, QStringLiteral("0000A004"));
    const TRoomQueryResult twoStays = RoomQuery(f.db()).run({kAllTypes, kAllStates}, fixtureNow());
    // A second stay for 101 must not duplicate its row, so the count stays at the ten fixture
    // rooms.
    QCOMPARE(twoStays.rows.size(), 10);
}

void TestRoomQuery::filtersByTreeChoice_data()
{
    addEngineColumn();
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("expected");
    for (Engine engine : AllEngines) {
        const QByteArray e = engineName(engine);
        // clang-format off
        QTest::newRow(e + " one room type") << engine << QList<int>{2} << kAllStates << QList<int>{102};
        QTest::newRow(e + " two states") << engine << kAllTypes << QList<int>{int(Dirty), int(Bad)}
                                          << QList<int>{102, 301};
        // Of the type-1 rooms, only 202 to 205 keep the normal state after stockHotel.
        QTest::newRow(e + " type and state") << engine << QList<int>{1} << QList<int>{int(FstNormal)}
                                              << QList<int>{202, 203, 204, 205};
        // An empty type or state list returns no rooms rather than all of them.
        QTest::newRow(e + " no type ticked") << engine << QList<int>{} << kAllStates << QList<int>{};
        QTest::newRow(e + " no state ticked") << engine << kAllTypes << QList<int>{} << QList<int>{};
        // clang-format on
    }
}

void TestRoomQuery::filtersByTreeChoice()
{
    QFETCH(Engine, engine);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, expected);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);
    const TRoomQueryResult result = RoomQuery(f.db()).run({types, states}, fixtureNow());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(roomNumbers(result.rows), expected);
}

void TestRoomQuery::roomsComeByNumberWhateverTheStoredOrder_data() { engineRows(); }

// Rooms added later with lower numbers: the rows still run by room number
// (the counts are matched to them by it).
void TestRoomQuery::roomsComeByNumberWhateverTheStoredOrder()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);
    // 99 and 100 are stored after the other rooms but must still come first in the rows.
    f.addRoom(100, 1, 1, 1);
    f.addRoom(99, 1, 1, 2);
    f.addCard(QStringLiteral("0000D001"), 4, 99, fixtureNow().addDays(-1), fixtureNow().addDays(1));
    const TRoomQueryResult result = RoomQuery(f.db()).run({kAllTypes, kAllStates}, fixtureNow());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(roomNumbers(result.rows), (QList<int>{99, 100, 101, 102, 103, 104, 201, 202, 203, 204, 205, 301}));
    QCOMPARE(find(result.rows, 99)->GuestCount, 1);
    QCOMPARE(find(result.rows, 99)->RoomType, QStringLiteral("DBL"));
    // 101 still gets its own two cards, which shows counts are matched by room number and not by
    // position.
    QCOMPARE(find(result.rows, 101)->GuestCount, 2);
}

void TestRoomQuery::fillsTheModelInSortOrder_data() { engineRows(); }

void TestRoomQuery::fillsTheModelInSortOrder()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    TRoomModel model;
    // With switches enabled, RoomSwitch reports each room's switch state.
    model.setSwitchesEnabled(true);
    QString error;
    // fill takes the filter, a sort key, an optional error string and the time, and returns false
    // on failure.
    QVERIFY2(RoomQuery(f.db()).fill(model, {kAllTypes, kAllStates}, TRoomModel::SortByState, &error, fixtureNow()),
             qPrintable(error));
    QList<int> order;
    for (int row = 0; row < model.rowCount(); ++row)
        order.append(model.roomAt(row).RoomNo());
    // By state, 201, 101, 102 and 301 come first, followed by the normal rooms in number order.
    QCOMPARE(order, (QList<int>{201, 101, 102, 301, 103, 104, 202, 203, 204, 205}));
    QVERIFY(model.RoomSwitch(101));
    QVERIFY(model.RoomSwitch(104));
    QCOMPARE(model.NetLockRoomCount(), 3);

    // Another workstation checks a guest out of 101: the next fill updates the room in place.
    f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1 WHERE room = ?"), {101});
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Dirty), 101});
    // The second fill reuses the model with another sort key: room 101 is updated in place and no
    // rows are added.
    QVERIFY(RoomQuery(f.db()).fill(model, {kAllTypes, kAllStates}, TRoomModel::SortByRoomNo, &error, fixtureNow()));
    QCOMPARE(model.roomAt(0).RoomNo(), 101);
    QCOMPARE(model.roomAt(0).RoomState(), Dirty);
    // Setting cardstatus 1 on 101's cards takes them out of the guest count, so it drops to 0.
    QCOMPARE(model.roomAt(0).GuestCount(), 0);
    QCOMPARE(model.RoomCount(), 10);
}

void TestRoomQuery::failureLeavesTheModel_data() { engineRows(); }

void TestRoomQuery::failureLeavesTheModel()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    TRoomModel model;
    // The error string and time are left to their defaults here.
    QVERIFY(RoomQuery(f.db()).fill(model, {kAllTypes, kAllStates}, TRoomModel::SortByRoomNo));
    QCOMPARE(model.rowCount(), 10);

    // Dropping waitmakecard makes the query fail on each engine.
    f.exec(QStringLiteral("DROP TABLE waitmakecard"));
    QString error;
    QVERIFY(!RoomQuery(f.db()).fill(model, {kAllTypes, kAllStates}, TRoomModel::SortByState, &error));
    QVERIFY(!error.isEmpty());
    // The rows stay as the first fill left them, still in room-number order, not re-sorted by
    // state.
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.roomAt(0).RoomNo(), 101);
}

// The test runs as a non-GUI application because the model needs no widgets.
QTEST_GUILESS_MAIN(TestRoomQuery)
#include "tst_roomquery.moc"
