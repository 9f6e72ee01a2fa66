// A card on the simulated encoder prepared for rewriting, on SQLite and
// PostgreSQL: a registered guest card is taken back (card erased, stay
// closed, rows revoked) only after the operator agreed and only when the
// erase succeeded; an unregistered card is left to be written, and a card
// that reads blank is not erased again.

#include "support/LookupFixture.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardClearing.h"
#include "cards/CardRecords.h"
#include "cards/Lock.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/RoomLookup.h"
#include "core/LockSystemInfo.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

// What the operator is asked and shown during one test.
struct Operator {
    // Every text passed to either yes/no prompt, in the order asked.
    QStringList questions;
    // Codes passed to the third prompt, which shows an encoder failure, for example erNoCard when
    // the card is lifted off.
    QList<int> encoderResults;
    // The answer returned to every question.
    bool agrees = true;
    // Runs inside each question, before the answer is returned; it simulates the card being
    // removed while the operator decides.
    std::function<void()> whileAsked;

    // Both question slots share one answer lambda, and all three lambdas capture this, so the
    // Operator must outlive the prompts it returns.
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
    // Same check-in as in the card-check test: a guest card from yesterday to tomorrow, its row,
    // an open stay, room state 5; empty on a read or encode failure.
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

// Status 0 counts rows that are still valid; revoking a card moves its rows to another status.
int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

// An open stay is a guestinrecord row with enoverride 0.
int openStays(LookupFixture &f, int room)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room});
}

}

class TestCardClearing : public QObject {
    Q_OBJECT

private slots:
    // NetWorkLock is the only global setting these tests change.
    void cleanup() { LockSystemInfo.NetWorkLock = 0; }
    void registeredGuestCard_data();
    void registeredGuestCard();
    void unregisteredCard_data() { addEngineRows(); }
    void unregisteredCard();
    void otherKindOfCard_data();
    void otherKindOfCard();
    void untouchedCardStillRegistered_data() { addEngineRows(); }
    void untouchedCardStillRegistered();
    void blankCardBeforeWriting_data();
    void blankCardBeforeWriting();
    void otherHotelsCardIsRefused_data() { addEngineRows(); }
    void otherHotelsCardIsRefused();
    void isBlankCard_data();
    void isBlankCard();
};

void TestCardClearing::registeredGuestCard_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("room");
    // Four situations for each engine; only "network lock room" uses room 201, which has a network
    // lock, and the others use room 101.
    for (Engine e : AllEngines)
        for (const char *situation :
             {"operator agrees", "operator refuses", "card removed while asking", "network lock room"})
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
    // 1 means the simulated encoder started; every later card read depends on it.
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    encoder.createCard();
    const QString rom = checkIn(f, room);
    QVERIFY(!rom.isEmpty());

    Operator desk;
    desk.agrees = situation != QLatin1String("operator refuses");
    // Lifting the card during the question makes the erase after the "yes" fail with erNoCard.
    if (situation == QLatin1String("card removed while asking"))
        desk.whileAsked = [&] { encoder.remove(); };
    if (situation == QLatin1String("network lock room"))
        LockSystemInfo.NetWorkLock = 1;

    // CountingEncoder counts erase calls in clears, so the test can tell "asked but not erased"
    // from "erased".
    CountingEncoder device;
    const TCardClearResult result = ClearCardOnEncoder(f.db(), device, desk.prompts(), Now);
    QCOMPARE(desk.questions.size(), 1);
    QCOMPARE(device.clears, desk.agrees ? 1 : 0);   // erased only after the operator agreed
    // The question names the room the card opens, for example 101.
    QVERIFY2(desk.questions[0].contains(QString::number(room)), qPrintable(desk.questions[0]));
    QCOMPARE(result.rom, rom);

    // Taking back needs both the operator's agreement and a successful erase; a card lifted off
    // during the question fails the erase and is not taken back.
    const bool takenBack = desk.agrees && situation != QLatin1String("card removed while asking");
    QCOMPARE(result.tookBack, takenBack);
    QCOMPARE(validRows(f, rom), takenBack ? 0 : 1);
    QCOMPARE(openStays(f, room), takenBack ? 0 : 1);
    // A card taken back frees the room (state 0); otherwise it stays occupied (state 5).
    QCOMPARE(RoomLookup(f.db()).GetRoomState(room), takenBack ? 0 : 5);

    QCOMPARE(result.refused, !desk.agrees);
    if (situation == QLatin1String("operator refuses")) {
        // A refusal returns -1 and shows nothing through the encoder prompt.
        QCOMPARE(result.code, -1);
    } else if (situation == QLatin1String("card removed while asking")) {
        QCOMPARE(result.code, int(erNoCard));
        // The erase failure is shown exactly once, and the test ends here because there is no card
        // left to read back.
        QCOMPARE(desk.encoderResults, QList<int>{result.code});
        return;
    } else {
        QCOMPARE(result.code, 1);
        QCOMPARE(result.rooms[0], room);
        QList<int> lockRooms;
        for (const TNetworkLockInfo &lock : result.reach.locks)
            lockRooms << lock.Room;
        // reach.locks lists only the rooms with a network lock: room 201 gives {201}, room 101
        // gives an empty list.
        QCOMPARE(lockRooms, room == 201 ? QList<int>{201} : QList<int>{});
    }
    // The card itself: erased when taken back, untouched otherwise.
    TLock_Make after;
    // Reading the card back shows the same ROM in every case, with room 0 only when the card was
    // erased.
    QCOMPARE(ReadCardToLockMake(after), 1);
    QCOMPARE(CardNumber::RomToHex(after.Rom), rom);
    QCOMPARE(int(after.Room[0]), takenBack ? 0 : room);
    // On these paths no encoder failure was shown.
    QVERIFY(desk.encoderResults.isEmpty());
}

