// Task cards on simulated S70 cards, on SQLite and PostgreSQL: a card for
// 224 rooms is written, recorded once and read back room by room; too many
// rooms, rooms outside the operator's limit, an M1 card and a chip that
// still holds another card are refused, and nothing recorded stays behind.

#include "support/CheckInSupport.h"
#include "support/LookupFixture.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardRecords.h"
#include "cards/LockTime.h"
#include "cards/TaskCard.h"
#include "hotel/CardNumber.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"

#include <QtTest>

namespace {

// Both times derive from the fixture clock, which the service also reads, so the period does not
// depend on the real time: 08:00 today to 17:45 three days later.
const QDateTime Now = fixtureNow();
const QDateTime Start(Now.date(), QTime(8, 0));
const QDateTime End(Now.date().addDays(3), QTime(17, 45));

// Consecutive room numbers from 1000, so a count of 3 gives 1000, 1001, 1002, clear of the 101,
// 102 and 201 used in refusals.
QList<int> manyRooms(int count)
{
    QList<int> rooms;
    for (int i = 0; i < count; ++i)
        rooms << 1000 + i;
    return rooms;
}

// Each room's floor is 1 + room % 3 and its name is T plus the number, so 1000 lands on floor 2
// and 1002 on floor 1; fullCardReadBack checks both values per room.
void addRooms(LookupFixture &f, const QList<int> &rooms)
{
    for (int room : rooms)
        f.addRoom(room, 1, 1 + (room % 3), 1, 0, QString(), QString(), 1, QStringLiteral("T%1").arg(room));
}

// With no kind given, the request uses kind 2, which kinds() shows maps to card type 4.
TTaskCardRequest request(const QList<int> &rooms, int kind = 2)
{
    TTaskCardRequest r;
    r.kind = kind;
    r.start = Start;
    r.end = End;
    r.rooms = rooms;
    return r;
}

}

// Needed so TTaskCardStatus can be a data column in refusals_data and be read with QFETCH.
Q_DECLARE_METATYPE(TTaskCardStatus)

class TestTaskCard : public QObject {
    Q_OBJECT

private slots:
    // Each test function runs between two calls of resetSettings, so it starts from, and leaves
    // behind, the same settings.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void kinds();
    void fullCardReadBack_data() { addEngineRows(); }
    void fullCardReadBack();
    void refusals_data();
    void refusals();
};

// Kinds 0 to 2 map to card types 2, 11 and 4; kind 3 gives 0, and type 5, which belongs to no
// kind, gives -1.
void TestTaskCard::kinds()
{
    QCOMPARE(TaskCardTypeOfKind(0), 2);
    QCOMPARE(TaskCardTypeOfKind(1), 11);
    QCOMPARE(TaskCardTypeOfKind(2), 4);
    QCOMPARE(TaskCardTypeOfKind(3), 0);
    QCOMPARE(TaskCardKindOfType(11), 1);
    QCOMPARE(TaskCardKindOfType(5), -1);
}

void TestTaskCard::fullCardReadBack()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    // The full capacity, TaskCardRooms rooms, so the read-back covers every slot on the card.
    const QList<int> rooms = manyRooms(TaskCardRooms);
    addRooms(f, rooms);
    const QString rom = encoder.createCard(true);
    TaskCardService service(f.db(), Encoder(), [] { return Now; });

    // Made twice on the same chip: the card is rewritten, one row stays valid.
    QVERIFY(service.Make(request(rooms.mid(0, 3), 0)).ok());
    const TTaskCardResult made = service.Make(request(rooms, 1));
    QVERIFY2(made.ok(), qPrintable(TaskCardService::ResultText(made)));
    QCOMPARE(made.rom, rom);
    // Exactly one valid row remains for the chip, and it carries type 11 (kind 1), so the first
    // record no longer counts as valid.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                    "cardtype = ?"),
                     {rom, 11}),
             1);

    // Code 1 means the read succeeded; rooms must come back in the order requested.
    const TTaskCardReading read = service.Read();
    QCOMPARE(read.code, 1);
    QCOMPARE(read.kind, 1);
    QCOMPARE(read.rom, rom);
    QCOMPARE(read.start, Start);
    QCOMPARE(read.end, End);
    QCOMPARE(read.rooms.size(), TaskCardRooms);
    for (int i = 0; i < TaskCardRooms; ++i) {
        QCOMPARE(read.rooms[i].room, rooms[i]);
        QCOMPARE(read.rooms[i].name, QStringLiteral("T%1").arg(rooms[i]));
        QCOMPARE(read.rooms[i].floor, 1 + (rooms[i] % 3));
    }
}

