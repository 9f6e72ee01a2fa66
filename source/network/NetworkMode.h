#pragma once

#include "hotel/MainWindowNetwork.h"
#include "network/DeviceRegistration.h"
#include "network/MainWindowNetworkSide.h"
#include "network/unt_controls.h"

#include <QList>
#include <QSqlDatabase>

#include <memory>

class Tdmrmt;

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
        quint16 eventPort = TDeviceEventListener::ProgramPort;   // where the main window's listener binds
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
