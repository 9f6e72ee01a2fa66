// The guest check-out with the real command thread, the real lock server on
// 127.0.0.1 and the simulated encoder, on SQLite and PostgreSQL: with the
// card, without it and as a batch the stays close, the rows are revoked, the
// rooms are freed, the change flag moves and exactly the checked-out cards
// leave their locks and common doors. With the card nothing is sent before
// the operator agrees; a lock that keeps the card, a swapped or missing card
// stop the check-out with the stay open, and then no delete of the card waits
// and the devices that had deleted it get it back. A further key to another
// guest's room leaves that room's lock too.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardCheck.h"
#include "cards/CardRenewal.h"
#include "cards/Lock.h"
#include "cards/SetupCards.h"
#include "cards/WaitingCardOperations.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/WaitingCardRows.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/GuestLeaveList.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();
const QString RoomLock = QStringLiteral("A1B2C3");    // room 201's lock
const QString DoorLock = QStringLiteral("CD0003");    // common door 3
const QString OtherLock = QStringLiteral("0A0B0C");   // room 205's lock

// The desk of a check-out: answers the questions and keeps every text shown.
struct OutDesk {
    QStringList texts, questions;
    bool agrees = true;
    TCheckOutPrompts prompts()
    {
        return {[this](const QString &text) {
                    questions << text;
                    return agrees;
                },
                [this](const QString &text, int) { texts << text; }};
    }
};

// One row per engine and case, the case's name in the column.
void addEngineCases(const char *column, std::initializer_list<const char *> cases)
{
    addEngineColumn();
    QTest::addColumn<QString>(column);
    for (Engine e : AllEngines)
        for (const char *name : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), QLatin1String(name))))
                << e << QString::fromLatin1(name);
}

int cardType()
{
    TLock_Make card;
    return LibraryCardEncoder().readCard(card) == 1 ? int(card.FlagBit[0]) : -1;
}

}

class TestCheckOut : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init()
    {
        resetSettings();
        LockSystemInfo.NetWorkLock = 1;
        LockSystemInfo.DataExtension = 1;
        QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    }
    void cleanup() { resetSettings(); }
    void withCard_data() { addEngineRows(); }
    void withCard();
    void cancelSendsNothing_data() { addEngineRows(); }
    void cancelSendsNothing();
    void stopsWithTheStayOpen_data();
    void stopsWithTheStayOpen();
    void withoutCard_data() { addEngineRows(); }
    void withoutCard();
    void batch_data() { addEngineRows(); }
    void batch();
    void furtherKeyLeavesEveryLock_data();
    void furtherKeyLeavesEveryLock();
    void onlyTheCardShown_data();
    void onlyTheCardShown();
    void groupCardWrittenAgain_data() { addEngineRows(); }
    void groupCardWrittenAgain();
    void deletesWaitThroughAKill_data();
    void deletesWaitThroughAKill();
    void refusedDeleteKeepsItsRow_data() { addEngineRows(); }
    void refusedDeleteKeepsItsRow();
    void slip();

