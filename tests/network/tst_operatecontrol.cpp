// The command thread against the real lock server on 127.0.0.1: card adds
// with refusals, dropped connections and late answers, the order of
// commands, an unreachable server, and the waiting-card rows it writes.

#include "support/CommandWaiter.h"
#include "support/LockServerFixture.h"
#include "support/LookupFixture.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"
#include "hotel/CommandFollower.h"
#include "hotel/WaitingCardRows.h"
#include "network/unt_controls.h"

#include <QElapsedTimer>
#include <QTcpServer>

// Registers QJsonValue as a metatype, which QTest needs before deviceCommands_data can add a
// QJsonValue column and deviceCommands can fetch it.
Q_DECLARE_METATYPE(QJsonValue)

namespace N = CommandNotice;

namespace {

// These are the validity window every card entry carries. The expected "begin" text in
// cardAddWithRefusingLock, the starttime and endtime of the waiting row, and the switch-user row
// in deviceCommands_data all repeat these values, so they change together.
const QDateTime Begin(QDate(2026, 5, 1), QTime(14, 0)), Finish(QDate(2026, 5, 3), QTime(12, 0));
// Held as an int because lockCard matches the server's "card" field with toInt. cardEntry sends it
// as decimal text, and the waiting row's rom column is compared with that same text.
constexpr int Card = 10597059;

// Records what reaches it, in order.
class Recorder : public INetworkCommandListener {
public:
    // Every notice this recorder received, in arrival order; of, end and steps all read from here.
    QList<TNetworkCommandNotice> notices;
    // Only commandsRunInOrder sets this. It points three recorders at one list so the notices of
    // three commands can be checked for interleaving.
    QList<TNetworkCommandNotice> *sharedLog = nullptr;   // notices of several recorders in arrival order

    // Appends to the recorder's own list first, then to the shared list when one is set. The
    // shared list therefore keeps the order across commands.
    void networkCommandNotice(const TNetworkCommandNotice &notice) override
    {
        notices << notice;
        if (sharedLog)
            *sharedLog << notice;
    }

    // Filters by message kind and keeps arrival order. With no match it returns an empty list, so
    // callers using value(0) get a default notice.
    QList<TNetworkCommandNotice> of(int message) const
    {
        QList<TNetworkCommandNotice> found;
        for (const TNetworkCommandNotice &n : notices)
            if (n.message == message)
                found << n;
        return found;
    }
    // The CommandEnded notice of the ticket, if it arrived.
    std::optional<TNetworkCommandNotice> end(quint64 ticket) const
    {
        // Scans in arrival order and takes the first CommandEnded notice whose ticket matches; it
        // gives nullopt when none arrived.
        for (const TNetworkCommandNotice &n : notices)
            if (n.message == N::CommandEnded && n.ticket == ticket)
                return n;
        return std::nullopt;
    }
    // The (wParam, lParam) steps of one message, as "w,l" texts.
    QStringList steps(int message) const
    {
        // Turns each notice of one kind into text; wParam 0 with lParam 1 becomes "0,1". Comparing
        // whole lists checks the order, the count and both values of every step at once.
        QStringList list;
        for (const TNetworkCommandNotice &n : of(message))
            list << QStringLiteral("%1,%2").arg(n.wParam).arg(n.lParam);
        return list;
    }
};

// Builds one entry per room, with the room's device code and the fixed card, card types, door 1
// and the Begin–Finish window. The waiting row written for a failed add keeps the cardtype 4 given
// here.
TNetworkLockInfo cardEntry(int room, const QString &mac)
{
    TNetworkLockInfo entry;
    entry.DeviceType = 1;
    entry.Room = room;
    entry.Mac = mac;
    // The last address byte is room % 250 + 1. Room 101 gives 102, room 1 gives 2, and room 250
    // wraps to 1.
    entry.IpAdder = QStringLiteral("127.0.0.%1").arg(room % 250 + 1);
    entry.CardNumber = QString::number(Card);
    entry.CardType = 4;
    entry.UserCardType = 4;
    entry.DoorNumber = 1;
    entry.BegDateTime = Begin;
    entry.EndDateTime = Finish;
    return entry;
}

// Listens on an ephemeral loopback port picked by the system, then closes it when the server goes
// out of scope. The returned number is very likely unused when unreachableServer connects to it.
quint16 closedPort()
{
    QTcpServer probe;   // a port that was free a moment ago
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}

// Every slot uses device codes of its own, often with a tag per data row. The single lock server
// lives for the whole run and keeps device state between slots, so shared codes would let one
// slot's adds and logs leak into another's counts.
class TestOperateControl : public QObject {
    Q_OBJECT
private slots:
    // Starts one lock server for all slots and registers language resources before any text such
    // as VelLang.GetValue is looked up.
    void initTestCase();
    // Clears server faults before each slot, so an open-ended fault such as the times-0 refusal in
    // commandsRunInOrder cannot reach later slots.
    void init();
    void cardAddWithRefusingLock_data();
    void cardAddWithRefusingLock();
    void droppedConnection();
    void raisedCallRetriedOnce_data();
    void raisedCallRetriedOnce();
    void cardWithoutDeviceCode_data();
    void cardWithoutDeviceCode();
    void commandsRunInOrder();
    void lockAnswersAfterTimeOut();
    void deviceCommands_data();
    void deviceCommands();
    void emptyList_data();
    void emptyList();
    void unreachableServer();
    void unsubscribedListenerHearsNothing();
    void programEndDuringABatch();

private:
    // Rooms with the given TCP locks (room -> device code).
    static void addLocks(LookupFixture &hotel, const QMap<int, QString> &locks);
    // The call time-out defaults to 5000 ms. lockAnswersAfterTimeOut passes 600 to fall under a
    // delayed answer, and deviceCommands passes a beep callback that records each success beep.
    std::unique_ptr<TOperateControl> makeControl(const LookupFixture &hotel, int callTimeoutMs = 5000,
                                                 std::function<void(int, int)> beep = {});
    // delayMs is used only with the "delay" action and is sent only when positive.
    void fault(const QString &method, const QString &mac, const QString &action, int times, int delayMs = 0);
    // Returns an empty object both when the device is unknown and when the card is missing, so
    // isEmpty() means "not on that lock".
    QJsonObject lockCard(const QString &mac);   // the card Card on that lock, empty when absent
    // Counts the server's log lines for one method on one device.
    int calls(const QString &mac, const QString &method);

    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
};

void TestOperateControl::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
}

