// The card object on the simulated encoder, on SQLite and PostgreSQL: what
// it reads from a card, and how it rewrites one: refused before the card is
// touched when it should be, written back as it was when the new card or
// its rows cannot be written (cancelled when even that fails), and only a
// card written and recorded reaches the network locks.

#include "support/LookupFixture.h"
#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"
#include "cards/Card.h"
#include "cards/CardRecords.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"

#include <QtTest>

namespace {

// One fixed time for every date in this file, so dates written to cards and rows compare exactly
// with the expected values.
const QDateTime Now = fixtureNow();

// Reads the card now on the encoder; when the read does not return 1, the Rom is filled with
// 0xFFFF rather than left as the failed read left it.
TLock_Make readCard()
{
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        card.Rom.fill(0xFFFF);
    return card;
}

// Encodes a card of the maker on the card lying on the encoder and records it.
QString makeCard(LookupFixture &f, TCardMaker maker, int type, const std::function<void(TLock_Make &)> &fill,
                 int room = 0)
{
    // The card is read first so the struct starts from what the card holds, Rom included; an empty
    // string means the read or the make failed, which callers check with QVERIFY.
    TLock_Make card;
    if (ReadCardToLockMake(card) != 1)
        return QString();
    // Default validity runs from a day before Now to a day after; fill runs after these defaults,
    // so a case may override any of them.
    card.StartTime = DateTimeToLockTime(Now.addDays(-1));
    card.EndTime = DateTimeToLockTime(Now.addDays(1));
    card.enOverride = 1;
    if (fill)
        fill(card);
    // FlagBit[0] is set to the type only after Make, for the record written next; for the loss
    // card this replaces the loss type its fill put there before encoding.
    if (Encoder().Make(maker, card) != 1)
        return QString();
    card.FlagBit[0] = quint16(type);
    RecordMadeCard(f.db(), card, room, QStringLiteral("Holder"), QString(), Now);
    const QString rom = CardNumber::RomToHex(card.Rom);
    // Only guest cards get a stay, in the given room, so guestinrecord holds an end that
    // guestCardExtended can check.
    if (type == ctGuest)
        f.addStay(room, rom);
    return rom;
}

// With deadbolt, the flag set in FlagBit[1] is expected to reach the lock as DeadboltId 1 in
// guestCardExtended.
QString guestCard(LookupFixture &f, int room, bool deadbolt = false)
{
    return makeCard(
        f, TCardMaker::MakeGuestCard, ctGuest,
        [&](TLock_Make &c) {
            c.Room[0] = quint16(room);
            c.FlagBit[1] = deadbolt ? 4 : 0;
        },
        room);
}

// The end time of the card now on the encoder, converted back from lock time.
QDateTime cardEnd() { return LockTimeToDateTime(readCard().EndTime); }

// Makes every UPDATE of makecardrecord fail with the text "disk full", which
// failedRewriteLeavesTheCard then finds in lastError. SQLite raises inside the trigger body;
// PostgreSQL needs the trigger function created before the row trigger that calls it.
void refuseRowUpdates(LookupFixture &f)
{
    if (f.engine() == Engine::Sqlite) {
        f.exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON makecardrecord "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    } else {
        f.exec(QStringLiteral("CREATE FUNCTION refuse_update() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                              "'disk full'; END $$ LANGUAGE plpgsql"));
        f.exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON makecardrecord FOR EACH ROW "
                              "EXECUTE FUNCTION refuse_update()"));
    }
}

}

// Each test builds its own simulated encoder and fixture hotel; settings are reset around each
// test because several turn network locks on.
class TestCard : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void guestCardExtended_data() { addEngineRows(); }
    void guestCardExtended();
    void refusals_data();
    void refusals();
    void failedRewriteLeavesTheCard_data();
    void failedRewriteLeavesTheCard();
    void floorsGivenUp();
    void lossCardKeepsItsTarget();
    void scopeCards();
    void waitList();
};