private:
    std::unique_ptr<TOperateControl> makeControl(const LookupFixture &hotel)
    {
        return FServer->commandThread(hotel.settings());
    }
    bool deviceHasCard(const QString &mac, const QString &rom) { return FServer->deviceHasCard(mac, rom); }
    // Checks a guest in with the card on the encoder (common door 3) and
    // waits until its locks have it.
    QString checkIn(INetworkCommands &network, const LookupFixture &f, const QList<int> &rooms, const QString &guest)
    {
        Desk desk;
        CheckInService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
        const TCheckInResult result = service.CheckIn(stayRequest(rooms, guest));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000); }();
        return result.ok() ? result.rom : QString();
    }
    // A check-out with the card to its end.
    TCheckOutResult checkOutWithCard(CheckOutService &service, const std::function<void()> &whileWaiting = {})
    {
        TCheckOutResult result = service.CheckOutWithCard();
        if (result.status != TCheckOutStatus::Waiting)
            return result;
        if (whileWaiting)
            whileWaiting();
        bool ended = false;
        service.setFinishedHandler([&](const TCheckOutResult &end) {
            result = end;
            ended = true;
        });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ended, 30000); }();
        service.setFinishedHandler({});
        return result;
    }
    static int validRows(LookupFixture &f, const QString &rom)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
    }
    static int openStays(LookupFixture &f, int room)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = ? AND enoverride = 0"), {room});
    }
    static int waitingDeletes(LookupFixture &f, const QString &rom)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE rom = ? AND cardstatus = 1"),
                       {NetworkLockLists::LockCardNumber(rom)});
    }
    static int roomState(LookupFixture &f, int room)
    {
        return f.count(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {room});
    }
    static int openWaiting(LookupFixture &f)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE cardstatus <> 2"));
    }
    // The card on the encoder made a set-up card of the room; `wait`: until
    // its commands ended.
    static bool makeSetupCard(LookupFixture &f, INetworkCommands &network, int roomNumber, bool wait = true)
    {
        TSetupCardRequest request;
        for (const TSetupRoom &room : SetupRooms(f.db(), {}))
            if (room.Room == roomNumber)
                request.room = room;
        request.start = Now;
        request.end = Now.addDays(1);
        request.holder = QStringLiteral("Installer");
        const auto yes = [](const QString &) { return true; };
        TCommandFollower follower(network);
        const TSetupCardResult made =
            MakeSetupCard(f.db(), LibraryCardEncoder(), follower, request, {yes, yes, [](int) {}}, Now.addSecs(60));
        if (wait)
            [&] { QTRY_COMPARE_WITH_TIMEOUT(follower.running(), 0, 30000); }();
        return made.ok();
    }

    std::unique_ptr<LockServerFixture> FServer;
};

#define OPEN_HOTEL(f, engine)                                                                                      \
    OPEN_ENCODER_HOTEL(f, engine);                                                                                 \
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.21"), 201}); \
    encoder.writeIni("[Default Common doors]\nD0=4\nD1=0\nD2=0\nD3=0\n");                                          \
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = '127.0.0.3' WHERE ID = 3"),    \
           {DoorLock})

void TestCheckOut::withCard()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201, 101}, QStringLiteral("Leaves"));
    encoder.createCard();
    const QString other = checkIn(*control, f, {201}, QStringLiteral("Stays"));
    QVERIFY(!other.isEmpty());
    encoder.place(rom);
    QVERIFY(deviceHasCard(RoomLock, rom));
    QVERIFY(deviceHasCard(DoorLock, rom));
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    RoomsChanged = false;
    const TCheckOutResult result = checkOutWithCard(service);
    QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    QCOMPARE(desk.questions.size(), 1);   // the guest card's rooms, before anything was sent
    QVERIFY(desk.questions.first().contains(QStringLiteral("201,101")));

    // Only the leaving card left the lock and the door; the other guest's stays.
    QVERIFY(!deviceHasCard(RoomLock, rom));
    QVERIFY(!deviceHasCard(DoorLock, rom));
    QVERIFY(deviceHasCard(RoomLock, other));
    QVERIFY(deviceHasCard(DoorLock, other));
    QCOMPARE(cardType(), 0);   // erased
    QCOMPARE(validRows(f, rom), 0);
    QCOMPARE(validRows(f, other), 1);
    QCOMPARE(openStays(f, 101), 0);
    QCOMPARE(roomState(f, 101), 0);
    QCOMPARE(openStays(f, 201), 1);   // the other guest's card still holds it
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
    QVERIFY(RoomsChanged);
    QCOMPARE(result.slip->Holder, QStringLiteral("Leaves"));
    QCOMPARE(result.slip->Rooms, (QStringList{QStringLiteral("201"), QStringLiteral("101")}));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestCheckOut::cancelSendsNothing()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201}, QStringLiteral("Stays"));
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    RecordingNetwork network;
    OutDesk desk;
    desk.agrees = false;
    CheckOutService service(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    QCOMPARE(service.CheckOutWithCard().status, TCheckOutStatus::Refused);
    LockSystemInfo.MustHaveCardOut = false;
    QCOMPARE(service.CheckOutWithoutCard(shownCard(f.db(), rom)).status, TCheckOutStatus::Refused);
    QCOMPARE(service.CheckOutCards({shownCard(f.db(), rom)}).status, TCheckOutStatus::Refused);
    QCOMPARE(desk.questions.size(), 3);
    QVERIFY(network.sent.isEmpty());
    QVERIFY(deviceHasCard(RoomLock, rom));
    QCOMPARE(cardType(), int(ctGuest));
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(openStays(f, 201), 1);
    QCOMPARE(roomState(f, 201), 5);
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(f.db()), flagBefore);
}

