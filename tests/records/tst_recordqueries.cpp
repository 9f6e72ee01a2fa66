/*
 * Runs the record-query tests against each database engine on a small built hotel. The tests cover
 * the card-issue and stay lists and their filters, the length and NUL checks on typed filters,
 * old-data clearing, and xlsx export. The helpers insert makecardrecord and guestinrecord rows
 * timed around one fixed Day, and column() drains a lazily fetched model before reading one named
 * column. Each _data function adds rows per engine. Most tests open a fresh LookupFixture, while
 * the typed-filter test reuses one read-only hotel per engine from FFilterHotels.
 */
#include "hotel/CardType.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/ServiceRights.h"
#include "core/Language.h"
#include "core/ListExport.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/TextNumbers.h"
#include "frontdesk/Packets.h"
#include "frontdesk/RoomList.h"
#include "records/CardRecordQuery.h"
#include "records/DataExport.h"
#include "records/OldDataClearing.h"
#include "records/S70Records.h"
#include "records/Statistics.h"
#include "records/StayRecordQuery.h"
#include "support/HotelCache.h"
#include "support/LookupFixture.h"
#include "support/XlsxSheet.h"

#include <QDir>
#include <QIdentityProxyModel>
#include <QTemporaryDir>

// Lets TCardRecordFilter be a QTest data column, so cardQueryFilters_data can add it and
// cardQueryFilters can QFETCH it.
Q_DECLARE_METATYPE(TCardRecordFilter)

namespace {

// Every timestamp sits relative to this day, so rows placed one second before its midnight or at
// the next midnight test that a day span takes whole days and no more.
const QDate Day(2026, 3, 10);

QDateTime at(const QDate &day, int h, int m, int s = 0) { return QDateTime(day, QTime(h, m, s)); }

// The room goes in as a QVariant so that a default QVariant stores a card with no room, as cards 4
// and 5 in cardQueryFilters need. The issue time is written to inputtime, and holder and maker are
// fixed text.
void addIssuedCard(LookupFixture &f, const QString &rom, int type, const QVariant &room, const QDateTime &issued,
                   int status = 0, const QString &guestCode = QString())
{
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, cardstatus, holder, makeuser, inputtime, "
                          "GuestCode) VALUES (?, ?, ?, ?, 'Guest', 'SYSTEM', ?, ?)"),
           {rom, type, room, status, SqlDate::toSql(issued), guestCode});
}

// Leaving out the departure means the stay is still open: enoverride is then 0, and 1 only when a
// departure is given. Every stay uses the same card number, and inputtime repeats the check-in
// time.
void addStay(LookupFixture &f, const QString &name, int room, const QDateTime &in, const QDateTime &plannedOut,
             const QDateTime &out = {})
{
    f.exec(QStringLiteral("INSERT INTO guestinrecord (guestname, room, rom, guestintime, guestleaveTime, leavetime, "
                          "enoverride, inputtime) VALUES (?, ?, 'AA000001', ?, ?, ?, ?, ?)"),
           {name, room, SqlDate::toSql(in), SqlDate::toSql(plannedOut), SqlDate::toSql(out), out.isValid() ? 1 : 0,
            SqlDate::toSql(in)});
}

// Fetches until nothing is left first, because a Qt model that fetches lazily counts only the rows
// read so far in rowCount(). Without the loop a long list would come back cut short.
QStringList column(TRecordQueryModel &model, const QString &name)
{
    while (model.canFetchMore())
        model.fetchMore();
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r)
        values << model.value(r, name).toString();
    return values;
}

// A card filter for Day alone, with staffOnly false and every other member left empty; the members
// are given by position, so their order matters.
TCardRecordFilter oneDay() { return {Day, Day, {}, false, {}, {}, {}}; }

// Each filter the operator types into, run with a text; raises DbError.
using TypedFilter = std::function<void(const QSqlDatabase &db, const QString &text)>;

