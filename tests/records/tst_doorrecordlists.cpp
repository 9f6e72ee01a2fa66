// The door records of S70 staff cards and the power-switch log, on SQLite
// and PostgreSQL: record blocks are checked and decoded as the card keeps
// them, a card read twice stores each record once, searches take whole days
// and find records of cards without an issued-card row, and only the rows
// listed are deleted.

#include "support/SimulatedEncoder.h"
#include "support/TestSupport.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/SqlDate.h"
#include "hotel/SwitchOperatorLog.h"
#include "records/S70Records.h"
#include "records/SwitchOperatorRecords.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

const QDateTime Day(QDate(2025, 3, 2), QTime(0, 0));

// A data area with one block: record A and record B as given (7 words
// each), word 14 spare, word 15 the check sum unless told.
TS70CardData oneBlock(std::array<quint16, 7> a, std::array<quint16, 7> b, quint16 spare = 0,
                      std::optional<quint16> sum = std::nullopt)
{
    TS70CardData data{};
    int total = spare;
    for (int i = 0; i < 7; ++i) {
        data[i] = a[i];
        data[7 + i] = b[i];
        total += a[i] + b[i];
    }
    data[14] = spare;
    data[15] = sum ? *sum : quint16(total & 0xFF);
    return data;
}

}

class TestDoorRecordLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void decodeBlocks_data();
    void decodeBlocks();
    void readStoresEachRecordOnce_data() { addEngineRows(); }
    void readStoresEachRecordOnce();
    void searchTakesWholeDays_data() { addEngineRows(); }
    void searchTakesWholeDays();
    void switchLogTakesWholeDays_data() { addEngineRows(); }
    void switchLogTakesWholeDays();
};

void TestDoorRecordLists::decodeBlocks_data()
{
    QTest::addColumn<TS70CardData>("data");
    QTest::addColumn<QList<TS70DoorRecord>>("records");
    QTest::addColumn<int>("blocksRefused");
    const std::array<quint16, 7> a{25, 3, 2, 8, 15, 1, 50};   // room 306 at 2025-03-02 08:15
    const std::array<quint16, 7> b{25, 3, 3, 23, 59, 0, 101};
    const TS70DoorRecord ra{306, QDateTime(QDate(2025, 3, 2), QTime(8, 15))};
    const TS70DoorRecord rb{101, QDateTime(QDate(2025, 3, 3), QTime(23, 59))};
    const std::array<quint16, 7> zeros{};
    QTest::newRow("two records") << oneBlock(a, b) << QList<TS70DoorRecord>{ra, rb} << 0;
    QTest::newRow("empty slot B") << oneBlock(a, zeros) << QList<TS70DoorRecord>{ra} << 0;
    QTest::newRow("A no date, B kept") << oneBlock({25, 2, 30, 8, 0, 0, 1}, b) << QList<TS70DoorRecord>{rb} << 0;
    QTest::newRow("all zeros") << TS70CardData{} << QList<TS70DoorRecord>{} << 0;
    QTest::newRow("wrong sum") << oneBlock(a, b, 0, 7) << QList<TS70DoorRecord>{} << 1;
    // Words 0-14 summing to 300: only 44 (300 & 0xFF) passes, never 300.
    const std::array<quint16, 7> big{25, 3, 2, 8, 15, 0, 204};
    QTest::newRow("sum 300, check 44") << oneBlock(big, zeros, 43, 44)
                                       << QList<TS70DoorRecord>{{204, QDateTime(QDate(2025, 3, 2), QTime(8, 15))}} << 0;
    QTest::newRow("sum 300, check 300") << oneBlock(big, zeros, 43, 300) << QList<TS70DoorRecord>{} << 1;
}

void TestDoorRecordLists::decodeBlocks()
{
    QFETCH(TS70CardData, data);
    QFETCH(QList<TS70DoorRecord>, records);
    QFETCH(int, blocksRefused);
    TempProgramFolder home;
    TDebugLog::SetLogEnabled(true);
    const auto logOff = qScopeGuard([] { TDebugLog::SetLogEnabled(false); });
    QCOMPARE(DecodeS70StaffRecords(data), records);
    // Each block that fails its check sum leaves the line "CHECK ERROR!!!".
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    QCOMPARE(logged.count(QStringLiteral(")=:CHECK ERROR!!!")), blocksRefused);
}

