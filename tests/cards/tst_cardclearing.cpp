// A card on the simulated encoder prepared for rewriting, on SQLite and
// PostgreSQL: a registered guest card is taken back (card erased, stay
// closed, rows revoked) only after the operator agreed and only when the
// erase succeeded; an unregistered card is left to be written.

#include "support/LookupFixture.h"
#include "cards/CardClearing.h"
#include "cards/CardRecords.h"
#include "cards/Lock.h"
#include "core/CardLookup.h"
#include "core/CardNumber.h"
#include "core/LockSystemInfo.h"
#include "core/RoomLookup.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

// What the operator is asked and shown during one test.
struct Operator {
    QStringList questions;
    QList<int> encoderResults;
    bool agrees = true;
    std::function<void()> whileAsked;

    TCardReusePrompts prompts()
    {
        const auto answer = [this](const QString &text) {
            questions << text;
            if (whileAsked)
                whileAsked();
            return agrees;
        };
        return {answer, answer, [this](int code) { encoderResults << code; }};
    }
};

// Encodes a guest card for the room on the card lying on the encoder and
// records it as the check-in does: row, open stay, room occupied.
QString checkIn(LookupFixture &f, int room)
{
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        return QString();
    card.Room[0] = quint16(room);
    card.StartTime = DateTimeToLockTime(Now.addDays(-1));
    card.EndTime = DateTimeToLockTime(Now.addDays(1));
    card.enOverride = 1;
    if (Encoder().MakeGuestCard(card) != 1)
        return QString();
    card.FlagBit[0] = ctGuest;
    RecordMadeCard(f.db(), card, room, QStringLiteral("Guest"), QStringLiteral("OK"), Now);
    const QString rom = CardNumber::RomToHex(card.Rom);
    f.addStay(room, rom);
    RoomLookup(f.db()).SetRoomState(5, room);
    return rom;
}

int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

int openStays(LookupFixture &f, int room)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room});
}

}

class TestCardClearing : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { LockSystemInfo.NetWorkLock = 0; }
    void registeredGuestCard_data();
    void registeredGuestCard();
    void unregisteredCard_data() { addEngineRows(); }
    void unregisteredCard();
    void otherKindOfCard_data();
    void otherKindOfCard();
};

void TestCardClearing::registeredGuestCard_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("room");
    for (Engine e : AllEngines)
        for (const char *situation : {"operator agrees", "operator refuses", "card removed while asking",
                                      "network lock room"})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), situation)))
                << e << QString::fromLatin1(situation)
                << (QLatin1String(situation) == QLatin1String("network lock room") ? 201 : 101);
}

void TestCardClearing::registeredGuestCard()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, room);
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    encoder.createCard();
    const QString rom = checkIn(f, room);
    QVERIFY(!rom.isEmpty());

    Operator desk;
    desk.agrees = situation != QLatin1String("operator refuses");
    if (situation == QLatin1String("card removed while asking"))
        desk.whileAsked = [&] { encoder.remove(); };
    if (situation == QLatin1String("network lock room"))
        LockSystemInfo.NetWorkLock = 1;

    const TCardClearResult result = ClearCardOnEncoder(f.db(), desk.prompts(), Now);
    QCOMPARE(desk.questions.size(), 1);
    QVERIFY2(desk.questions[0].contains(QString::number(room)), qPrintable(desk.questions[0]));
    QCOMPARE(result.rom, rom);

    const bool takenBack = desk.agrees && situation != QLatin1String("card removed while asking");
    QCOMPARE(result.tookBack, takenBack);
    QCOMPARE(validRows(f, rom), takenBack ? 0 : 1);
    QCOMPARE(openStays(f, room), takenBack ? 0 : 1);
    QCOMPARE(RoomLookup(f.db()).GetRoomState(room), takenBack ? 0 : 5);

    QCOMPARE(result.refused, !desk.agrees);
    if (situation == QLatin1String("operator refuses")) {
        QCOMPARE(result.code, -1);
    } else if (situation == QLatin1String("card removed while asking")) {
        QCOMPARE(result.code, int(erNoCard));
        QCOMPARE(desk.encoderResults, QList<int>{result.code});
        return;
    } else {
        QCOMPARE(result.code, 1);
        QCOMPARE(result.rooms[0], room);
        QList<int> lockRooms;
        for (const TNetworkLockInfo &lock : result.reach.locks)
            lockRooms << lock.Room;
        QCOMPARE(lockRooms, room == 201 ? QList<int>{201} : QList<int>{});
    }
    // The card itself: erased when taken back, untouched otherwise.
    TLock_Make after;
    QCOMPARE(ReadCardToLockMake(after), 1);
    QCOMPARE(CardNumber::RomToHex(after.Rom), rom);
    QCOMPARE(int(after.Room[0]), takenBack ? 0 : room);
    QVERIFY(desk.encoderResults.isEmpty());
}

void TestCardClearing::unregisteredCard()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();

    // No card on the reader: the failure is shown and returned.
    Operator desk;
    const TCardClearResult none = ClearCardOnEncoder(f.db(), desk.prompts(), Now);
    QVERIFY(none.code != 1);
    QCOMPARE(desk.encoderResults, QList<int>{none.code});

    // A card no row knows: nothing asked, nothing recorded, ready to write.
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    const TCardClearResult result = PrepareCardForWriting(f.db(), card, desk.prompts(), Now);
    QCOMPARE(result.code, 1);
    QVERIFY(!result.tookBack);
    QVERIFY(desk.questions.isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 0);
}

void TestCardClearing::otherKindOfCard_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("agrees");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: overwrite").arg(engineName(e)))) << e << true;
        QTest::newRow(qPrintable(QStringLiteral("%1: keep").arg(engineName(e)))) << e << false;
    }
}

void TestCardClearing::otherKindOfCard()
{
    QFETCH(Engine, engine);
    QFETCH(bool, agrees);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    card.StartTime = DateTimeToLockTime(Now);
    card.EndTime = DateTimeToLockTime(Now.addDays(30));
    QCOMPARE(Encoder().MakeChiefCard(card), 1);
    card.FlagBit[0] = ctMaster;
    RecordMadeCard(f.db(), card, 0, QStringLiteral("Manager"), QString(), Now);
    const QString rom = CardNumber::RomToHex(card.Rom);

    Operator desk;
    desk.agrees = agrees;
    TLock_Make read;
    QCOMPARE(ReadCardToLockMake(read), 1);
    const TCardClearResult result = PrepareCardForWriting(f.db(), read, desk.prompts(), Now);
    // Asked once, whether to overwrite a card registered as a master card (title "10" of a new database).
    QCOMPARE(desk.questions.size(), 1);
    QVERIFY2(desk.questions[0].contains(QStringLiteral("10")), qPrintable(desk.questions[0]));
    QCOMPARE(result.code, agrees ? 1 : -1);
    QCOMPARE(result.refused, !agrees);
    QCOMPARE(validRows(f, rom), agrees ? 0 : 1);
    TLock_Make after;
    QCOMPARE(ReadCardToLockMake(after), 1);
    QCOMPARE(int(after.FlagBit[0]), agrees ? 0 : int(ctMaster));
}

QTEST_GUILESS_MAIN(TestCardClearing)
#include "tst_cardclearing.moc"