void TestCardClearing::unregisteredCard()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);

    // No card on the reader: the failure is shown and returned.
    Operator desk;
    CountingEncoder device;
    // No card has been created yet, so the read fails and the code is not 1.
    const TCardClearResult none = ClearCardOnEncoder(f.db(), device, desk.prompts(), Now);
    QVERIFY(none.code != 1);
    QCOMPARE(desk.encoderResults, QList<int>{none.code});

    // A card no row knows: nothing asked, nothing recorded, ready to write.
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    // A card that no row knows is ready to be written at once, without a question, an erase or a
    // row.
    const TCardClearResult result = PrepareCardForWriting(f.db(), device, card, desk.prompts(), Now);
    QCOMPARE(result.code, 1);
    QVERIFY(!result.tookBack);
    QVERIFY(desk.questions.isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 0);
    QCOMPARE(device.clears, 0);

    // Clearing it on purpose erases it all the same (lift and display sectors too).
    QCOMPARE(ClearCardOnEncoder(f.db(), device, desk.prompts(), Now).code, 1);
    QCOMPARE(device.clears, 1);
}

void TestCardClearing::otherKindOfCard_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("agrees");
    // "overwrite" answers yes, and "keep" answers no, to the one question about the master card.
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: overwrite").arg(engineName(e)))) << e << true;
        QTest::newRow(qPrintable(QStringLiteral("%1: keep").arg(engineName(e)))) << e << false;
    }
}

void TestCardClearing::otherKindOfCard()
{
    QFETCH(Engine, engine);
    QFETCH(bool, agrees);
    OPEN_ENCODER_HOTEL(f, engine);
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    // A master card valid for 30 days from Now, recorded with room 0 since it names no room.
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
    // The real library encoder is used here, so erasure is checked by reading FlagBit[0] back, not
    // by counting clears.
    const TCardClearResult result = PrepareCardForWriting(f.db(), LibraryCardEncoder(), read, desk.prompts(), Now);
    // Asked once, whether to overwrite a card registered as a master card (title "10" of a new database).
    QCOMPARE(desk.questions.size(), 1);
    QVERIFY2(desk.questions[0].contains(QStringLiteral("10")), qPrintable(desk.questions[0]));
    // Agreeing overwrites the card and revokes its row; refusing returns -1 and keeps both.
    QCOMPARE(result.code, agrees ? 1 : -1);
    QCOMPARE(result.refused, !agrees);
    QCOMPARE(validRows(f, rom), agrees ? 0 : 1);
    TLock_Make after;
    QCOMPARE(ReadCardToLockMake(after), 1);
    QCOMPARE(int(after.FlagBit[0]), agrees ? 0 : int(ctMaster));
}

