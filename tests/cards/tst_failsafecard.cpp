// Fail-safe cards on SQLite and PostgreSQL with the real encoder library on
// simulated cards: the card reads back as a fail-safe card of its room and
// is recorded for its holder; an unknown room, a missing holder and a room
// the operator may not work on leave the card untouched; a reused guest
// card is forgotten by its old network lock (real lock server) before it
// is written; a failed display write leaves the made card recorded, a
// failed card write records nothing; a loss report of the fail-safe cards
// ends the question on closing.

#include "cards/FailSafeCard.h"
#include "cards/LockTime.h"
#include "cards/MakeCardService.h"
#include "hotel/CardType.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/CheckInService.h"
#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();
// Used with deviceHasCard to ask the lock server whether the old lock still knows the card.
const QString RoomLock = QStringLiteral("A1B2C3");   // room 201's lock

// The desk: answers every question, keeps every text shown.
struct FailSafeDesk {
    // Every question and notice shown, in order; tests count them and search them for warnings.
    QStringList texts;
    // The one answer given to both the reuse and the overwrite questions.
    bool agrees = true;
    // The callbacks capture this, so the desk must outlive the prompts it hands out.
    TCardPrompts prompts()
    {
        TCardPrompts p;
        p.confirmReuse = p.confirmOverwrite = [this](const QString &text) {
            texts << text;
            return agrees;
        };
        p.inform = [this](const QString &text, const QString &, int) { texts << text; };
        return p;
    }
};

// The simulated encoder whose display block cannot be written.
class NoDisplayEncoder : public TLibraryCardEncoder {
public:
    // Always fails the display block, while the card itself is still written through the library
    // encoder.
    int writeLcdData(const TCardBlock &) override { return -10; }
};

// Defaults to room 102 and holder Housekeeping, valid from 08:00 today to 18:00 two years on.
TFailSafeRequest request(int room = 102, const QString &holder = QStringLiteral("Housekeeping"))
{
    TFailSafeRequest r;
    r.room = room;
    r.holder = holder;
    r.startDate = Now.date();
    r.startTime = QTime(8, 0);
    r.endDate = Now.date().addYears(2);
    r.endTime = QTime(18, 0);
    return r;
}

int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

}

class TestFailSafeCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void cardIsWrittenAndRecorded_data() { addEngineRows(); }
    void cardIsWrittenAndRecorded();
    void refusals_data();
    void refusals();
    void reusedCardLeavesItsOldLock_data() { addEncodeDirectlyRows(); }
    void reusedCardLeavesItsOldLock();
    void failedWrites_data();
    void failedWrites();
    void lossReportEndsTheQuestion_data() { addEngineRows(); }
    void lossReportEndsTheQuestion();

private:
    std::unique_ptr<LockServerFixture> FServer;
};

void TestFailSafeCard::cardIsWrittenAndRecorded()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    // A 30-minute tolerance widens both ends: the 08:00 start is expected on the card at 07:30 and
    // the 18:00 end at 18:30.
    LockSystemInfo.TimeTolerance = 30;
    FailSafeDesk desk;
    RecordingNetwork network;
    FailSafeCardService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QCOMPARE(service.CardCount(102), 0);
    QVERIFY(!service.HasUnreportedCards());

    // A blank card on the encoder; Make must report this card's rom.
    const QString rom = encoder.createCard();
    TFailSafeRequest entered = request();
    entered.passage = true;
    const TFailSafeResult result = service.Make(entered);
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, rom);

    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    QCOMPARE(int(card.FlagBit[0]), int(ctFailSafe));
    QCOMPARE(int(card.Room[0]), 102);
    // The passage bit is masked out, as the second flag byte may carry other bits.
    QCOMPARE(int(card.FlagBit[1]) & PassageBit, int(PassageBit));
    QCOMPARE(LockTimeToDateTime(card.StartTime), QDateTime(Now.date(), QTime(7, 30)));
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(Now.date().addYears(2), QTime(18, 30)));

    QCOMPARE(validRows(f, rom), 1);
    const QString row = QStringLiteral("SELECT %1 FROM makecardrecord WHERE rom = ? AND cardstatus = 0");
    QCOMPARE(f.scalar(row.arg(QStringLiteral("cardtype")), {rom}).toInt(), int(ctFailSafe));
    QCOMPARE(f.scalar(row.arg(QStringLiteral("room")), {rom}).toInt(), 102);
    QCOMPARE(f.scalar(row.arg(QStringLiteral("holder")), {rom}).toString(), QStringLiteral("Housekeeping"));
    QCOMPARE(f.scalar(row.arg(QStringLiteral("explain")), {rom}).toString(), QStringLiteral("OK"));
    QCOMPARE(service.CardCount(102), 1);
    QVERIFY(service.HasUnreportedCards());
    // A fail-safe card sends nothing to the locks.
    QVERIFY(network.sent.isEmpty());

    // The same card made again replaces its row rather than adding one.
    QVERIFY(service.Make(request()).ok());
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(service.CardCount(102), 1);
}

