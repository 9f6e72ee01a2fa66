// Two workstations on one PostgreSQL server racing on one card or room: a
// second desk (a thread with its own connection) checks a card out without
// it while this desk renews, extends or changes that card, checks a further
// card into the room, or checks the same card out. The two start together
// at a barrier, many rounds, one desk a little later in each. After every
// round the card's rows, the stays and the rooms agree: no valid card row on
// a closed stay, never two open stays in a room, no success reported around
// a write that did not happen, no deadlock shown to the operator, and of two
// check-outs of one stay exactly one succeeds while the other says the stay
// is already closed. Two card rewrites forced to hold their first locks at
// once (a change of one card, an extension of another) take their stays in
// the one lock order and finish without a deadlock.

#include "support/CheckInSupport.h"
#include "support/OtherDesk.h"
#include "support/SimulatedEncoder.h"
#include "cards/CardRenewal.h"
#include "cards/CardModification.h"
#include "cards/LockTime.h"
#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "core/DbConnection.h"
#include "core/DebugLog.h"
#include "core/SqlTransaction.h"
#include "core/LockSystemInfo.h"
#include "core/SqlDate.h"
#include "frontdesk/CheckOutService.h"
#include "frontdesk/StayExtension.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <random>
#include <semaphore>
#include <thread>

namespace {

const QDateTime Now = fixtureNow();
const QDateTime IssuedEnd(Now.date().addDays(2), QTime(12, 0));
constexpr int Room = 101;
constexpr int Rounds = 30;

struct QuietDesk {
    QStringList texts;
    TCheckOutPrompts prompts()
    {
        return {[](const QString &) { return true; }, [this](const QString &text, int) { texts << text; }};
    }
};

// What one desk did in a round: whether it reported success, and every
// text it showed (a deadlock must never reach the operator).
struct Outcome {
    bool ok = false;
    bool alreadyClosed = false;
    QString text;
};

bool showsDeadlock(const QString &text)
{
    return text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("could not serialize"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("change flag could not be moved"), Qt::CaseInsensitive);
}

// The second desk: a thread with its own connection that runs one action
// per round, started with this desk at the barrier.
class SecondDesk {
public:
    using Action = std::function<Outcome(const QSqlDatabase &db)>;

    explicit SecondDesk(const DbSettings &settings) : FSync(2), FThread([this, settings] { run(settings); }) {}
    ~SecondDesk()
    {
        FStop = true;
        FSync.arrive_and_wait();
        FThread.join();
    }
    // Starts `action` on the second desk together with `mine` here, after
    // `delay` microseconds on the desk it is given to (negative: here);
    // both outcomes once both ended.
    std::pair<Outcome, Outcome> race(Action action, const std::function<Outcome()> &mine, int delay)
    {
        FAction = std::move(action);
        FDelay = delay > 0 ? delay : 0;
        FSync.arrive_and_wait();   // go
        if (delay < 0)
            std::this_thread::sleep_for(std::chrono::microseconds(-delay));
        const Outcome here = mine();
        FSync.arrive_and_wait();   // both done
        return {here, FOutcome};
    }
    bool connected() const { return FOpen; }

private:
    void run(const DbSettings &settings)
    {
        ScopedDbConnection connection(settings, QStringLiteral("second-desk"));
        FOpen = connection.isOpen();
        for (;;) {
            FSync.arrive_and_wait();
            if (FStop)
                return;
            if (FDelay > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(FDelay));
            FOutcome = FOpen ? FAction(connection.database()) : Outcome{false, false, QStringLiteral("no connection")};
            FSync.arrive_and_wait();
        }
    }