void TestOperateControl::init()
{
    QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
}

// QMap walks in ascending room order. Every room gets the same building and floor values and the
// map value as its device code, with no switch.
void TestOperateControl::addLocks(LookupFixture &hotel, const QMap<int, QString> &locks)
{
    for (auto it = locks.begin(); it != locks.end(); ++it)
        hotel.addRoom(it.key(), 1, 1, 1, 1, it.value());
}

// The address and settings are copied into the lambdas, so this control always reaches the
// fixture's server. unreachableServer instead captures its address by reference so it can redirect
// the control between commands.
std::unique_ptr<TOperateControl> TestOperateControl::makeControl(const LookupFixture &hotel, int callTimeoutMs,
                                                                 std::function<void(int, int)> beep)
{
    TOperateControl::Options options;
    options.timeouts.callMs = callTimeoutMs;
    options.beep = std::move(beep);
    const RemoteServerAddress address = FServer->address();
    const DbSettings database = hotel.settings();
    options.server = [address] { return address; };
    options.database = [database] { return database; };
    return std::make_unique<TOperateControl>(options);
}

// Opens the lock first and requires the answer 0, so the device exists and its log records every
// later call, including the first faulted one.
void TestOperateControl::fault(const QString &method, const QString &mac, const QString &action, int times, int delayMs)
{
    // The lock exists on the server before the fault, so its log shows every call.
    const auto client = FServer->client();
    QCOMPARE(client->OpenCon(1, mac, QString()).value, 0);
    // times limits how many calls the fault affects; delayMs is added below only when positive.
    QJsonObject args{{"method", method}, {"mac", mac}, {"action", action}, {"times", times}};
    if (delayMs > 0)
        args.insert("delayMs", delayMs);
    const RemoteCallResult set = client->call(QStringLiteral("Fault"), args);
    QVERIFY2(set.done(), qPrintable(set.describe()));
}

QJsonObject TestOperateControl::lockCard(const QString &mac)
{
    // Scans the device's "cards" array and compares each entry's "card" with Card as an int.
    for (const QJsonValue &card : FServer->device(mac).value("cards").toArray())
        if (card.toObject().value("card").toInt() == Card)
            return card.toObject();
    return {};
}

int TestOperateControl::calls(const QString &mac, const QString &method)
{
    int count = 0;
    // Matching " method[" with the leading space and trailing bracket counts only that exact
    // method name, not another name that contains it.
    for (const QJsonValue &line : FServer->device(mac).value("log").toArray())
        if (line.toString().contains(u' ' + method + u'['))
            ++count;
    return count;
}

// Adds one row per database engine, so the waiting-row writes are checked on each.
void TestOperateControl::cardAddWithRefusingLock_data() { addEngineRows(); }

