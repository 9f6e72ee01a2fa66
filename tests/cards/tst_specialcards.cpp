// The special cards on the simulated encoder, with the real command thread
// and lock server on 127.0.0.1, on SQLite and PostgreSQL: each kind reads
// back as its kind with its scope and times, has its issued-card row, and
// reaches exactly its locks; rights refuse the card; a failed write records
// nothing; a loss card by number voids the lost card on its locks.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/SimulatedEncoder.h"
#include "cards/LockTime.h"
#include "cards/MakeCardService.h"
#include "hotel/CardNumber.h"
#include "hotel/ServiceRights.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

// One fixed moment, read once; every service below gets it as its clock through a lambda, so the
// start, end and clock times read back from a card can be compared exactly instead of against a
// moving wall clock.
const QDateTime Now = fixtureNow();
// The six lock addresses of the fixture's hotel, in the order locksHolding reports them, so each
// expected list must keep this order.
const QStringList EveryLock{"A1000101", "A1000110", "A1000111", "A1000127", "A1000201", "A1000301"};

// The desk: agrees to every question, keeps every text shown.
struct SpecialDesk {
    // Every question and message, in the order shown; tests read the first entry to see the
    // encoder's result text.
    QStringList texts;
    // Counts confirmations only; messages passed to inform are not counted.
    int questions = 0;
    // The answer every confirmation gets.
    bool agrees = true;
    // The lambdas capture this desk, so it must outlive any service holding these prompts.
    TSpecialCardPrompts prompts()
    {
        TSpecialCardPrompts p;
        // One lambda serves all three confirmations, so questions counts reuse, overwrite and
        // lost-card questions together.
        p.confirmReuse = p.confirmOverwrite = p.confirmLostCard = [this](const QString &text) {
            texts << text;
            ++questions;
            return agrees;
        };
        // Only the text is kept; the other two arguments are dropped.
        p.inform = [this](const QString &text, const QString &, int) { texts << text; };
        return p;
    }
};

// Fills every field any kind uses, so one builder serves all rows and tests change only what they
// probe: for example 08:00 today to 18:00 thirty days on, a clock time five minutes after Now,
// window ending 19:30 (eachKind expects hour 19 on the floor card), floors 1 and 127 in building 1
// (recorded as "1,G,0,0"), building 2 only (lock A1000201), and a guest card as the type a loss
// card voids.
TSpecialCardRequest request(TSpecialCard kind)
{
    TSpecialCardRequest r;
    r.kind = kind;
    r.holder = QStringLiteral("Housekeeping");
    r.startDate = Now.date();
    r.startTime = QTime(8, 0);
    r.endDate = Now.date().addDays(30);
    r.endTime = QTime(18, 0);
    r.clockTime = Now.addSecs(5 * 60);
    r.windowStart = QTime(7, 0);
    r.windowEnd = QTime(19, 30);
    r.buildings = {2, 0, 0, 0};
    r.floorBuilding = 1;
    r.floors = {1, 127, 0, 0};
    r.lossCardType = ctGuest;
    return r;
}

}

// Lets addColumn and QFETCH carry the enum in data rows.
Q_DECLARE_METATYPE(TSpecialCard)

class TestSpecialCards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Started once for the whole class; each networked test opens its own command thread on
        // this server.
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init()
    {
        resetSettings();
        // Network lock mode is the default for every test; lossCardRefusesTypesItCannotVoid
        // switches it off for itself.
        LockSystemInfo.NetWorkLock = 1;
    }
    void cleanup() { resetSettings(); }
    void eachKind_data();
    void eachKind();
    void rightRefusesTheCard_data()
    {
        // One row per engine; two other tests reuse these rows by calling this function.
        addEngineColumn();
        for (Engine e : AllEngines)
            QTest::newRow(engineName(e)) << e;
    }
    void rightRefusesTheCard();
    void failedWriteRecordsNothing_data() { rightRefusesTheCard_data(); }
    void failedWriteRecordsNothing();
    void lossCardVoidsTheLostCard_data() { rightRefusesTheCard_data(); }
    void lossCardVoidsTheLostCard();
    void lossCardRefusesTypesItCannotVoid_data();
    void lossCardRefusesTypesItCannotVoid();
    // These rows give both the engine and the encodeDirectly value the test fetches.
    void overwrittenCardLeavesItsLocks_data() { addEncodeDirectlyRows(); }
    void overwrittenCardLeavesItsLocks();

