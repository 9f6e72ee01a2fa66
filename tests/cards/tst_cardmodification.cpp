// Card modification on the simulated encoder, on SQLite and PostgreSQL: the
// end is shown less the time tolerance and widened again only when the
// operator changed it; floors and buildings round-trip through the card and
// its row; types that are never rewritten and cards without a valid row are
// refused before the card is touched.

#include "support/CheckInSupport.h"
#include "support/LookupFixture.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardModification.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlDate.h"

#include <QtTest>

namespace {

// The fixed clock for issue times and for the picked ends below.
const QDateTime Now = fixtureNow();
// 18:00 picked, 30 minutes of tolerance added when it was issued.
const QDateTime IssuedEnd(Now.date().addDays(5), QTime(18, 30));

// On a failed read, Rom is filled with 0xFFFF, so the following comparisons fail instead of
// passing on an untouched struct.
TLock_Make cardOnEncoder()
{
    TLock_Make card;
    if (LibraryCardEncoder().readCard(card) != 1)
        card.Rom.fill(0xFFFF);
    return card;
}

QString makeCard(SimulatedEncoder &encoder, LookupFixture &f, TCardMaker maker, int type,
                 const std::function<void(TLock_Make &)> &fill = nullptr)
{
    // Only guest and fail-safe cards name room 101; every card runs from yesterday to IssuedEnd,
    // and fill adjusts the card for its type.
    const QList<int> rooms = type == ctGuest || type == ctFailSafe ? QList<int>{101} : QList<int>{};
    return IssueCard(encoder, f, {maker, type, rooms, Now.addDays(-1), IssuedEnd, fill}, Now);
}

QString floorCard(SimulatedEncoder &encoder, LookupFixture &f)
{
    // Building 2, floors 2 and 127 (shown as G), with a daily window from 07:00 to 19:00.
    return makeCard(encoder, f, TCardMaker::MakeFloorCard, ctFloor, [](TLock_Make &c) {
        c.Building = 2;
        c.Floor[0] = 2;
        c.Floor[1] = 127;
        c.TimeWindow = {7, 0, 19, 0, 0};
    });
}

}

class TestCardModification : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        resetSettings();
        // A 30-minute tolerance, which ShownEnd subtracts and Write adds back when the end was
        // edited; resetSettings runs first so that it is the only change.
        LockSystemInfo.TimeTolerance = 30;
    }
    void cleanup() { resetSettings(); }
    void endWidenedOnlyWhenChanged_data() { addEngineRows(); }
    void endWidenedOnlyWhenChanged();
    void buildingsByName();
    void floorBelowGroundKept_data() { addEngineRows(); }
    void floorBelowGroundKept();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
};

