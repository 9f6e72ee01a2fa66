/*
 * Tests TMainWindowMessages, which turns network command notices into calls on a window interface.
 * A recording target stands in for the window and appends every call, so each test compares
 * exactly what the handler asked for and in what order. Most tests send one notice. Others send
 * several steps under one ticket, then a batch end, then a CommandEnded notice, to check what the
 * handler carries within a batch and that the next ticket starts afresh. All expected texts come
 * from the English language files that initTestCase installs once.
 */
#include "frontdesk/MainWindowMessages.h"

#include "core/Language.h"

#include "support/EnglishTexts.h"

#include <QTest>

namespace {

// Records what the handler asks of the window.
struct RecordingTarget : IMainWindowMessageTarget {
    QStringList status;
    QList<bool> allDoorEnabled;
    QList<QPair<int, int>> longOpenFlags;
    QList<TWaitMakeCardList> waitingLists;
    QList<bool> onlineCheckSuspended;
    QList<QList<int>> refreshed;
    QList<TNetworkLockRecords> doorLines;
    QList<TWMSwitch> switchCommands;
    QStringList messages;

    void setStatusText(const QString &text) override { status.append(text); }
    void setAllDoorActionsEnabled(bool enabled) override { allDoorEnabled.append(enabled); }
    void setLongOpenFlag(int room, int value) override { longOpenFlags.append({room, value}); }
    void showWaitingCardList(const TWaitMakeCardList &batch) override { waitingLists.append(batch); }
    void setOnlineCheckSuspended(bool suspended) override { onlineCheckSuspended.append(suspended); }
    void refreshRooms(const QList<int> &rooms) override { refreshed.append(rooms); }
    void addDoorEventLine(const TNetworkLockRecords &event) override { doorLines.append(event); }
    void sendSwitchCommand(const TWMSwitch &event) override { switchCommands.append(event); }
    void showMessage(const QString &text, int) override { messages.append(text); }
};

// The command defaults to 0. Ticket, result, results and commonDoor keep the struct's defaults,
// and tests that need them set them afterwards.
TNetworkCommandNotice notice(int message, int wParam, int lParam, int room, int command = 0)
{
    TNetworkCommandNotice n;
    n.message = message;
    n.wParam = wParam;
    n.lParam = lParam;
    n.room = room;
    n.command = command;
    return n;
}

// Builds the status text the handler writes for a room step: the number, a space, then the
// language text. For example, roomText(305, 121) is "305 " followed by text 121.
QString roomText(int room, int text) { return QString::number(room) + QLatin1Char(' ') + VelLang.GetValue(text); }

}

class TestMainWindowMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(UseEnglishTexts(FHome)); }
    void statusLine_data();
    void statusLine();
    void queuedLongOpenNoticesKeepTheirRooms();
    void longOpenBatchEndSaysWhatTheLocksDid_data();
    void longOpenBatchEndSaysWhatTheLocksDid();
    void allDoorActionsComeBackOnTheFinalResult_data();
    void allDoorActionsComeBackOnTheFinalResult();
    void batchEndOpensTheWaitingList();
    void refusedBatchNamesItsLocks_data();
    void refusedBatchNamesItsLocks();
    void batchResultsNameTheirPlaces();
    void roomsChangedSkipsEmptySlots();

private:
    TempProgramFolder FHome;   // its Language folder holds the English texts
};

void TestMainWindowMessages::statusLine_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("wParam");
    QTest::addColumn<int>("lParam");
    QTest::addColumn<QString>("expected");
    // Guards the table below. If text 121 were empty, rows built from it would expect an empty
    // line, and they would pass whatever the handler did.
    QVERIFY(!VelLang.GetValue(121).isEmpty());
    QTest::newRow("open door connected") << 9031 << 0 << 1 << roomText(305, 121);
    // A power switch's steps read as a lock's: a refusal is shown, never lost.
    QTest::newRow("switch connected") << 9047 << 0 << 1 << roomText(305, 121);
    QTest::newRow("switch refused") << 9047 << 2 << 5 << VelLang.ControlMsg(5);
    QTest::newRow("delete connecting") << 9025 << 0 << 0 << roomText(305, 20);
    QTest::newRow("delete connected") << 9025 << 0 << 1 << roomText(305, 46);
    QTest::newRow("add done") << 9026 << 1 << 0 << roomText(305, 72);
    QTest::newRow("add failed") << 9026 << 2 << 5 << VelLang.ControlMsg(5);
    QTest::newRow("long open connected to cancel") << 9035 << 0 << 2 << roomText(305, 122);
    QTest::newRow("long open batch done clears") << 9035 << 3 << 0 << QString();
    QTest::newRow("unknown step clears") << 9031 << 7 << 0 << QString();
    // The locks took a remote opening: said, not an empty line.
    QTest::newRow("open door batch done") << 9031 << 3 << 0 << VelText("MainForm", "RemoteOpenDone");
    // The expected line ends with a space and the notice's wParam, here 3.
    QTest::newRow("waiting") << 9053 << 3 << 1021 << VelLang.ControlMsg(62) + QStringLiteral(" 3");
}