    std::barrier<> FSync;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOpen{false};
    Action FAction;
    int FDelay = 0;
    Outcome FOutcome;
    std::thread FThread;
};

// A desk's own encoder over the one simulated library: every call lays the
// desk's card on the reader first, one desk at a time (the library serves
// one thread at a time).
class DeskEncoder : public TLibraryCardEncoder {
public:
    DeskEncoder(const SimulatedEncoder &encoder, QString card, std::mutex &reader)
        : FEncoder(encoder), FCard(std::move(card)), FReader(reader)
    {
    }
    int readCard(TLock_Make &card) override
    {
        return atReader([&] { return TLibraryCardEncoder::readCard(card); });
    }
    int make(TCardMaker maker, TLock_Make &card) override
    {
        return atReader([&] { return TLibraryCardEncoder::make(maker, card); });
    }
    int clearCard(std::array<quint16, 9> &rom) override
    {
        return atReader([&] { return TLibraryCardEncoder::clearCard(rom); });
    }
    int writeCommonData(const TCardBlock &block) override
    {
        return atReader([&] { return TLibraryCardEncoder::writeCommonData(block); });
    }
    int writeLcdData(const TCardBlock &block) override
    {
        return atReader([&] { return TLibraryCardEncoder::writeLcdData(block); });
    }

private:
    int atReader(const std::function<int()> &call)
    {
        const std::lock_guard lock(FReader);
        FEncoder.place(FCard);
        return call();
    }

    const SimulatedEncoder &FEncoder;
    const QString FCard;
    std::mutex &FReader;
};

Outcome checkOutWithoutCard(const QSqlDatabase &db, const TTakeBackTarget &card)
{
    RecordingNetwork network;
    QuietDesk desk;
    CheckOutService service(db, LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
    const TCheckOutResult result = service.CheckOutWithoutCard(card);
    return {result.ok(), result.status == TCheckOutStatus::AlreadyCheckedOut,
            result.error + u'\n' + desk.texts.join(u'\n')};
}

}

class TestDesksRace : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        resetSettings();
        LockSystemInfo.TimeTolerance = 0;
    }
    void cleanup() { resetSettings(); }
    void cardChangedWhileCheckedOut_data();
    void cardChangedWhileCheckedOut();
    void checkInBesideCheckOut();
    void twoCheckOutsOfOneStay();
    void modificationBesideExtension();

private:
    // Issues a fresh guest card of the room on the encoder, the room's
    // earlier cards and stays cleared away first; its number.
    QString freshCard(SimulatedEncoder &encoder, LookupFixture &f)
    {
        f.exec(QStringLiteral("UPDATE makecardrecord SET cardstatus = 1 WHERE cardstatus = 0"));
        f.exec(QStringLiteral("UPDATE guestinrecord SET enoverride = 1 WHERE enoverride = 0"));
        f.exec(QStringLiteral("UPDATE roominfo SET roomstate = 5 WHERE room = ?"), {Room});
        return IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, {Room}, Now.addDays(-1), IssuedEnd, nullptr},
                         Now.addDays(-1));
    }
    // Rows, stays and rooms in agreement; the failures found, one per line.
    QStringList disagreements(LookupFixture &f)
    {
        QStringList found;
        if (const int n = f.count(QStringLiteral(
                "SELECT COUNT(*) FROM makecardrecord m WHERE m.cardstatus = 0 AND m.cardtype = 4 AND NOT EXISTS "
                "(SELECT 1 FROM guestinrecord g WHERE g.room = m.room AND g.enoverride = 0)")))
            found << QStringLiteral("%1 valid guest card row(s) on a closed stay").arg(n);
        if (const int n = f.count(QStringLiteral(
                "SELECT COUNT(*) FROM (SELECT room FROM guestinrecord WHERE enoverride = 0 GROUP BY room "
                "HAVING COUNT(*) > 1) t")))
            found << QStringLiteral("%1 room(s) with two open stays").arg(n);
        if (const int n = f.count(QStringLiteral(
                "SELECT COUNT(*) FROM guestinrecord g WHERE g.enoverride = 0 AND NOT EXISTS "
                "(SELECT 1 FROM makecardrecord m WHERE m.room = g.room AND m.cardstatus = 0 AND m.cardtype = 4)")))
            found << QStringLiteral("%1 open stay(s) without a valid card").arg(n);
        if (const int n =
                f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE enoverride = 0 AND room = ?"), {Room});
            n == 0 && f.count(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {Room}) != 0)
            found << QStringLiteral("the room is not free without a stay");
        return found;
    }
    int validRows(LookupFixture &f, const QString &rom)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom});
    }
};