void TestFailSafeCard::refusals_data()
{
    addEngineColumn();
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<int>("status");
    for (Engine e : AllEngines) {
        const QString name = engineName(e);
        QTest::newRow(qPrintable(name + QStringLiteral(": unknown room")))
            << e << 999 << QStringLiteral("Housekeeping") << false << int(TFailSafeStatus::UnknownRoom);
        QTest::newRow(qPrintable(name + QStringLiteral(": no holder")))
            << e << 102 << QStringLiteral("  ") << false << int(TFailSafeStatus::NoHolder);
        QTest::newRow(qPrintable(name + QStringLiteral(": room not permitted")))
            << e << 102 << QStringLiteral("Housekeeping") << true << int(TFailSafeStatus::NotPermitted);
    }
}

void TestFailSafeCard::refusals()
{
    QFETCH(Engine, engine);
    QFETCH(int, room);
    QFETCH(QString, holder);
    QFETCH(bool, limited);
    QFETCH(int, status);
    OPEN_ENCODER_HOTEL(f, engine);
    // The operator's group may make fail-safe cards, but its room limit lists only room 101, so
    // room 102 is refused.
    if (limited) {
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = 2;
        f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, FailSafeCard) VALUES (2, 'Desk', 1)"));
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 101)"));
    }
    FailSafeDesk desk;
    RecordingNetwork network;
    FailSafeCardService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    // The card's bytes before the attempt, to show a refusal leaves the card untouched.
    const QByteArray before = encoder.image(rom);

    QCOMPARE(int(service.Make(request(room, holder)).status), status);
    // Each refusal tells the desk exactly one text, the reason.
    QCOMPARE(desk.texts.size(), 1);   // said why
    QCOMPARE(encoder.image(rom), before);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), 0);
}

// A guest card becomes a fail-safe card only when the operator agreed,
// whether the card windows overwrite directly or not.
void TestFailSafeCard::reusedCardLeavesItsOldLock()
{
    QFETCH(Engine, engine);
    QFETCH(int, encodeDirectly);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.EncodeDirectly = encodeDirectly;
    // Room 201 gets an address so its lock is reached through the lock server, and network locks
    // are switched on.
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.21"), 201});
    LockSystemInfo.NetWorkLock = 1;
    // Faults left on the lock server by earlier tests are cleared first, so the check-in reaches
    // the lock.
    QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    auto control = FServer->commandThread(f.settings());
    Desk guestDesk;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), *control, guestDesk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();
    // The blank card becomes guest "Old"'s card for room 201, and the lock must hold it before
    // reuse is tried.
    QVERIFY(checkIn.CheckIn(stayRequest({201}, QStringLiteral("Old"))).ok());
    QTRY_COMPARE_WITH_TIMEOUT(checkIn.commandsRunning(), 0, 30000);
    QVERIFY(FServer->deviceHasCard(RoomLock, rom));

    // Refused reuse: the guest card stays as it was.
    FailSafeDesk desk;
    FailSafeCardService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    desk.agrees = false;
    QCOMPARE(int(service.Make(request()).status), int(TFailSafeStatus::Refused));
    // The only text is the reuse question itself; nothing more is told after the no.
    QCOMPARE(desk.texts.size(), 1);   // asked, and nothing told after the no
    QCOMPARE(f.scalar(QStringLiteral("SELECT cardtype FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toInt(),
             int(ctGuest));
    QVERIFY(FServer->deviceHasCard(RoomLock, rom));

    // Agreed: the old guest's lock forgets the card, which becomes room 102's fail-safe card.
    desk.agrees = true;
    const TFailSafeResult result = service.Make(request());
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    // The result lists the single old lock the card is deleted from; the wait lets that delete
    // reach the server.
    QCOMPARE(result.oldCardDeletes.locks.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
    QVERIFY(!FServer->deviceHasCard(RoomLock, rom));
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT cardtype FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toInt(),
             int(ctFailSafe));
    // No guestinrecord row for room 201 with enoverride 0 remains after the reuse.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestFailSafeCard::failedWrites_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("displayFails");
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(engineName(e) + QStringLiteral(": display write fails"))) << e << true;
        QTest::newRow(qPrintable(engineName(e) + QStringLiteral(": card write fails"))) << e << false;
    }
}