// A card that reads type 20 while its number is registered as a master
// card is left as it is on the encoder, but its rows are taken back all the
// same: the network locks the master card opened are named to forget it.
void TestCardClearing::untouchedCardStillRegistered()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    card.StartTime = DateTimeToLockTime(Now);
    card.EndTime = DateTimeToLockTime(Now.addDays(30));
    QCOMPARE(Encoder().MakeChiefCard(card), 1);
    card.FlagBit[0] = ctMaster;
    RecordMadeCard(f.db(), card, 0, QStringLiteral("Manager"), QString(), Now);
    const QString rom = CardNumber::RomToHex(card.Rom);

    // The card as the encoder reads it: type 20.
    struct TypeTwentyEncoder : CountingEncoder {
        // Reports type 20 on every read, whatever the card holds, while the rest of the read still
        // comes from the simulated card.
        int readCard(TLock_Make &read) override
        {
            const int code = CountingEncoder::readCard(read);
            read.FlagBit[0] = 20;
            return code;
        }
    } device;
    TLock_Make read;
    // Read through the overriding device, so the card handed to PrepareCardForWriting says type
    // 20.
    QCOMPARE(device.readCard(read), 1);
    Operator desk;
    const TCardClearResult result = PrepareCardForWriting(f.db(), device, read, desk.prompts(), Now);
    QCOMPARE(result.code, 1);
    QCOMPARE(desk.questions.size(), 1);   // whether to overwrite the master card
    // No erase: a card read as type 20 is left as it is on the encoder.
    QCOMPARE(device.clears, 0);
    // The rows are still revoked, because the ROM is registered as a master card.
    QVERIFY(result.tookBack);
    QCOMPARE(validRows(f, rom), 0);
    // A master card opens every room with a network lock.
    QList<int> lockRooms;
    for (const TNetworkLockInfo &lock : result.reach.locks)
        lockRooms << lock.Room;
    // Rooms 201 and 205 both have network locks in the built hotel, and both must be named; the
    // failure message gives how many rooms were listed.
    QVERIFY2(lockRooms.contains(201) && lockRooms.contains(205), qPrintable(QString::number(lockRooms.size())));
}

void TestCardClearing::blankCardBeforeWriting_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("erases");
    for (Engine e : AllEngines) {
        const auto row = [e](const char *card, int erases) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), card)))
                << e << QString::fromLatin1(card) << erases;
        };
        // Only a card that holds something is erased: a fresh card and a card recorded but never
        // written both read blank.
        row("fresh card", 0);
        row("recorded but never written", 0);
        row("old guest card", 1);
    }
}

// Preparing a card for writing erases it only when it holds something; a
// blank card whose number still has rows is taken back all the same.
void TestCardClearing::blankCardBeforeWriting()
{
    QFETCH(Engine, engine);
    QFETCH(QString, card);
    QFETCH(int, erases);
    OPEN_ENCODER_HOTEL(f, engine);
    encoder.createCard();
    QString rom;
    if (card == QLatin1String("old guest card")) {
        rom = checkIn(f, 101);
    } else if (card == QLatin1String("recorded but never written")) {
        // The row and the stay are made from a copy of the blank card, so the ROM is registered
        // while the card itself is never encoded.
        TLock_Make blank;
        QCOMPARE(ReadCardToLockMake(blank), 1);
        TLock_Make recorded = blank;
        recorded.Room[0] = 101;
        recorded.StartTime = DateTimeToLockTime(Now.addDays(-1));
        recorded.EndTime = DateTimeToLockTime(Now.addDays(1));
        recorded.FlagBit[0] = ctGuest;
        RecordMadeCard(f.db(), recorded, 101, QStringLiteral("Guest"), QStringLiteral("OK"), Now);
        rom = CardNumber::RomToHex(blank.Rom);
        f.addStay(101, rom);
    }
    // Registered means that a row was written for the card's ROM, in either of the last two cases.
    const bool registered = !rom.isEmpty();

    Operator desk;
    CountingEncoder device;
    TLock_Make read;
    QCOMPARE(device.readCard(read), 1);
    const TCardClearResult result = PrepareCardForWriting(f.db(), device, read, desk.prompts(), Now);
    QCOMPARE(result.code, 1);
    QCOMPARE(device.clears, erases);
    // A registered card triggers one question before it is taken back, even when it reads blank
    // and is not erased.
    QCOMPARE(desk.questions.size(), registered ? 1 : 0);
    QCOMPARE(result.tookBack, registered);
    if (registered) {
        QCOMPARE(validRows(f, rom), 0);
        QCOMPARE(openStays(f, 101), 0);
        QCOMPARE(result.rooms[0], 101);
    }
    TLock_Make after;
    QCOMPARE(ReadCardToLockMake(after), 1);
    // Every case ends with a blank card, ready to be written.
    QVERIFY(IsBlankCard(after));
}