void TestTaskCard::refusals_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<TTaskCardStatus>("status");
    QTest::addColumn<int>("code");
    // Code 0 marks refusals the service makes itself; the last two carry the encoder's error.
    const QList<std::tuple<const char *, TTaskCardStatus, int>> cases{
        {"225 rooms", TTaskCardStatus::TooManyRooms, 0},
        {"no rooms", TTaskCardStatus::NoRooms, 0},
        {"end equal to the start", TTaskCardStatus::EmptyPeriod, 0},
        {"end before the start", TTaskCardStatus::EmptyPeriod, 0},
        {"room outside the operator's limit", TTaskCardStatus::NotPermitted, 0},
        {"M1 card", TTaskCardStatus::EncoderFailed, int(erWrongKind)},
        {"chip holds a guest card", TTaskCardStatus::EncoderFailed, int(erCardNotEmpty)},
    };
    for (Engine e : AllEngines)
        for (const auto &[name, status, code] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << status << code;
}

void TestTaskCard::refusals()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(TTaskCardStatus, status);
    QFETCH(int, code);
    OPEN_ENCODER_HOTEL(f, engine);
    QList<int> rooms{101, 102, 201};
    // Only the M1 row asks for a chip with false, which the service refuses as the wrong kind.
    QString rom = encoder.createCard(situation != QLatin1String("M1 card"));
    if (situation == QLatin1String("225 rooms"))
        rooms = manyRooms(TaskCardRooms + 1);
    if (situation == QLatin1String("no rooms"))
        rooms.clear();
    // Group 2 may use room 101 only, while the request also asks for 102 and 201.
    if (situation == QLatin1String("room outside the operator's limit")) {
        f.exec(QStringLiteral(
            "INSERT INTO groups (ID, groupname, timecard, ClientCard, checkin) VALUES (2, 'Desk', 1, 1, 1)"));
        f.exec(QStringLiteral("INSERT INTO operatorroomlimit (groupid, room) VALUES (2, 101)"));
        LockSystemInfo.MakeUser = QStringLiteral("anna");
        LockSystemInfo.GroupID = 2;
    }
    // A guest card is written to the chip and recorded first, so the chip is not empty; the count
    // of valid rows taken below already includes that record.
    if (situation == QLatin1String("chip holds a guest card")) {
        TLock_Make guest;
        QCOMPARE(LibraryCardEncoder().readCard(guest), 1);
        guest.StartTime = DateTimeToLockTime(Start);
        guest.EndTime = DateTimeToLockTime(End);
        guest.Room[0] = 101;
        QCOMPARE(Encoder().MakeGuestCard(guest), 1);
        guest.FlagBit[0] = ctGuest;
        RecordMadeCard(f.db(), guest, 101, QStringLiteral("Guest"), QStringLiteral("OK"), Now);
    }
    // The chip image and the valid-row count are taken before Make; every refusal must leave both
    // exactly as they were.
    const QByteArray before = encoder.image(rom);
    const int valid = f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0"));
    TaskCardService service(f.db(), Encoder(), [] { return Now; });

    TTaskCardRequest asked = request(rooms);
    if (situation == QLatin1String("end equal to the start"))
        asked.end = asked.start;
    if (situation == QLatin1String("end before the start"))
        asked.end = asked.start.addSecs(-60);
    const TTaskCardResult result = service.Make(asked);
    QCOMPARE(result.status, status);
    QCOMPARE(result.code, code);
    // Every refusal must also have a text to show.
    QVERIFY(!TaskCardService::ResultText(result).isEmpty());
    QCOMPARE(encoder.image(rom), before);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardstatus = 0")), valid);
}

QTEST_MAIN(TestTaskCard)
#include "tst_taskcard.moc"
