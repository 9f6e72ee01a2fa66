// The main window with its network side as the program wires it, the real
// lock server on 127.0.0.1 sending the reports and the real command thread:
// a card opening shows on the event list and is recorded for its room, a
// switch report with a guest's card turns the room's power on at the switch,
// a remote opening from the grid's pop-up is said on the status line (a
// refusal names the lock), the long open from the pop-up reaches the lock
// and marks the room until its cancel, a command queued behind another is
// said while it waits, and the status bar says how the online check asks.
// A flood of reports keeps the event list to its cap and records every card
// opening, also those the window had no time to show; a lock server that
// goes away is said on the status line and takes the rooms' online marks
// with it. A card queued while the lock server was down marks its room
// until a run again from the waiting-card list delivers it.

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/CardType.h"
#include "network/MainWindowNetworkSide.h"
#include "network/NetworkMode.h"
#include "support/LockDatagrams.h"
#include "support/LockServerFixture.h"
#include "support/MainFormSupport.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

namespace {
const QString RoomLock = QStringLiteral("00A1B2C3");    // room 201's lock
const QString Switch = QStringLiteral("5101AB0C");      // room 102's power switch
const QString GuestCard = QStringLiteral("0012D687");   // the guest of room 102
}

class TestDeviceEventsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void cleanup() { LockSystemInfo = TLockSystemInfo(); }
    void reportsAndCommandsThroughTheWindow();
    void floodKeepsTheListCappedAndRecordsEveryEvent();
    void lockServerAwayIsSaidOnce();
    void waitingMarkFollowsARunAgain_data() { addEngineRows(); }
    void waitingMarkFollowsARunAgain();
};

namespace {

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

}