// Each entry holds a display name, the longest text the filter must accept, and the call that runs
// it. typedFiltersAreChecked_data stores only the index, so the test reads the same static list
// and the order must not change between the two.
const QList<std::tuple<const char *, int, TypedFilter>> &typedFilters()
{
    static const QList<std::tuple<const char *, int, TypedFilter>> filters{
        {"room list", 20,
         [](const QSqlDatabase &db, const QString &text) {
             FindRoomList(db, {text, {}, {}, TRoomListFilter::AllRooms});
         }},
        {"packet list", 255, [](const QSqlDatabase &db, const QString &text) { PacketCardPackets(db).List(text); }},
        {"packet rooms", 20,
         [](const QSqlDatabase &db, const QString &text) {
             TPacketRoomFilter filter;
             filter.roomName = text;
             PacketCardPackets(db).RoomChoices(filter);
         }},
        {"stay name", 100,
         [](const QSqlDatabase &db, const QString &text) {
             TStayRecordFilter filter;
             filter.name = text;
             filter.checkIn = {Day, Day};
             // The check-in span is set so that only the typed name differs between rows.
             TStayRecordModel().setFilter(db, filter);
         }},
        {"guest code", 100,
         [](const QSqlDatabase &db, const QString &text) {
             // Starts from oneDay() so that the only varying input is the typed text.
             TCardRecordFilter filter = oneDay();
             filter.guestCode = text;
             TCardRecordModel().setFilter(db, filter);
         }},
        {"card number", 20,
         [](const QSqlDatabase &db, const QString &text) {
             TCardRecordFilter filter = oneDay();
             filter.cardNo = text;
             TCardRecordModel().setFilter(db, filter);
         }},
        {"ranking", 100,
         [](const QSqlDatabase &db, const QString &text) {
             TRecordQueryModel().runQuery(db, Statistics::Ranking(text));
         }},
        {"ranking stays", 100,
         [](const QSqlDatabase &db, const QString &text) {
             TRecordQueryModel().runQuery(db, Statistics::RankingStays(text));
         }},
        {"staff card holder", 100,
         [](const QSqlDatabase &db, const QString &text) {
             // byHolder is set so that the search goes by the holder text being checked.
             TS70Search search;
             search.byHolder = true;
             search.holder = text;
             S70RecordService(db).Search(search);
         }},
    };
    return filters;
}

}

class TestRecordQueries : public QObject {
    Q_OBJECT
private slots:
    void typedFiltersAreChecked_data();
    void typedFiltersAreChecked();
    void cardQueryFilters_data();
    void cardQueryFilters();
    void columnsByNameFollowEachQuery_data() { addEngineRows(); }
    void columnsByNameFollowEachQuery();
    void cardTypeChoicesLeavePacketTitleOut_data() { addEngineRows(); }
    void cardTypeChoicesLeavePacketTitleOut();
    void stayNamesAreFoundLiterally_data();
    void stayNamesAreFoundLiterally();
    void stayDaysAndStates_data() { addEngineRows(); }
    void stayDaysAndStates();
    void clearingLeavesLiveRows_data() { addEngineRows(); }
    void clearingLeavesLiveRows();
    void exportedGuestsReadBack_data() { addEngineRows(); }
    void exportedGuestsReadBack();
    void streamedExportShowsTheList_data() { addEngineRows(); }
    void streamedExportShowsTheList();
    void streamedExportRefusesTooManyRows_data() { addEngineRows(); }
    void streamedExportRefusesTooManyRows();

private:
    // The hotel the typed filters search, once per engine (they only read).
    HotelCache FFilterHotels{[](LookupFixture &f) { f.buildHotel(); }};
};

// Adds four rows for each engine and filter. For the room list, with width 20, a 21-character text
// must give FilterTooLong with {21, 20}; 100000 percent signs must likewise be refused by their
// length.
void TestRecordQueries::typedFiltersAreChecked_data()
{
    addEngineColumn();
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");   // empty: the query runs
    // Fetched once, since every NUL row expects the same message.
    const QString nul = VelText("Database", "NulInText");
    for (Engine engine : AllEngines)
        for (int i = 0; i < typedFilters().size(); ++i) {
            const auto &[name, width, run] = typedFilters()[i];
            // Names the row and pushes the engine and the filter index; each caller then appends
            // the text and the expected refusal.
            const auto row = [&](const char *kind) -> QTestData & {
                return QTest::addRow("%s, %s, %s", engineName(engine), name, kind) << engine << i;
            };
            row("NUL") << QStringLiteral("Li") + QChar(0) + QStringLiteral("n") << nul;
            // An empty refusal means the run must finish without a DbError.
            row("as wide as the column") << QString(width, u'x') << QString();
            row("one longer") << QString(width + 1, u'x') << VelText("Database", "FilterTooLong", {width + 1, width});
            row("100000 characters") << QString(100000, u'%') << VelText("Database", "FilterTooLong", {100000, width});
        }
}