private:
    // Makes the card and waits until the commands it sent have ended.
    TSpecialCardResult make(MakeCardService &service, const TSpecialCardRequest &r)
    {
        // The card is written before any waiting, so the wait covers only the lock commands this
        // call queued.
        const TSpecialCardResult result = service.Make(r);
        // The QTRY macro returns from its enclosing function on failure; wrapping it in a void
        // lambda lets this function still return the result.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000); }();
        return result;
    }
    QStringList locksHolding(const QString &rom) const
    {
        // Walks EveryLock in order, so the list is comparable to expected sublists such as
        // A1000101 then A1000127.
        QStringList macs;
        for (const QString &mac : EveryLock)
            if (FServer->deviceHasCard(mac, rom))
                macs << mac;
        return macs;
    }

    std::unique_ptr<LockServerFixture> FServer;
};

void TestSpecialCards::eachKind_data()
{
    addEngineColumn();
    QTest::addColumn<TSpecialCard>("kind");
    QTest::addColumn<int>("type");
    // Expected in EveryLock order, since locksHolding reports that way.
    QTest::addColumn<QStringList>("locks");   // the locks that hold the card afterwards
    QTest::addColumn<QString>("explain");
    // Time, check-out, data and loss cards are expected on no lock.
    const QStringList none;
    for (Engine e : AllEngines) {
        // Names each row "engine: kind" and hands back a pointer to the new row so its columns can
        // be streamed in after dereferencing.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), QLatin1String(name))));
        };
        *row("time") << e << TSpecialCard::Time << int(ctTime) << none << QString();
        *row("check-out") << e << TSpecialCard::CheckOut << int(ctCheckOut) << none << QString();
        *row("data") << e << TSpecialCard::Data << int(ctData) << none << QString();
        *row("master") << e << TSpecialCard::Master << int(ctMaster) << EveryLock << QString();
        *row("long-open") << e << TSpecialCard::LongOpen << int(ctLongOpen) << EveryLock << QString();
        *row("emergency") << e << TSpecialCard::Emergency << int(ctEmergency) << EveryLock << QString();
        *row("building 2") << e << TSpecialCard::Building << int(ctBuilding) << QStringList{"A1000201"}
                           << QStringLiteral("2");
        *row("floors 1 and G of building 1") << e << TSpecialCard::Floor << int(ctFloor)
                                             << QStringList{"A1000101", "A1000127"} << QStringLiteral("1,G,0,0");
        *row("loss by card type") << e << TSpecialCard::Loss << int(ctLoss) << none << QString();
    }
}

void TestSpecialCards::eachKind()
{
    QFETCH(Engine, engine);
    QFETCH(TSpecialCard, kind);
    QFETCH(int, type);
    QFETCH(QStringList, locks);
    QFETCH(QString, explain);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    LockSystemInfo.Lift = 1;
    auto control = FServer->commandThread(f.settings());
    SpecialDesk desk;
    // The clock lambda pins the service to Now, matching what the request builder derived from it.
    MakeCardService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    // A blank card is laid on the simulated encoder first; the result's rom must be this card's
    // number.
    const QString rom = encoder.createCard();

    const TSpecialCardResult result = make(service, request(kind));
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, rom);
    // Text 1 of the card-making texts is the success message, shown before anything else.
    QCOMPARE(desk.texts.value(0), VelLang.MakeCardText(1));

    // The card reads back as its kind, with its times and scope.
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
    if (kind == TSpecialCard::Loss) {
        // A loss card carries the loss type as its flag and the type it voids in Room[5], here the
        // guest type from the request.
        QCOMPARE(int(card.FlagBit[0]), int(ctLoss));
        QCOMPARE(int(card.Room[5]), int(ctGuest));
    } else {
        QCOMPARE(int(card.FlagBit[0]), type);
    }
    if (kind == TSpecialCard::Time) {
        // Only the time card keeps seconds: Now plus 300 s.
        QCOMPARE(LockTimeToDateTimeWithSeconds(card.StartTime), Now.addSecs(5 * 60));
    } else {
        // Other kinds keep the date and the request's whole hours: 08:00 today to 18:00 thirty
        // days later.
        QCOMPARE(LockTimeToDateTime(card.StartTime), QDateTime(Now.date(), QTime(8, 0)));
        QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(Now.date().addDays(30), QTime(18, 0)));
    }
    if (kind == TSpecialCard::Floor) {
        QCOMPARE(int(card.Building), 1);
        // The floors go onto the card as numbers, 127 unchanged; only the record's scope text
        // writes it as G.
        QCOMPARE(int(card.Floor[0]), 1);
        QCOMPARE(int(card.Floor[1]), 127);
        // Hour of the request's 19:30 window end.
        QCOMPARE(int(card.TimeWindow[2]), 19);
    }
    // A building card stores its building in the first floor slot.
    if (kind == TSpecialCard::Building)
        QCOMPARE(int(card.Floor[0]), 2);

    // One valid row of its kind, with the holder and the scope text.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                    "cardtype = ? AND holder = ?"),
                     {rom, type, QStringLiteral("Housekeeping")}),
             1);
    // Only the building and floor rows give a scope text to check.
    if (!explain.isEmpty())
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND explain = ?"),
                         {rom, explain}),
                 1);
    // The record's dead-bolt column is 1 exactly when the card type opens every door, 0 otherwise.
    const bool everyDoor = OpensEveryDoor(type);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND Deadboltoverride = ?"),
                     {rom, everyDoor ? 1 : 0}),
             1);

    // Exactly its locks hold it, and none waits.
    QCOMPARE(locksHolding(rom), locks);
    // No card is left queued for a lock that did not take it.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestSpecialCards::rightRefusesTheCard()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    // Group 2 has the floor-card right and no master right.
    Sql::run(f.db(), QStringLiteral("INSERT INTO groups (ID, groupname, floorcard) VALUES (2, 'Desk', 1)"));
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    TNoNetworkCommands noWorker;
    SpecialDesk desk;
    MakeCardService service(f.db(), LibraryCardEncoder(), noWorker, desk.prompts(), [] { return Now; });
    // A known group yields true or false; a missing group yields no value at all.
    QCOMPARE(service.MayMake(TSpecialCard::Floor), std::optional<bool>(true));
    QCOMPARE(service.MayMake(TSpecialCard::Master), std::optional<bool>(false));
    const QString rom = encoder.createCard();

    // Refused before the encoder is touched: the card stays blank and no row is written.
    const TSpecialCardResult refused = service.Make(request(TSpecialCard::Master));
    QCOMPARE(refused.status, TSpecialCardStatus::NotPermitted);
    // The only text is the refusal naming the service, the user and group 2.
    QCOMPARE(desk.texts, QStringList{ServiceRefusal(f.db(), TService::MasterCards, LockSystemInfo.MakeUser, 2)});
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QVERIFY(IsBlankCard(card));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ?"), {rom}), 0);

    // A group that is gone refuses every card, and the program goes on.
    LockSystemInfo.GroupID = 9;
    QCOMPARE(service.MayMake(TSpecialCard::Floor), std::nullopt);
    QCOMPARE(service.Make(request(TSpecialCard::Floor)).status, TSpecialCardStatus::NotPermitted);
    // The message carries the missing group's number.
    QCOMPARE(desk.texts.last(), VelFormat(VelLang.GetValue(TextNoPermissionGroup), {9}));
}

