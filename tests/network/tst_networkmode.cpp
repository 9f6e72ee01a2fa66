// Network mode as the program wires it (the functions main.cpp and the
// wiring call) against the real lock server on 127.0.0.1: every networked
// device is registered at start-up, the main window's network side and the
// command thread are set up, the power panel follows the current room's
// switch and switches rooms through the lock server (a refusing switch
// keeps its state; only the power buttons write the power-switch log), and
// a timed power-on ends with its switch-off reaching the switch.

#include "app/WireWindows.h"
#include "support/LookupFixture.h"
#include "support/MainFormSupport.h"
#include "support/LockServerFixture.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomSwitch.h"
#include "network/dialogs/NetworkStartup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>

namespace {

const QString LockA = QStringLiteral("A1000101"), LockB = QStringLiteral("B2000102");
const QString SwitchA = QStringLiteral("5A000101"), SwitchB = QStringLiteral("5A000102");
const QString Door = QStringLiteral("C3000001");

}

class TestNetworkMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startupRegistersEveryDevice();
    void powerPanelSwitchesThroughTheLockServer();
    void listenerTakesThePortItIsGiven();
    void timedPowerOnSurvivesANewWindow();

private:
    void selectRooms(TMainForm &form, const QList<int> &rooms);
    int logRows(const QString &mode, int room);

    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<Tdm> FDataModule;
};

void TestNetworkMode::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    QDir(FFolder->path()).mkpath(QStringLiteral("DB"));
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
    QVERIFY(FServer->serveProgramFolder());
}

void TestNetworkMode::init()
{
    QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    LockSystemInfo.ServerIp = QStringLiteral("127.0.0.1");
    LockSystemInfo.RmtPort = FServer->port();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.LanguageID = 2052;
    VelLang.SetLanguageID(2052);

    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->addRoom(101, 1, 1, 1, 1, LockA, SwitchA);
    FHotel->addRoom(102, 1, 1, 1, 2, LockB, SwitchB);
    FHotel->addRoom(103, 1, 2, 1);
    FHotel->exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.11"), 101});
    FHotel->exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = 1"),
                 {Door, QStringLiteral("127.0.0.9")});
    FDataModule = std::make_unique<Tdm>();
    QVERIFY(FDataModule->ConnectDatabase(FHotel->settings(), &error));
    QCOMPARE(dm, FDataModule.get());
}

void TestNetworkMode::cleanup()
{
    FDataModule.reset();
    FHotel.reset();
}

void TestNetworkMode::selectRooms(TMainForm &form, const QList<int> &rooms)
{
    TVeldRoomGrid *grid = form.grid();
    grid->selectionModel()->clearSelection();
    for (int room : rooms)
        grid->selectionModel()->select(form.roomModel()->indexOfRoom(room), QItemSelectionModel::Select);
    grid->selectionModel()->setCurrentIndex(form.roomModel()->indexOfRoom(rooms.first()),
                                            QItemSelectionModel::NoUpdate);
    // As a click on the current room does.
    emit grid->clicked(grid->currentIndex());
}

int TestNetworkMode::logRows(const QString &mode, int room)
{
    return FHotel->count(QStringLiteral(
                             "SELECT COUNT(*) FROM NetworkSwitchOperator WHERE OperatorMode = ? AND Room = ? "
                             "AND Holder = ?"),
                         {mode, room, QStringLiteral("SYSTEM")});
}

void TestNetworkMode::startupRegistersEveryDevice()
{
    QVERIFY(FServer->client()->ClearDeviceList().done());
    TLocalServerProcess localServer;   // the fixture's server is already listening
    const std::unique_ptr<Tdmrmt> module = StartNetworkMode(localServer);
    QVERIFY(module->SocketCon().isOpen());
    for (const QString &mac : {LockA, LockB, SwitchA, SwitchB, Door})
        QVERIFY2(FServer->device(mac).value("registered").toBool(), qPrintable(mac));
    QCOMPARE(FServer->device(LockA).value("ip").toString(), QStringLiteral("127.0.0.11"));
    QCOMPARE(FServer->device(SwitchA).value("kind").toString(), QStringLiteral("switch"));

    // With switches off, their devices are left out.
    LockSystemInfo.NetWorkSwitch = 0;
    QVERIFY(FServer->client()->ClearDeviceList().done());
    const TDeviceRegistration again = RegisterDevicesAtStartup(*module, dm->conn());
    QCOMPARE(again.registered, 3);
    QVERIFY(!FServer->device(SwitchA).value("registered").toBool());
}