void TestMainWindowMessages::statusLine()
{
    QFETCH(int, message);
    QFETCH(int, wParam);
    QFETCH(int, lParam);
    QFETCH(QString, expected);
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // Every row gets a fresh handler with room 305, so no batch state carries over between rows.
    // Exactly one status call is expected, even for the rows that clear the line with an empty
    // text.
    handler.handle(notice(message, wParam, lParam, 305));
    QCOMPARE(target.status, QStringList{expected});
}

void TestMainWindowMessages::queuedLongOpenNoticesKeepTheirRooms()
{
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // Both notices were queued before either was handled.
    const QList<TNetworkCommandNotice> queued{notice(9035, 1, 1, 101), notice(9035, 1, 0, 102)};
    // The two notices are handled in queue order. Each flag pairs its own room with its own lParam
    // (101 gets 1, 102 gets 0), and the two status texts differ by that lParam as well.
    for (const TNetworkCommandNotice &n : queued)
        handler.handle(n);
    QCOMPARE(target.longOpenFlags, (QList<QPair<int, int>>{{101, 1}, {102, 0}}));
    QCOMPARE(target.status, (QStringList{roomText(101, 124), roomText(102, 123)}));
}

void TestMainWindowMessages::longOpenBatchEndSaysWhatTheLocksDid_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("step");   // wParam of room 101's step: 1 taken, 2 refused
    QTest::addColumn<int>("lParam");
    QTest::addColumn<QString>("expected");
    QTest::newRow("long open taken") << int(CmdLongOpenDoor) << 1 << 1 << VelText("MainForm", "LongOpenDone");
    QTest::newRow("cancel taken") << int(CmdLongOpenDoor) << 1 << 0 << VelText("MainForm", "LongOpenCancelDone");
    QTest::newRow("all doors taken") << int(CmdLongOpenAllDoor) << 1 << 1 << VelText("MainForm", "LongOpenDone");
    QTest::newRow("refused") << int(CmdLongOpenDoor) << 2 << 5
                             << VelText("MainForm", "LocksRefused", {QStringLiteral("101")});
}

// The end of a long open's batch says what the locks did, as a remote
// opening's does; the next command starts afresh.
void TestMainWindowMessages::longOpenBatchEndSaysWhatTheLocksDid()
{
    QFETCH(int, command);
    QFETCH(int, step);
    QFETCH(int, lParam);
    QFETCH(QString, expected);
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // Room 101's step runs under ticket 4. The same notice is then resent with wParam 3, lParam 0
    // and room 0 as the batch end, whose status line must sum up that step. In the refused row it
    // names "101".
    TNetworkCommandNotice n = notice(9035, step, lParam, 101, command);
    n.ticket = 4;
    handler.handle(n);
    n.wParam = 3;
    n.lParam = 0;
    n.room = 0;
    handler.handle(n);
    QCOMPARE(target.status.last(), expected);
    TNetworkCommandNotice ended = notice(CommandNotice::CommandEnded, 0, 0, 0, command);
    ended.ticket = 4;
    // CommandEnded closes ticket 4. A batch end under ticket 5 then has no steps of its own behind
    // it, so it must leave an empty status line.
    handler.handle(ended);
    n.ticket = 5;
    handler.handle(n);
    QCOMPARE(target.status.last(), QString());
}

void TestMainWindowMessages::allDoorActionsComeBackOnTheFinalResult_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all open raised twice") << int(CmdLongOpenAllDoor) << -1 << true;
    QTest::newRow("all close withdrawn") << int(CmdLongCloseAllDoor) << -1000 << true;
    QTest::newRow("other command") << int(CmdRmtOpenDoor) << -1 << false;
}

void TestMainWindowMessages::allDoorActionsComeBackOnTheFinalResult()
{
    QFETCH(int, command);
    QFETCH(int, result);
    QFETCH(bool, enabled);
    RecordingTarget target;
    TMainWindowMessages handler(target);
    TNetworkCommandNotice ended = notice(CommandNotice::CommandEnded, 0, 0, 0, command);
    ended.result = result;
    // Only the all-door commands give the actions back, and only once per final result. A remote
    // opening's end must make no call at all, so the expected list is empty there.
    handler.handle(ended);
    QCOMPARE(target.allDoorEnabled, enabled ? QList<bool>{true} : QList<bool>{});
}

