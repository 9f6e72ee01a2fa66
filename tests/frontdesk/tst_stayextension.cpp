// The stay extension on SQLite and PostgreSQL with the real encoder library
// on simulated cards: the proposed end, the tolerance added once, the card,
// its rows and its stay moved along, and every card or end it refuses
// without touching the card.

#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/MakeCardRecord.h"
#include "core/SqlDate.h"
#include "frontdesk/StayExtension.h"
#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();   // 2024-05-10 12:00:30

// Reads the card on the encoder into TLock_Make. The result is a null QDateTime unless the read
// returns 1.
QDateTime cardEnd()
{
    TLock_Make card;
    return ReadCardToLockMake(card) == 1 ? LockTimeToDateTime(card.EndTime) : QDateTime();
}

// A guest card of room 101 on the encoder, from today 12:00 for one night.
QString checkedInCard(SimulatedEncoder &encoder, LookupFixture &f)
{
    // createCard lays a new card and returns its ROM id. An empty string on a failed check-in lets
    // callers verify success.
    const QString rom = encoder.createCard();
    Desk desk;
    RecordingNetwork network;
    // The service's clock is fixed to Now.
    CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    return service.CheckIn(stayRequest({101})).ok() ? rom : QString();
}

}

class TestStayExtension : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void guestCardExtended_data() { addEngineRows(); }
    void guestCardExtended();
    void refusedWithoutTouchingTheCard_data();
    void refusedWithoutTouchingTheCard();
};

void TestStayExtension::guestCardExtended()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    // 30 minutes of tolerance go on the card, so a tomorrow-12:00 stay ends at 12:30 on the card.
    LockSystemInfo.TimeTolerance = 30;
    const QString rom = checkedInCard(encoder, f);
    QVERIFY(!rom.isEmpty());
    const QDate tomorrow = Now.date().addDays(1);
    QCOMPARE(cardEnd(), QDateTime(tomorrow, QTime(12, 30)));

    RecordingNetwork network;
    TStayExtension extension(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    // Read returns 1 when the card was read and the extension can proceed.
    QCOMPARE(extension.Read(), 1);
    // Shown and proposed without the tolerance: one day after the stay's end.
    QCOMPARE(extension.EnteredEnd(), QDateTime(tomorrow, QTime(12, 0)));
    QCOMPARE(extension.ProposedEnd(), QDateTime(tomorrow.addDays(1), QTime(12, 0)));

    // Ending at 11:00 writes 11:30 to the card and to both record rows: the tolerance is added
    // once to the entered end, not on top of the 12:30 already on the card.
    extension.SetEnd(QDateTime(tomorrow.addDays(3), QTime(11, 0)));
    QString refusal;
    QCOMPARE(extension.Write(refusal), 1);
    QVERIFY(refusal.isEmpty());
    const QDateTime written(tomorrow.addDays(3), QTime(11, 30));
    QCOMPARE(cardEnd(), written);
    QCOMPARE(SqlDate::fromSql(f.scalar(QStringLiteral("SELECT guestleaveTime FROM guestinrecord WHERE rom = ? AND "
                                                      "enoverride = 0"),
                                       {rom})),
             written);
    QCOMPARE(SqlDate::fromSql(f.scalar(QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = ? AND "
                                                      "cardstatus = 0"),
                                       {rom})),
             written);

    // Read again: the new end is what the operator sees.
    QCOMPARE(extension.Read(), 1);
    // Reading shows the end without the tolerance again.
    QCOMPARE(extension.EnteredEnd(), QDateTime(tomorrow.addDays(3), QTime(11, 0)));
}

void TestStayExtension::refusedWithoutTouchingTheCard_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("result");
    // Refusals of the entered end and of card kinds return 0; card checks return the matching
    // TCard code.
    const QList<std::pair<const char *, int>> cases{
        {"fail-safe card", 0},
        {"time card", 0},
        {"end before now", 0},
        {"end before start", 0},
        {"checked out without it", TCard::CardNotValid},
        {"another card laid on", TCard::OtherCardOnEncoder},
    };
    for (Engine e : AllEngines)
        for (const auto &[name, result] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << result;
}

void TestStayExtension::refusedWithoutTouchingTheCard()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(int, result);
    OPEN_ENCODER_HOTEL(f, engine);
    QString rom;
    // Fail-safe and time cards are issued directly rather than through check-in.
    if (situation == QLatin1String("fail-safe card") || situation == QLatin1String("time card")) {
        TIssuedCard card;
        const bool failSafe = situation == QLatin1String("fail-safe card");
        card.maker = failSafe ? TCardMaker::MakeFailSafeCard : TCardMaker::MakeTimeCard;
        card.type = failSafe ? 7 : 2;
        card.rooms = {101};
        card.start = Now.addDays(-1);
        card.end = Now.addDays(30);
        rom = IssueCard(encoder, f, card, Now);
    } else {
        rom = checkedInCard(encoder, f);
    }
    QVERIFY(!rom.isEmpty());

    RecordingNetwork network;
    TStayExtension extension(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    QCOMPARE(extension.Read(), 1);
    if (situation == QLatin1String("end before now"))
        extension.SetEnd(Now.addSecs(-60));
    else if (situation == QLatin1String("end before start"))
        extension.SetEnd(QDateTime(Now.date(), QTime(11, 0)));
    else if (situation == QLatin1String("checked out without it"))
        MakeCardRecords(f.db()).TakeBackCard(rom, Now);
    // The image is taken before another card is laid on, so the last compare still checks the
    // guest card.
    const QByteArray imageBefore = encoder.image(rom);
    if (situation == QLatin1String("another card laid on"))
        encoder.createCard();

    QString refusal;
    QCOMPARE(extension.Write(refusal), result);
    // Every refusal comes with a text.
    QCOMPARE(refusal.isEmpty(), result != 0);
    // Whatever the refusal, the guest card's bytes are unchanged.
    QCOMPARE(encoder.image(rom), imageBefore);
}

QTEST_MAIN(TestStayExtension)
#include "tst_stayextension.moc"