void TestCardModification::endWidenedOnlyWhenChanged()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    const QString rom = floorCard(encoder, f);
    QVERIFY(!rom.isEmpty());
    RecordingNetwork network;
    TCardModification modify(f.db(), LibraryCardEncoder(), network);

    QCOMPARE(modify.Read(), 1);
    // 18:30 as issued, less the 30-minute tolerance, is shown as 18:00.
    QCOMPARE(modify.ShownEnd(), IssuedEnd.addSecs(-30 * 60));
    QVERIFY(modify.PanelsOf(modify.cardType()).floorsEditable);
    // Building 2 has floors 2 and G; the card names both.
    QCOMPARE(modify.floorChoices().size(), 3);
    // Position 0 is the empty choice: box 0 holds floor 2 at position 1, box 1 holds G at position
    // 2, and box 2 is empty.
    QCOMPARE(modify.FloorPosition(0), 1);
    QCOMPARE(modify.FloorPosition(1), 2);
    QCOMPARE(modify.FloorPosition(2), 0);

    // Only the floors change: the end stays exactly as issued, again and again.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(modify.Read(), 1);
        // SetFloors takes positions, not floor numbers: {2, 0, 0, 0} means G in the first box and
        // nothing else.
        modify.SetFloors({2, 0, 0, 0});   // G alone
        QString refusal;
        QCOMPARE(modify.Write(refusal), 1);
        QVERIFY(refusal.isEmpty());
        // The end was not edited, so it stays 18:30 on both passes, without 30 minutes being added
        // each time.
        QCOMPARE(LockTimeToDateTime(cardOnEncoder().EndTime), IssuedEnd);
    }
    // The card now holds 127 (G) in the first box, and the row's explain column holds all four
    // boxes.
    QCOMPARE(int(cardOnEncoder().Floor[0]), 127);
    QCOMPARE(int(cardOnEncoder().Floor[1]), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("127,0,0,0"));

    // An end picked as 12:00 is written as 12:30, with the window's new end.
    QCOMPARE(modify.Read(), 1);
    const QDateTime picked(Now.date().addDays(9), QTime(12, 0));
    // Picked as 12:00, it is written as 12:30 because the end was changed.
    modify.SetEnd(picked);
    modify.SetWindowEnd(QTime(20, 15));
    QString refusal;
    QCOMPARE(modify.Write(refusal), 1);
    QCOMPARE(LockTimeToDateTime(cardOnEncoder().EndTime), picked.addSecs(30 * 60));
    // The window end of 20:15 lands in words 2 and 3 of TimeWindow.
    QCOMPARE(int(cardOnEncoder().TimeWindow[2]), 20);
    QCOMPARE(int(cardOnEncoder().TimeWindow[3]), 15);
    // The row's endtime column gets the same widened end as the card.
    QCOMPARE(SqlDate::fromSql(f.scalar(QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = ? AND "
                                                      "cardstatus = 0"),
                                       {rom})),
             picked.addSecs(30 * 60));
}

// A name of no building is building 0 on the card.
void TestCardModification::buildingsByName()
{
    // Runs on SQLite only.
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    const QString rom =
        makeCard(encoder, f, TCardMaker::MakeBuildingCard, ctBuilding, [](TLock_Make &c) { c.Floor[0] = 1; });
    TCardModification modify(f.db());
    QCOMPARE(modify.Read(), 1);
    // The first name, "0", stands for building 0.
    QCOMPARE(modify.buildingNames().value(0), QStringLiteral("0"));
    QVERIFY(modify.buildingNames().contains(QStringLiteral("East")));
    // "Nowhere" and "0" both become 0, and "East" becomes 2 (Floor[1] is 2 after the write); the
    // explain column below holds only "2".
    modify.SetBuildings({QStringLiteral("Nowhere"), QStringLiteral("East"), QStringLiteral("0"), QString()});
    QString refusal;
    QCOMPARE(modify.Write(refusal), 1);
    const TLock_Make after = cardOnEncoder();
    QCOMPARE(int(after.Floor[0]), 0);
    QCOMPARE(int(after.Floor[1]), 2);
    // The end was not edited, so it is written back unchanged.
    QCOMPARE(LockTimeToDateTime(after.EndTime), IssuedEnd);
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("2"));
}

void TestCardModification::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("refusal");
    // Fail-safe and time cards are refused with a text and the result 0; a revoked card and an end
    // before its start are refused with an error code and no text.
    QTest::newRow("fail-safe card") << QStringLiteral("fail-safe") << 0 << true;
    QTest::newRow("time card") << QStringLiteral("time") << 0 << true;
    QTest::newRow("card whose rows were revoked") << QStringLiteral("revoked") << int(TCard::CardNotValid) << false;
    QTest::newRow("end before its start") << QStringLiteral("early end") << int(erBadArgument) << false;
}