void TestNetworkMode::powerPanelSwitchesThroughTheLockServer()
{
    const std::unique_ptr<TNetworkMode> network = MakeNetworkMode();
    const TNetworkModeWiring wired(*network);
    QCOMPARE(&NetworkCommands(), static_cast<INetworkCommands *>(&network->commands()));
    const auto form = OpenMainWindow(dm->conn(), std::nullopt, nullptr, MakeMainWindowNetwork(0));
    QVERIFY(form);
    TRoomModel &rooms = *form->roomModel();
    TRoomSwitch *switchA = rooms.RoomSwitch(101);
    TRoomSwitch *switchB = rooms.RoomSwitch(102);
    QVERIFY(switchA && switchB);
    QVERIFY(!rooms.RoomSwitch(103));
    auto *autoControl = namedChild<QCheckBox>(*form, "chk_autocontrol");
    auto *on = namedChild<QPushButton>(*form, "spdOn");
    auto *off = namedChild<QPushButton>(*form, "spdOff");

    // A switch nobody has heard of yet offers nothing.
    selectRooms(*form, {101, 102});
    QVERIFY(!autoControl->isEnabled() && !on->isEnabled() && !off->isEnabled());

    // Both switches report off (as the device listener tells the rooms); in
    // automatic mode only the box can be changed.
    TSwitchUpdate reportsOff;
    reportsOff.SwitchState = ssOFF;
    rooms.updateSwitch(101, reportsOff);
    rooms.updateSwitch(102, reportsOff);
    QTRY_VERIFY(autoControl->isEnabled());
    QVERIFY(autoControl->isChecked());
    QVERIFY(!on->isEnabled() && !off->isEnabled());

    // Clearing "automatic": both switches are told to stay off, by hand;
    // only the two power buttons write the power-switch log.
    QTest::mouseClick(autoControl, Qt::LeftButton);
    QTRY_COMPARE(switchB->CommandState(), csHandOperator);
    QCOMPARE(switchA->CommandState(), csHandOperator);
    QTRY_VERIFY(on->isEnabled());
    QVERIFY(!off->isEnabled());
    QCOMPARE(FHotel->count(QStringLiteral("SELECT COUNT(*) FROM NetworkSwitchOperator")), 0);

    // Power on for 20 minutes; switch B refuses.
    const RemoteCallResult fault =
        FServer->client()->call(QStringLiteral("Fault"), QJsonObject{{"method", "RmtOperatorPower"},
                                                                     {"mac", SwitchB},
                                                                     {"action", "refuse"},
                                                                     {"times", 1},
                                                                     {"code", 61}});
    QVERIFY2(fault.done(), qPrintable(fault.describe()));
    namedChild<QComboBox>(*form, "cbx_switchtime")->setCurrentIndex(1);
    const QDateTime clicked = QDateTime::currentDateTime();
    QTest::mouseClick(on, Qt::LeftButton);
    QTRY_COMPARE(switchA->SwitchState(), ssON);
    QTRY_VERIFY(!FServer->device(SwitchA).isEmpty() && FServer->device(SwitchA).value("circuitry1").toInt() == 1);
    QCOMPARE(switchA->OperatorTime(), 20);
    QVERIFY(switchA->TimerActive());
    QVERIFY(qAbs(switchA->EndTime().secsTo(clicked.addSecs(20 * 60))) <= 5);
    QCOMPARE(logRows(QStringLiteral("手动开电"), 101), 1);
    // The refusal: B shows what it is, gets no log row, and the operator is
    // told which switch refused and why.
    QTRY_COMPARE(form->texts.size(), 1);
    QVERIFY2(form->texts.first().contains(QStringLiteral("102: ") + VelLang.ControlMsg(61)),
             qPrintable(form->texts.first()));
    QVERIFY(!form->texts.first().contains(QStringLiteral("101")));
    QCOMPARE(switchB->SwitchState(), ssOFF);
    QVERIFY(!switchB->TimerActive());
    QCOMPARE(FServer->device(SwitchB).value("circuitry1").toInt(), 0);
    QCOMPARE(logRows(QStringLiteral("手动开电"), 102), 0);
    QVERIFY(off->isEnabled() && !on->isEnabled());

    // The timed power-on ends: its switch-off goes to the switch by itself.
    switchA->setBegTime(QDateTime::currentDateTime().addSecs(-21 * 60));
    switchA->setEnabled(true);
    switchA->CheckExpiry(QDateTime::currentDateTime());
    QCOMPARE(switchA->SwitchState(), ssOFF);
    QTRY_COMPARE(FServer->device(SwitchA).value("circuitry1").toInt(), 0);
    QCOMPARE(form->texts.size(), 1);
}

