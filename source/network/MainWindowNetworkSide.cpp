#include "network/MainWindowNetworkSide.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"

#include <QElapsedTimer>

namespace {
// The reports are handled in slices, so a flood never holds the window
// longer than this at a time.
constexpr qint64 SliceMs = 8;
// Door events go to the recorder (and from it to the event list) at most
// this often: a flood costs a handful of commits and repaints a second, not
// one per slice.
constexpr int DoorEventBatchMs = 100;
}

struct TMainWindowNetworkSide::PendingSwitchCommand : INetworkCommandListener {
    explicit PendingSwitchCommand(QString code) : mac(std::move(code)) {}
    void networkCommandNotice(const TNetworkCommandNotice &notice) override
    {
        if (notice.message == CommandNotice::CommandEnded)
            ended = true;
    }
    QString mac;   // upper case
    bool ended = false;
};

TMainWindowNetworkSide::Options TMainWindowNetworkSide::fromSettings()
{
    Options options;
    options.events = TDeviceEventListener::fromSettings();
    options.onlineCheck.probes.lockServer = []() -> std::optional<RemoteServerAddress> {
        const RemoteServerAddress address = RemoteServerAddress::fromSettings();
        if (address.host.trimmed().isEmpty())
            return std::nullopt;
        return address;
    };
    if (dm && dm->isConnected())
        options.db = dm->conn();
    return options;
}

TMainWindowNetworkSide::TMainWindowNetworkSide(Options options)
    : FOptions(std::move(options)), FListener(FOptions.events), FOnlineCheck(FOptions.onlineCheck)
{
    FReportTimer.setSingleShot(true);
    FReportTimer.setInterval(0);
    QObject::connect(&FReportTimer, &QTimer::timeout, &FListener, [this] { handleSomeReports(); });
    FDoorEventTimer.setSingleShot(true);
    FDoorEventTimer.setInterval(DoorEventBatchMs);
    QObject::connect(&FDoorEventTimer, &QTimer::timeout, &FListener, [this] { passDoorEvents(); });
    FQuietTimer.setSingleShot(true);
    QObject::connect(&FQuietTimer, &QTimer::timeout, &FListener, [this] { quietServer(); });
}

TMainWindowNetworkSide::~TMainWindowNetworkSide() { stop(); }

INetworkCommands &TMainWindowNetworkSide::commands() const
{
    return FOptions.commands ? *FOptions.commands : NetworkCommands();
}

bool TMainWindowNetworkSide::start(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &sink, QString *error)
{
    if (FStarted)
        return true;
    FStarted = true;
    FSink = &sink;
    FHandler = std::make_unique<TDeviceReportHandler>(rooms, sink, FOptions.db,
                                                      [this](const QString &mac) { return switchCommandPending(mac); });
    FRecorder = std::make_unique<TDoorEventRecorder>(FOptions.db, &TDeviceReportHandler::describe,
                                                     [this](const QList<TNetworkLockRecords> &events) {
                                                         if (FSink)
                                                             FSink->doorEvents(events);
                                                     });
    // Both are queued to this (the user-interface) thread, and dropped
    // with the listener and the check when they go.
    QObject::connect(&FListener, &TDeviceEventListener::reported, &FListener,
                     [this](const QList<TDeviceDatagram> &reports) { takeReports(reports); });
    QObject::connect(&FOnlineCheck, &TCheckControlOnLine::lockState, &FOnlineCheck,
                     [&rooms](int room, TNLockConnect state) { rooms.setLockConnect(room, state); });
    QObject::connect(&FOnlineCheck, &TCheckControlOnLine::methodChosen, &FOnlineCheck,
                     [&sink](TOnlineCheckMethod method) { sink.onlineCheckMethod(method); });
    QObject::connect(&FOnlineCheck, &TCheckControlOnLine::lockServerReachable, &FOnlineCheck,
                     [&sink](bool reachable) { sink.lockServerReachable(reachable); });
    FOnlineCheck.start();
    FOnlineCheck.setTargets(FRound);
    if (!FListener.start(error))
        return false;
    // Reports of a server on this computer cannot go astray; a remote one
    // may send them to another address or port.
    if (FOptions.quietNoticeMs > 0 && TDeviceEventListener::remoteServer(FOptions.events)) {
        FQuietTimer.setInterval(FOptions.quietNoticeMs);
        FQuietTimer.start();
    }
    return true;
}

void TMainWindowNetworkSide::quietServer()
{
    if (!FSink || FListener.counts().accepted > 0)
        return;
    const TDeviceEventListener::Options &events = FOptions.events;
    const QString server = events.lockServerName.isEmpty() ? events.lockServer.toString() : events.lockServerName;
    const TDatagramCounts counts = FListener.counts();
    DebugLog.SaveError(QStringLiteral("Device reports: nothing from the lock server %1 on UDP port %2 since the start "
                                      "(%3 from other senders)")
                           .arg(server)
                           .arg(FListener.localPort())
                           .arg(counts.foreignSender));
    FSink->eventsNotHeard(server, FListener.localPort());
}

IRoomNetwork *TMainWindowNetworkSide::roomNetwork() { return LockSystemInfo.NetWorkSwitch == 1 ? this : nullptr; }