void TestCard::guestCardExtended()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // With network locks on, the rewrite is expected to produce a lock command, which lands in
    // network.sent.
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    const QString rom = guestCard(f, 201, true);
    QVERIFY(!rom.isEmpty());

    RecordingNetwork network;
    TCard card(f.db(), LibraryCardEncoder(), network);
    // ReadCardInfo returns 1 on success; holder, room, building and floor come from the card's
    // issued-card row and the fixture hotel.
    QCOMPARE(card.ReadCardInfo(), 1);
    QVERIFY(card.GuestInfo());
    QCOMPARE(int(card.BCardType), int(ctGuest));
    QCOMPARE(card.ShowCardInfo().CardNumber, rom);
    QCOMPARE(card.ShowCardInfo().GuestName, QStringLiteral("Holder"));
    QCOMPARE(card.ShowCardInfo().RoomName, QStringLiteral("R201"));
    QCOMPARE(card.ShowCardInfo().Building, QStringLiteral("Main"));
    QCOMPARE(card.ShowCardInfo().Floor, QStringLiteral("2"));
    QVERIFY(!card.ShowCardInfo().CheckOutDateTime.isEmpty());
    // A guest card made here is not a packet card.
    QVERIFY(!card.FbPacketCard);

    // The new end is noon five days after Now, later than the one-day end the card was made with.
    const QDateTime newEnd = QDateTime(Now.date().addDays(5), QTime(12, 0));
    card.GuestInfo()->EndTime = newEnd;
    QCOMPARE(card.WriteCardInfo(), 1);
    // Card, issued-card row and stay carry the new end; the lock is told.
    QCOMPARE(cardEnd(), newEnd);
    QCOMPARE(int(readCard().Room[0]), 201);
    // The row with cardstatus 0 is the valid one and carries the new end; the refusals test makes
    // a card invalid by setting every row's cardstatus to 1.
    QCOMPARE(SqlDate::fromSql(
                 f.scalar(QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = ? AND cardstatus = 0"),
                          {rom})),
             newEnd);
    QCOMPARE(SqlDate::fromSql(
                 f.scalar(QStringLiteral("SELECT guestleaveTime FROM guestinrecord WHERE rom = ?"), {rom})),
             newEnd);
    // Exactly one add command for the one lock of room 201, with the new end; the card number is
    // derived from the Rom of the card now on the encoder.
    QCOMPARE(network.sent.size(), 1);
    QCOMPARE(network.sent[0].command, int(CmdAdderUser));
    QCOMPARE(network.sent[0].locks.size(), 1);
    QCOMPARE(network.sent[0].locks[0].Mac, QStringLiteral("A1B2C3"));
    QCOMPARE(network.sent[0].locks[0].EndDateTime, newEnd);
    QCOMPARE(network.sent[0].locks[0].DeadboltId, 1);
    QCOMPARE(network.sent[0].locks[0].CardNumber, CardNumber::RomToCardNo(readCard().Rom));
}

// Each situation comes with the WriteCardInfo result it must give; a time card is refused with 0.
void TestCard::refusals_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    const QList<std::pair<const char *, int>> cases{
        {"no valid row", TCard::CardNotValid},
        {"another card on the encoder", TCard::OtherCardOnEncoder},
        {"end before start", erBadArgument},
        {"end beyond the card's years", erBadArgument},
        {"time card", 0},
    };
    // Every engine is crossed with every situation, in rows named like "engine: situation".
    for (Engine e : AllEngines)
        for (const auto &[name, code] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << code;
}

void TestCard::refusals()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, code);
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // The Rom returned here names the card whose raw image is compared before and after the write.
    const QString rom = encoder.createCard();
    if (situation == QLatin1String("time card"))
        QVERIFY(!makeCard(f, TCardMaker::MakeTimeCard, ctTime, nullptr).isEmpty());
    else
        QVERIFY(!guestCard(f, 101).isEmpty());
    RecordingNetwork network;
    TCard card(f.db(), LibraryCardEncoder(), network);
    QCOMPARE(card.ReadCardInfo(), 1);
    QVERIFY(card.GuestInfo());
    // A valid new end is set first; each situation below then breaks exactly one thing.
    card.GuestInfo()->EndTime = Now.addDays(3);
    // No row keeps cardstatus 0, so the card has no valid issued-card row.
    if (situation == QLatin1String("no valid row"))
        f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1"));
    // A fresh card replaces the one that was read, so the encoder holds a different card.
    if (situation == QLatin1String("another card on the encoder"))
        encoder.createCard();
    // The end lies one minute before the start.
    if (situation == QLatin1String("end before start"))
        card.GuestInfo()->EndTime = card.GuestInfo()->StartTime.addSecs(-60);
    // The year 2256 lies beyond the years the card's dates can hold, which gives erBadArgument.
    if (situation == QLatin1String("end beyond the card's years"))
        card.GuestInfo()->EndTime = QDateTime(QDate(2256, 1, 1), QTime(12, 0));
    const QByteArray before = encoder.image(rom);

    // Every refusal comes before the card is touched: its image is unchanged and no command was
    // sent.
    QCOMPARE(card.WriteCardInfo(), code);
    QCOMPARE(encoder.image(rom), before);
    QVERIFY(network.sent.isEmpty());
}

void TestCard::failedRewriteLeavesTheCard_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    // Three failures for each engine.
    for (Engine e : AllEngines)
        for (const char *situation : {"card write fails", "row update fails", "card lifted"})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), situation)))
                << e << QString::fromLatin1(situation);
}

