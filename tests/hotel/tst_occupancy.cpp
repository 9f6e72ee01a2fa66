// Whether a room is occupied, on SQLite and PostgreSQL: the predicate, the
// SQL condition (with and without an alias), the per-room count and the
// stays' writer all agree on rooms with open, closed and mixed stays, and on
// rooms whose neighbour has the stay.

#include "support/HotelCache.h"
#include "hotel/Occupancy.h"
#include "hotel/StayRecords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Each case runs once per engine row that its _data slot adds, against the hotel that FHotels
// builds for that engine from the stays listed below.
class TestOccupancy : public QObject {
    Q_OBJECT

private slots:
    // Drops the cached hotels after the last case has run.
    void cleanupTestCase() { FHotels.clear(); }
    void rooms_data() { addEngineRows(); }
    void rooms();
    void closing_data() { addEngineRows(); }
    void closing();
    void bookings_data() { addEngineRows(); }
    void bookings();

private:
    // 101 one open stay, 102 only a closed one, 103 an open and a closed
    // one, 104 two open ones (two keys), 201 none at all.
    HotelCache FHotels{[](LookupFixture &f) {
        // The third argument false adds the stay as closed. That is how 102 ends up with only a
        // closed stay and 103 with one of each.
        f.buildHotel();
        f.addStay(101, QStringLiteral("00000101"));
        f.addStay(102, QStringLiteral("00000102"), false);
        f.addStay(103, QStringLiteral("00000103"), false);
        // The second key of 103 and 104 is a distinct value, so that one room can hold two stay
        // rows.
        f.addStay(103, QStringLiteral("00001103"));
        f.addStay(104, QStringLiteral("00000104"));
        f.addStay(104, QStringLiteral("00001104"));
    }};
};

namespace {

struct Expected {
    int room;
    int open;
};

// The open-stay count expected for each room. The predicates must give e.open > 0, so 104 gives
// true, and the counts must give e.open exactly, so 104 gives 2. Room 999 has no roominfo row and
// must come out as unoccupied, not as an error.
const QList<Expected> kRooms{{101, 1}, {102, 0}, {103, 1}, {104, 2}, {201, 0}, {999, 0}};

}

void TestOccupancy::rooms()
{
    QFETCH(Engine, engine);
    ROLLED_BACK_HOTEL(FHotels, engine, f);
    StayRecords stays(f->db());
    // Four routes must agree for each room: the predicate, the stays' writer, and the SQL
    // condition both without an alias and with one.
    for (const Expected &e : kRooms) {
        const QByteArray room = QByteArray::number(e.room);
        QCOMPARE(Occupancy::hasOpenStay(f->db(), e.room), e.open > 0);
        QCOMPARE(stays.HasOpenStay(e.room), e.open > 0);
        // The condition is appended straight after "AND", so it must be a bare boolean expression.
        // Without an alias it names guestinrecord's columns unqualified.
        QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND ")
                              + Occupancy::openStayCondition(),
                          {e.room}),
                 e.open);
        // With the alias "GX" the condition must qualify its columns by GX, or they would not
        // resolve against the aliased table.
        QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord GX WHERE GX.room = ? AND ")
                              + Occupancy::openStayCondition(QStringLiteral("GX")),
                          {e.room}),
                 e.open);
    }
    // The count names its own alias: it never captures the outer statement's,
    // whichever letter that uses.
    for (const QString &outer : {QStringLiteral("I"), QStringLiteral("G")}) {
        QSqlQuery q(f->db());
        // %1 becomes the outer letter and %2 the correlated count. With "I" the query reads
        // "SELECT I.room, <count> FROM roominfo I ORDER BY I.room". On failure the database's
        // error text is printed.
        QVERIFY2(q.exec(QStringLiteral("SELECT %1.room, %2 FROM roominfo %1 ORDER BY %1.room")
                            .arg(outer, Occupancy::openStayCountSql(outer + QStringLiteral(".room")))),
                 qPrintable(q.lastError().text()));
        int seen = 0;
        while (q.next()) {
            const int room = q.value(0).toInt();
            // A room the table does not list keeps 0 as its expected count.
            int expected = 0;
            for (const Expected &e : kRooms)
                if (e.room == room)
                    expected = e.open;
            QCOMPARE(q.value(1).toInt(), expected);
            // The count in each row must also agree with the predicate for that same room.
            QCOMPARE(q.value(1).toInt() > 0, Occupancy::hasOpenStay(f->db(), room));
            ++seen;
        }
        // Rooms 101 to 104 and 201 must come back, so the loop cannot pass on an empty result.
        QVERIFY(seen >= 5);
    }
}

void TestOccupancy::closing()
{
    QFETCH(Engine, engine);
    ROLLED_BACK_HOTEL(FHotels, engine, f);
    StayRecords stays(f->db());
    // Both open stays of 104 must be closed, so afterwards its two rows carry the ClosedStay flag.
    stays.CloseRoomStays(104, fixtureNow());
    QVERIFY(!Occupancy::hasOpenStay(f->db(), 104));
    QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 104 AND enoverride = ?"),
                      {Occupancy::ClosedStay}),
             2);
    // The neighbours keep theirs.
    QVERIFY(Occupancy::hasOpenStay(f->db(), 101));
    // 103 mixes an open and a closed stay, and closing 104 must leave its open one alone.
    QVERIFY(Occupancy::hasOpenStay(f->db(), 103));

    // Room 102 had only a closed stay, so opening one here turns it from unoccupied to occupied.
    TStayRow row;
    row.Room = 102;
    row.Rom = QStringLiteral("00002102");
    row.Start = fixtureNow();
    row.End = fixtureNow().addDays(1);
    stays.OpenStay(row, fixtureNow());
    QVERIFY(Occupancy::hasOpenStay(f->db(), 102));
    // Only the new stay matches the unclosed condition, so the count is 1 and 102's earlier closed
    // stay is not counted. The condition takes no parameters, hence the empty list.
    QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102 AND ")
                          + Occupancy::unclosedStayCondition(),
                      {}),
             1);
}

void TestOccupancy::bookings()
{
    QFETCH(Engine, engine);
    ROLLED_BACK_HOTEL(FHotels, engine, f);
    // Adds a group check-in row for group 1 with the given record, room and flag.
    const auto book = [&](int recId, int room, int flag) {
        f->exec(QStringLiteral(
                    "INSERT INTO group_checkin_rec (rec_id, group_id, room, enoverride) VALUES (?, 1, ?, ?)"),
                {recId, room, flag});
    };
    // Record 7 gets two open bookings and record 8 one closed booking. The whole table therefore
    // counts 2, and record 8 on its own counts 0.
    book(7, 101, Occupancy::OpenStay);
    book(7, 102, Occupancy::OpenStay);
    book(8, 103, Occupancy::ClosedStay);
    QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec WHERE ")
                      + Occupancy::openBookingCondition()),
             2);
    // The aliased form must qualify its columns by B so that it works beside the B.rec_id filter.
    QCOMPARE(f->count(QStringLiteral("SELECT COUNT(*) FROM group_checkin_rec B WHERE B.rec_id = ? AND ")
                          + Occupancy::openBookingCondition(QStringLiteral("B")),
                      {8}),
             0);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestOccupancy)
#include "tst_occupancy.moc"