void TestSpecialCards::failedWriteRecordsNothing()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    FaultyEncoder faulty;
    // Only the first card write fails.
    faulty.failMakes = 1;
    SpecialDesk desk;
    MakeCardService service(f.db(), faulty, *control, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    TSpecialCardRequest loss = request(TSpecialCard::Loss);
    // A by-type loss card, so no lost card's locks are involved.
    loss.lossReport = TLossReport::ByCardType;

    const TSpecialCardResult result = make(service, loss);
    QCOMPARE(result.status, TSpecialCardStatus::EncoderFailed);
    // The failure is shown in network mode too, and nothing counts as made.
    QCOMPARE(desk.texts, QStringList{VelLang.MakeCardText(faulty.failCode)});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 0);
    // The result reports nothing told.
    QVERIFY(result.told.isEmpty());
}

void TestSpecialCards::lossCardRefusesTypesItCannotVoid_data()
{
    QTest::addColumn<int>("type");
    // Three types outside the ones a by-type loss card can void.
    QTest::newRow("authorisation card") << 1;
    QTest::newRow("time card") << int(ctTime);
    QTest::newRow("one card's code") << int(ltOneCard);
}

// Told why, before the card on the encoder is touched.
void TestSpecialCards::lossCardRefusesTypesItCannotVoid()
{
    QFETCH(int, type);
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    // No network and no command worker, so only the refusal, the record table and the encoder are
    // involved.
    LockSystemInfo.NetWorkLock = 0;
    TNoNetworkCommands noWorker;
    SpecialDesk desk;
    MakeCardService service(f.db(), LibraryCardEncoder(), noWorker, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    // Snapshot of the blank card, compared afterwards to prove it was never written.
    const QByteArray blank = encoder.image(rom);
    TSpecialCardRequest loss = request(TSpecialCard::Loss);
    loss.lossReport = TLossReport::ByCardType;
    loss.lossCardType = type;
    QCOMPARE(service.Make(loss).status, TSpecialCardStatus::BadLossType);
    QCOMPARE(desk.texts, QStringList{SpecialCardTexts::text("BadLossType")});
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ?"), {rom}), 0);
    QCOMPARE(encoder.image(rom), blank);
}

void TestSpecialCards::lossCardVoidsTheLostCard()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    SpecialDesk desk;
    MakeCardService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });

    // A master card, and another whose number ends the same way.
    const QString lost = encoder.createCard();
    // The master card is made on the lost card and reaches every lock.
    QVERIFY(make(service, request(TSpecialCard::Master)).ok());
    QCOMPARE(locksHolding(lost), EveryLock);
    // Shares the last six characters with the lost card; for example "0000000B" gives "FF00000B",
    // so matching on a suffix would wrongly void it.
    const QString other = QStringLiteral("FF") + lost.mid(2);
    // Registered as a master card in the records only, with room 0.
    NetworkLockHotel(f).addCard(other, 0, ctMaster);

    // By card type: the master card stays valid and on its locks.
    encoder.createCard();
    QVERIFY(make(service, request(TSpecialCard::Loss)).ok());
    QCOMPARE(locksHolding(lost), EveryLock);

    // A text that is no card number voids nothing.
    encoder.createCard();
    TSpecialCardRequest byNumber = request(TSpecialCard::Loss);
    byNumber.lossReport = TLossReport::ByCardNumber;
    // A percent sign is no hex digit, so this is refused as a bad number before anything is
    // voided.
    byNumber.lossCardNumber = QStringLiteral("%") + lost.right(6);
    QCOMPARE(make(service, byNumber).status, TSpecialCardStatus::BadCardNumber);

    // By its number: revoked and deleted from its locks; the other card stays.
    byNumber.lossCardNumber = lost.toLower();
    const TSpecialCardResult voided = make(service, byNumber);
    QVERIFY(voided.ok());
    // A delete went to each of the six locks.
    QCOMPARE(voided.lostCardDeletes.locks.size(), EveryLock.size());
    QVERIFY(locksHolding(lost).isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {lost}),
             0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {other}),
             1);
    // The loss card itself is recorded as a valid card of the loss type.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardtype = ? AND "
                                    "cardstatus = 0"),
                     {voided.rom, int(ctLoss)}),
             1);

    // A lost guest card: the question names the lost card and its room,
    // never the loss card lying on the encoder.
    const QString guest = QStringLiteral("0A0B0C0D");
    // A guest card with a stay in room 101, so voiding it needs the operator's consent.
    NetworkLockHotel hotel(f);
    hotel.addCard(guest, 101, ctGuest);
    hotel.addStay(guest, 101);
    byNumber.lossCardNumber = guest;
    desk.texts.clear();
    desk.questions = 0;
    // A fresh blank card on the encoder becomes the loss card; the question must not name it.
    const QString onEncoder = encoder.createCard();
    QVERIFY(make(service, byNumber).ok());
    QCOMPARE(desk.questions, 1);
    const QString question = desk.texts.first();
    QCOMPARE(question, VelFormat(SpecialCardTexts::text("LostGuestCardInUse"), {guest, QStringLiteral("101")}));
    QVERIFY(!question.contains(onEncoder));
    // Once the desk agreed, the guest card's rows are revoked too.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {guest}),
             0);
}