void TestCardClearing::otherHotelsCardIsRefused()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    encoder.createCard();
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    card.Room[0] = 101;
    QCOMPARE(Encoder().MakeGuestCard(card), 1);
    // Changes the sector key secret of the simulated encoder after the card was written with the
    // previous one; the asserts below show that the card is then treated as another hotel's.
    encoder.writeSecrets(QLatin1String(SimulatedEncoder::kSectorKey), QStringLiteral("01020304"));

    Operator desk;
    CountingEncoder device;
    const TCardClearResult result = PrepareCardForWriting(f.db(), device, card, desk.prompts(), Now);
    // The other-hotel code is both returned and shown once, and the card is not erased.
    QCOMPARE(result.code, int(erOtherHotel));
    QCOMPARE(desk.encoderResults, QList<int>{int(erOtherHotel)});
    QCOMPARE(device.clears, 0);
}

void TestCardClearing::isBlankCard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("blank");
    QTest::newRow("nothing") << QString() << true;
    // A ROM alone does not make a card non-blank; each field in the loop below does, even a single
    // non-zero word.
    QTest::newRow("card number only") << QStringLiteral("Rom") << true;
    // "last packet room" sets the final word of Room, so the blank check must scan the whole Room
    // array and not only its first word.
    for (const char *field : {"Pass", "Building", "Floor", "District", "Room", "last packet room", "enOverride",
                              "FlagBit", "TimeWindow", "StartTime", "EndTime"})
        QTest::newRow(field) << QString::fromLatin1(field) << false;
}

void TestCardClearing::isBlankCard()
{
    QFETCH(QString, field);
    QFETCH(bool, blank);
    // Each data row sets at most one field, through the table below, so the result depends on that
    // field alone.
    TLock_Make card;
    // clang-format off
    const QHash<QString, std::function<void()>> set{
        {QStringLiteral("Rom"), [&] { card.Rom = {0x12, 0x34, 0x56, 0x78}; }},
        {QStringLiteral("Pass"), [&] { card.Pass[4] = 1; }},
        {QStringLiteral("Building"), [&] { card.Building = 1; }},
        {QStringLiteral("Floor"), [&] { card.Floor[0] = 1; }},
        {QStringLiteral("District"), [&] { card.District[2] = 1; }},
        {QStringLiteral("Room"), [&] { card.Room[0] = 101; }},
        {QStringLiteral("last packet room"), [&] { card.Room.back() = 1; }},
        {QStringLiteral("enOverride"), [&] { card.enOverride = 1; }},
        {QStringLiteral("FlagBit"), [&] { card.FlagBit[1] = 2; }},
        {QStringLiteral("TimeWindow"), [&] { card.TimeWindow[2] = 23; }},
        {QStringLiteral("StartTime"), [&] { card.StartTime = DateTimeToLockTime(Now); }},
        {QStringLiteral("EndTime"), [&] { card.EndTime = DateTimeToLockTime(Now); }},
    };
    // clang-format on
    if (!field.isEmpty())
        set.value(field)();
    // Rows with an empty field change nothing; every other row names a key of the table, so
    // value() finds its setter.
    QCOMPARE(IsBlankCard(card), blank);
}

QTEST_GUILESS_MAIN(TestCardClearing)
#include "tst_cardclearing.moc"
