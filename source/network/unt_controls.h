#pragma once

#include "core/DbConnection.h"
#include "hotel/NetworkCommands.h"
#include "network/OperateWorker.h"
#include "network/RemoteServerClient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>

// The command thread towards the lock server: the one road by which cards,
// door commands, parameters, clocks, addresses, initialisation and power
// commands reach network locks, common doors and power switches.
//
// Lives on the user-interface thread; its worker runs on a QThread of its
// own with its own event loop, lock-server connection (opened per command)
// and database connection. Each command carries a ticket and its own copies
// of the lock list, the server address and the database settings, taken when
// it is handed over. Commands run strictly one after another in the order
// they were handed over. Notices come back as queued calls carrying value
// copies and reach the command's listener (while it is subscribed) and the
// main window's listener, always on the user-interface thread. While a
// command waits for the ones before it, the main window's listener is told
// so (CommandNotice::Waiting) when it is handed over and every
// WaitingNoticeMs after, until it starts.
//
// Network mode (TNetworkMode) holds one instance when network locks or
// switches are on; the program's wiring registers it (SetNetworkCommands())
// and takes it away again before it goes.
class TOperateControl : public QObject, public INetworkCommands {
    Q_OBJECT
public:
    struct Options {
        TOperateTimeouts timeouts;
        // Where the lock server is; default: the settings (ServerIp, RmtPort,
        // the token of the secrets file), read when a command is handed over.
        std::function<RemoteServerAddress()> server;
        // Where the database is; default: the data module's settings.
        std::function<DbSettings()> database;
        // Sounds the beep of a lock's clock set (500 Hz, 400 ms) or link
        // tested (500 Hz, 200 ms) when that notice arrives; none: silent.
        std::function<void(int hz, int ms)> beep;
    };

    explicit TOperateControl(QObject *parent = nullptr);
    explicit TOperateControl(Options options, QObject *parent = nullptr);
    // Withdraws the queued commands, lets the running one stop after its
    // current device and waits for the thread to end.
    ~TOperateControl() override;

    bool doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener) override;
    void unsubscribe(INetworkCommandListener *listener) override;
    void setMainListener(INetworkCommandListener *listener) override;
    void setCardListener(INetworkCommandListener *listener) override;

    // The per-lock outcome of the last card batch (1040, 1041) that ended.
    const TWaitMakeCardList &WaitMakeCardList() const { return FWaitMakeCardList; }
    // Commands handed over whose end has not been delivered yet.
    int pendingCommands() const { return int(FTickets.size()); }

    // How often a waiting command is said again; its count is the time
    // waited in these steps.
    static constexpr int WaitingNoticeMs = 200;

    // Commands the worker knows (1040 to 1061; 1050 to 1055 do nothing).
    static bool IsCommand(int command) { return command >= CmdAdderUser && command <= CmdSwitchDelUser; }

private:
    quint64 submit(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener);
    void deliver(const TNetworkCommandNotice &notice);
    void sendTo(INetworkCommandListener *listener, const TNetworkCommandNotice &notice);
    // Tells the main window about the command that has waited longest, if any.
    void sayWaiting();

    Options FOptions;
    QThread FThread;
    TCommandQueue FQueue;
    TOperateWorker *FWorker = nullptr;
    quint64 FLastTicket = 0;
    QHash<quint64, INetworkCommandListener *> FTickets;   // ticket -> listener (null once unsubscribed)
    INetworkCommandListener *FMainListener = nullptr;
    INetworkCommandListener *FCardListener = nullptr;
    TWaitMakeCardList FWaitMakeCardList;
    // Commands handed over while another had not ended, until they start
    // (the oldest pending command is the one running): since when each waits.
    QMap<quint64, QElapsedTimer> FWaiting;
    QTimer FWaitingTimer;
};