void TestFailSafeCard::failedWrites()
{
    QFETCH(Engine, engine);
    QFETCH(bool, displayFails);
    OPEN_ENCODER_HOTEL(f, engine);
    FailSafeDesk desk;
    RecordingNetwork network;
    NoDisplayEncoder noDisplay;
    FaultyEncoder faulty;
    // failMakes 1 makes the first card write fail.
    faulty.failMakes = 1;
    // Only one encoder is used per row: the display-failing one or the card-failing one.
    ICardEncoder &device = displayFails ? static_cast<ICardEncoder &>(noDisplay) : faulty;
    FailSafeCardService service(f.db(), device, network, desk.prompts(), [] { return Now; });
    const QString rom = encoder.createCard();

    const TFailSafeResult result = service.Make(request());
    if (displayFails) {
        // The card works: it stays recorded, and the display is reported apart.
        QVERIFY(result.ok());
        QCOMPARE(result.warnings.size(), 1);
        // The display warning is told to the desk as part of its last text.
        QVERIFY(desk.texts.last().contains(result.warnings.first()));
        TLock_Make card;
        QCOMPARE(ReadCardToLockMake(card), 1);
        QCOMPARE(int(card.FlagBit[0]), int(ctFailSafe));
        QCOMPARE(validRows(f, rom), 1);
        QCOMPARE(service.CardCount(102), 1);
    } else {
        // A failed card write leaves no valid row, and recordKept is false, so nothing is counted
        // for the room.
        QCOMPARE(int(result.status), int(TFailSafeStatus::EncoderFailed));
        QVERIFY(!result.recordKept);
        QCOMPARE(validRows(f, rom), 0);
        QCOMPARE(service.CardCount(102), 0);
    }
}

void TestFailSafeCard::lossReportEndsTheQuestion()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    FailSafeDesk desk;
    RecordingNetwork network;
    FailSafeCardService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    // With no fail-safe card made, the loss report start is Now itself.
    QCOMPARE(service.LossReportStart(), Now);
    encoder.createCard();
    QVERIFY(service.Make(request()).ok());
    QVERIFY(service.HasUnreportedCards());
    // After one card is made, the start becomes 09:00 today instead of Now.
    QCOMPARE(service.LossReportStart(), QDateTime(Now.date(), QTime(9, 0)));

    // A loss-report card voiding the fail-safe cards, made from then on.
    TSpecialCardRequest loss;
    loss.kind = TSpecialCard::Loss;
    loss.holder = QStringLiteral("Manager");
    loss.lossReport = TLossReport::ByCardType;
    loss.lossCardType = ctFailSafe;
    const QDateTime from = service.LossReportStart();
    loss.startDate = from.date();
    loss.startTime = from.time();
    loss.endDate = from.date().addYears(1);
    loss.endTime = from.time();
    TSpecialCardPrompts prompts;
    // Made through the general card service on the same database, on a second blank card.
    MakeCardService cards(f.db(), LibraryCardEncoder(), network, prompts, [] { return Now; });
    encoder.createCard();
    QVERIFY(cards.Make(loss).ok());
    // Once the loss card is made, no fail-safe card counts as unreported any longer.
    QVERIFY(!service.HasUnreportedCards());
}

// Creates the application whose event loop the QTRY waits for lock commands rely on.
QTEST_MAIN(TestFailSafeCard)
#include "tst_failsafecard.moc"
