// Card renewal on the simulated encoder, with the real command thread and
// lock server on 127.0.0.1, on SQLite and PostgreSQL: a batch in which one
// card's write fails leaves the others renewed (on the card, in their rows
// and stays, on their locks) and that one exactly as it was, still on the
// accept list; cards that are not renewed say why and are left alone.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardRenewal.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "hotel/NetworkLockLists.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ReportTypes.h"
#include "core/SqlDate.h"
#include "network/unt_controls.h"

#include <QtTest>

namespace {

// Every time in this file is derived from this one instant, and every service below gets a clock
// lambda that returns it, so expected ends and the service's notion of today always agree.
const QDateTime Now = fixtureNow();
// Cards are issued to end ten days from today at 12:30; settings() uses this date as the renewal
// limit, so a freshly issued card is due.
const QDateTime OldEnd(Now.date().addDays(10), QTime(12, 30));
const QDate NewExpiry = Now.date().addYears(1);
// A renewed card is expected to end on the new expiry date but keep the 12:30 time of day it had,
// so NewEnd pairs NewExpiry with OldEnd's time.
const QDateTime NewEnd(NewExpiry, QTime(12, 30));

// Keyed by room number; gives the device identifier lockEnd asks the lock server fixture about for
// that room's lock.
const QHash<int, QString> LockOfRoom{{101, "A1000101"}, {110, "A1000110"}, {201, "A1000201"}};

// Reads whatever card lies on the simulated encoder through the library encoder; on any read
// result other than 1, Rom is filled with 0xFFFF so the returned card cannot pass for the one
// expected.
TLock_Make cardOnEncoder()
{
    TLock_Make card;
    if (LibraryCardEncoder().readCard(card) != 1)
        card.Rom.fill(0xFFFF);
    return card;
}

// A guest card of the rooms, with a row and a stay per room.
QString guestCard(SimulatedEncoder &encoder, LookupFixture &f, const QList<int> &rooms)
{
    // Issued with a start one day before Now and the OldEnd end; the trailing nullptr is the card
    // hook that multiRoomCard uses to rewrite room slots, left empty here.
    return IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, rooms, Now.addDays(-1), OldEnd, nullptr},
                     Now.addDays(-1));
}

// By default only guest cards are accepted; cardsLeftAlone replaces the list to make a guest card
// unaccepted.
TRenewalSettings settings(QList<int> types = {ctGuest})
{
    TRenewalSettings s;
    s.acceptedTypes = std::move(types);
    s.expiryBefore = OldEnd.date();   // a card ending on the limit day is due
    s.newExpiry = NewExpiry;
    return s;
}

// Turns the rom into the lock's card number, then scans that device's card list on the lock server
// for an entry with that number and parses its end; a lock holding no such card gives an invalid
// QDateTime, which is what a card never sent to the lock is compared with.
QDateTime lockEnd(LockServerFixture &server, const QString &mac, const QString &rom)
{
    const int number = NetworkLockLists::LockCardNumber(rom).toInt();
    for (const QJsonValue &card : server.device(mac).value(QLatin1String("cards")).toArray())
        if (card.toObject().value(QLatin1String("card")).toInt() == number)
            return QDateTime::fromString(card.toObject().value(QLatin1String("end")).toString(),
                                         QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return {};
}

// One conversion path through SqlDate::fromSql for both engines, so the stored times compare
// directly with QDateTime expectations.
QDateTime sqlTime(LookupFixture &f, const QString &sql, const QVariantList &values)
{
    return SqlDate::fromSql(f.scalar(sql, values));
}

}

// Needed for TRenewalStatus to be a QTest data column and to be read back with QFETCH.
Q_DECLARE_METATYPE(TRenewalStatus)

class TestCardRenewal : public QObject {
    Q_OBJECT

private slots:
    // A single lock server serves every test of the class; if it does not start, the whole test
    // case stops here.
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    // The network-lock flag is set after resetSettings so each test begins with network locks
    // switched on.
    void init()
    {
        resetSettings();
        LockSystemInfo.NetWorkLock = 1;
    }
    // Resetting again keeps flags a test changed, such as UseRoomID, from reaching the next test.
    void cleanup() { resetSettings(); }
    void batchWithOneFailingCard_data() { addEngineRows(); }
    void batchWithOneFailingCard();
    void cardsLeftAlone_data();
    void cardsLeftAlone();
    void multiRoomCard_data();
    void multiRoomCard();
    void passageOptions();
    void acceptList_data() { addEngineRows(); }
    void acceptList();

private:
    // Runs one renewal step, then waits up to 30 seconds until the command thread has no commands
    // running, so lock server state can be checked right after.
    TRenewalStep step(CardRenewalService &service, const TRenewalSettings &s)
    {
        const TRenewalStep done = service.Step(s);
        // QTRY_COMPARE_WITH_TIMEOUT leaves its function with a bare return on failure, so it sits
        // in a void lambda to fit this helper that returns a value.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(service.commandsRunning(), 0, 30000); }();
        return done;
    }
    std::unique_ptr<LockServerFixture> FServer;
};