// The program listens on its own port; anything else beside it (a test
// while the program runs) listens where it is told, so both can run at once.
void TestNetworkMode::listenerTakesThePortItIsGiven()
{
    quint16 port = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    QVERIFY(port != TDeviceEventListener::ProgramPort);
    const std::unique_ptr<TNetworkMode> network = MakeNetworkMode();
    const TNetworkModeWiring wired(*network);
    const auto form = OpenMainWindow(dm->conn(), std::nullopt, nullptr, MakeMainWindowNetwork(port));
    QVERIFY(form);
    QVERIFY2(form->texts.isEmpty(), qPrintable(form->texts.join(u'\n')));
    QUdpSocket taken;
    QVERIFY(!taken.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress));
    QCOMPARE(taken.error(), QAbstractSocket::AddressInUseError);
}

// The main window is made again (a new language, a restore) while a timed
// power-on runs: the new window shows the running timer, and the power-on
// still ends with its switch-off reaching the switch.
void TestNetworkMode::timedPowerOnSurvivesANewWindow()
{
    const std::unique_ptr<TNetworkMode> network = MakeNetworkMode();
    const TNetworkModeWiring wired(*network);
    // As main.cpp keeps them for the whole run.
    const auto switches = std::make_shared<TSwitchStateItems>();
    auto form = OpenMainWindow(dm->conn(), std::nullopt, switches, MakeMainWindowNetwork(0));
    QVERIFY(form);
    TRoomSwitch *switchA = form->roomModel()->RoomSwitch(101);
    QVERIFY(switchA);
    TSwitchUpdate reportsOff;
    reportsOff.SwitchState = ssOFF;
    form->roomModel()->updateSwitch(101, reportsOff);
    selectRooms(*form, {101});
    auto *autoControl = namedChild<QCheckBox>(*form, "chk_autocontrol");
    QTRY_VERIFY(autoControl->isEnabled());
    QTest::mouseClick(autoControl, Qt::LeftButton);
    QTRY_COMPARE(switchA->CommandState(), csHandOperator);
    auto *on = namedChild<QPushButton>(*form, "spdOn");
    QTRY_VERIFY(on->isEnabled());
    namedChild<QComboBox>(*form, "cbx_switchtime")->setCurrentIndex(1);
    QTest::mouseClick(on, Qt::LeftButton);
    QTRY_COMPARE(switchA->SwitchState(), ssON);
    QCOMPARE(FServer->device(SwitchA).value("circuitry1").toInt(), 1);
    QVERIFY(switchA->TimerActive());
    const QDateTime end = switchA->EndTime();

    form.reset();
    form = OpenMainWindow(dm->conn(), std::nullopt, switches, MakeMainWindowNetwork(0));
    QVERIFY(form);
    TRoomSwitch *again = form->roomModel()->RoomSwitch(101);
    QVERIFY(again);
    QCOMPARE(again->SwitchState(), ssON);
    QCOMPARE(again->OperatorTime(), 20);
    QCOMPARE(again->EndTime(), end);
    QVERIFY(again->TimerActive());

    // Its end comes: the switch-off goes to the switch.
    again->CheckExpiry(end.addSecs(1));
    QCOMPARE(again->SwitchState(), ssOFF);
    QTRY_COMPARE(FServer->device(SwitchA).value("circuitry1").toInt(), 0);
}

QTEST_MAIN(TestNetworkMode)
#include "tst_networkmode.moc"