// Whatever the filter, a NUL or a text longer than its column is refused in
// words before any statement, on both engines.
void TestRecordQueries::typedFiltersAreChecked()
{
    QFETCH(Engine, engine);
    QFETCH(int, filter);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    REQUIRE_ENGINE(engine);
    // The hotel is shared across rows because these filters only read; the test stops if the cache
    // gives none.
    LookupFixture *f = FFilterHotels.hotel(engine);
    QVERIFY(f);
    QString refused;
    // Only a DbError is caught and its message kept; a run that throws nothing leaves refused
    // empty, which matches the rows that must pass.
    try {
        std::get<2>(typedFilters()[filter])(f->db(), text);
    } catch (const DbError &e) {
        refused = e.message();
    }
    QCOMPARE(refused, refusal);
}

// The expected card numbers refer to the six cards cardQueryFilters inserts. Card 1 falls one
// second before Day and card 6 at the next midnight, so a one-day filter keeps only cards 2 to 5.
void TestRecordQueries::cardQueryFilters_data()
{
    addEngineColumn();
    QTest::addColumn<TCardRecordFilter>("filter");
    QTest::addColumn<QStringList>("roms");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // clang-format off
        QTest::addRow("%s: whole days, both ends", engine) << e << oneDay() << QStringList{"00000002", "00000003", "00000004", "00000005"};
        // clang-format on
        TCardRecordFilter staff = oneDay();
        staff.staffOnly = true;
        // The guest type set here is expected to be ignored once staffOnly is set: the row expects
        // the master and time cards, not guest cards.
        staff.type = {TCardTypeChoice::CardType, ctGuest, {}};   // steps aside
        QTest::addRow("%s: staff cards only", engine) << e << staff << QStringList{"00000004", "00000005"};
        TCardRecordFilter type = oneDay();
        type.type = {TCardTypeChoice::CardType, ctMaster, {}};
        QTest::addRow("%s: one type by its ID", engine) << e << type << QStringList{"00000004"};
        TCardRecordFilter room = oneDay();
        room.room = QStringLiteral("101");
        // Cards 1, 2 and 6 are all in room 101, but only card 2 lies inside Day.
        QTest::addRow("%s: one room", engine) << e << room << QStringList{"00000002"};
        TCardRecordFilter noRoom = oneDay();
        // An empty string, unlike the room that oneDay() leaves unset, selects the cards stored
        // with no room, which are 4 and 5.
        noRoom.room = QString();
        // clang-format off
        QTest::addRow("%s: empty room lists cards without a room", engine) << e << noRoom << QStringList{"00000004", "00000005"};
        // clang-format on
        TCardRecordFilter badRoom = oneDay();
        // A room text that is not a number must match nothing rather than widen the query.
        badRoom.room = QStringLiteral("1 OR 1=1");
        QTest::addRow("%s: a room that is no number lists nothing", engine) << e << badRoom << QStringList{};
        TCardRecordFilter code = oneDay();
        // Card 3 stores exactly this text, so matching it as a plain value gives that card alone.
        code.guestCode = QStringLiteral("X' OR '1'='1");
        QTest::addRow("%s: guest code with a quote is a value", engine) << e << code << QStringList{"00000003"};
        TCardRecordFilter rom = oneDay();
        rom.cardNo = QStringLiteral("00000005");
        QTest::addRow("%s: card number", engine) << e << rom << QStringList{"00000005"};
    }
}

