// Copies of guest cards on SQLite and PostgreSQL with the real encoder
// library on simulated cards: the copy ends with the stay, is recorded as a
// further key of the stay and checked out with it; copies hold no place of
// the room's quota, pass the operator's room limit and, with override, close
// no stay; a used card is taken back before it becomes one.

#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "frontdesk/CardCopy.h"
#include "frontdesk/CheckOutService.h"
#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();

int validRows(LookupFixture &f, const QString &rom)
{
    return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
}

}

class TestCardCopy : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void copyEndsWithTheStayAndLeavesWithIt_data() { addEngineRows(); }
    void copyEndsWithTheStayAndLeavesWithIt();
    void copiesAreFurtherKeysOutsideTheQuota_data() { addEngineRows(); }
    void copiesAreFurtherKeysOutsideTheQuota();
    void usedCardTakenBackOnlyWhenAgreed_data() { addEngineRows(); }
    void usedCardTakenBackOnlyWhenAgreed();
};

void TestCardCopy::copyEndsWithTheStayAndLeavesWithIt()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    LockSystemInfo.TimeTolerance = 30;
    Desk desk;
    RecordingNetwork network;
    CardCopyService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const QString original = encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({102}, QStringLiteral("Alice"), 2)).ok());

    const QList<TOpenStay> stays = service.OpenStays(102);
    QCOMPARE(stays.size(), 1);
    QCOMPARE(service.OpenStays(101).size(), 0);
    const QString copy = encoder.createCard();
    const TCheckInResult result = service.MakeCopy(stays.first(), false);
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(result.rom, copy);

    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    QCOMPARE(int(card.Room[0]), 102);
    QCOMPARE(LockTimeToDateTime(card.EndTime), QDateTime(Now.date().addDays(2), QTime(12, 30)));
    QCOMPARE(LockTimeToDateTime(card.StartTime), QDateTime(Now.date(), QTime(11, 30)));
    // A further key of the stay: recorded for its guest, no second stay.
    QCOMPARE(validRows(f, copy), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT holder FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {copy})
                 .toString(),
             QStringLiteral("Alice"));
    QCOMPARE(service.OpenStays(102).size(), 1);

    // The stay's check-out takes both keys back and frees the room.
    TCheckOutPrompts prompts{[](const QString &) { return true; }, [](const QString &, int) {}};
    CheckOutService checkOut(f.db(), LibraryCardEncoder(), network, prompts, [] { return Now; });
    QVERIFY(checkOut.CheckOutCards({original, copy}).ok());
    QCOMPARE(validRows(f, copy), 0);
    QCOMPARE(validRows(f, original), 0);
    QCOMPARE(service.OpenStays().size(), 0);
}

void TestCardCopy::copiesAreFurtherKeysOutsideTheQuota()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    f.setRoomType(2, false, 2);   // room 102: two guest cards
    Desk desk;
    RecordingNetwork network;
    CardCopyService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const QString original = encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({102}, QStringLiteral("Alice"))).ok());
    const TOpenStay stay = service.OpenStays(102).first();

    // Three copies, more than the quota, by an operator limited to another
    // room: each is recorded as a key of the stay.
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    f.exec(QStringLiteral("INSERT INTO groups (ID, groupname, checkin) VALUES (2, 'Desk', 1)"));
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (2, 101)"));
    QStringList copies;
    for (int i = 0; i < 3; ++i) {
        copies << encoder.createCard();
        const TCheckInResult result = service.MakeCopy(stay, false);
        QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
        QCOMPARE(validRows(f, copies.last()), 1);
    }
    resetSettings();
    // The copies took no place of the quota: a second guest still gets a
    // card, and a third is refused.
    encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({102}, QStringLiteral("Bob"))).ok());
    encoder.createCard();
    QCOMPARE(int(service.checkIn().CheckIn(stayRequest({102}, QStringLiteral("Carol"))).status),
             int(TCheckInStatus::QuotaReached));

    // A copy with override is an override card for the lock, yet the stay
    // stays open and its other keys stay valid.
    const QString overriding = encoder.createCard();
    QVERIFY(service.MakeCopy(stay, true).ok());
    TLock_Make card;
    QCOMPARE(ReadCardToLockMake(card), 1);
    QCOMPARE(int(card.enOverride), 0);
    QCOMPARE(validRows(f, overriding), 1);
    QCOMPARE(validRows(f, original), 1);
    for (const QString &copy : std::as_const(copies))
        QCOMPARE(validRows(f, copy), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 102 AND enoverride = 0")), 1);
    QCOMPARE(service.OpenStays(102).first().Rom, original);
}

void TestCardCopy::usedCardTakenBackOnlyWhenAgreed()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    Desk desk;
    RecordingNetwork network;
    CardCopyService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    encoder.createCard();
    QVERIFY(service.checkIn().CheckIn(stayRequest({102})).ok());
    const TOpenStay stay = service.OpenStays(102).first();
    const QString blank = encoder.createCard();

    // A card that still opens room 104 is taken back only when the operator agrees.
    QVERIFY(service.checkIn().CheckIn(stayRequest({104}, QStringLiteral("Old"))).ok());
    desk.agrees = false;
    QCOMPARE(int(service.MakeCopy(stay, false).status), int(TCheckInStatus::Refused));
    QCOMPARE(validRows(f, blank), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {blank})
                 .toInt(),
             104);
    desk.agrees = true;
    QVERIFY(service.MakeCopy(stay, false).ok());
    QCOMPARE(f.scalar(QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {blank})
                 .toInt(),
             102);
    QCOMPARE(service.OpenStays(104).size(), 0);
}

QTEST_MAIN(TestCardCopy)
#include "tst_cardcopy.moc"