void TestCheckOut::stopsWithTheStayOpen_data()
{
    addEngineCases("fault", {"lock refuses", "card swapped", "card removed"});
}

void TestCheckOut::stopsWithTheStayOpen()
{
    QFETCH(Engine, engine);
    QFETCH(QString, fault);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201}, QStringLiteral("Stays"));
    QString swapped;
    // Another card's waiting delete on the same lock is none of this check-out's.
    TGuestInfo otherWaiting;
    otherWaiting.RoomNo = 201;
    otherWaiting.Rom = NetworkLockLists::LockCardNumber(QStringLiteral("00004242"));
    otherWaiting.StartTime = Now;
    otherWaiting.EndTime = Now.addDays(1);
    otherWaiting.CardType = ctGuest;
    otherWaiting.cardstatus = 1;
    otherWaiting.Mac = RoomLock;
    AddWaitMakeCard(f.db(), otherWaiting);
    if (fault == QLatin1String("lock refuses")) {
        const RemoteCallResult set =
            FServer->client()->call(QStringLiteral("Fault"), QJsonObject{{"method", "UDPDeleteCardUser"},
                                                                         {"mac", RoomLock},
                                                                         {"action", "refuse"},
                                                                         {"times", 2}});
        QVERIFY2(set.done(), qPrintable(set.describe()));
    }
    // The card on the encoder changes while the locks are told.
    const auto meanwhile = [&] {
        if (fault == QLatin1String("card swapped"))
            swapped = encoder.createCard();
        else if (fault == QLatin1String("card removed"))
            encoder.remove();
    };

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const TCheckOutResult result = checkOutWithCard(service, meanwhile);
    QVERIFY(!result.ok());
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(openStays(f, 201), 1);
    QCOMPARE(roomState(f, 201), 5);
    QVERIFY(!desk.texts.isEmpty());
    if (fault == QLatin1String("lock refuses")) {
        QCOMPARE(result.status, TCheckOutStatus::LocksRefused);
        QCOMPARE(result.refused, QStringList{QStringLiteral("201")});
        QVERIFY(desk.texts.last().startsWith(VelLang.GetValue(TextLocksKeptCard)));
        QVERIFY(desk.texts.last().contains(TCommandRefusals::RefusalText({QStringLiteral("201")})));
        QCOMPARE(cardType(), int(ctGuest));   // not erased
        // The guest stays checked in: no delete of his card waits to run
        // later, and the door that had deleted it gets it back.
        QCOMPARE(waitingDeletes(f, rom), 0);
        QVERIFY(desk.texts.last().contains(CheckOutTexts::text("CardGivenBack")));
        QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
        QVERIFY(deviceHasCard(RoomLock, rom));
        QVERIFY(deviceHasCard(DoorLock, rom));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE rom = ?"),
                         {NetworkLockLists::LockCardNumber(rom)}),
                 0);
    } else {
        QCOMPARE(result.status, TCheckOutStatus::EncoderFailed);
        QCOMPARE(result.code, fault == QLatin1String("card swapped") ? int(erOtherCard) : int(erNoCard));
        QVERIFY(desk.texts.last().contains(CheckOutTexts::text("NotErased")));
        encoder.place(rom);
        QCOMPARE(cardType(), int(ctGuest));   // the guest's card keeps its data
        // The locks had deleted the card; the guest still stays, so they get it back.
        QVERIFY(desk.texts.last().contains(CheckOutTexts::text("CardGivenBack")));
        QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
        QVERIFY(deviceHasCard(RoomLock, rom));
        QVERIFY(deviceHasCard(DoorLock, rom));
    }
    QCOMPARE(waitingDeletes(f, QStringLiteral("00004242")), 1);
}