void TestRecordQueries::cardQueryFilters()
{
    QFETCH(Engine, engine);
    QFETCH(TCardRecordFilter, filter);
    QFETCH(QStringList, roms);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // Cards 1 and 6 bracket the day by one second and by the next midnight, and card 3 carries the
    // quoted guest code.
    addIssuedCard(f, "00000001", ctGuest, 101, at(Day.addDays(-1), 23, 59, 59));
    addIssuedCard(f, "00000002", ctGuest, 101, at(Day, 0, 0));
    addIssuedCard(f, "00000003", ctGuest, 102, at(Day, 12, 0), 0, QStringLiteral("X' OR '1'='1"));
    addIssuedCard(f, "00000004", ctMaster, QVariant(), at(Day, 12, 30));
    addIssuedCard(f, "00000005", ctTime, QVariant(), at(Day, 23, 59, 59));
    addIssuedCard(f, "00000006", ctGuest, 101, at(Day.addDays(1), 0, 0));
    TCardRecordModel model;
    model.setFilter(f.db(), filter);
    QCOMPARE(column(model, QStringLiteral("rom")), roms);
}

// Runs statements that have different column lists and orders on one model, and checks that a
// value read by name comes from the statement being shown.
void TestRecordQueries::columnsByNameFollowEachQuery()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    addIssuedCard(f, "00000001", ctGuest, 101, at(Day, 9, 0));
    addIssuedCard(f, "00000002", ctMaster, QVariant(), at(Day, 10, 0));
    // One model, statements whose columns come in other orders: a value by
    // name is read from the column of the statement now shown.
    TRecordQueryModel model;
    model.runQuery(f.db(), QStringLiteral("SELECT rom, cardtype FROM makecardrecord ORDER BY rom"), {});
    // The upper-case ROM still finds the rom column, so lookup by name ignores case.
    QCOMPARE(column(model, QStringLiteral("ROM")), (QStringList{"00000001", "00000002"}));
    model.runQuery(f.db(), QStringLiteral("SELECT cardtype, holder, rom FROM makecardrecord ORDER BY rom DESC"), {});
    QCOMPARE(column(model, QStringLiteral("rom")), (QStringList{"00000002", "00000001"}));
    QCOMPARE(model.value(0, QStringLiteral("cardtype")).toInt(), int(ctMaster));
    model.runQuery(f.db(), QStringLiteral("SELECT holder FROM makecardrecord"), {});
    // A name the current statement lacks gives an invalid QVariant, not a value left over from the
    // earlier statement.
    QVERIFY(!model.value(0, QStringLiteral("rom")).isValid());
    // After clearRows a new query must still be read by name and row; row 1 is the second card.
    model.clearRows();
    model.runQuery(f.db(), QStringLiteral("SELECT rom FROM makecardrecord ORDER BY rom"), {});
    QCOMPARE(model.value(1, QStringLiteral("rom")).toString(), QStringLiteral("00000002"));
}

// Checks the shape of the type choices: AllTypes last and StaffPacket third from last. Before
// those three entries no choice may be the district card type. The second-to-last entry is not
// checked.
void TestRecordQueries::cardTypeChoicesLeavePacketTitleOut()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    const QList<TCardTypeChoice> choices = CardRecordQuery::CardTypeChoices(f.db());
    QVERIFY(choices.size() >= 3);
    QCOMPARE(choices.last().kind, TCardTypeChoice::AllTypes);
    QCOMPARE(choices.at(choices.size() - 3).kind, TCardTypeChoice::StaffPacket);
    for (qsizetype i = 0; i < choices.size() - 3; ++i)
        QVERIFY(choices.at(i).cardType != ctDistrict);
}

