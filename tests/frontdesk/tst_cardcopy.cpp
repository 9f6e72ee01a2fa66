// Copies of guest cards on SQLite and PostgreSQL with the real encoder
// library on simulated cards: the copy ends with the stay, is recorded as a
// further key of the stay and checked out with it; copies hold no place of
// the room's quota, pass the operator's room limit and, with override, close
// no stay; a used card is taken back before it becomes one.

#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "frontdesk/CardCopy.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/dialogs/CopyCard_Unit.h"
#include "core/Language.h"
#include "core/SqlDate.h"
#include "support/EnglishTexts.h"
#include "support/CheckInSupport.h"
#include "support/SimulatedEncoder.h"

#include <QTableView>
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
    void windowListsStaysByBuildingFloorRoom_data() { addEngineRows(); }
    void windowListsStaysByBuildingFloorRoom();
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
    QVERIFY(checkOut.CheckOutCards(shownCards(f.db(), {original, copy})).ok());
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

// The window lists the open stays with their room's building, floor, price,
// type and state, ordered by building, then floor, then room.
void TestCardCopy::windowListsStaysByBuildingFloorRoom()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    QVERIFY(UseEnglishTexts(encoder.home()));
    f.exec(QStringLiteral("UPDATE roominfo SET building = 3 WHERE room = 201"));
    f.exec(QStringLiteral("UPDATE roominfo SET floor = 1 WHERE room = 205"));
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 5 WHERE room = 202"));
    f.exec(QStringLiteral("UPDATE roomtype SET title = 'Twin', price = 88 WHERE ID = 1"));
    for (int room : {301, 201, 205, 202, 101})
        f.addStay(room, QStringLiteral("0000%1").arg(room));
    f.exec(QStringLiteral("UPDATE guestinrecord SET guestname = 'Bob', guestid = 'P-7', inputuser = 'desk' "
                          "WHERE room = 202"));
    Desk desk;
    RecordingNetwork network;
    TCopyCard_Form form(nullptr, f.db(), LibraryCardEncoder(), network);
    auto *grid = form.findChild<QTableView *>(QStringLiteral("GuestInRecord_DBGrid"));
    QAbstractItemModel *model = grid->model();

    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Room", "Building", "Floor", "Price", "Room type", "Room state", "Card", "Guest",
                                  "ID number", "Check-out", "Left", "Check-in", "Operator", "Entered"}));
    QList<int> rooms;
    for (int row = 0; row < model->rowCount(); ++row)
        rooms << model->index(row, 0).data().toInt();
    // 101 (building 1, floor 1), 205 (2, 1), 202 (2, 2), 201 (3, 2), 301 (3, 3)
    QCOMPARE(rooms, (QList<int>{101, 205, 202, 201, 301}));

    QStringList shown;
    for (int column = 0; column < model->columnCount(); ++column)
        shown << model->index(2, column).data().toString();
    QCOMPARE(shown.mid(0, 3), (QStringList{"202", "2", "2"}));
    QCOMPARE(shown.at(3).toDouble(), 88.0);
    QCOMPARE(shown.at(4), QStringLiteral("Twin"));
    QCOMPARE(shown.at(5), f.scalar(QStringLiteral("SELECT state_title FROM roomstatetype WHERE ID = 5")).toString());
    QCOMPARE(shown.mid(6, 3), (QStringList{"0000202", "Bob", "P-7"}));
    QCOMPARE(shown.at(9), SqlDate::toText(fixtureNow().addDays(1)));
    QVERIFY(shown.at(10).isEmpty());
    QCOMPARE(shown.at(11), SqlDate::toText(fixtureNow().addDays(-1)));
    QCOMPARE(shown.at(12), QStringLiteral("desk"));
    QCOMPARE(shown.at(13), SqlDate::toText(fixtureNow().addDays(-1)));
    VelLang.SetLanguageID(Lcid::DefaultLanguageID);
    VelLang.Reload();
}

QTEST_MAIN(TestCardCopy)
#include "tst_cardcopy.moc"
