#pragma once

#include "network/MainWindowNetwork.h"
#include "network/DeviceEventListener.h"
#include "network/DeviceReportHandler.h"
#include "network/DoorEventRecorder.h"
#include "network/CheckControlOnLine.h"
#include "hotel/NetworkCommands.h"

#include <QList>
#include <QSqlDatabase>
#include <QTimer>

#include <list>
#include <memory>

// The main window's network side: the listener for the locks' and switches'
// reports and what they do to the rooms, the online check of the TCP network
// locks, and the rooms' power-switch commands (command 1059). Everything it
// hands the rooms and the window arrives on the user-interface thread; the
// door events are described and recorded in brushcardlog on a thread of
// their own (TDoorEventRecorder) before they reach the event list.
class TMainWindowNetworkSide : public IMainWindowNetwork, public IRoomNetwork {
public:
    struct Options {
        TDeviceEventListener::Options events;
        TCheckControlOnLine::Options onlineCheck;
        QSqlDatabase db;                        // where reports are looked up and recorded
        INetworkCommands *commands = nullptr;   // null: the program's (NetworkCommands())
        // A lock server on another computer that sends nothing for this
        // long after the start is said to the window once (0: never).
        int quietNoticeMs = 2 * 60 * 1000;
    };
    // The settings' lock server, port 7800, and the data module's connection.
    static Options fromSettings();

    explicit TMainWindowNetworkSide(Options options);
    ~TMainWindowNetworkSide() override;

    bool start(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &sink, QString *error) override;
    IRoomNetwork *roomNetwork() override;
    void setOnlineCheckTargets(const TOnlineRound &round) override;
    void pauseOnlineCheck(bool pause) override;
    void stop() override;

    // Queues command 1059 for one switch; it counts as pending until it ends.
    void sendSwitchPower(const TSwitchCommand &command) override;
    bool switchCommandPending(const QString &mac) const;

    quint16 eventPort() const { return FListener.localPort(); }
    TDatagramCounts datagramCounts() const { return FListener.counts(); }
    quint64 unknownDevices() const { return FHandler ? FHandler->unknownDevices() : 0; }
    // Reports received and not handled yet.
    qsizetype waitingReports() const { return FReports.size() - FNextReport; }
    // Door events handled and not yet recorded.
    qsizetype unrecordedDoorEvents() const { return FDoorEvents.size() + (FRecorder ? FRecorder->pending() : 0); }
    // At most this many wait; beyond it the window has fallen behind and
    // the oldest waiting report makes room for a new one: a card or key
    // event is recorded (in the order sent) without reaching the screen, a
    // door state (screen only) is skipped, and a switch's report is handled
    // whole.
    static constexpr qsizetype MaxWaitingReports = 20000;
    void setMaxWaitingReports(qsizetype most) { FMaxWaiting = most; }   // tests
    // Screen updates skipped since the start.
    quint64 skippedScreenUpdates() const { return FSkipped; }

private:
    struct PendingSwitchCommand;
    INetworkCommands &commands() const;
    void takeReports(const QList<TDeviceDatagram> &reports);
    // One report beyond the waiting limit.
    void takeBehind(const TDeviceDatagram &report);
    void caughtUp();
    void handleSomeReports();
    // Hands the door events collected so far to the recorder.
    void passDoorEvents();
    // No report of a remote lock server since the start: the window is told.
    void quietServer();

    Options FOptions;
    TDeviceEventListener FListener;
    TCheckControlOnLine FOnlineCheck;
    std::unique_ptr<TDeviceReportHandler> FHandler;
    TOnlineRound FRound;
    QList<TDeviceDatagram> FReports;
    qsizetype FNextReport = 0;
    QTimer FReportTimer;
    QList<TDoorEventEntry> FDoorEvents;   // handled, not yet passed to the recorder
    std::unique_ptr<TDoorEventRecorder> FRecorder;
    qsizetype FMaxWaiting = MaxWaitingReports;
    quint64 FSkipped = 0;         // since the start
    quint64 FSkippedBehind = 0;   // in this stretch behind
    bool FBehind = false;
    QTimer FDoorEventTimer;
    QTimer FQuietTimer;
    std::list<std::unique_ptr<PendingSwitchCommand>> FSwitchCommands;
    IMainWindowNetworkSink *FSink = nullptr;
    bool FStarted = false;
};