void TestDeviceEventsWindow::reportsAndCommandsThroughTheWindow()
{
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    hotel->exec(QStringLiteral("UPDATE roominfo SET mac = ?, ipadder = ? WHERE room = ?"),
                {RoomLock, "127.0.0.21", 201});
    hotel->exec(QStringLiteral("UPDATE roominfo SET switchmac = ? WHERE room = ?"), {Switch, 102});
    const QDateTime now = QDateTime::currentDateTime();
    hotel->addCard(GuestCard, 4, 102, now.addDays(-1), now.addDays(1));

    // The window's commands go to the thread registered before it is made,
    // as in the program: the server comes first, sending to a free port.
    quint16 eventPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        eventPort = probe.localPort();
    }
    LockServerFixture server;
    server.sendEventsTo(eventPort);
    QVERIFY(server.start());
    TNetworkMode network(server.commandOptions(hotel->settings()));
    const TNetworkModeWiring wired(network);
    TMainWindowNetworkSide::Options options;
    options.events.port = eventPort;
    options.db = hotel->db();
    options.onlineCheck.probes.order = {TOnlineCheckMethod::LockServer};
    options.onlineCheck.probes.lockServer = [address = server.address()]() -> std::optional<RemoteServerAddress> {
        return address;
    };
    auto made = std::make_unique<TMainWindowNetworkSide>(options);
    TMainWindowNetworkSide *side = made.get();
    auto form = OpenMainWindow(*hotel, std::move(made));
    QVERIFY(form);
    QCOMPARE(side->eventPort(), eventPort);
    const auto raise = [&](const QJsonObject &event) {
        QVERIFY(server.client()->call(QStringLiteral("Event"), event).done());
    };

    // A card opening: a line on the event list and a row for room 201.
    auto *events = form->findChild<QTreeWidget *>(QStringLiteral("lvt"));
    raise({{"mac", RoomLock}, {"type", "card"}, {"card", GuestCard}, {"time", "2026-05-10T12:00:30"}});
    QTRY_COMPARE(events->topLevelItemCount(), 1);
    QCOMPARE(events->topLevelItem(0)->text(0), QStringLiteral("2026-05-10 12:00:30"));
    QCOMPARE(events->topLevelItem(0)->text(1), QStringLiteral("201"));
    QCOMPARE(hotel->count("SELECT COUNT(*) FROM brushcardlog WHERE Room = ? AND cardno = ?", {201, GuestCard}), 1);

    // The guest's card in room 102's switch: the power goes on, at the switch and on the grid.
    raise({{"mac", Switch}, {"type", "switch"}, {"card", GuestCard}, {"state", 3}});
    QTRY_COMPARE(server.device(Switch).value("circuitry1").toInt(), 1);
    QTRY_COMPARE(form->roomModel()->RoomSwitch(102)->SwitchState(), ssON);

    // The online check asks the lock server, and says so.
    QTRY_COMPARE(form->statusText(TMainForm::OnlineCheckPanel),
                 VelLang.ReadString("MainForm", "OnlineCheckLockServer"));

    // Long open of the selected room from the grid's pop-up.
    TVeldRoomGrid *grid = form->grid();
    grid->setCurrentIndex(form->roomModel()->indexOfRoom(201));
    grid->selectionModel()->select(form->roomModel()->indexOfRoom(201), QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(form->roomModel()->FindRoomByNo(201)->NetworkLock()->NLockConnect(), TNLockConnect::on);
    auto *popup = form->findChild<QMenu *>(QStringLiteral("PopupMenu2"));
    emit popup->aboutToShow();

    // A remote opening the lock took is said on the status line; one it
    // refused names the lock instead.
    auto *remoteOpen = form->findChild<QAction *>(QStringLiteral("menuRmtOpenDoor"));
    QVERIFY(remoteOpen->isEnabled());
    const int opensBefore = server.device(RoomLock).value("remoteOpens").toInt();
    remoteOpen->trigger();
    QTRY_COMPARE(server.device(RoomLock).value("remoteOpens").toInt(), opensBefore + 1);
    QTRY_COMPARE(form->statusText(1), VelText("MainForm", "RemoteOpenDone"));
    QVERIFY(server.client()
                ->call("Fault", QJsonObject{{"method", "RmtOpenDoor"}, {"mac", RoomLock}, {"action", "refuse"}})
                .done());
    remoteOpen->trigger();
    QTRY_COMPARE(form->statusText(1), VelText("MainForm", "LocksRefused", {QStringLiteral("201")}));
    QVERIFY(server.client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());

    auto *longOpen = form->findChild<QAction *>(QStringLiteral("menuLongopendoor"));
    auto *closeDoor = form->findChild<QAction *>(QStringLiteral("menuClosedoor"));
    QVERIFY(longOpen->isEnabled());
    QVERIFY(!closeDoor->isEnabled());
    longOpen->trigger();
    QTRY_VERIFY(server.device(RoomLock).value("longOpen").toBool());
    // The room follows the lock's answer: the status line says it, the flag
    // is stored, and the room stays marked long open when the lock reports
    // its open door and a guest's opening through it; "关门" is offered.
    const auto longOpenFlag = [&] {
        return hotel->scalar(QStringLiteral("SELECT Longopendoor FROM roominfo WHERE room = 201")).toInt();
    };
    const auto openMode = [&] { return form->roomModel()->FindRoomByNo(201)->NetworkLock()->NLockOpenDoor(); };
    QTRY_COMPARE(form->statusText(1), VelText("MainForm", "LongOpenDone"));
    QCOMPARE(longOpenFlag(), 1);
    raise({{"mac", RoomLock}, {"type", "door"}, {"doorState", 3}});
    raise({{"mac", RoomLock}, {"type", "card"}, {"card", GuestCard}, {"time", "2026-05-10T12:05:00"}});
    QTRY_COMPARE(events->topLevelItemCount(), 2);
    QCOMPARE(openMode(), TNLockOpenDoorMode::Always);
    emit popup->aboutToShow();
    QVERIFY(closeDoor->isEnabled());
    QVERIFY(!longOpen->isEnabled());
    QVERIFY(!remoteOpen->isEnabled());
    // "关门" ends the long open: on the lock, the room and the status line.
    closeDoor->trigger();
    QTRY_VERIFY(!server.device(RoomLock).value("longOpen").toBool());
    QTRY_COMPARE(form->statusText(1), VelText("MainForm", "LongOpenCancelDone"));
    QCOMPARE(longOpenFlag(), 0);
    QVERIFY(openMode() != TNLockOpenDoorMode::Always);
    emit popup->aboutToShow();
    QVERIFY(longOpen->isEnabled());
    QVERIFY(!closeDoor->isEnabled());

    // A command handed over while another runs waits for it: the status
    // line says so with the count of the waiting notice, until it starts.
    QVERIFY(server.client()
                ->call("Fault", QJsonObject{{"method", "RmtOpenDoor"},
                                            {"mac", RoomLock},
                                            {"action", "delay"},
                                            {"delayMs", 1500},
                                            {"times", 1}})
                .done());
    const QString waiting = VelLang.ControlMsg(CommandNotice::WaitingText) + u' ';
    const auto waitingCount = [&] {
        const QString status = form->statusText(1);
        return status.startsWith(waiting) ? status.mid(waiting.size()).toInt() : -1;
    };
    const int opensBeforeWait = server.device(RoomLock).value("remoteOpens").toInt();
    remoteOpen->trigger();
    remoteOpen->trigger();
    QTRY_VERIFY(waitingCount() >= 0);
    QTRY_VERIFY(waitingCount() >= 2);
    QTRY_COMPARE(server.device(RoomLock).value("remoteOpens").toInt(), opensBeforeWait + 2);
    QTRY_COMPARE(form->statusText(1), VelText("MainForm", "RemoteOpenDone"));
    QTest::qWait(3 * TOperateControl::WaitingNoticeMs);
    QCOMPARE(form->statusText(1), VelText("MainForm", "RemoteOpenDone"));
    form.reset();
}