void TestCardRenewal::batchWithOneFailingCard()
{
    QFETCH(Engine, engine);
    // The macro provides the fixture f and the simulated encoder used below.
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    // A real command thread, built from the hotel's settings, that talks to the started lock
    // server.
    auto control = FServer->commandThread(f.settings());
    FaultyEncoder faulty;
    // The faulty encoder stands between the service and the card, so a write failure can be
    // injected per step.
    CardRenewalService service(f.db(), faulty, *control, [] { return Now; });
    const QList<int> rooms{101, 110, 201};
    QStringList roms;
    for (int room : rooms)
        roms << guestCard(encoder, f, {room});
    QVERIFY(!roms.contains(QString()));

    QList<TRenewalStep> steps;
    // Each card is placed in turn; failMakes is set to 1 only for the second card and back to 0
    // for the others, so exactly one step in the batch fails.
    for (int i = 0; i < roms.size(); ++i) {
        encoder.place(roms[i]);
        faulty.failMakes = i == 1 ? 1 : 0;   // the second card's write fails
        steps << step(service, settings());
    }

    // Each card is placed again so cardOnEncoder reads that card and not the last one renewed.
    for (int i = 0; i < roms.size(); ++i) {
        const QString &rom = roms[i];
        const int room = rooms[i];
        encoder.place(rom);
        const bool fails = i == 1;
        QCOMPARE(steps[i].rom, rom);
        QCOMPARE(steps[i].status, fails ? TRenewalStatus::Failed : TRenewalStatus::Renewed);
        const QDateTime end = fails ? OldEnd : NewEnd;
        // On the card, in its one valid row, in the room's stay, on its lock.
        QCOMPARE(LockTimeToDateTime(cardOnEncoder().EndTime), end);
        QCOMPARE(int(cardOnEncoder().Room[0]), room);
        // Exactly one valid row per card: a renewal replaces the valid row instead of adding a
        // second one.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}),
                 1);
        QCOMPARE(sqlTime(f, QStringLiteral("SELECT endtime FROM makecardrecord WHERE rom = ? AND cardstatus = 0"),
                         {rom}),
                 end);
        QCOMPARE(f.scalar(QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                     .toInt(),
                 room);
        // The failed card's stay keeps the leave time it was issued with, a day after Now, which
        // is not its card end OldEnd; renewed stays move to NewEnd.
        QCOMPARE(sqlTime(f, QStringLiteral("SELECT guestleaveTime FROM guestinrecord WHERE rom = ?"), {rom}),
                 fails ? Now.addDays(1) : NewEnd);
        QCOMPARE(lockEnd(*FServer, LockOfRoom[room], rom), fails ? QDateTime() : NewEnd);
    }
    // The failure names its code and adds no renewed card.
    QCOMPARE(steps[1].code, faulty.failCode);
    QCOMPARE(steps[1].writeBack, 1);
    // The step text is the renewal "Failed" text filled with the rom and the encoder's wording for
    // the injected code.
    QCOMPARE(CardRenewalService::StepText(steps[1]),
             VelFormat(RenewalTexts::text("Failed"), {roms[1], EncoderResultText(faulty.failCode)}));
    // Of three cards only two renewal rows exist, so the failure left no renewal row standing.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE explain = 'Renew expiry'")), 2);
    // Its renewal row was taken back; the row it was issued with stays valid.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 1"), {roms[1]}),
             1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT explain FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {roms[1]})
                 .toString(),
             QStringLiteral("OK"));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);

    // The accept list of the same limit names only the card left as it was.
    const TReportRows listed = CardRenewalService::AcceptList(f.db(), {ctGuest}, OldEnd.date());
    QCOMPARE(listed.rowCount(), 1);
    QCOMPARE(listed.text(0, QStringLiteral("Rom")), roms[1]);
}