// The second of three locks refuses twice: two tries, one waiting-card
// row, the card on the other two, and the result 1.
void TestOperateControl::cardAddWithRefusingLock()
{
    QFETCH(Engine, engine);
    // Takes the first two letters of the engine's name in capitals, so each engine row uses its
    // own three device codes on the shared server.
    const QString tag = QString::fromLatin1(engineName(engine)).toUpper().left(2);
    const QString a = "A1" + tag, b = "A2" + tag, c = "A3" + tag;
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, engine);
    addLocks(hotel, {{101, a}, {102, b}, {103, c}});
    // Two refusals cover the first try and its single retry, so lock b ends without the card after
    // exactly two calls.
    fault("UDPAddCardUser", b, "refuse", 2);
    auto control = makeControl(hotel);

    Recorder listener;
    CommandWaiter waiter(*control, &listener);
    // The command still ends with 1 even though one of its three locks failed.
    QCOMPARE(waiter.doIt(CmdAdderUser, {cardEntry(101, a), cardEntry(102, b), cardEntry(103, c)}), 1);
    const quint64 ticket = waiter.ticket();
    QVERIFY(ticket != 0);

    QCOMPARE(lockCard(a).value("adds").toInt(), 1);
    QCOMPARE(lockCard(c).value("adds").toInt(), 1);
    QCOMPARE(lockCard(c).value("begin").toString(), QString("2026-05-01T14:00:00"));
    QVERIFY(lockCard(b).isEmpty());
    QCOMPARE(calls(b, "UDPAddCardUser"), 2);

    // Each lock gives "0,1" when sent and "1,0" when done. Lock b gives "2,<Refused>" instead, and
    // "3,0" closes the batch: seven steps for three locks, with b's failure at index 3.
    QCOMPARE(listener.steps(N::CardAddStep),
             QStringList(
                 {"0,1", "1,0", "0,1", QString("2,%1").arg(LockServerProtocol::Result::Refused), "0,1", "1,0", "3,0"}));
    QCOMPARE(listener.of(N::CardAddStep).at(3).room, 102);
    // Exactly one batch notice, with one result per entry in list order; IssusStaus 0 marks b's
    // failure and 1 marks a success.
    const auto batch = listener.of(N::CardBatchResults);
    QCOMPARE(batch.size(), 1);
    QCOMPARE(batch.first().results.size(), 3);
    QCOMPARE(batch.first().results.at(1).IssusStaus, 0);
    QCOMPARE(batch.first().results.at(1).RoomNo, 102);
    QCOMPARE(batch.first().results.at(2).IssusStaus, 1);
    // The end step carries the same batch, for whoever shows its waiting list on it.
    const TNetworkCommandNotice end = listener.of(N::CardAddStep).last();
    QCOMPARE(end.wParam, 3);
    QCOMPARE(end.results.size(), 3);
    QCOMPARE(end.results.at(1).RoomNo, 102);
    QCOMPARE(end.results.at(1).IssusStaus, 0);
    // The control's waiting list keeps all three entries, not only the failed one.
    QCOMPARE(control->WaitMakeCardList().size(), 3);
    QCOMPARE(listener.end(ticket)->result, 1);
    QVERIFY(listener.of(N::WorkerError).isEmpty());

    // Only the refused lock's entry becomes a waiting row.
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard"), 1);
    // The column order here sets the indexes 0 to 7 used below.
    QSqlQuery row = Sql::run(hotel.db(), "SELECT room, rom, cardtype, cardstatus, mac, starttime, endtime, "
                                         "Deadboltoverride FROM waitmakecard");
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), 102);
    QCOMPARE(row.value(1).toString(), QString::number(Card));
    QCOMPARE(row.value(2).toInt(), 4);
    // cardstatus 0 marks an add; cardWithoutDeviceCode_data pairs card delete with 1.
    QCOMPARE(row.value(3).toInt(), 0);
    QCOMPARE(row.value(4).toString(), b);
    QCOMPARE(SqlDate::fromSql(row.value(5)), Begin);
    QCOMPARE(SqlDate::fromSql(row.value(6)), Finish);
    QCOMPARE(row.value(7).toInt(), 0);
}

// The server drops the connection at the second lock's add: that add is
// sent once more on a new connection, no lock gets the card twice, and the
// suspension ends with the batch.
void TestOperateControl::droppedConnection()
{
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    addLocks(hotel, {{201, "B1"}, {202, "B2"}, {203, "B3"}});
    // Only the first add to B2 is dropped; its retry on the new connection is answered.
    fault("UDPAddCardUser", "B2", "drop", 1);
    // The server is shared across slots, so suspend and resume counts are compared as differences
    // from this dump.
    const QJsonObject before = FServer->dump();
    auto control = makeControl(hotel);

    Recorder listener;
    QCOMPARE(CommandWaiter(*control, &listener)
                 .doIt(CmdAdderUser, {cardEntry(201, "B1"), cardEntry(202, "B2"), cardEntry(203, "B3")}),
             1);
    for (const QString mac : {"B1", "B2", "B3"})
        QCOMPARE(lockCard(mac).value("adds").toInt(), 1);
    // One dropped call plus one retry; each lock's "adds" of 1 shows the retry did not double the
    // card.
    QCOMPARE(calls("B2", "UDPAddCardUser"), 2);   // the dropped one and its retry
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard"), 0);
    // The retry produces no extra step notices: three clean "0,1", "1,0" pairs, then the end.
    QCOMPARE(listener.steps(N::CardAddStep), QStringList({"0,1", "1,0", "0,1", "1,0", "0,1", "1,0", "3,0"}));

    const QJsonObject after = FServer->dump();
    // Depth 0 after the batch means every suspension was resumed.
    QCOMPARE(after.value("suspendDepth").toInt(), 0);
    // Suspended again on the new connection, resumed once at the end.
    QCOMPARE(after.value("suspendCalls").toInt() - before.value("suspendCalls").toInt(), 2);
    QCOMPARE(after.value("resumeCalls").toInt() - before.value("resumeCalls").toInt(), 1);
}