void TestDeviceEventsWindow::floodKeepsTheListCappedAndRecordsEveryEvent()
{
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = 1;
    hotel->exec(QStringLiteral("UPDATE roominfo SET mac = ?, ipadder = ? WHERE room = ?"),
                {RoomLock, "127.0.0.21", 201});
    const quint16 eventPort = freeUdpPort();
    TMainWindowNetworkSide::Options options;
    options.events.port = eventPort;
    options.db = hotel->db();
    options.onlineCheck.probes.order = {};
    auto made = std::make_unique<TMainWindowNetworkSide>(options);
    TMainWindowNetworkSide *side = made.get();
    auto form = OpenMainWindow(*hotel, std::move(made));
    QVERIFY(form);
    auto *events = form->findChild<QTreeWidget *>(QStringLiteral("lvt"));
    QUdpSocket lockServer;   // the lock server's address, 127.0.0.1
    QVERIFY(lockServer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const auto send = [&](int first, int count) {
        for (int i = first; i < first + count; ++i)
            lockServer.writeDatagram(CardOpeningDatagram(RoomLock, GuestCard, 12 * 3600 + i),
                                     QHostAddress(QHostAddress::LocalHost), eventPort);
    };
    const auto recorded = [&] { return hotel->count("SELECT COUNT(*) FROM brushcardlog WHERE Room = ?", {201}); };

    // The window keeps up: every event shown, the list holding the newest only.
    const int shownRound = TMainForm::MaxEventLines + 200;
    for (int sent = 0; sent < shownRound; sent += 100) {
        send(sent, 100);
        QTRY_COMPARE(recorded(), sent + 100);
    }
    QTRY_COMPARE(events->topLevelItemCount(), TMainForm::MaxEventLines);
    // Recorded before it is shown: the newest, event 1199, reaches the list a moment later.
    QTRY_COMPARE(events->topLevelItem(0)->text(0).right(8), QStringLiteral("12:19:59"));
    QCOMPARE(side->skippedScreenUpdates(), quint64(0));

    // The window falls behind: the screen skips, the records do not, and
    // the status line says so until it has caught up.
    side->setMaxWaitingReports(20);
    send(shownRound, 600);
    QTRY_COMPARE(recorded(), shownRound + 600);
    QVERIFY(side->skippedScreenUpdates() > 0);
    QCOMPARE(events->topLevelItemCount(), TMainForm::MaxEventLines);
    QTRY_COMPARE(side->waitingReports(), 0);
    QVERIFY(!form->statusText(1).contains(QStringLiteral("skipped")));
    form.reset();
}

void TestDeviceEventsWindow::lockServerAwayIsSaidOnce()
{
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.ServerIp = QStringLiteral("127.0.0.1");
    hotel->exec(QStringLiteral("UPDATE roominfo SET mac = ?, ipadder = ? WHERE room = ?"),
                {RoomLock, "127.0.0.21", 201});
    auto server = std::make_unique<LockServerFixture>();
    QVERIFY(server->start());
    QVERIFY(server->client()->AddDeviceToList("127.0.0.21", RoomLock, 1).succeeded());
    const RemoteServerAddress address = server->address();
    TNetworkMode network(server->commandOptions(hotel->settings()));
    const TNetworkModeWiring wired(network);
    TMainWindowNetworkSide::Options options;
    options.events.port = freeUdpPort();
    options.db = hotel->db();
    options.onlineCheck.probes.order = {TOnlineCheckMethod::LockServer};
    options.onlineCheck.probes.lockServer = [&address]() -> std::optional<RemoteServerAddress> { return address; };
    options.onlineCheck.serverRetryMs = 100;
    auto form = OpenMainWindow(*hotel, std::make_unique<TMainWindowNetworkSide>(options));
    QVERIFY(form);
    const auto online = [&] { return form->roomModel()->FindRoomByNo(201)->NetworkLock()->NLockConnect(); };
    QTRY_COMPARE(online(), TNLockConnect::on);

    // The server goes: the mark follows, and the status line blames the server.
    LockSystemInfo.RmtPort = address.port;
    server->stop();
    QTRY_COMPARE(online(), TNLockConnect::OFF);
    QTRY_VERIFY(form->statusText(1).startsWith(VelLang.GetValue(TextLockServerUnreachable).section(u'%', 0, 0)));

    // It comes back where it was (its devices with it): the mark follows again.
    QVERIFY(server->start({"--port", QString::number(address.port)}));
    QTRY_COMPARE(form->statusText(1), VelLang.GetValue(TextLockServerBack));
    QTRY_COMPARE(online(), TNLockConnect::on);
    form.reset();
}

// A guest card sent to room 201's lock while the lock server is down waits
// in the waiting-card list and marks the room; once the server is back, a
// run again from the list delivers it, and the mark goes while the list is
// still open: the operator sees no operation waiting that does not.
void TestDeviceEventsWindow::waitingMarkFollowsARunAgain()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error, engine);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = 1;
    hotel->exec(QStringLiteral("UPDATE roominfo SET mac = ?, ipadder = ? WHERE room = ?"),
                {RoomLock, "127.0.0.21", 201});
    const QDateTime now = QDateTime::currentDateTime();
    hotel->addCard(GuestCard, ctGuest, 201, now.addDays(-1), now.addDays(1));
    // The waiting-card list works on the program's connection.
    Tdm dataModule;
    QVERIFY2(dataModule.ConnectDatabase(hotel->settings(), &error), qPrintable(error));

    // The server's port, with nothing listening on it until it starts again.
    LockServerFixture server;
    QVERIFY(server.start());
    quint16 port = server.port();
    server.stop();
    TOperateControl::Options options;
    options.server = [&port, token = server.token()] {
        return RemoteServerAddress{QStringLiteral("127.0.0.1"), port, token};
    };
    options.database = [settings = hotel->settings()] { return settings; };
    TOperateControl commands(options);
    SetNetworkCommands(&commands);
    const auto form = OpenMainWindow(*hotel);
    QVERIFY(form);
    const auto mark = [&form] { return form->roomModel()->FindRoomByNo(201)->ExistfailedCard(); };
    QCOMPARE(mark(), 0);

    TCardScope scope;
    scope.type = ctGuest;
    scope.start = now.addDays(-1);
    scope.end = now.addDays(1);
    {
        // The batch's outcome shows the operation waiting; the operator closes it.
        int outcomes = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, form.get(), [&outcomes] {
            if (Tfrm_waitmakecard *list = Tfrm_waitmakecard::OpenWindow()) {
                ++outcomes;
                list->reject();
            }
        });
        closer.start(20);
        TCommandFollower card(commands);
        QVERIFY(card.send(CmdAdderUser, GetCardReach(hotel->db(), GuestCard, scope).locks));
        QTRY_COMPARE_WITH_TIMEOUT(outcomes, 1, 30000);
        QCOMPARE(card.running(), 0);
    }
    QTRY_COMPARE(mark(), 1);
    QVERIFY(!server.deviceHasCard(RoomLock, GuestCard));

    QVERIFY(server.start());
    port = server.port();
    int markWhileOpen = -1;
    bool ranAgain = false;
    bool runEnded = false;
    QDeadlineTimer grace;                 // for the mark, from the run's end
    const QDeadlineTimer giveUp(60000);   // the list never stays open for good
    QTimer watch;
    connect(&watch, &QTimer::timeout, form.get(), [&] {
        Tfrm_waitmakecard *list = Tfrm_waitmakecard::OpenWindow();
        if (!list)
            return;
        if (!ranAgain) {
            ranAgain = true;
            list->findChild<QPushButton *>(QStringLiteral("btnExecute"))->click();
            return;
        }
        if (list->operations().commandsRunning() > 0 && !giveUp.hasExpired())
            return;
        if (!runEnded) {
            runEnded = true;
            grace.setRemainingTime(3000);
        }
        if (mark() != 0 && !grace.hasExpired())
            return;
        markWhileOpen = mark();
        list->reject();
    });
    watch.start(20);
    form->findChild<QAction *>(QStringLiteral("A_waitmakecard"))->trigger();
    watch.stop();
    QVERIFY(ranAgain);
    QVERIFY(server.deviceHasCard(RoomLock, GuestCard));
    QCOMPARE(hotel->count("SELECT COUNT(*) FROM waitmakecard WHERE cardstatus <> 2"), 0);
    QCOMPARE(markWhileOpen, 0);
    // The grid drawn again (btn2) without a reload from the database: no mark.
    form->findChild<QAction *>(QStringLiteral("btn2"))->trigger();
    QCOMPARE(mark(), 0);
}

QTEST_MAIN(TestDeviceEventsWindow)
#include "tst_deviceeventswindow.moc"