void TestDesksRace::cardChangedWhileCheckedOut_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("renewal") << QStringLiteral("renewal");
    QTest::newRow("extension") << QStringLiteral("extension");
    QTest::newRow("modification") << QStringLiteral("modification");
}

// The card on this desk's encoder is written again while the other desk
// checks it out without the card: either the change came first (and the
// check-out then took the changed card back) or the check-out came first
// (and the change was refused); never a valid row on a closed stay, and a
// change reported done left the card's rows with the new end.
void TestDesksRace::cardChangedWhileCheckedOut()
{
    QFETCH(QString, change);
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    SecondDesk other(f.settings());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(-1500, 1500);
    const QDateTime newEnd(IssuedEnd.date().addDays(10), IssuedEnd.time());
    QStringList failures;
    int bothDone = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString rom = freshCard(encoder, f);
        QVERIFY(!rom.isEmpty());
        const auto mine = [&]() -> Outcome {
            if (change == QLatin1String("renewal")) {
                RecordingNetwork network;
                CardRenewalService renewal(f.db(), LibraryCardEncoder(), network, [] { return Now; });
                TRenewalSettings settings;
                settings.acceptedTypes = {ctGuest};
                settings.expiryBefore = IssuedEnd.date();
                settings.newExpiry = newEnd.date();
                const TRenewalStep step = renewal.Step(settings);
                return {step.renewed(), false, CardRenewalService::StepText(step)};
            }
            RecordingNetwork network;
            QString refusal;
            int result = 0;
            QString text;
            if (change == QLatin1String("extension")) {
                TStayExtension extension(f.db(), LibraryCardEncoder(), network, [] { return Now; });
                if (extension.Read() != 1)
                    return {false, false, QStringLiteral("not read")};
                extension.SetEnd(newEnd);
                result = extension.Write(refusal);
                text = result == 1 ? QString() : extension.ResultText(result);
            } else {
                TCardModification modification(f.db(), LibraryCardEncoder(), network);
                if (modification.Read() != 1)
                    return {false, false, QStringLiteral("not read")};
                modification.SetEnd(newEnd);
                result = modification.Write(refusal);
                text = result == 1 ? QString() : modification.ResultText(result);
            }
            return {result == 1, false, refusal + text};
        };
        // The check-out list shows the card before either desk starts.
        const TTakeBackTarget shown = shownCard(f.db(), rom);
        const auto [here, there] =
            other.race([shown](const QSqlDatabase &db) { return checkOutWithoutCard(db, shown); }, mine, delay(random));
        QVERIFY(other.connected());
        const QString name = QStringLiteral("round %1: ").arg(round);
        for (const QString &problem : disagreements(f))
            failures << name + problem;
        if (showsDeadlock(here.text) || showsDeadlock(there.text))
            failures << name + QStringLiteral("deadlock shown: ") + here.text + u'|' + there.text;
        if (!there.ok)
            failures << name + QStringLiteral("the check-out failed: ") + there.text;
        else if (validRows(f, rom) != 0)
            failures << name + QStringLiteral("checked out, yet the card has valid rows");
        if (here.ok && there.ok)
            ++bothDone;
        if (here.ok && !there.ok && validRows(f, rom) == 0)
            failures << name + QStringLiteral("reported done, yet no valid row");
        // Done means recorded before the card was written: the rows got the
        // new end even when the check-out took them back afterwards.
        if (here.ok
            && f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND endtime = ?"),
                       {rom, SqlDate::toSql(newEnd)})
                   == 0)
            failures << name + QStringLiteral("reported done, yet its records never got the new end");
    }
    qInfo("%s: %d of %d rounds changed the card before the check-out took it back", qPrintable(change), bothDone,
          Rounds);
    QVERIFY2(failures.isEmpty(),
             qPrintable(QStringLiteral("%1 failures:\n").arg(failures.size()) + failures.join(u'\n')));
}