void TestOperateControl::raisedCallRetriedOnce_data()
{
    // raises 0 stands for "every lock fails twice" (see everyLock below). opensOfSecond is how
    // many remote opens lock b ends with.
    QTest::addColumn<int>("raises");
    QTest::addColumn<int>("opensOfSecond");
    QTest::addColumn<QStringList>("steps");
    // Each lock gives "0,0", "0,1", then "1,0" on success or "2,1" on failure; "3,0" ends the
    // command.
    QTest::newRow("raises once: done on the retry")
        << 1 << 1 << QStringList({"0,0", "0,1", "1,0", "0,0", "0,1", "1,0", "0,0", "0,1", "1,0", "3,0"});
    QTest::newRow("raises twice: that lock failed, the batch goes on")
        << 2 << 0 << QStringList({"0,0", "0,1", "1,0", "0,0", "0,1", "2,1", "0,0", "0,1", "1,0", "3,0"});
    QTest::newRow("raises at every lock: one box for the command")
        << 0 << 0 << QStringList({"0,0", "0,1", "2,1", "0,0", "0,1", "2,1", "0,0", "0,1", "2,1", "3,0"});
}

// A door command whose call raises is retried once for that lock only; a
// call that raises again is shown to the operator (9052), once per command.
void TestOperateControl::raisedCallRetriedOnce()
{
    QFETCH(int, raises);
    QFETCH(int, opensOfSecond);
    QFETCH(QStringList, steps);
    // The tag keeps the three device codes of each data row apart on the shared server.
    const QString tag = QString::number(raises);
    const QString a = "F1" + tag, b = "F2" + tag, c = "F3" + tag;
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    const bool everyLock = raises == 0;
    if (everyLock) {
        for (const QString &mac : {a, b, c})
            fault("RmtOpenDoor", mac, "fail", 2);
    } else {
        fault("RmtOpenDoor", b, "fail", raises);
    }
    auto control = makeControl(hotel);

    Recorder listener;
    QCOMPARE(CommandWaiter(*control, &listener)
                 .doIt(CmdRmtOpenDoor, {cardEntry(1, a), cardEntry(2, b), cardEntry(3, c)}),
             everyLock ? -1 : 1);
    QCOMPARE(listener.steps(N::RemoteOpenStep), steps);
    QCOMPARE(FServer->device(a).value("remoteOpens").toInt(), everyLock ? 0 : 1);
    QCOMPARE(FServer->device(b).value("remoteOpens").toInt(), opensOfSecond);
    QCOMPARE(FServer->device(c).value("remoteOpens").toInt(), everyLock ? 0 : 1);
    // Lock b is called twice in every row: a failed first try always gets one retry, and there is
    // never a third call.
    QCOMPARE(calls(b, "RmtOpenDoor"), 2);
    const QList<TNetworkCommandNotice> boxes = listener.of(N::WorkerError);
    // There is no box when the retry succeeds. Otherwise there is exactly one box, even when all
    // three locks fail their retries.
    QCOMPARE(boxes.size(), raises == 1 ? 0 : 1);
    if (!boxes.isEmpty()) {
        // The caught error, then what the lock server said.
        const QString caught = QStringLiteral("捕获到错误: (TOperateControl.Execute) Error:");
        QVERIFY2(boxes.first().text.startsWith(caught), qPrintable(boxes.first().text));
        QVERIFY2(boxes.first().text.size() > caught.size(), qPrintable(boxes.first().text));
        QCOMPARE(boxes.first().lParam, 16);
    }
}

void TestOperateControl::cardWithoutDeviceCode_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("cardStatus");
    // cardStatus is the waiting-row status such an entry would have had; the slot checks that no
    // row with it appears.
    QTest::newRow("card add 1040") << int(CmdAdderUser) << N::CardAddStep << 0;
    QTest::newRow("card delete 1041") << int(CmdDeleteUser) << N::CardDeleteStep << 1;
}