// A card that could not be rewritten is written back as it was. When even
// that fails (the card was lifted, say) the blank card is no longer recorded
// as a working card, its lock is told to forget its number, and both codes
// are reported.
void TestCard::failedRewriteLeavesTheCard()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    // In the database case a trigger refuses the row update; otherwise FaultyEncoder fails the
    // make.
    const bool databaseFails = situation == QLatin1String("row update fails");
    const bool lifted = situation == QLatin1String("card lifted");
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    const QString rom = guestCard(f, 201);
    const QDateTime end = cardEnd();
    FaultyEncoder faulty;
    RecordingNetwork network;
    TCard card(f.db(), faulty, network);
    QCOMPARE(card.ReadCardInfo(), 1);
    card.GuestInfo()->EndTime = Now.addDays(9);
    // failMakes counts the writes that fail: one fails only the rewrite, and two also fail the
    // write-back that follows, which is the lifted case.
    if (databaseFails)
        refuseRowUpdates(f);
    else
        faulty.failMakes = lifted ? 2 : 1;
    // Only the lifted case sets a failure code; the other encoder failure is expected to come back
    // as -10 below.
    if (lifted)
        faulty.failCode = erNoCard;

    const int result = card.WriteCardInfo();
    // Rewrite and write-back both failed: the card is blank (FlagBit[0] is 0), no row stays valid,
    // one delete command goes to the lock of room 201, and the text formats CardLostRevoked with
    // both codes, so the erNoCard text appears twice.
    if (lifted) {
        QCOMPARE(result, int(erNoCard));
        QCOMPARE(card.writeBackCode(), int(erNoCard));
        QVERIFY(card.cardRevoked());
        QCOMPARE(int(readCard().FlagBit[0]), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}),
                 0);
        QCOMPARE(network.sent.size(), 1);
        QCOMPARE(network.sent[0].command, int(CmdDeleteUser));
        QCOMPARE(network.sent[0].locks.size(), 1);
        QCOMPARE(network.sent[0].locks[0].Mac, QStringLiteral("A1B2C3"));
        QCOMPARE(network.sent[0].locks[0].CardNumber, CardNumber::RomToCardNo(readCard().Rom));
        const QString text = card.FailureText(result);
        QCOMPARE(text, VelFormat(VelLang.ReadString(TCard::TextSection, QStringLiteral("CardLostRevoked")),
                                 {EncoderResultText(erNoCard), EncoderResultText(erNoCard)}));
        QCOMPARE(int(text.count(EncoderResultText(erNoCard))), 2);
        return;
    }
    // A database failure has its own code and keeps the trigger's message in lastError; an encoder
    // failure passes its own code on.
    QCOMPARE(result, databaseFails ? TCard::DatabaseFailed : -10);
    if (databaseFails)
        QVERIFY2(card.lastError().contains(QStringLiteral("disk full")), qPrintable(card.lastError()));
    // The rows are moved before the card is written: when that fails the card
    // is never touched, else it is written back as it was.
    QCOMPARE(card.writeBackCode(), databaseFails ? 0 : 1);
    QVERIFY(!card.cardRevoked());
    // Without a revocation, the failure text is just the encoder's text for the result.
    QCOMPARE(card.FailureText(result), EncoderResultText(result));
    // The card opens its room as before, and its rows say so; no lock was told.
    const TLock_Make after = readCard();
    QCOMPARE(int(after.FlagBit[0]), int(ctGuest));
    QCOMPARE(int(after.Room[0]), 201);
    QCOMPARE(cardEnd(), end);
    QCOMPARE(SqlDate::fromSql(f.scalar(QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = ?"), {rom})),
             end);
    QVERIFY(network.sent.isEmpty());
}

// A floor card rewritten for fewer floors: the locks of the floors it lost
// delete it, those it keeps get its new end.
void TestCard::floorsGivenUp()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    // Network locks are on, so the commands are recorded.
    LockSystemInfo.NetWorkLock = 1;
    encoder.createCard();
    // A floor card for building 2 covering floors 127 and 2.
    const QString rom = makeCard(f, TCardMaker::MakeFloorCard, ctFloor, [](TLock_Make &c) {
        c.Building = 2;
        c.Floor[0] = 127;
        c.Floor[1] = 2;
    });
    QVERIFY(!rom.isEmpty());
    RecordingNetwork network;
    TCard card(f.db(), LibraryCardEncoder(), network);
    QCOMPARE(card.ReadCardInfo(), 1);
    card.GuestInfo()->EndTime = Now.addDays(4);
    // Only floor 127 is kept.
    card.GuestInfo()->xFloor = {127, 0, 0, 0};
    QCOMPARE(card.WriteCardInfo(), 1);
    // The delete comes first and goes to the fixture's lock on the floor given up (room 202); the
    // add goes to the lock of room 205 with the floor card type and the new end.
    QCOMPARE(network.sent.size(), 2);
    QCOMPARE(network.sent[0].command, int(CmdDeleteUser));
    QCOMPARE(network.sent[0].locks.size(), 1);
    QCOMPARE(network.sent[0].locks[0].Room, 202);
    QCOMPARE(network.sent[1].command, int(CmdAdderUser));
    QCOMPARE(network.sent[1].locks.size(), 1);
    QCOMPARE(network.sent[1].locks[0].Room, 205);
    QCOMPARE(network.sent[1].locks[0].UserCardType, int(ctFloor));
    QCOMPARE(network.sent[1].locks[0].EndDateTime, Now.addDays(4));
}