void TestCardRenewal::cardsLeftAlone_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("situation");
    QTest::addColumn<TRenewalStatus>("status");
    // Each situation is paired with the status the step must report for it.
    const QList<std::pair<const char *, TRenewalStatus>> cases{
        {"no card", TRenewalStatus::NoCard},
        {"rows revoked", TRenewalStatus::Unauthorized},
        {"type not ticked", TRenewalStatus::NotAccepted},
        {"ends after the limit", TRenewalStatus::NotDue},
        {"new end before its start", TRenewalStatus::BadEnd},
        {"operator says no", TRenewalStatus::Declined},
    };
    // Every engine is crossed with every situation; row names read "engine: situation".
    for (Engine e : AllEngines)
        for (const auto &[name, status] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(engineName(e), name)))
                << e << QString::fromLatin1(name) << status;
}

void TestCardRenewal::cardsLeftAlone()
{
    QFETCH(Engine, engine);
    QFETCH(QString, situation);
    QFETCH(TRenewalStatus, status);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    // Records what the service would send to locks, so an empty record proves nothing was sent.
    RecordingNetwork network;
    CardRenewalService service(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    const QString rom = guestCard(encoder, f, {101});
    QVERIFY(!rom.isEmpty());
    TRenewalSettings s = settings();
    bool asked = false;
    std::function<bool(const TRenewalStep &)> confirm;
    // The situations are applied one at a time, each to a card that would otherwise be renewed.
    if (situation == QLatin1String("no card"))
        encoder.remove();
    if (situation == QLatin1String("rows revoked"))
        f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1"));
    if (situation == QLatin1String("type not ticked"))
        s.acceptedTypes = {ctMaster, ctFloor};
    // The limit moves one day before the card's end date, so a card ending on OldEnd's date is no
    // longer due.
    if (situation == QLatin1String("ends after the limit"))
        s.expiryBefore = OldEnd.date().addDays(-1);
    // The new expiry falls two days before Now, earlier than the card's start a day before Now.
    if (situation == QLatin1String("new end before its start"))
        s.newExpiry = Now.date().addDays(-2);
    // In every other situation confirm stays empty; here it notes whether it was asked about this
    // card with holder "Holder", then declines.
    if (situation == QLatin1String("operator says no"))
        confirm = [&](const TRenewalStep &due) {
            asked = due.rom == rom && due.holder == QLatin1String("Holder");
            return false;
        };
    // Card bytes and row count are taken before the step so the test can show both unchanged
    // afterwards.
    const QByteArray before = encoder.image(rom);
    const int rows = f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord"));

    const TRenewalStep done = service.Step(s, confirm);
    QCOMPARE(done.status, status);
    QVERIFY(!CardRenewalService::StepText(done).isEmpty());
    // Only the declining operator is ever asked; the other situations stop before any question.
    QCOMPARE(asked, situation == QLatin1String("operator says no"));
    QCOMPARE(encoder.image(rom), before);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), rows);
    QVERIFY(network.sent.isEmpty());
}

void TestCardRenewal::multiRoomCard_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("roomIds");
    // Each engine runs twice: once with room numbers on the card and once with room IDs.
    for (Engine e : AllEngines) {
        QTest::newRow(qPrintable(QStringLiteral("%1: room numbers").arg(engineName(e)))) << e << false;
        QTest::newRow(qPrintable(QStringLiteral("%1: room IDs on the card").arg(engineName(e)))) << e << true;
    }
}

// A card of two rooms gets a row and a stay end per room, under its own
// rooms (as numbers when the card carries room IDs) whatever another dialog
// left behind.
void TestCardRenewal::multiRoomCard()
{
    QFETCH(Engine, engine);
    QFETCH(bool, roomIds);
    OPEN_ENCODER_NETWORK_HOTEL(f, engine);
    RecordingNetwork network;
    // Collects the rooms announced as changed; it is read only after processEvents at the end.
    RoomChangeLog changed;
    CardRenewalService service(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    LockSystemInfo.UseRoomID = roomIds;
    std::function<void(TLock_Make &)> ids;
    // With room IDs, the hook rewrites the first two room slots from room numbers to their
    // roominfo IDs before the card is written.
    if (roomIds)
        ids = [&](TLock_Make &card) {
            for (size_t i = 0; i < 2; ++i)
                card.Room[i] = quint16(
                    f.scalar(QStringLiteral("SELECT ID FROM roominfo WHERE room = ?"), {int(card.Room[i])}).toInt());
        };
    const QString rom =
        IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, {110, 201}, Now.addDays(-1), OldEnd, ids},
                  Now.addDays(-1));
    QVERIFY(!rom.isEmpty());
    // The first slot reads 110 only with room numbers; the check also requires the fixture's ID of
    // room 110 to differ from 110.
    QCOMPARE(int(cardOnEncoder().Room[0]) == 110, !roomIds);

    QVERIFY(service.Step(settings()).renewed());
    // Valid rows are read ordered by room and must name rooms 110 and 201 as numbers, even when
    // the card carries IDs.
    QSqlQuery rows =
        Sql::run(f.db(),
                 QStringLiteral("SELECT room FROM makecardrecord WHERE rom = ? AND cardstatus = 0 ORDER BY room"),
                 {rom});
    QList<int> rooms;
    while (rows.next())
        rooms << rows.value(0).toInt();
    QCOMPARE(rooms, (QList<int>{110, 201}));
    for (int room : rooms)
        QCOMPARE(sqlTime(f, QStringLiteral("SELECT guestleaveTime FROM guestinrecord WHERE room = ?"), {room}), NewEnd);
    // Both rooms' locks go in one CmdAdderUser command, each with the new end.
    QCOMPARE(network.sent.size(), 1);
    QCOMPARE(network.sent[0].command, int(CmdAdderUser));
    QCOMPARE(network.sent[0].locks.size(), 2);
    for (const TNetworkLockInfo &lock : network.sent[0].locks)
        QCOMPARE(lock.EndDateTime, NewEnd);
    // Change notices are delivered through the event loop, so pending events are processed before
    // the recorded rooms are compared.
    QCoreApplication::processEvents();
    QCOMPARE(changed.rooms, (QList<int>{110, 201}));
}