// A card add or delete for a lock without a device code cannot be sent: it
// is reported as failed for its room and the batch goes on, but it is no
// waiting operation (running it again could never reach a lock).
void TestOperateControl::cardWithoutDeviceCode()
{
    QFETCH(int, command);
    QFETCH(int, message);
    QFETCH(int, cardStatus);
    // The tag from the command number keeps the add and delete rows' device codes apart.
    const QString tag = QString::number(command);
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    // Room 602 gets no lock, and its entry below has an empty device code.
    addLocks(hotel, {{601, "M1" + tag}, {603, "M3" + tag}});
    auto control = makeControl(hotel);
    // Reset so no value left by an earlier slot carries over into this run.
    RoomsChanged = false;

    Recorder listener;
    QCOMPARE(CommandWaiter(*control, &listener)
                 .doIt(command, {cardEntry(601, "M1" + tag), cardEntry(602, QString()), cardEntry(603, "M3" + tag)}),
             1);
    // wParam 2 marks a failed lock step; only room 602 may have one.
    QList<TNetworkCommandNotice> failures;
    for (const TNetworkCommandNotice &n : listener.of(message))
        if (n.wParam == 2)
            failures << n;
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().room, 602);
    // Result index 1 is room 602, marked failed in the batch.
    QCOMPARE(listener.of(N::CardBatchResults).first().results.at(1).IssusStaus, 0);
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard WHERE cardstatus = ?", {cardStatus}), 0);
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard"), 0);
    // Nor can anything else queue one.
    TGuestInfo noDevice = listener.of(N::CardBatchResults).first().results.at(1);
    // Passing that failed result back to AddWaitMakeCard yields 0 and writes no row, because it
    // has no device code.
    QCOMPARE(AddWaitMakeCard(hotel.db(), noDevice), 0);
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard"), 0);
    // The card is checked on M3 only for the add, where the batch went on past 602.
    if (command == CmdAdderUser)
        QCOMPARE(lockCard("M3" + tag).value("adds").toInt(), 1);
}

