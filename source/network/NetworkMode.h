#pragma once

#include "core/MainWindowNetwork.h"
#include "network/DeviceRegistration.h"
#include "network/unt_controls.h"

#include <QList>
#include <QSqlDatabase>

#include <memory>

class Tdmrmt;

// The main window's network side: the rooms' power-switch commands go to
// the command thread as command 1059. The device-event listener and the
// online check of network locks are not part of the program yet: start()
// runs nothing and the targets are only kept.
class TMainWindowNetworkSide : public IMainWindowNetwork, public IRoomNetwork {
public:
    bool start(IRoomDeviceEvents &rooms, QString *error) override;
    IRoomNetwork *roomNetwork() override;
    void setOnlineCheckTargets(const QList<TLockTarget> &targets) override { FTargets = targets; }
    void stop() override {}

    void sendSwitchPower(const TSwitchCommand &command) override;

    const QList<TLockTarget> &onlineCheckTargets() const { return FTargets; }

private:
    QList<TLockTarget> FTargets;
};

// Network mode of the program (network locks or switches on), for the
// whole run: the command thread as the program's network commands, the
// main window's network side, and the editors' lock-server calls
// (LockServerCalls, through the remote data module dmrmt). Made by main.cpp after the logon, before the
// main window; what it set up is taken down again when it goes, after the
// main window.
class TNetworkMode {
public:
    struct Options {
        TOperateControl::Options commands;
    };
    explicit TNetworkMode(Options options);
    ~TNetworkMode();
    TNetworkMode(const TNetworkMode &) = delete;
    TNetworkMode &operator=(const TNetworkMode &) = delete;

    TOperateControl &commands() { return *FCommands; }

private:
    std::unique_ptr<TOperateControl> FCommands;
};

// Tells the lock server every networked device of the database at start-up
// (its list cleared first and saved after), so it knows each lock before the
// first command for it. Failures are written to the error log; the program
// goes on (the server then learns a lock at its first command).
TDeviceRegistration RegisterDevicesAtStartup(Tdmrmt &module, const QSqlDatabase &db);