void TestCard::lossCardKeepsItsTarget()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    encoder.createCard();
    // A loss card aimed at one lost card: the loss type goes into FlagBit[0] and four Room words
    // are set, with every other Room word cleared.
    const QString rom = makeCard(f, TCardMaker::MakeLostCard, ctLoss, [](TLock_Make &c) {
        c.FlagBit[0] = ltOneCard;
        c.Room = {};
        c.Room[0] = 0x44;
        c.Room[1] = 0x33;
        c.Room[2] = 0x22;
        c.Room[3] = 0x11;
    });
    QVERIFY(!rom.isEmpty());
    // No network is given, since network locks stay off here.
    TCard card(f.db());
    QCOMPARE(card.ReadCardInfo(), 1);
    // On reading, the loss type set at make time is reported in Room[5].
    QCOMPARE(int(card.LockMake().Room[5]), int(ltOneCard));
    card.GuestInfo()->EndTime = Now.addDays(30);
    QCOMPARE(card.WriteCardInfo(), 1);
    const TLock_Make after = readCard();
    QCOMPARE(int(after.FlagBit[0]), int(ctLoss));
    QCOMPARE(int(after.Room[5]), int(ltOneCard));   // still the one lost card, not "loss cards"
    QCOMPARE(int(after.Room[0]), 0x44);
    QCOMPARE(int(after.Room[3]), 0x11);
    // Both sides pass through lock time, so any precision lock time cannot hold is dropped on
    // both.
    QCOMPARE(LockTimeToDateTime(after.EndTime), LockTimeToDateTime(DateTimeToLockTime(Now.addDays(30))));
}

void TestCard::scopeCards()
{
    SimulatedEncoder encoder;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    struct Case {
        TCardMaker maker;
        int type;
        QString explain;
    };
    // A building card for buildings 2 and 5 is described as "2,5" with the zero slots left out; a
    // district card for district 3 is described with all four slots, "3,0,0,0".
    for (const Case &c : {Case{TCardMaker::MakeBuildingCard, ctBuilding, QStringLiteral("2,5")},
                          Case{TCardMaker::MakeCleanDistrictCard, ctDistrict, QStringLiteral("3,0,0,0")}}) {
        // Each case makes a fresh card, so its Rom is the one looked up below.
        const QString rom = encoder.createCard();
        QVERIFY(!makeCard(f, c.maker, c.type, nullptr).isEmpty());
        TCard card(f.db());
        QCOMPARE(card.ReadCardInfo(), 1);
        card.GuestInfo()->EndTime = Now.addDays(2);
        // The daily end time of 18:30 is expected back in TimeWindow[2] and TimeWindow[3].
        card.GuestInfo()->timeendtable = QTime(18, 30);
        if (c.type == ctBuilding)
            card.GuestInfo()->xBuilding.BuildingID = {2, 0, 5, 0};
        else
            card.GuestInfo()->AreaNumber = {3, 0, 0, 0};
        QCOMPARE(card.WriteCardInfo(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                     .toString(),
                 c.explain);
        const TLock_Make after = readCard();
        QCOMPARE(int(after.TimeWindow[2]), 18);
        QCOMPARE(int(after.TimeWindow[3]), 30);
        // The third BuildingID entry is expected back in Floor[2], and the first district in
        // District[0].
        if (c.type == ctBuilding)
            QCOMPARE(int(after.Floor[2]), 5);
        else
            QCOMPARE(int(after.District[0]), 3);
    }
}

void TestCard::waitList()
{
    TWaitMakeCardList list;
    TGuestInfo info;
    info.GuestName = QStringLiteral("Ann");
    // Add returns the index of the new entry, and the same info added twice gets a second entry.
    QCOMPARE(list.Add(info), 0);
    QCOMPARE(list.Add(info), 1);
    TGuestCardList guests;
    guests.append(info);
    // The name lookup ignores case, and an empty list finds nothing.
    QVERIFY(guests.FindGuestInfo(QStringLiteral("ANN")));
    QVERIFY(!TGuestCardList().FindGuestInfo(QStringLiteral("ANN")));
}

QTEST_GUILESS_MAIN(TestCard)
#include "tst_card.moc"