void TestCheckOut::withoutCard()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString first = checkIn(*control, f, {201}, QStringLiteral("First"));
    encoder.createCard();
    const QString second = checkIn(*control, f, {201}, QStringLiteral("Second"));
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    // The list offers the guests' cards; a guest task card (no room of its
    // own) is nobody's stay and is not offered.
    f.exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, holder, "
                          "makeuser, inputtime) VALUES ('00ABCDEF', 4, 0, ?, ?, 0, 'empty', 'SYSTEM', ?)"),
           {SqlDate::toSql(Now), SqlDate::toSql(Now.addDays(1)), SqlDate::toSql(Now)});
    QStringList listed;
    for (const TGuestLeaveRow &row : FindGuestInData(f.db(), QString()))
        listed << row.Rom;
    listed.sort();
    QStringList stays{first, second};
    stays.sort();
    QCOMPARE(listed, stays);

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    QVERIFY(service.CheckOutWithoutCard(shownCard(f.db(), first)).ok());
    QCOMPARE(desk.questions, QStringList{VelLang.GetValue(TextCheckOutRooms) + QStringLiteral("201")});
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
    // Only the chosen card leaves the room's lock and the door.
    QVERIFY(!deviceHasCard(RoomLock, first));
    QVERIFY(!deviceHasCard(DoorLock, first));
    QVERIFY(deviceHasCard(RoomLock, second));
    QVERIFY(deviceHasCard(DoorLock, second));
    QCOMPARE(validRows(f, first), 0);
    QCOMPARE(validRows(f, second), 1);
    QCOMPARE(openStays(f, 201), 1);
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);

    QVERIFY(service.CheckOutWithoutCard(shownCard(f.db(), second)).ok());
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
    QVERIFY(!deviceHasCard(RoomLock, second));
    QCOMPARE(openStays(f, 201), 0);
    QCOMPARE(roomState(f, 201), 0);
    QCOMPARE(cardType(), int(ctGuest));   // the card keeps its data
}

void TestCheckOut::batch()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    QStringList roms;
    for (int room : {201, 101, 101}) {
        encoder.createCard();
        roms << checkIn(*control, f, {room}, QStringLiteral("Guest %1").arg(roms.size()));
    }
    encoder.createCard();
    const QString stays = checkIn(*control, f, {102}, QStringLiteral("Stays"));
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const TCheckOutResult result = service.CheckOutCards(shownCards(f.db(), roms));
    QVERIFY(result.ok());
    QCOMPARE(desk.questions,
             QStringList{VelLang.GetValue(TextCheckOutCards) + QStringLiteral("\n\r") + roms.join(u',')});
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
    for (const QString &rom : std::as_const(roms)) {
        QCOMPARE(validRows(f, rom), 0);
        QVERIFY(!deviceHasCard(DoorLock, rom));
    }
    QVERIFY(!deviceHasCard(RoomLock, roms.first()));
    for (int room : {201, 101}) {
        QCOMPARE(openStays(f, room), 0);
        QCOMPARE(roomState(f, room), 0);
    }
    QCOMPARE(validRows(f, stays), 1);
    QCOMPARE(openStays(f, 102), 1);
    QVERIFY(deviceHasCard(DoorLock, stays));
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
}