// Two commands handed over while a slow one runs: each runs after the one
// before it and each listener hears only its own command.
void TestOperateControl::commandsRunInOrder()
{
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    // C1 has no room row; the remote open is sent by its device code alone.
    addLocks(hotel, {{301, "C2"}, {302, "C3"}});
    // The 700 ms delay keeps the first command running while the other two are handed over.
    fault("RmtOpenDoor", "C1", "delay", 1, 700);
    // times 0 has to cover both the try and its retry here, since the second command ends with -1
    // and a waiting row. init clears it before the next slot.
    fault("UDPAddCardUser", "C2", "refuse", 0);
    auto control = makeControl(hotel);

    QList<TNetworkCommandNotice> order;
    Recorder first, second, third;
    for (Recorder *r : {&first, &second, &third})
        r->sharedLog = &order;
    // Without a waiter, doIt only queues the command; the outcome arrives later through the
    // recorder.
    QVERIFY(control->doIt(CmdRmtOpenDoor, {cardEntry(1, "C1")}, &first));
    QVERIFY(control->doIt(CmdAdderUser, {cardEntry(301, "C2")}, &second));
    QVERIFY(control->doIt(CmdAdderUser, {cardEntry(302, "C3")}, &third));
    // Three right after hand-over: the first is still held by its delayed open, and the other two
    // wait behind it.
    QCOMPARE(control->pendingCommands(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(control->pendingCommands(), 0, 20000);

    QCOMPARE(first.of(N::CommandEnded).value(0).result, 1);
    // Its only lock refused, so the whole command failed.
    QCOMPARE(second.of(N::CommandEnded).value(0).result, -1);
    QCOMPARE(third.of(N::CommandEnded).value(0).result, 1);
    for (const Recorder *r : {&first, &second, &third})
        for (const TNetworkCommandNotice &n : r->notices)
            QCOMPARE(n.ticket, r->notices.first().ticket);
    // Tickets increase in hand-over order.
    QVERIFY(first.notices.first().ticket < second.notices.first().ticket);
    // In arrival order, every notice of a command comes before the next one's.
    QList<quint64> tickets;
    // Collapses consecutive notices with the same ticket. Three runs for three commands means no
    // command's notices came between another's.
    for (const TNetworkCommandNotice &n : order)
        if (tickets.isEmpty() || tickets.last() != n.ticket)
            tickets << n.ticket;
    QCOMPARE(tickets.size(), 3);
    QCOMPARE(second.of(N::CardBatchResults).value(0).results.value(0).IssusStaus, 0);
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard WHERE room = 301"), 1);
    QVERIFY(!lockCard("C3").isEmpty());
}

// A lock answers after the call time-out: that lock has failed (a waiting
// row, no second try), the others get the card.
void TestOperateControl::lockAnswersAfterTimeOut()
{
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    addLocks(hotel, {{401, "D1"}, {402, "D2"}, {403, "D3"}});
    // D2 answers after 1500 ms while the control gives up at 600 ms, so the call times out before
    // the answer.
    fault("UDPAddCardUser", "D2", "delay", 1, 1500);
    auto control = makeControl(hotel, 600);

    Recorder listener;
    QCOMPARE(CommandWaiter(*control, &listener)
                 .doIt(CmdAdderUser, {cardEntry(401, "D1"), cardEntry(402, "D2"), cardEntry(403, "D3")}),
             1);
    QCOMPARE(listener.steps(N::CardAddStep),
             QStringList({"0,1", "1,0", "0,1", QString("2,%1").arg(N::ConnectionLostCode), "0,1", "1,0", "3,0"}));
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard WHERE room = 402"), 1);
    // The late answer still took effect on the lock, once: it was not sent again.
    QTRY_COMPARE_WITH_TIMEOUT(lockCard("D2").value("adds").toInt(), 1, 5000);
    QCOMPARE(calls("D2", "UDPAddCardUser"), 1);
    QCOMPARE(lockCard("D1").value("adds").toInt(), 1);
    QCOMPARE(lockCard("D3").value("adds").toInt(), 1);
}

void TestOperateControl::deviceCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("message");
    QTest::addColumn<QStringList>("steps");
    // An empty field means no device value is checked for that row.
    QTest::addColumn<QString>("field");   // what the device holds afterwards
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("roomsChanged");
    QTest::addColumn<QString>("beep");   // "hz,ms" of the success beep, if any
    QTest::addColumn<int>("door");
    // full ends with "3,0"; noEnd is for commands whose steps stop at "1,0".
    const QStringList full{"0,0", "0,1", "1,0", "3,0"}, noEnd{"0,0", "0,1", "1,0"};
    // clang-format off
    QTest::newRow("remote open 1042") << int(CmdRmtOpenDoor) << "K42" << N::RemoteOpenStep << full << "remoteOpens"
                                      << QJsonValue(1) << false << QString() << 1;
    QTest::newRow("clock 1043") << int(CmdAdjustDateTime) << "K43" << N::ClockStep << noEnd << "" << QJsonValue()
                                << false << QStringLiteral("500,400") << 1;
    QTest::newRow("test link 1044") << int(CmdTestLink) << "K44" << N::TestLinkStep << QStringList({"0,0", "1,0"})
                                    << "tests" << QJsonValue(1) << false << QStringLiteral("500,200") << 1;
    QTest::newRow("parameters 1045") << int(CmdSetControlProp) << "K45" << N::ParameterStep << noEnd
                                     << "doorDelayTime" << QJsonValue(7) << false << QString() << 1;
    QTest::newRow("long open 1046") << int(CmdLongOpenDoor) << "K46" << N::LongOpenStep
                                    << QStringList({"0,0", "0,1", "1,1", "3,0"}) << "longOpen" << QJsonValue(true)
                                    << true << QString() << 1;
    // With door 0 the long-open is cancelled: the second step is "0,2" and the device's longOpen
    // stays false. The rooms are still marked changed.
    QTest::newRow("long open, no door: cancelled 1046")
        << int(CmdLongOpenDoor) << "K47" << N::LongOpenStep << QStringList({"0,0", "0,2", "1,0", "3,0"})
        << "longOpen" << QJsonValue(false) << true << QString() << 0;
    QTest::newRow("long close 1057") << int(CmdLongCloseAllDoor) << "K57" << N::LongOpenStep
                                     << QStringList({"0,0", "0,1", "1,1"}) << "longClosed" << QJsonValue(true) << true << QString() << 1;
    QTest::newRow("initialise 1058") << int(CmdInitializedevice) << "K58" << N::InitializeStep
                                     << QStringList({"0,0", "1,0", "2,0", "3,0"}) << "cards" << QJsonValue(QJsonArray())
                                     << false << QString() << 1;
    QTest::newRow("switch power 1059") << int(CmdSwitchOperator) << "S59" << N::SwitchStep << full << "circuitry1"
                                       << QJsonValue(1) << false << QString() << 1;
    QTest::newRow("switch user 1060") << int(CmdSwitchAddUser) << "S60" << N::CardAddStep << full << "users"
                                      << QJsonValue(QJsonArray{QJsonObject{{"card", QString::number(Card)},
                                                                           {"begin", "2026-05-01T14:00:00"},
                                                                           {"end", "2026-05-03T12:00:00"}}})
                                      << false << QString() << 1;
    // The address command gives two "0,0" steps. The device's new address is the IpAdder that
    // deviceCommands replaces for this command only.
    QTest::newRow("addresses 1048") << int(CmdSetControlAllIp) << "K48" << N::AddressStep
                                    << QStringList({"0,0", "0,0"}) << "ip" << QJsonValue("127.0.0.48") << false << QString() << 1;
    QTest::newRow("common door 1049") << int(CmdAddCommonDoor) << "K49" << N::CardAddStep
                                      << QStringList({"0,1", "1,0", "3,0"}) << "" << QJsonValue() << false << QString() << 1;
    QTest::newRow("card reload 1047") << int(CmdBarterLock) << "R47" << N::CardAddStep
                                      << QStringList({"0,1", "1,0"}) << "" << QJsonValue() << false << QString() << 1;
    QTest::newRow("card delete 1041") << int(CmdDeleteUser) << "K41" << N::CardDeleteStep << full << "cards"
                                      << QJsonValue(QJsonArray()) << false << QString() << 1;
    // clang-format on
}

// Each command's calls and steps on one device of the simulator.
void TestOperateControl::deviceCommands()
{
    QFETCH(int, command);
    QFETCH(QString, mac);
    QFETCH(int, message);
    QFETCH(QStringList, steps);
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    QFETCH(bool, roomsChanged);
    QFETCH(QString, beep);
    QFETCH(int, door);
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    QStringList beeps;
    // The beep callback appends "hz,ms" text, so the check below compares with the row's beep
    // column.
    auto control =
        makeControl(hotel, 5000, [&beeps](int hz, int ms) { beeps << QStringLiteral("%1,%2").arg(hz).arg(ms); });
    // Room 1 gives the address byte 2. The extra fields set below only matter to the commands that
    // read them.
    TNetworkLockInfo entry = cardEntry(1, mac);
    entry.DoorNumber = door;
    // Copied before the override below, so for the address command NewIpAdr holds cardEntry's
    // address while IpAdder carries the replacement.
    entry.NewIpAdr = entry.IpAdder;
    entry.DoorDelayTime = 7;
    entry.datasavemode = 1;
    entry.hostilitybrushcard = 5;
    entry.InitializeOption = 2;
    entry.Circuitry1 = 1;
    if (command == CmdSetControlAllIp) {
        entry.IpAdder = QStringLiteral("127.0.0.48");
        entry.SubnetMask = QStringLiteral("255.0.0.0");
    }
    // Reset so the check below sees only this command. The long-open and long-close rows expect it
    // set.
    RoomsChanged = false;

    Recorder listener;
    QCOMPARE(CommandWaiter(*control, &listener).doIt(command, {entry}), 1);
    QCOMPARE(listener.steps(message), steps);
    QVERIFY(listener.of(N::WorkerError).isEmpty());
    const QJsonObject device = FServer->device(mac);
    QVERIFY(!device.isEmpty());
    // An empty field skips the device check, as for the clock, common-door and reload rows.
    if (!field.isEmpty())
        QCOMPARE(device.value(field), value);
    QCOMPARE(RoomsChanged, roomsChanged);
    // The success beep sounds on this thread, when the notice arrives.
    QCOMPARE(beeps, beep.isEmpty() ? QStringList() : QStringList{beep});
    // The address command's last step carries the device code as its text; initialise's last step
    // carries none.
    if (command == CmdInitializedevice || command == CmdSetControlAllIp)
        QCOMPARE(listener.of(message).last().text, command == CmdSetControlAllIp ? mac : QString());
    // Every suspension made for the command was resumed.
    QCOMPARE(FServer->dump().value("suspendDepth").toInt(), 0);
}

void TestOperateControl::emptyList_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("message");
    // Only the card add and delete send a batch-results notice, even for an empty list.
    QTest::addColumn<bool>("batchResults");
    QTest::newRow("card add") << int(CmdAdderUser) << N::CardAddStep << true;
    QTest::newRow("card delete") << int(CmdDeleteUser) << N::CardDeleteStep << true;
    QTest::newRow("remote open") << int(CmdRmtOpenDoor) << N::RemoteOpenStep << false;
}