// The five names carry a quote, a percent sign, an underscore, a case difference and a non-ASCII
// letter, so each row checks that typed text matches as plain text ignoring case.
void TestRecordQueries::stayNamesAreFoundLiterally_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // With no text, all five stays come back in the order they were added.
        QTest::addRow("%s: empty finds every name", engine)
            << e << "" << QStringList{"O'Brien", "100% Li", "A_B", "ab", "Zoë"};
        QTest::addRow("%s: quote", engine) << e << "o'b" << QStringList{"O'Brien"};
        // Only 100% Li contains a percent sign, so the sign cannot act as a wildcard.
        QTest::addRow("%s: percent is a percent", engine) << e << "%" << QStringList{"100% Li"};
        QTest::addRow("%s: underscore is an underscore", engine) << e << "_" << QStringList{"A_B"};
        QTest::addRow("%s: any case", engine) << e << "AB" << QStringList{"ab"};
        QTest::addRow("%s: any case beyond ASCII", engine) << e << "ZOË" << QStringList{"Zoë"};
        QTest::addRow("%s: lower case beyond ASCII", engine) << e << "zoë" << QStringList{"Zoë"};
    }
}

// All five guests check in to room 101 at 10:00 on Day and have not left, so the InHouse state
// keeps every one of them and only the name decides.
void TestRecordQueries::stayNamesAreFoundLiterally()
{
    QFETCH(Engine, engine);
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    for (const char *name : {"O'Brien", "100% Li", "A_B", "ab", "Zoë"})
        addStay(f, name, 101, at(Day, 10, 0), at(Day.addDays(2), 12, 0));
    TStayRecordModel model;
    model.setFilter(f.db(), {typed, {}, {Day, Day}, {}, {}, TStayRecordFilter::InHouse});
    QCOMPARE(column(model, QStringLiteral("guestname")), names);
}

// Places four stays around a two-day span to test the span edges and the stay states.
void TestRecordQueries::stayDaysAndStates()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // One second before Day, so this stay must fall outside the span.
    addStay(f, "before", 101, at(Day.addDays(-1), 23, 59, 59), at(Day.addDays(1), 12, 0));
    addStay(f, "first", 101, at(Day, 0, 0), at(Day.addDays(1), 12, 0));
    addStay(f, "left", 102, at(Day, 9, 0), at(Day.addDays(1), 12, 0), at(Day.addDays(1), 11, 0));
    // At 23:59:59 on the span's last day, so the span must take in that whole day.
    addStay(f, "last", 103, at(Day.addDays(1), 23, 59, 59), at(Day.addDays(3), 12, 0));
    TStayRecordModel model;
    const TDaySpan twoDays{Day, Day.addDays(1)};
    model.setFilter(f.db(), {{}, {}, twoDays, {}, {}, TStayRecordFilter::All});
    QCOMPARE(column(model, "guestname"), (QStringList{"first", "left", "last"}));
    // InHouse drops left, the only stay with a departure.
    model.setFilter(f.db(), {{}, {}, twoDays, {}, {}, TStayRecordFilter::InHouse});
    QCOMPARE(column(model, "guestname"), (QStringList{"first", "last"}));
    // The fifth member, a span on Day+1, together with Left keeps only the stay that left at 11:00
    // that day.
    model.setFilter(f.db(), {{}, {}, twoDays, {}, TDaySpan{Day.addDays(1), Day.addDays(1)}, TStayRecordFilter::Left});
    QCOMPARE(column(model, "guestname"), (QStringList{"left"}));
    // Room 102 singles out left, even though first has the same planned departure.
    model.setFilter(f.db(), {{}, "102", twoDays, TDaySpan{Day.addDays(1), Day.addDays(1)}, {}, TStayRecordFilter::All});
    QCOMPARE(column(model, "guestname"), (QStringList{"left"}));
    // A room text that is not a number gives no rows at all.
    model.setFilter(f.db(), {{}, "102 OR 1=1", twoDays, {}, {}, TStayRecordFilter::All});
    QCOMPARE(model.rowCount(), 0);
}