void TestCheckOut::furtherKeyLeavesEveryLock_data()
{
    addEngineCases("way", {"with card", "without card", "batch", "card cancelled"});
}

// A card issued for room 201 and for room 205, whose stay is another
// guest's, is a further key to 205 with a row there but no stay of its own:
// it leaves both locks, and the other guest keeps his.
void TestCheckOut::furtherKeyLeavesEveryLock()
{
    QFETCH(Engine, engine);
    QFETCH(QString, way);
    OPEN_HOTEL(f, engine);
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.25"), 205});
    auto control = makeControl(f);
    encoder.createCard();
    const QString stays = checkIn(*control, f, {205}, QStringLiteral("Stays"));
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201, 205}, QStringLiteral("Leaves"));
    QVERIFY(!stays.isEmpty() && !rom.isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE rom = ? AND room = 205"), {rom}), 0);
    for (const QString &lock : {RoomLock, OtherLock, DoorLock})
        QVERIFY(deviceHasCard(lock, rom));

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    if (way == QLatin1String("with card")) {
        encoder.place(rom);
        const TCheckOutResult result = checkOutWithCard(service);
        QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
    } else if (way == QLatin1String("without card")) {
        QVERIFY(service.CheckOutWithoutCard(shownCard(f.db(), rom)).ok());
    } else if (way == QLatin1String("batch")) {
        QVERIFY(service.CheckOutCards({shownCard(f.db(), rom)}).ok());
    } else {
        encoder.place(rom);
        TCardCancelPrompts prompts{[](const QString &) { return true; }, [](const QString &) { return true; },
                                   [&](const QString &text, int) { desk.texts << text; }};
        CardCheckService cancel(f.db(), LibraryCardEncoder(), *control, prompts, [] { return Now; });
        QCOMPARE(cancel.ReadCard().code, 1);
        QVERIFY2(cancel.CancelCard().ok(), qPrintable(desk.texts.join(u'|')));
        QTRY_COMPARE_WITH_TIMEOUT(cancel.commandsRunning(), 0, 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);

    for (const QString &lock : {RoomLock, OtherLock, DoorLock})
        QVERIFY2(!deviceHasCard(lock, rom), qPrintable(lock));
    QVERIFY(deviceHasCard(OtherLock, stays));
    QVERIFY(deviceHasCard(DoorLock, stays));
    QCOMPARE(validRows(f, rom), 0);
    QCOMPARE(validRows(f, stays), 1);
    QCOMPARE(openStays(f, 201), 0);
    QCOMPARE(openStays(f, 205), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestCheckOut::onlyTheCardShown_data()
{
    addEngineCases("meanwhile", {"new guest", "new guest, batch", "set-up card", "checked out", "renewed"});
}

// The list shows a card; before it is checked out without the card, another
// desk writes the card again (for a new guest of the same room, or as a
// set-up card), checks it out, or renews it. The check-out takes back only
// the stay it was asked for: a new holder keeps his stay, room and row (a
// batch changes nothing at all), a stay checked out already is refused, and
// a renewed card is still the stay shown.
void TestCheckOut::onlyTheCardShown()
{
    QFETCH(Engine, engine);
    QFETCH(QString, meanwhile);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString other = checkIn(*control, f, {101}, QStringLiteral("Other"));
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201}, QStringLiteral("Leaves"));
    QVERIFY(!rom.isEmpty() && !other.isEmpty());
    const TTakeBackTarget shown = shownCard(f.db(), rom);
    QVERIFY(shown.pinned());

    if (meanwhile.startsWith(QLatin1String("new guest"))) {
        QCOMPARE(checkIn(*control, f, {201}, QStringLiteral("Arrives")), rom);
    } else if (meanwhile == QLatin1String("set-up card")) {
        QVERIFY(makeSetupCard(f, *control, 201));
    } else if (meanwhile == QLatin1String("checked out")) {
        OutDesk first;
        CheckOutService desk(f.db(), LibraryCardEncoder(), *control, first.prompts(), [] { return Now; });
        QVERIFY(desk.CheckOutWithoutCard(shownCard(f.db(), rom)).ok());
        QTRY_COMPARE_WITH_TIMEOUT(desk.commandsRunning(), 0, 30000);
    } else {
        CardRenewalService renewal(f.db(), LibraryCardEncoder(), *control, [] { return Now; });
        TRenewalSettings settings;
        settings.acceptedTypes = {ctGuest};
        settings.expiryBefore = Now.date().addDays(1);
        settings.newExpiry = Now.date().addDays(3);
        QVERIFY(renewal.Step(settings).renewed());
        QTRY_COMPARE_WITH_TIMEOUT(renewal.commandsRunning(), 0, 30000);
    }
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    const TCheckOutResult result = meanwhile.endsWith(QLatin1String("batch"))
                                       ? service.CheckOutCards({shownCard(f.db(), other), shown})
                                       : service.CheckOutWithoutCard(shown);
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);
    if (meanwhile == QLatin1String("renewed")) {
        QVERIFY2(result.ok(), qPrintable(desk.texts.join(u'|')));
        QCOMPARE(validRows(f, rom), 0);
        QCOMPARE(openStays(f, 201), 0);
        QVERIFY(!deviceHasCard(RoomLock, rom));
        return;
    }
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(f.db()), flagBefore);
    QCOMPARE(result.roms, QStringList{rom});
    QCOMPARE(openWaiting(f), 0);
    // The other guest's card of the batch is untouched too.
    QCOMPARE(validRows(f, other), 1);
    QCOMPARE(openStays(f, 101), 1);
    if (meanwhile == QLatin1String("checked out")) {
        QCOMPARE(result.status, TCheckOutStatus::AlreadyCheckedOut);
        QCOMPARE(desk.texts.last(), VelFormat(CheckOutTexts::text("AlreadyCheckedOut"), {rom}));
        QCOMPARE(validRows(f, rom), 0);
        return;
    }
    QCOMPARE(result.status, TCheckOutStatus::CardRewritten);
    QCOMPARE(validRows(f, rom), 1);
    if (meanwhile == QLatin1String("set-up card")) {
        QCOMPARE(desk.texts.last(),
                 VelFormat(CheckOutTexts::text("RewrittenAsKind"), {rom, GetCardTypeTitle(ctSetUp, f.db())}));
        QCOMPARE(f.count(QStringLiteral("SELECT cardtype FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}),
                 int(ctSetUp));
        return;
    }
    // The new guest's stay, room state, row and lock stand.
    QCOMPARE(desk.texts.last(), VelFormat(CheckOutTexts::text("RewrittenForStay"), {rom, QStringLiteral("201")}));
    QCOMPARE(openStays(f, 201), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT guestname FROM guestinrecord WHERE room = 201 AND enoverride = 0"))
                 .toString(),
             QStringLiteral("Arrives"));
    QCOMPARE(roomState(f, 201), 5);
    QVERIFY(deviceHasCard(RoomLock, rom));
}

// A group's check-out takes back the cards its stays name; a card of the
// group written again meanwhile for another guest's stay stays his.
void TestCheckOut::groupCardWrittenAgain()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto network = makeControl(f);
    encoder.createCard();
    const QString rom = checkIn(*network, f, {201}, QStringLiteral("Tour"));
    QVERIFY(!rom.isEmpty());
    // A further key keeps the group's stay open once the card is reused.
    encoder.createCard();
    const QString key = checkIn(*network, f, {201}, QStringLiteral("Tour"));
    f.exec(QStringLiteral("UPDATE guestinrecord SET group_id = 7 WHERE room = 201"));
    const QList<TTakeBackTarget> stays{{rom, 0, 201,
                                        f.count(QStringLiteral("SELECT ID FROM guestinrecord WHERE "
                                                               "room = 201 AND enoverride = 0"))}};
    encoder.place(rom);
    QCOMPARE(checkIn(*network, f, {101}, QStringLiteral("Arrives")), rom);
    QCOMPARE(openStays(f, 201), 1);   // held by the further key

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *network, desk.prompts(), [] { return Now; });
    const TCheckOutResult result = service.CheckOutCardsAgreed(stays);
    QCOMPARE(result.status, TCheckOutStatus::CardRewritten);
    QCOMPARE(desk.texts.last(), VelFormat(CheckOutTexts::text("RewrittenForStay"), {rom, QStringLiteral("101")}));
    QCOMPARE(validRows(f, rom), 1);
    QCOMPARE(openStays(f, 101), 1);
    QCOMPARE(roomState(f, 101), 5);
    QCOMPARE(validRows(f, key), 1);
}