// A further card into the room on this desk while the other desk checks the
// room's earlier card out: the new card either joins the open stay (which
// then stays open, held by it) or opens a new one after the stay closed.
void TestDesksRace::checkInBesideCheckOut()
{
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    SecondDesk other(f.settings());
    std::mt19937 random(11);
    std::uniform_int_distribution<int> delay(-1500, 1500);
    QStringList failures;
    for (int round = 0; round < Rounds; ++round) {
        const QString rom = freshCard(encoder, f);
        QVERIFY(!rom.isEmpty());
        encoder.createCard();
        QString newRom;
        const auto mine = [&]() -> Outcome {
            Desk desk;
            RecordingNetwork network;
            CheckInService checkIn(f.db(), LibraryCardEncoder(), network, desk.prompts(), [] { return Now; });
            const TCheckInResult result = checkIn.CheckIn(stayRequest({Room}, QStringLiteral("Bob")));
            newRom = result.rom;
            return {result.ok(), false, result.error + u'\n' + desk.texts.join(u'\n')};
        };
        // The check-out list shows the card before either desk starts.
        const TTakeBackTarget shown = shownCard(f.db(), rom);
        const auto [here, there] =
            other.race([shown](const QSqlDatabase &db) { return checkOutWithoutCard(db, shown); }, mine, delay(random));
        const QString name = QStringLiteral("round %1: ").arg(round);
        for (const QString &problem : disagreements(f))
            failures << name + problem;
        if (showsDeadlock(here.text) || showsDeadlock(there.text))
            failures << name + QStringLiteral("deadlock shown: ") + here.text + u'|' + there.text;
        if (!here.ok || !there.ok)
            failures << name + QStringLiteral("a desk failed: ") + here.text + u'|' + there.text;
        if (here.ok && validRows(f, newRom) != 1)
            failures << name + QStringLiteral("the new card is not valid");
        if (f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE enoverride = 0 AND room = ?"), {Room})
            != 1)
            failures << name + QStringLiteral("the new card's room has no open stay");
    }
    QVERIFY2(failures.isEmpty(),
             qPrintable(QStringLiteral("%1 failures:\n").arg(failures.size()) + failures.join(u'\n')));
}

// Both desks check one card out without it: one succeeds, the other says
// the card was already checked out.
void TestDesksRace::twoCheckOutsOfOneStay()
{
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    SecondDesk other(f.settings());
    std::mt19937 random(13);
    std::uniform_int_distribution<int> delay(-800, 800);
    QStringList failures;
    for (int round = 0; round < Rounds; ++round) {
        const QString rom = freshCard(encoder, f);
        QVERIFY(!rom.isEmpty());
        const TTakeBackTarget shown = shownCard(f.db(), rom);
        const auto [here, there] =
            other.race([shown](const QSqlDatabase &db) { return checkOutWithoutCard(db, shown); },
                       [&] { return checkOutWithoutCard(f.db(), shown); }, delay(random));
        const QString name = QStringLiteral("round %1: ").arg(round);
        for (const QString &problem : disagreements(f))
            failures << name + problem;
        if (showsDeadlock(here.text) || showsDeadlock(there.text))
            failures << name + QStringLiteral("deadlock shown: ") + here.text + u'|' + there.text;
        if (int(here.ok) + int(there.ok) != 1)
            failures << name + QStringLiteral("%1 check-outs succeeded").arg(int(here.ok) + int(there.ok));
        else if (!(here.ok ? there : here).alreadyClosed)
            failures << name + QStringLiteral("the second check-out did not say the card was already checked out: ")
                            + (here.ok ? there : here).text;
        if (validRows(f, rom) != 0
            || f.count(QStringLiteral("SELECT roomstate FROM roominfo WHERE room = ?"), {Room}) != 0)
            failures << name + QStringLiteral("the card or room was not checked out");
    }
    QVERIFY2(failures.isEmpty(),
             qPrintable(QStringLiteral("%1 failures:\n").arg(failures.size()) + failures.join(u'\n')));
}