void TestMainWindowMessages::batchEndOpensTheWaitingList()
{
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // The batch's end step carries its operations: the list is that batch's.
    TNetworkCommandNotice end = notice(9026, 3, 2, 305);
    TGuestInfo refused;
    refused.RoomNo = 305;
    refused.Rom = QStringLiteral("1234");
    end.results.Add(refused);
    handler.handle(end);
    QCOMPARE(target.status, QStringList{VelLang.GetValue(72)});
    QCOMPARE(target.waitingLists.size(), 1);
    QCOMPARE(target.waitingLists.first().size(), 1);
    QCOMPARE(target.waitingLists.first().first().Rom, QStringLiteral("1234"));
}

void TestMainWindowMessages::refusedBatchNamesItsLocks_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("door");
    QTest::addColumn<QString>("place");
    QTest::newRow("card add") << int(CmdAdderUser) << 9026 << false << QStringLiteral("305");
    QTest::newRow("card delete") << int(CmdDeleteUser) << 9025 << false << QStringLiteral("305");
    QTest::newRow("common door add") << int(CmdAddCommonDoor) << 9026 << true << TCommandRefusals::DoorPlace("7");
}

// A batch in which a lock refused never ends on "succeeded": the status line
// names the refused places; the next command starts afresh.
void TestMainWindowMessages::refusedBatchNamesItsLocks()
{
    QFETCH(int, command);
    QFETCH(int, message);
    QFETCH(bool, door);
    QFETCH(QString, place);
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // The first step is taken for room 304. The second is refused for room 305, or for common door
    // 7. The third, with wParam 3, ends the batch. The final line must name only the refused place
    // and never read as text 72.
    TNetworkCommandNotice step = notice(message, 1, 0, 304, command);
    step.ticket = 7;
    handler.handle(step);
    step.wParam = 2;
    step.lParam = 5;
    step.room = door ? 7 : 305;
    step.commonDoor = door;
    handler.handle(step);
    step.wParam = 3;
    step.lParam = 0;
    handler.handle(step);
    QCOMPARE(target.status.last(), TCommandRefusals::RefusalText({place}));
    QVERIFY(target.status.last() != VelLang.GetValue(72));

    TNetworkCommandNotice ended = notice(CommandNotice::CommandEnded, 0, 0, 0, command);
    ended.ticket = 7;
    handler.handle(ended);
    // After CommandEnded on ticket 7, the same end step arrives under ticket 8 with no refusals
    // recorded. The add rows then end on text 72, and the delete row ends on an empty line.
    step.ticket = 8;
    handler.handle(step);
    QCOMPARE(target.status.last(), message == 9026 ? VelLang.GetValue(72) : QString());
}

// The places a batch's results name for the waiting-operations box: rooms
// by number, common doors (no room) by device code, the done ones not.
void TestMainWindowMessages::batchResultsNameTheirPlaces()
{
    TGuestInfo done, notDone, door;
    // IssusStaus 1 marks a result as done, so it is left out. notDone appears twice but yields
    // "205" once. door has no room set, so it is named through DoorPlace from its Mac. The
    // expected list keeps the order of the results.
    done.RoomNo = 201;
    done.IssusStaus = 1;
    notDone.RoomNo = 205;
    door.Mac = QStringLiteral("CD0003");
    const TWaitMakeCardList results{{done, notDone, notDone, door}};
    QCOMPARE(TCommandRefusals::Places(results),
             (QStringList{QStringLiteral("205"), TCommandRefusals::DoorPlace(QStringLiteral("CD0003"))}));
    QVERIFY(TCommandRefusals::Places(TWaitMakeCardList{{done}}).isEmpty());
    QVERIFY(TCommandRefusals::RefusalText({}).isEmpty());
}

void TestMainWindowMessages::roomsChangedSkipsEmptySlots()
{
    RecordingTarget target;
    TMainWindowMessages handler(target);
    // Zero entries are dropped and the order is kept. A list of zeros only makes no refresh call
    // at all, which is why a single list is expected.
    handler.roomsChanged({101, 0, 999});
    handler.roomsChanged({0, 0});
    QCOMPARE(target.refreshed, (QList<QList<int>>{{101, 999}}));
    // Opening and closing the collection dialog map straight to suspending and then resuming the
    // online check.
    handler.collectionDialog(true);
    handler.collectionDialog(false);
    QCOMPARE(target.onlineCheckSuspended, (QList<bool>{true, false}));
}

QTEST_GUILESS_MAIN(TestMainWindowMessages)
#include "tst_mainwindowmessages.moc"