// Clears with Day as the cut-off and checks that only closed, old rows go. Rows on Day itself
// count as old: the stay that left at 23:00 on Day, card 1 issued at 23:59:59 on Day, and the door
// record on Day are each cleared. Rows after Day, the open stay and card 2 with status 0 stay.
void TestRecordQueries::clearingLeavesLiveRows()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    const QDate cutOff = Day;
    addStay(f, "closed, left on the day", 101, at(Day.addDays(-5), 9, 0), at(Day.addDays(3), 12, 0), at(Day, 23, 0));
    addStay(f, "open, planned departure passed", 102, at(Day.addDays(-5), 9, 0), at(Day.addDays(-1), 12, 0));
    addStay(f, "closed after the day", 103, at(Day.addDays(-5), 9, 0), at(Day.addDays(1), 12, 0),
            at(Day.addDays(1), 0, 0));
    // Cards 1 and 3 both have status 1, and only their issue times, Day against Day+1, put them on
    // either side of the cut-off.
    addIssuedCard(f, "00000001", ctGuest, 101, at(Day, 23, 59, 59), 1);
    addIssuedCard(f, "00000002", ctGuest, 102, at(Day.addDays(-30), 8, 0), 0);
    addIssuedCard(f, "00000003", ctGuest, 103, at(Day.addDays(1), 0, 0), 1);
    // A card still valid keeps its cancelled rows however old: a packet
    // card's rows name its rooms; a card written again keeps the rows a
    // failed rewrite gives back.
    const QVariant packetIssued = SqlDate::toSql(at(Day.addDays(-30), 8, 0));
    // Card 4 gets three rows: a roomless row with status 0 and two rows with rooms 101 and 102 and
    // status 1. The later checks expect all three to survive.
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, district, cardstatus, inputtime) VALUES "
                          "('00000004', 6, NULL, 3, 0, ?), ('00000004', 6, 101, 3, 1, ?), "
                          "('00000004', 6, 102, 3, 1, ?)"),
           {packetIssued, packetIssued, packetIssued});
    // Card 5 has an old row with status 1 and a newer row with status 0; both are expected to
    // stay.
    addIssuedCard(f, "00000005", ctGuest, 104, at(Day.addDays(-30), 8, 0), 1);
    addIssuedCard(f, "00000005", ctGuest, 104, at(Day.addDays(1), 8, 0), 0);
    // Confirms the packet-card lock lookup works before clearing, so the same check afterwards
    // shows the rooms it reads survived.
    QVERIFY(NetworkLockLists(f.db()).GetPacketCardLocks(QStringLiteral("00000004")));
    f.exec(
        QStringLiteral(
            "INSERT INTO opendoorrecord (room, rom, cardtype, opentime) VALUES (101, '00000001', 4, ?), (101, '00000001', 4, ?)"),
        {SqlDate::toSql(at(Day, 10, 0)), SqlDate::toSql(at(Day.addDays(1), 10, 0))});

    OldDataClearing clearing(f.db());
    const TOldDataChoice all{true, true, true, cutOff};
    // Only an administrator clears.
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    QVERIFY_THROWS_EXCEPTION(TServiceRefused, clearing.clear(all));
    LockSystemInfo.GroupID = 1;
    // count() must give the same totals that clear() then removes, one in each table.
    const TOldDataCounts counted = clearing.count(all);
    QCOMPARE(counted.stays, 1);
    QCOMPARE(counted.issuedCards, 1);
    QCOMPARE(counted.doorRecords, 1);
    const TOldDataCounts cleared = clearing.clear(all);
    QCOMPARE(cleared.stays, 1);
    QCOMPARE(cleared.issuedCards, 1);
    QCOMPARE(cleared.doorRecords, 1);
    // Two of the three stays remain, including the open stay whose planned departure has passed.
    QCOMPARE(f.count("SELECT COUNT(*) FROM guestinrecord WHERE guestname = 'open, planned departure passed'"), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM guestinrecord"), 2);
    QCOMPARE(f.count("SELECT COUNT(*) FROM makecardrecord WHERE rom IN ('00000002', '00000003')"), 2);
    // All three card 4 rows and both card 5 rows remain.
    QCOMPARE(f.count("SELECT COUNT(*) FROM makecardrecord WHERE rom IN ('00000004', '00000005')"), 5);
    QVERIFY(NetworkLockLists(f.db()).GetPacketCardLocks(QStringLiteral("00000004")));
    // Only the door record from Day+1 remains.
    QCOMPARE(f.count("SELECT COUNT(*) FROM opendoorrecord"), 1);
    QVERIFY(OldDataClearing::mayClear(1));
    QVERIFY(!OldDataClearing::mayClear(2));
}

