// The program's wiring: every hook through which a window reaches a window
// of a layer beside or above its own, or what only the running program has,
// is set by WireWindows, so no button stays disabled for want of it. The
// hooks are found in the one list they enter as the program loads, not in a
// list of this test's own. Every process-wide registration is the wiring's
// too: the notices' message boxes from the start, and while the main
// window is open the window itself (notices, changed rooms) and, with
// network locks on, network mode (network commands, lock-server calls),
// all taken down again with the window.

#include "app/WireWindows.h"
#include "app/dialogs/MainForm.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockServerCalls.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/WindowHook.h"
#include "frontdesk/RoomSwitch.h"
#include "hotel/NetworkCommands.h"
#include "hotel/RoomChanges.h"
#include "network/NetworkMode.h"
#include "support/MainFormSupport.h"

#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <set>
#include <string>

namespace {

void clearEveryHook()
{
    for (TWindowHookBase *hook : TWindowHookBase::every())
        hook->clear();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// A port of 127.0.0.1 where nothing listens for connections.
quint16 closedTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// Whether the program's network commands and lock-server calls are those of
// network mode (none: nothing is registered).
bool networkModeWired(TNetworkMode *mode)
{
    const TLockServerCalls &calls = LockServerCalls::calls();
    if (!mode)
        return dynamic_cast<TNoNetworkCommands *>(&NetworkCommands()) && !calls.stopScanControl
               && !calls.replaceDeviceList;
    return &NetworkCommands() == &mode->commands() && calls.stopScanControl && calls.replaceDeviceList;
}

QStringList hooksSet(bool set)
{
    QStringList names;
    for (const TWindowHookBase *hook : TWindowHookBase::every())
        if (hook->isSet() == set)
            names << QLatin1String(hook->name());
    return names;
}

}

class TestWiring : public QObject {
    Q_OBJECT

private slots:
    void init() { clearEveryHook(); }
    void cleanup()
    {
        clearEveryHook();
        LockSystemInfo = TLockSystemInfo();
    }
    void everyHookIsListedOnce();
    void everyHookIsSet();
    void programActionsReachTheProgram();
    void noticesReachTheOperatorFromTheStart();
    void mainWindowWiredWhileItIsOpen_data();
    void mainWindowWiredWhileItIsOpen();
};

// The list holds the hooks of every window the program links: those the
// main window opens, and through them every other.
void TestWiring::everyHookIsListedOnce()
{
    // Linked as the program links it: the main window and what it opens.
    volatile auto openMainWindow = &TMainForm::InitializeItem;
    Q_UNUSED(openMainWindow);
    std::set<std::string> names;
    for (const TWindowHookBase *hook : TWindowHookBase::every())
        QVERIFY2(names.insert(hook->name()).second, hook->name());
    for (const char *name : {"main.logOn", "shared.pickRoom", "shared.takePhoto", "waitingList.showBatchResults"})
        QVERIFY2(names.count(name) == 1, name);
}

void TestWiring::everyHookIsSet()
{
    // Before the wiring nothing is set, so the list sees each hook.
    QCOMPARE(hooksSet(true), QStringList());
    Tdm dataModule;
    TProgramActions program;
    program.restoreDatabase = [](const QString &) {};
    program.rebuildWindow = [] {};
    WireWindows(dataModule, program);
    const QStringList unset = hooksSet(false);
    QVERIFY2(unset.isEmpty(), qPrintable(unset.join(u' ')));
}

void TestWiring::programActionsReachTheProgram()
{
    Tdm dataModule;
    QStringList done;
    TProgramActions program;
    program.restoreDatabase = [&done](const QString &file) { done << QStringLiteral("restore ") + file; };
    program.rebuildWindow = [&done] { done << QStringLiteral("rebuild"); };
    WireWindows(dataModule, program);
    TMainForm::Hooks().restoreDatabase(QStringLiteral("copy.db"));
    TMainForm::Hooks().rebuildWindow();
    QCOMPARE(done, (QStringList{QStringLiteral("restore copy.db"), QStringLiteral("rebuild")}));
}

// Before any main window: the message boxes, which where nobody could
// close one (offscreen) leave the notice in the debug log and return.
void TestWiring::noticesReachTheOperatorFromTheStart()
{
    TempProgramFolder home;
    WireNotices();
    QVERIFY(Notices::directSink());
    QCOMPARE(Notices::mainWindowSink(), nullptr);
    Notices::send(QStringLiteral("encoder not set up"));
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("encoder not set up"));
}

void TestWiring::mainWindowWiredWhileItIsOpen_data()
{
    QTest::addColumn<bool>("networkLocks");
    QTest::newRow("network locks off") << false;
    QTest::newRow("network locks on") << true;
}

// The window the program opens is registered for as long as it is open,
// network mode with it where network locks are on; a port of the test's own
// shows whether its network side listens.
void TestWiring::mainWindowWiredWhileItIsOpen()
{
    QFETCH(bool, networkLocks);
    TempProgramFolder home;
    QString error;
    const auto hotel = OpenEnglishDesk(home, &error);
    QVERIFY2(hotel, qPrintable(error));
    LockSystemInfo.NetWorkLock = networkLocks ? 1 : 0;
    // A lock server that is not there: nothing is asked beyond this computer.
    LockSystemInfo.ServerIp = QStringLiteral("127.0.0.1");
    LockSystemInfo.RmtPort = closedTcpPort();
    Tdm dataModule;
    QVERIFY2(dataModule.ConnectDatabase(hotel->settings(), &error), qPrintable(error));
    const quint16 eventPort = freeUdpPort();
    {
        const TWiredMainWindow wired(std::make_shared<TSwitchStateItems>(), eventPort);
        QCOMPARE(Notices::mainWindowSink(), static_cast<INoticeSink *>(&wired.window()));
        QCOMPARE(RoomChanges::sink(), static_cast<IRoomChangeSink *>(&wired.window()));
        QCOMPARE(bool(wired.networkMode()), networkLocks);
        QVERIFY(networkModeWired(wired.networkMode()));
        QUdpSocket other;
        QCOMPARE(other.bind(QHostAddress(QHostAddress::LocalHost), eventPort, QAbstractSocket::DontShareAddress),
                 !networkLocks);
    }
    QCOMPARE(Notices::mainWindowSink(), nullptr);
    QCOMPARE(RoomChanges::sink(), nullptr);
    QVERIFY(networkModeWired(nullptr));
}

QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