// An empty list: no call reaches the server, the end steps still come, -1.
void TestOperateControl::emptyList()
{
    QFETCH(int, command);
    QFETCH(int, message);
    QFETCH(bool, batchResults);
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    // Taken before the control exists; an unchanged count afterwards shows an empty list never
    // suspended the server.
    const int suspends = FServer->dump().value("suspendCalls").toInt();
    auto control = makeControl(hotel);

    Recorder listener;
    // An empty list ends with -1, with only the "3,0" end step.
    QCOMPARE(CommandWaiter(*control, &listener).doIt(command, {}), -1);
    QCOMPARE(listener.steps(message), QStringList({"3,0"}));
    QCOMPARE(listener.of(N::CardBatchResults).size(), batchResults ? 1 : 0);
    // CommandEnded comes after every step and batch notice.
    QCOMPARE(listener.notices.last().message, N::CommandEnded);
    QCOMPARE(FServer->dump().value("suspendCalls").toInt(), suspends);
}

// The lock server cannot be reached: every lock fails, card adds become
// waiting rows, the operator is told once and the end steps come; the next
// command connects again.
void TestOperateControl::unreachableServer()
{
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    addLocks(hotel, {{601, "G1"}, {602, "G2"}});
    RemoteServerAddress address = FServer->address();
    // Points the control at a port with no listener, so every connect attempt fails.
    address.port = closedPort();
    TOperateControl::Options options;
    // Captured by reference: the reassignment further down makes the same control connect to the
    // real server for its next command.
    options.server = [&address] { return address; };
    const DbSettings database = hotel.settings();
    options.database = [database] { return database; };
    TOperateControl control(options);

    Recorder listener;
    QCOMPARE(CommandWaiter(control, &listener).doIt(CmdAdderUser, {cardEntry(601, "G1"), cardEntry(602, "G2")}), -1);
    // Said once, in the operator's language, as the server's fault: no lock
    // is blamed for it.
    QCOMPARE(listener.of(N::WorkerError).size(), 1);
    // The operator text is the language's server-unreachable text, and CommandFailureText gives
    // the same text for its code.
    QCOMPARE(listener.of(N::WorkerError).first().text, VelLang.GetValue(TextServerUnreachableStep));
    QCOMPARE(CommandFailureText(N::ServerUnreachableCode), VelLang.GetValue(TextServerUnreachableStep));
    // Each lock still gets its "0,1" step, followed by a failure with the server-unreachable code,
    // not a lock's own code.
    QCOMPARE(listener.steps(N::CardAddStep), QStringList({"0,1", QString("2,%1").arg(N::ServerUnreachableCode), "0,1",
                                                          QString("2,%1").arg(N::ServerUnreachableCode), "3,0"}));
    QCOMPARE(listener.of(N::CardBatchResults).size(), 1);
    // Both card adds were queued as waiting rows.
    QCOMPARE(hotel.count("SELECT COUNT(*) FROM waitmakecard"), 2);

    // Restoring the real address lets the next command connect, showing the failed connection is
    // not kept.
    address = FServer->address();
    Recorder next;
    QCOMPARE(CommandWaiter(control, &next).doIt(CmdAdderUser, {cardEntry(601, "G1")}), 1);
    QVERIFY(!lockCard("G1").isEmpty());
}