// Exports the in-house guest list and reads it back from disk.
void TestRecordQueries::exportedGuestsReadBack()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // Card 1 is the plain in-house case. Card 2 has status 1 and card 3 is a master card; the
    // expected sheet has neither.
    addIssuedCard(f, "00000001", ctGuest, 101, at(Day, 9, 0), 0, "ID-1");
    addIssuedCard(f, "00000002", ctGuest, 101, at(Day, 9, 0), 1, "gone");
    addIssuedCard(f, "00000003", ctMaster, 101, at(Day, 9, 0), 0);
    addIssuedCard(f, "00000004", ctGuest, 999, at(Day, 9, 0), 0, "ID-4");   // its room no longer exists
    TRecordQueryModel model;
    model.runQuery(f.db(), DataExport::Statement(DataExport::List::GuestsInHouse));
    QTemporaryDir folder;
    const QString file = folder.filePath("guests.xlsx");
    QString error;
    // Exports model columns 1, 2, 3 and 7; the error text becomes the failure message.
    QVERIFY2(ListExport::WriteModelXlsx(&model, {1, 2, 3, 7}, file, "guests", &error), qPrintable(error));
    const QList<QStringList> rows = readSheet(file);
    // A header and two data rows, for cards 1 and 4.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).mid(0, 4), (QStringList{"ID-1", "101", "R101", "00000001"}));
    QCOMPARE(rows.at(2).value(0), QStringLiteral("ID-4"));
    // The name cell for room 999 is empty, since roominfo has no such room.
    QCOMPARE(rows.at(2).value(2), QString());

    model.runQuery(f.db(), DataExport::Statement(DataExport::List::Rooms));
    // The Rooms list has one row for each roominfo row.
    QCOMPARE(model.rowCount(), f.count("SELECT COUNT(*) FROM roominfo"));
}