// A card still registered is made into another card: asked first or not
// (EncodeDirectly), its rows are revoked and every lock that knew it
// forgets it, so its number opens nothing the new card does not.
void TestSpecialCards::overwrittenCardLeavesItsLocks()
{
    QFETCH(Engine, engine);
    QFETCH(int, encodeDirectly);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    SpecialDesk desk;
    MakeCardService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    // First a master card held by every lock, so the overwrite has something to remove.
    QVERIFY(make(service, request(TSpecialCard::Master)).ok());
    QCOMPARE(locksHolding(rom), EveryLock);

    LockSystemInfo.EncodeDirectly = encodeDirectly;
    desk.texts.clear();
    desk.questions = 0;
    // What the status line says while the old card leaves the locks.
    QStringList deleteSteps;
    // Collects the status text of every card-delete step notice whose wParam is 1; one per lock is
    // expected.
    service.setProgressHandler([&](const TNetworkCommandNotice &notice) {
        if (notice.message == CommandNotice::CardDeleteStep && notice.wParam == 1)
            deleteSteps << service.progressText(notice);
    });
    const TSpecialCardResult data = make(service, request(TSpecialCard::Data));
    QVERIFY2(data.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(data.rom, rom);
    // Overwriting directly asks nothing; otherwise the operator agreed.
    QCOMPARE(desk.questions, encodeDirectly == 1 ? 0 : 1);
    // The master's number is gone from every lock, since a data card is expected on none.
    QVERIFY(locksHolding(rom).isEmpty());
    QCOMPARE(deleteSteps.size(), EveryLock.size());
    for (const QString &step : std::as_const(deleteSteps))
        QVERIFY2(step.endsWith(u' ' + VelLang.GetValue(TextCardDeleted)), qPrintable(step));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    // This count reads the selected card type, so the one valid row left is the data card's.
    QCOMPARE(f.count(QStringLiteral("SELECT cardtype FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}),
             int(ctData));
}

// Builds the test runner's main function for this class.
QTEST_MAIN(TestSpecialCards)
#include "tst_specialcards.moc"