// This desk changes card X's end while the other desk extends card Y's stay.
// Each card opens the room whose open stay the other card opened: each was
// issued again for the other's room while a further key kept its first stay
// open. A third connection holds both cards' rows until both desks hold
// their rooms and those rooms' stays and wait for the rows; then both go on.
// Each changes only the stays of the rooms it locked, so neither waits for
// the other: no deadlock (nothing run again), both written with their rows'
// new ends, and no stay of a room a card does not open changed by it.
void TestDesksRace::modificationBesideExtension()
{
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.buildHotel();
    QTemporaryDir logs;
    DebugLog.setFolder(logs.path());
    const auto issue = [&](int room) {
        return IssueCard(encoder, f, {TCardMaker::MakeGuestCard, ctGuest, {room}, Now.addDays(-1), IssuedEnd, nullptr},
                         Now.addDays(-1));
    };
    const QString x = issue(102);
    const QString y = issue(101);
    QVERIFY(!x.isEmpty() && !y.isEmpty());
    f.exec(QStringLiteral("UPDATE guestinrecord SET rom = ? WHERE room = 102 AND enoverride = 0"), {y});
    f.exec(QStringLiteral("UPDATE guestinrecord SET rom = ? WHERE room = 101 AND enoverride = 0"), {x});
    const int here = f.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    const auto stayEnds = [&] {
        return f
            .scalar(QStringLiteral("SELECT STRING_AGG(CAST(guestleaveTime AS TEXT), ',' ORDER BY room) FROM "
                                   "guestinrecord WHERE enoverride = 0"))
            .toString();
    };
    const QString stayEndsBefore = stayEnds();
    QCOMPARE(stayEndsBefore.count(u','), 1);

    std::atomic<int> there{0};
    std::atomic<bool> bothHeld{false};
    std::binary_semaphore rowsHeld{0};
    OtherDesk rows(f.settings(), [&](const QSqlDatabase &db) {
        Sql::Transaction transaction(db, Sql::Transaction::Write);
        Sql::run(db, QStringLiteral("SELECT ID FROM makecardrecord WHERE rom IN (?, ?) AND cardstatus = 0 FOR UPDATE"),
                 {x, y});
        rowsHeld.release();
        const QDeadlineTimer deadline(30000);
        while (!bothHeld && !deadline.hasExpired()) {
            bothHeld = there != 0 && WaitsForLock(db, here) && WaitsForLock(db, there);
            QThread::msleep(5);
        }
        transaction.commit();
    });
    QVERIFY(rows.connected());
    rowsHeld.acquire();

    std::mutex reader;
    const QDateTime endX(IssuedEnd.date().addDays(3), IssuedEnd.time());
    const QDateTime endY(IssuedEnd.date().addDays(5), IssuedEnd.time());
    int extended = 0;
    QString extensionRefusal;
    OtherDesk extension(f.settings(), [&](const QSqlDatabase &db) {
        DeskEncoder cards(encoder, y, reader);
        RecordingNetwork network;
        TStayExtension stay(db, cards, network, [] { return Now; });
        if (stay.Read() != 1)
            return;
        stay.SetEnd(endY);
        extended = stay.Write(extensionRefusal);
    });
    QVERIFY(extension.connected());
    there = extension.pid();

    DeskEncoder cards(encoder, x, reader);
    RecordingNetwork network;
    TCardModification modification(f.db(), cards, network);
    QCOMPARE(modification.Read(), 1);
    modification.SetEnd(endX);
    QString refusal;
    const int modified = modification.Write(refusal);
    extension.join();
    rows.join();

    QVERIFY2(bothHeld, "the two rewrites did not hold their rooms at once");
    QVERIFY2(modified == 1, qPrintable(refusal + modification.ResultText(modified)));
    QVERIFY2(extended == 1, qPrintable(extensionRefusal));
    QStringList logged;
    for (const QFileInfo &file : QDir(logs.path()).entryInfoList(QDir::Files))
        logged << QString::fromUtf8(FileBytes(file.filePath()));
    DebugLog.setFolder(QString());
    QVERIFY2(!logged.join(u'\n').contains(QStringLiteral("(40P01)")), qPrintable(logged.join(u'\n')));
    const auto ends = [&](const QString &rom, const QDateTime &end) {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND "
                                      "endtime = ?"),
                       {rom, SqlDate::toSql(end)});
    };
    QCOMPARE(ends(x, endX), 1);
    QCOMPARE(ends(y, endY), 1);
    QCOMPARE(stayEnds(), stayEndsBefore);
}

QTEST_MAIN(TestDesksRace)
#include "tst_desksrace.moc"