void TestDoorRecordLists::readStoresEachRecordOnce()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    const QString number = encoder.createCard(true);
    int exitCode = -1;
    const QString loaded = encoder.cardsim({QStringLiteral("load-records"), QStringLiteral("-")}, &exitCode,
                                           "101,4,2025-03-02 08:15,\n102,4,2025-03-02 09:30,\n");
    QVERIFY2(exitCode == 0, qPrintable(loaded));

    // The card was given out by saving its number on a staff member.
    f.exec(QStringLiteral("INSERT INTO staffer (staffername, cardnumber) VALUES (?, ?)"),
           {QStringLiteral("Zhang"), number});
    S70RecordService service(f.db());
    QList<int> ids;
    for (int pass = 0; pass < 2; ++pass) {
        const TS70Reading reading = service.Read();
        QCOMPARE(reading.code, 1);
        QCOMPARE(reading.rom, number);
        QCOMPARE(reading.rows.size(), 2);
        QCOMPARE(reading.rows.at(1).room, 102);
        QCOMPARE(reading.rows.at(1).holder, QStringLiteral("Zhang"));
        QCOMPARE(reading.rows.at(1).time, QDateTime(QDate(2025, 3, 2), QTime(9, 30)));
        QCOMPARE(reading.stored, pass == 0 ? 2 : 0);
        // Rows just read carry their stored IDs, new or found, so the list
        // can be cleared at once.
        QList<int> readIds{reading.rows.at(0).id, reading.rows.at(1).id};
        QVERIFY(!readIds.contains(0));
        if (pass == 1)
            QCOMPARE(readIds, ids);
        ids = readIds;
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord WHERE rom = ?"), {number}), 2);
    QCOMPARE(service.Delete(ids.mid(0, 1)), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord WHERE rom = ?"), {number}), 1);
    QCOMPARE(service.Read().stored, 1);

    // An M1 card is no S70 card: the encoder says so and nothing is stored.
    encoder.createCard();
    QVERIFY(service.Read().code != 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 2);
}

void TestDoorRecordLists::searchTakesWholeDays()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    const auto record = [&](const QString &rom, int room, const QDateTime &time, int type = 3) {
        f.exec(QStringLiteral("INSERT INTO opendoorrecord (cardtype, rom, room, opentime) VALUES (?, ?, ?, ?)"),
               {type, rom, room, SqlDate::toSql(time)});
    };
    record(QStringLiteral("AAAA0001"), 101, Day.addSecs(-1));              // the evening before
    record(QStringLiteral("AAAA0001"), 102, Day);                          // midnight at the start
    record(QStringLiteral("AAAA0001"), 103, Day.addDays(2).addSecs(-1));   // 23:59:59 on the last day
    record(QStringLiteral("BBBB0002"), 104, Day.addDays(1), 15);           // a card never issued
    record(QStringLiteral("AAAA0001"), 105, Day.addDays(2));               // the day after
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, holder, cardstatus, inputtime) "
                          "VALUES ('AAAA0001', 3, 'Old', 1, ?), ('AAAA0001', 3, 'Li', 0, ?)"),
           {SqlDate::toSql(Day.addYears(-1)), SqlDate::toSql(Day.addDays(-1))});

    f.exec(QStringLiteral("INSERT INTO staffer (staffername, cardnumber) VALUES ('Wang', 'BBBB0002')"));
    S70RecordService service(f.db());
    TS70Search search;
    search.from = Day.date();
    search.to = Day.date().addDays(1);
    QList<int> rooms;
    QList<TS70RecordRow> rows = service.Search(search);
    for (const TS70RecordRow &row : rows)
        rooms << row.room;
    QCOMPARE(rooms, (QList<int>{102, 104, 103}));
    QCOMPARE(rows.at(0).holder, QStringLiteral("Li"));     // the latest issue
    QCOMPARE(rows.at(1).holder, QStringLiteral("Wang"));   // a staff member's saved card number
    // The kind is the name of the card type itself (check-out cards are type 15).
    QCOMPARE(rows.at(1).kind, f.scalar(QStringLiteral("SELECT c_title FROM cardtype WHERE ID = 15")).toString());
    QVERIFY(!rows.at(1).kind.isEmpty());

    search.byHolder = true;
    search.holder = QStringLiteral("Li");
    QCOMPARE(service.Search(search).size(), 2);
    search.holder.clear();
    search.cardNumber = QStringLiteral("bbbb0002");
    QCOMPARE(service.Search(search).size(), 1);

    // Clearing deletes the rows listed, not every door record.
    QCOMPARE(service.Delete({rows.at(0).id, rows.at(1).id}), 2);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM opendoorrecord")), 3);
}

void TestDoorRecordLists::switchLogTakesWholeDays()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    const auto log = [&](int room, const QDateTime &when) {
        AddSwitchOperatorRecord(f.db(), QStringLiteral("card"), room, QStringLiteral("Li"), QStringLiteral("AAAA0001"),
                                when);
    };
    log(305, Day.addDays(1).addSecs(-1));   // 23:59:59, listed
    log(101, Day.addSecs(3600));
    log(305, Day.addSecs(60));
    log(305, Day.addDays(1));   // the next day

    const TReportRows all = SwitchOperatorRecords(f.db(), Day.date(), Day.date());
    QCOMPARE(all.rowCount(), 3);
    QCOMPARE(all.value(0, QStringLiteral("Room")).toInt(), 101);   // by room, then time
    QCOMPARE(all.text(2, QStringLiteral("OperatorTime")), QStringLiteral("2025-03-02 23:59:59"));

    std::optional<int> room;
    QVERIFY(ParseRoomFilter(QStringLiteral(" 305 "), room));
    QCOMPARE(SwitchOperatorRecords(f.db(), Day.date(), Day.date(), room).rowCount(), 2);
    QVERIFY(ParseRoomFilter(QString(), room));
    QVERIFY(!room);
    QVERIFY(!ParseRoomFilter(QStringLiteral("30a"), room));
}

QTEST_MAIN(TestDoorRecordLists)
#include "tst_doorrecordlists.moc"