void TestCheckOut::deletesWaitThroughAKill_data()
{
    addEngineCases("road", {"without card", "batch", "card cancelled", "set-up card", "check-in"});
}

// A take-back whose deletes were never sent (the program was killed between
// its commit and the command): at the next start the waiting-card list
// holds them, and running them again empties the lock and the door, leaving
// no open row.
void TestCheckOut::deletesWaitThroughAKill()
{
    QFETCH(Engine, engine);
    QFETCH(QString, road);
    OPEN_HOTEL(f, engine);
    QString rom;
    {
        auto control = makeControl(f);
        encoder.createCard();
        rom = checkIn(*control, f, {201}, QStringLiteral("Leaves"));
    }
    QVERIFY(!rom.isEmpty());
    QVERIFY(deviceHasCard(RoomLock, rom));
    QVERIFY(deviceHasCard(DoorLock, rom));

    {
        // The commands are taken and never run: the kill.
        RecordingNetwork killed;
        OutDesk desk;
        CheckOutService service(f.db(), LibraryCardEncoder(), killed, desk.prompts(), [] { return Now; });
        encoder.place(rom);
        if (road == QLatin1String("without card")) {
            QVERIFY(service.CheckOutWithoutCard(shownCard(f.db(), rom)).ok());
        } else if (road == QLatin1String("batch")) {
            QVERIFY(service.CheckOutCards({shownCard(f.db(), rom)}).ok());
        } else if (road == QLatin1String("card cancelled")) {
            TCardCancelPrompts prompts{[](const QString &) { return true; }, [](const QString &) { return true; },
                                       [&](const QString &text, int) { desk.texts << text; }};
            CardCheckService cancel(f.db(), LibraryCardEncoder(), killed, prompts, [] { return Now; });
            QCOMPARE(cancel.ReadCard().code, 1);
            QVERIFY2(cancel.CancelCard().ok(), qPrintable(desk.texts.join(u'|')));
        } else if (road == QLatin1String("set-up card")) {
            QVERIFY(makeSetupCard(f, killed, 101, false));
        } else {
            Desk checkInDesk;
            CheckInService checkIn(f.db(), LibraryCardEncoder(), killed, checkInDesk.prompts(), [] { return Now; });
            QVERIFY2(checkIn.CheckIn(stayRequest({101}, QStringLiteral("Arrives"))).ok(),
                     qPrintable(checkInDesk.texts.join(u'|')));
        }
        QVERIFY(!killed.sent.isEmpty());
        QCOMPARE(killed.sent.first().command, int(CmdDeleteUser));
    }
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                    "cardtype = 4 AND room = 201"),
                     {rom}),
             0);
    QVERIFY(deviceHasCard(RoomLock, rom));

    // The next start: the waiting-card list holds the deletes.
    auto control = makeControl(f);
    WaitingCardOperations operations(f.db(), *control);
    QList<int> ids;
    QStringList macs;
    for (const TWaitingCardOperation &row : operations.Load()) {
        QCOMPARE(row.info.cardstatus, WaitingCardStatus::Delete);
        QCOMPARE(row.info.CardRom, rom);
        ids << row.id;
        macs << row.info.Mac;
    }
    macs.sort();
    QCOMPARE(macs, (QStringList{RoomLock, DoorLock}));
    QCOMPARE(operations.Rerun(ids).sent.size(), ids.size());
    QTRY_COMPARE_WITH_TIMEOUT(operations.commandsRunning(), 0, 30000);
    QVERIFY(!deviceHasCard(RoomLock, rom));
    QVERIFY(!deviceHasCard(DoorLock, rom));
    QCOMPARE(openWaiting(f), 0);
}

