// The main window with its network side as the program wires it, the real
// lock server on 127.0.0.1 sending the reports and the real command thread:
// a card opening shows on the event list and is recorded for its room, a
// switch report with a guest's card turns the room's power on at the switch,
// the long open from the grid's pop-up reaches the lock, and the status bar
// says how the online check asks.

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "network/MainWindowNetworkSide.h"
#include "support/LockServerFixture.h"
#include "support/MainFormSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString RoomLock = QStringLiteral("00A1B2C3");   // room 201's lock
const QString Switch = QStringLiteral("5101AB0C");     // room 102's power switch
const QString GuestCard = QStringLiteral("0012D687");  // the guest of room 102
}

class TestDeviceEventsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterLanguageResources(); }
    void cleanup()
    {
        MainWindowNetwork::setMaker({});
        SetNetworkCommands(nullptr);
        LockSystemInfo = TLockSystemInfo();
    }
    void reportsAndCommandsThroughTheWindow();
};

void TestDeviceEventsWindow::reportsAndCommandsThroughTheWindow()
{
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    hotel->exec(QStringLiteral("UPDATE roominfo SET mac = ?, ipadder = ? WHERE room = ?"), {RoomLock, "127.0.0.21", 201});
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
    auto commands = server.commandThread(hotel->settings());
    SetNetworkCommands(commands.get());
    TMainWindowNetworkSide *side = nullptr;
    MainWindowNetwork::setMaker([&] {
        TMainWindowNetworkSide::Options options;
        options.events.port = eventPort;
        options.db = hotel->db();
        options.onlineCheck.probes.order = {TOnlineCheckMethod::LockServer};
        options.onlineCheck.probes.lockServer = [address = server.address()]() -> std::optional<RemoteServerAddress> {
            return address;
        };
        auto made = std::make_unique<TMainWindowNetworkSide>(options);
        side = made.get();
        return made;
    });
    auto form = OpenMainWindow(*hotel);
    QVERIFY(form);
    QVERIFY(side);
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
    QTRY_COMPARE(form->statusText(TMainForm::OnlineCheckPanel), VelLang.ReadString("MainForm", "OnlineCheckLockServer"));

    // Long open of the selected room from the grid's pop-up.
    TVeldRoomGrid *grid = form->grid();
    grid->setCurrentIndex(form->roomModel()->indexOfRoom(201));
    grid->selectionModel()->select(form->roomModel()->indexOfRoom(201), QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(form->roomModel()->FindRoomByNo(201)->NetworkLock()->NLockConnect(), TNLockConnect::on);
    auto *popup = form->findChild<QMenu *>(QStringLiteral("PopupMenu2"));
    emit popup->aboutToShow();
    auto *longOpen = form->findChild<QAction *>(QStringLiteral("menuLongopendoor"));
    QVERIFY(longOpen->isEnabled());
    QVERIFY(!form->findChild<QAction *>(QStringLiteral("menuClosedoor"))->isEnabled());
    longOpen->trigger();
    QTRY_VERIFY(server.device(RoomLock).value("longOpen").toBool());
    form.reset();
}

QTEST_MAIN(TestDeviceEventsWindow)
#include "tst_deviceeventswindow.moc"