void TestCardRenewal::passageOptions()
{
    OPEN_ENCODER_NETWORK_HOTEL(f, Engine::Sqlite);
    RecordingNetwork network;
    CardRenewalService service(f.db(), LibraryCardEncoder(), network, [] { return Now; });
    const QString rom = guestCard(encoder, f, {101});
    TRenewalSettings s = settings();
    // Renewal can also set or remove the passage option; Set must put PassageBit in the card's
    // second flag byte and mark the row.
    s.passage = TRenewalPassage::Set;
    QVERIFY(service.Step(s).renewed());
    QCOMPARE(int(cardOnEncoder().FlagBit[1]), int(PassageBit));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                    "Passagemode = ?"),
                     {rom, true}),
             1);
    // Due again: renewed once more, the passage option removed.
    s.expiryBefore = NewExpiry;
    // The card now ends on NewExpiry, the new limit, so it is due again; the second renewal moves
    // it a year further.
    s.newExpiry = NewExpiry.addYears(1);
    s.passage = TRenewalPassage::Remove;
    QVERIFY(service.Step(s).renewed());
    QCOMPARE(int(cardOnEncoder().FlagBit[1]), 0);
    QCOMPARE(LockTimeToDateTime(cardOnEncoder().EndTime), QDateTime(NewExpiry.addYears(1), QTime(12, 30)));
    // After two renewals the card still has a single valid row.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
}

void TestCardRenewal::acceptList()
{
    QFETCH(Engine, engine);
    // A plain lookup fixture with rows only, no encoder, since the accept list reads the database
    // alone.
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    const QDate limit = Now.date();
    // A ends at 23:59 on the limit day and is listed: an end on the limit date counts as due.
    f.addCard(QStringLiteral("0000000A"), ctGuest, 101, Now.addDays(-5), QDateTime(limit, QTime(23, 59)));
    // B ends at 00:00 the next day and is not listed, so the boundary is by date, not by time.
    f.addCard(QStringLiteral("0000000B"), ctGuest, 102, Now.addDays(-5), QDateTime(limit.addDays(1), QTime(0, 0)));
    // C is a master card with no room that ended yesterday; it appears only when master cards are
    // accepted.
    f.addCard(QStringLiteral("0000000C"), ctMaster, QVariant(), Now.addDays(-5), Now.addDays(-1));
    // D is a guest card that ended yesterday yet is never listed; the trailing 1 is all that sets
    // it apart from A.
    f.addCard(QStringLiteral("0000000D"), ctGuest, 103, Now.addDays(-5), Now.addDays(-1), 1);
    auto listed = [&](const QList<int> &types) {
        const TReportRows rows = CardRenewalService::AcceptList(f.db(), types, limit);
        QStringList roms;
        for (int i = 0; i < rows.rowCount(); ++i)
            roms << rows.text(i, QStringLiteral("Rom"));
        return roms;
    };
    QCOMPARE(listed({ctGuest}), QStringList{"0000000A"});
    // The expected order puts C before A.
    QCOMPARE(listed({ctGuest, ctMaster}), (QStringList{"0000000C", "0000000A"}));
    // An empty type list yields no rows rather than every type.
    QCOMPARE(listed({}), QStringList());
}

// Creates the application object whose event loop the QTRY waits and processEvents need.
QTEST_MAIN(TestCardRenewal)
#include "tst_cardrenewal.moc"