// Of a check-out's stored deletes, the one a lock confirms goes and the one
// it refuses stays open as it was stored, reported refused.
void TestCheckOut::refusedDeleteKeepsItsRow()
{
    QFETCH(Engine, engine);
    OPEN_HOTEL(f, engine);
    auto control = makeControl(f);
    encoder.createCard();
    const QString rom = checkIn(*control, f, {201}, QStringLiteral("Leaves"));
    QVERIFY(!rom.isEmpty());
    const RemoteCallResult set =
        FServer->client()->call(QStringLiteral("Fault"), QJsonObject{{"method", "UDPDeleteCardUser"},
                                                                     {"mac", RoomLock},
                                                                     {"action", "refuse"},
                                                                     {"times", 1}});
    QVERIFY2(set.done(), qPrintable(set.describe()));

    OutDesk desk;
    CheckOutService service(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [] { return Now; });
    TWaitMakeCardList outcome;
    service.setProgressHandler([&](const TNetworkCommandNotice &notice) {
        if (notice.message == CommandNotice::CardBatchResults)
            outcome = notice.results;
    });
    QVERIFY(service.CheckOutWithoutCard(shownCard(f.db(), rom)).ok());
    const QList<TWaitingCardOperation> stored = LoadWaitMakeCardList(f.db());
    QCOMPARE(stored.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000);

    QVERIFY(deviceHasCard(RoomLock, rom));
    QVERIFY(!deviceHasCard(DoorLock, rom));
    const QList<TWaitingCardOperation> left = LoadWaitMakeCardList(f.db());
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().info.Mac, RoomLock);
    QVERIFY(std::any_of(stored.begin(), stored.end(),
                        [&](const TWaitingCardOperation &row) { return row.id == left.first().id; }));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 1);
    QCOMPARE(outcome.size(), 2);
    for (const TGuestInfo &operation : outcome)
        QCOMPARE(operation.IssusStaus, operation.Mac == RoomLock ? 0 : 1);
}