// Writes a card list too long to fetch at once, once streamed from the model and once through a
// proxy. It checks that both files are byte-equal, that streaming leaves the model unfetched, and
// what the computed type cells show.
void TestRecordQueries::streamedExportShowsTheList()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // Packet 31 is the packet the district card below names in its district column.
    f.exec(QStringLiteral("INSERT INTO Packet_Info (packet_id, packet_name, PacketType) VALUES (31, 'Lobby', 1)"));
    const auto addCard = [&f](const QString &rom, int type, const QVariant &room, int district, const QDateTime &issued,
                              const QDateTime &start = {}, const QDateTime &end = {}) {
        f.exec(QStringLiteral(
                   "INSERT INTO makecardrecord (rom, cardtype, room, district, starttime, endtime, cardstatus, "
                   "holder, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, 0, 'Guest', 'SYSTEM', ?)"),
               {rom, type, room, district, SqlDate::toSql(start), SqlDate::toSql(end), SqlDate::toSql(issued)});
    };
    // The cards whose shown type is computed (a packet card's kind looked up
    // while the rows stream, the close/open loss card), a card without room
    // or dates, and enough plain cards that the list fetches in batches.
    addCard("00000001", ctDistrict, QVariant(), 31, at(Day, 8, 0));
    // The loss card's district column holds ltCloseOpenCard, which shows TextCloseOpenCard as its
    // type.
    addCard("00000002", ctLoss, QVariant(), ltCloseOpenCard, at(Day, 8, 1));
    addCard("00000003", ctMaster, QVariant(), 0, at(Day, 8, 2));
    {
        // One transaction around the 300 inserts, committed once, ends the block; the card numbers
        // run G plus seven digits, so i = 5 gives G0000005.
        Sql::Transaction transaction(f.db());
        for (int i = 0; i < 300; ++i)
            addCard(QStringLiteral("G%1").arg(i, 7, 10, QLatin1Char('0')), ctGuest, 101, 0, at(Day, 9, 0, i % 60),
                    at(Day, 12, 0), at(Day.addDays(2), 12, 0));
        transaction.commit();
    }
    TCardRecordModel model;
    model.setFilter(f.db(), oneDay());
    // SQLite must leave rows unfetched here; on the other engine the test only records what it
    // got.
    const bool fetchedInBatches = model.canFetchMore();
    if (engine == Engine::Sqlite)
        QVERIFY(fetchedInBatches);
    // Columns hidden and moved as a window may show them: end, type, card
    // number, issued, room, room name.
    const QList<int> columns{8, 0, 1, 6, 4, 5};
    QTemporaryDir folder;
    const QString streamed = folder.filePath("streamed.xlsx");
    const QString fromModel = folder.filePath("model.xlsx");
    QString error;
    // Streams the rows straight from the query, so the call after it can check that the model
    // itself was not filled.
    QVERIFY2(ListExport::WriteModelXlsx(&model, columns, streamed, "cards", &error), qPrintable(error));
    QCOMPARE(model.canFetchMore(), fetchedInBatches);   // the list was not read whole
    // The list's own rows, through a view's proxy as a sorted list has them.
    QIdentityProxyModel proxy;
    // Reading through a proxy goes by the model's own rows, which the next check shows were all
    // fetched.
    proxy.setSourceModel(&model);
    QVERIFY2(ListExport::WriteModelXlsx(&proxy, columns, fromModel, "cards", &error), qPrintable(error));
    QVERIFY(!model.canFetchMore());
    // Both ways of writing must give the same stored sheet.
    QCOMPARE(storedSheet(streamed), storedSheet(fromModel));

    const QList<QStringList> rows = readSheet(streamed);
    // One header, three special cards and 300 guest cards.
    QCOMPARE(rows.size(), 304);
    // The district card has no end time, so its first cell is empty; it has no room either, so its
    // room cells drop off the end of the row.
    QCOMPARE(rows.at(1), (QStringList{"", VelLang.GetValue(TextDistrictCard), "00000001", "2026-03-10 08:00:00"}));
    QCOMPARE(rows.at(2).value(1), VelLang.GetValue(TextCloseOpenCard));
    QCOMPARE(rows.at(3).mid(1, 3),
             (QStringList{model.data(model.index(2, 0)).toString(), "00000003", "2026-03-10 08:02:00"}));
    QVERIFY(!rows.at(3).value(1).isEmpty());
    QCOMPARE(rows.at(3).size(), 4);   // no room: the room cells are empty
    // The first guest card fills all six columns. The raw check after it reads cell E5, which is
    // the fifth column, room, in the sheet's fifth row, the same row as rows.at(4), and accepts a
    // number cell with or without style 0.
    QCOMPARE(rows.at(4), (QStringList{"2026-03-12 12:00:00", model.data(model.index(3, 0)).toString(), "G0000000",
                                      "2026-03-10 09:00:00", "101", "R101"}));
    // The room number is stored as a number, its name as text.
    QVERIFY(storedSheet(streamed).contains(R"(<c r="E5" s="0"><v>101</v></c>)")
            || storedSheet(streamed).contains(R"(<c r="E5"><v>101</v></c>)"));
}

void TestRecordQueries::streamedExportRefusesTooManyRows()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    // One row more than a sheet holds below its header row.
    constexpr int SheetRows = 1048576;
    TRecordQueryModel model;
    // The recursive CTE yields the integers from 1 up to the bound parameter, one per row.
    model.runQuery(f.db(),
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "SELECT i FROM n"),
                   {SheetRows});
    QTemporaryDir folder;
    const QString file = folder.filePath("all.xlsx");
    QString error;
    // The export must fail with TooLarge rather than write a sheet that is cut short.
    QVERIFY(!ListExport::WriteModelXlsx(&model, {0}, file, "all", &error));
    QCOMPARE(error, VelText("ListExport", "TooLarge"));
    // Listing hidden files too shows that no partial or temporary file is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // One row fewer fits.
    model.runQuery(f.db(),
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "SELECT i FROM n"),
                   {SheetRows - 1});
    // Now SheetRows - 1 data rows plus the header fill the sheet exactly, and the same path must
    // succeed.
    QVERIFY2(ListExport::WriteModelXlsx(&model, {0}, file, "all", &error), qPrintable(error));
    QVERIFY(QFileInfo(file).size() > 0);
}

QTEST_MAIN(TestRecordQueries)
#include "tst_recordqueries.moc"