void TMainWindowNetworkSide::setOnlineCheckTargets(const TOnlineRound &round)
{
    FRound = round;
    FOnlineCheck.setTargets(round);
}

void TMainWindowNetworkSide::pauseOnlineCheck(bool pause)
{
    if (pause)
        FOnlineCheck.pause();
    else
        FOnlineCheck.resume();
}

void TMainWindowNetworkSide::stop()
{
    FQuietTimer.stop();
    FListener.stop();
    FOnlineCheck.stop();
    FReportTimer.stop();
    // Events already handled are recorded, not lost with the handler: the
    // recorder ends once it has written them.
    passDoorEvents();
    if (FRecorder)
        FRecorder->stop();
    FRecorder.reset();
    FReports.clear();
    FNextReport = 0;
    for (const auto &pending : FSwitchCommands)
        commands().unsubscribe(pending.get());
    FSwitchCommands.clear();
    FHandler.reset();
    FSink = nullptr;
}

void TMainWindowNetworkSide::sendSwitchPower(const TSwitchCommand &command)
{
    FSwitchCommands.remove_if([](const auto &pending) { return pending->ended; });
    auto pending = std::make_unique<PendingSwitchCommand>(command.Mac.trimmed().toUpper());
    if (commands().doIt(CmdSwitchOperator, TTCPIPLockInfos{SwitchCommandEntry(command)}, pending.get()))
        FSwitchCommands.push_back(std::move(pending));
}

bool TMainWindowNetworkSide::switchCommandPending(const QString &mac) const
{
    const QString code = mac.trimmed().toUpper();
    return std::any_of(FSwitchCommands.cbegin(), FSwitchCommands.cend(),
                       [&code](const auto &pending) { return !pending->ended && pending->mac == code; });
}

void TMainWindowNetworkSide::takeReports(const QList<TDeviceDatagram> &reports)
{
    if (FReports.isEmpty() && reports.size() <= FMaxWaiting) {
        // Nothing waiting, the usual case: the batch is kept as it came,
        // shared rather than copied (a burst of thousands of switch reports
        // comes as one).
        FReports = reports;
        FNextReport = 0;
    } else {
        for (const TDeviceDatagram &report : reports) {
            if (waitingReports() < FMaxWaiting || waitingReports() == 0)
                FReports.append(report);
            else
                takeBehind(report);
        }
    }
    if (!FReportTimer.isActive())
        FReportTimer.start();
}

void TMainWindowNetworkSide::takeBehind(const TDeviceDatagram &report)
{
    if (!FBehind) {
        FBehind = true;
        FSkippedBehind = 0;
        DebugLog.SaveError(QStringLiteral("Device reports: %1 waiting; door events are recorded without the "
                                          "screen until the window catches up")
                               .arg(waitingReports()));
    }
    // The oldest waiting report makes room, so the records keep the order
    // the devices sent them in: its screen update is skipped, a lock's card
    // or key event is still recorded, and a switch's report is handled
    // whole (a power decision is never skipped).
    const TDeviceDatagram oldest = FReports.at(FNextReport++);
    FReports.append(report);
    if (!FHandler)
        return;
    if (oldest.kind == TDeviceDatagram::Switch) {
        FHandler->handle(oldest);
        return;
    }
    ++FSkipped;
    ++FSkippedBehind;
    if (oldest.kind == TDeviceDatagram::Lock && oldest.lock.subKind == TLockDatagram::Event) {
        FHandler->recordOnly(oldest.lock);
        FDoorEvents.append(FHandler->takeDoorEvents());
        if (!FDoorEventTimer.isActive())
            FDoorEventTimer.start();
    }
    if (FSink && FSkippedBehind % 1000 == 1)
        FSink->reportsBehind(FSkippedBehind);
}

void TMainWindowNetworkSide::caughtUp()
{
    if (!FBehind)
        return;
    FBehind = false;
    if (FHandler)
        FHandler->forgetLookups();
    DebugLog.SaveLog(QStringLiteral("Device reports: caught up; %1 screen updates were skipped, every door event "
                                    "recorded")
                         .arg(FSkippedBehind));
    if (FSink)
        FSink->reportsBehind(0);
}

void TMainWindowNetworkSide::passDoorEvents()
{
    FDoorEventTimer.stop();
    if (FRecorder && !FDoorEvents.isEmpty())
        FRecorder->record(std::exchange(FDoorEvents, {}));
}

void TMainWindowNetworkSide::handleSomeReports()
{
    QElapsedTimer slice;
    slice.start();
    // What recordOnly remembered holds for one slice: a card changed
    // meanwhile is looked up afresh.
    if (FHandler)
        FHandler->forgetLookups();
    while (FNextReport < FReports.size() && FHandler && slice.elapsed() < SliceMs)
        FHandler->handle(FReports.at(FNextReport++));
    if (FHandler) {
        FDoorEvents.append(FHandler->takeDoorEvents());
        if (!FDoorEvents.isEmpty() && !FDoorEventTimer.isActive())
            FDoorEventTimer.start();
    }
    if (FNextReport < FReports.size()) {
        // The handled ones go now and then, not one by one.
        if (FNextReport >= 4096) {
            FReports.remove(0, FNextReport);
            FNextReport = 0;
        }
        FReportTimer.start();
        return;
    }
    FReports.clear();
    FNextReport = 0;
    caughtUp();
}