void TestCheckOut::slip()
{
    LockSystemInfo.MakeUser = QStringLiteral("007");
    TCheckOutSlip values;
    values.Holder = QStringLiteral("Alice");
    values.Rooms = {QStringLiteral("201"), QStringLiteral("101")};
    values.RoomNames = {QStringLiteral("Garden"), QStringLiteral("Lake")};
    values.StartTime = QStringLiteral("2026-03-01 12:00:00");
    const TLeaveRoom room = CheckOutService::LeaveRoomSlip(values, QDateTime(QDate(2026, 3, 4), QTime(11, 5, 9)));
    const QStringList captions = VelLang.LeaveRoom();
    QCOMPARE(room.Title, captions.value(0));
    QCOMPARE(room.RoomName, captions.value(7));
    QCOMPARE(room.PrintDate, captions.value(6));
    QCOMPARE(room.Operator, captions.value(5));
    QCOMPARE(room.Room_value, QStringLiteral("201, 101"));
    QCOMPARE(room.RoomName_value, QStringLiteral("Garden, Lake"));
    QCOMPARE(room.CheckIn_value, values.StartTime);
    QCOMPARE(room.CheckOut_value, QStringLiteral("2026-03-04 11:05:09"));
    QCOMPARE(room.Operator_value, QStringLiteral("007"));
}

QTEST_MAIN(TestCheckOut)
#include "tst_checkout.moc"