// A window that closed hears nothing more; the main window still follows.
void TestOperateControl::unsubscribedListenerHearsNothing()
{
    LookupFixture hotel;
    OPEN_FIXTURE(hotel, Engine::Sqlite);
    addLocks(hotel, {{701, "H1"}});
    auto control = makeControl(hotel);
    Recorder window, main;
    // The main listener hears every command, whoever handed it over.
    control->setMainListener(&main);
    QVERIFY(control->doIt(CmdAdderUser, {cardEntry(701, "H1")}, &window));
    // No event loop runs between doIt and this call, so no notice can have reached the window yet.
    control->unsubscribe(&window);
    QTRY_COMPARE_WITH_TIMEOUT(control->pendingCommands(), 0, 20000);
    QVERIFY(window.notices.isEmpty());
    // The main listener still gets the whole step sequence and the end result.
    QCOMPARE(main.steps(N::CardAddStep), QStringList({"0,1", "1,0", "3,0"}));
    QCOMPARE(main.notices.last().result, 1);
}

// The program ends while a card goes to three locks: the running command
// is finished on every lock before the end, which waits for no more.
void TestOperateControl::programEndDuringABatch()
{
    LookupFixture hotel;
    QString error;
    QVERIFY2(hotel.create(Engine::Sqlite, &error), qPrintable(error));
    addLocks(hotel, {{101, "E1"}, {102, "E2"}, {103, "E3"}});
    // The 800 ms delay on E1 keeps the first lock's call in flight when the control is destroyed.
    fault("UDPAddCardUser", "E1", "delay", 1, 800);
    auto control = makeControl(hotel);
    // No listener is given, so nothing is recorded; only the server's state is checked.
    QVERIFY(control->doIt(CmdAdderUser, {cardEntry(101, "E1"), cardEntry(102, "E2"), cardEntry(103, "E3")}, nullptr));
    // Waits until E1's call reached the server, so the end really comes during the batch.
    QTRY_COMPARE(calls("E1", "UDPAddCardUser"), 1);

    QElapsedTimer ending;
    ending.start();
    // Destroying the control ends the command thread. It must first finish the running command on
    // all three locks, and the 4 s bound shows it waits for nothing after that.
    control.reset();
    QVERIFY2(ending.elapsed() < 4000, qPrintable(QString::number(ending.elapsed())));
    // The running command is finished, never cut between two locks.
    for (const char *mac : {"E1", "E2", "E3"})
        QCOMPARE(lockCard(QLatin1String(mac)).value("adds").toInt(), 1);
}

// A GUI-less main: only a core application, since no widget is created here.
QTEST_GUILESS_MAIN(TestOperateControl)
#include "tst_operatecontrol.moc"