void TestCardModification::refusedBeforeWriting()
{
    QFETCH(QString, situation);
    QFETCH(int, result);
    QFETCH(bool, refusal);
    OPEN_ENCODER_HOTEL(f, Engine::Sqlite);
    int type = ctGuest;
    QString rom;
    if (situation == QLatin1String("fail-safe")) {
        type = ctFailSafe;
        rom = makeCard(encoder, f, TCardMaker::MakeFailSafeCard, type, [](TLock_Make &c) { c.Room[0] = 101; });
    } else if (situation == QLatin1String("time")) {
        type = ctTime;
        // The time card is made without an end.
        rom = makeCard(encoder, f, TCardMaker::MakeTimeCard, type, [](TLock_Make &c) { c.EndTime = {}; });
    } else {
        rom = makeCard(encoder, f, TCardMaker::MakeGuestCard, type);
    }
    QVERIFY(!rom.isEmpty());
    RecordingNetwork network;
    TCardModification modify(f.db(), LibraryCardEncoder(), network);
    QCOMPARE(modify.Read(), 1);
    if (situation == QLatin1String("revoked"))
        f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1"));
    if (situation == QLatin1String("early end"))
        modify.SetEnd(Now.addDays(-3));
    // The card image is taken before Write, so a byte-for-byte comparison proves that the card was
    // not touched.
    const QByteArray before = encoder.image(rom);

    QString refused;
    QCOMPARE(modify.Write(refused), result);
    // A refusal text is language string 168 with the card type's title filled in; other failures
    // have a non-empty ResultText for their code.
    if (refusal)
        QCOMPARE(refused, VelFormat(VelLang.GetValue(168), {GetCardTypeTitle(type, f.db())}));
    else
        QVERIFY(!modify.ResultText(result).isEmpty());
    // A refused Write leaves the card and the network untouched.
    QCOMPARE(encoder.image(rom), before);
    QVERIFY(network.sent.isEmpty());
}

// A floor below ground is offered, shown and written back as the card's code
// for it (256 - depth), also when only another floor box changes.
void TestCardModification::floorBelowGroundKept()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    f.exec(QStringLiteral("INSERT INTO floor (floor_id, floor_name) VALUES (?, ?)"), {-1, QStringLiteral("B1")});
    f.addRoom(2901, 2, -1, 1);
    const QString rom = makeCard(encoder, f, TCardMaker::MakeFloorCard, ctFloor, [](TLock_Make &c) {
        c.Building = 2;
        c.Floor[0] = 255;   // floor -1
        c.Floor[1] = 2;
        c.TimeWindow = {7, 0, 19, 0, 0};
    });
    RecordingNetwork network;
    TCardModification modify(f.db(), LibraryCardEncoder(), network);
    QCOMPARE(modify.Read(), 1);
    // Searches from position 1, skipping the empty choice, and returns -1 when no choice has that
    // floor number.
    const auto positionOf = [&](int floor) {
        const QList<TCardModification::TFloorChoice> &choices = modify.floorChoices();
        for (qsizetype i = 1; i < choices.size(); ++i)
            if (choices[i].number == floor)
                return int(i);
        return -1;
    };
    const int below = positionOf(-1);
    QVERIFY(below > 0);
    QCOMPARE(modify.floorChoices()[below].name, QStringLiteral("B1"));
    QCOMPARE(modify.FloorPosition(0), below);
    QCOMPARE(modify.FloorPosition(1), positionOf(2));

    // Only the second box changes, to the ground floor.
    modify.SetFloors({modify.FloorPosition(0), positionOf(127), 0, 0});
    QString refusal;
    QCOMPARE(modify.Write(refusal), 1);
    QVERIFY(refusal.isEmpty());
    const TLock_Make written = cardOnEncoder();
    // 255 is floor -1 coded as 256 - 1; it is kept while the second box becomes 127.
    QCOMPARE(int(written.Floor[0]), 255);
    QCOMPARE(int(written.Floor[1]), 127);
    // The row stores the floor's real number, -1, not its card code.
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("-1,127,0,0"));
    // A second Read maps 255 back to the B1 choice, so the round trip is stable.
    QCOMPARE(modify.Read(), 1);
    QCOMPARE(modify.FloorPosition(0), below);
    QCOMPARE(modify.FloorPosition(1), positionOf(127));
}

QTEST_MAIN(TestCardModification)
#include "tst_cardmodification.moc"
