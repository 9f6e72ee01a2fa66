#pragma once

#include "core/LockServerCalls.h"
#include "network/DeviceRegistration.h"
#include "network/unt_controls.h"

#include <QSqlDatabase>

#include <memory>

class Tdmrmt;

// Network mode of the program (network locks or switches on), for the
// whole run of a main window: the command thread, which becomes the
// program's network commands, and the editors' lock-server calls, through
// the remote data module dmrmt. The program's wiring (app/WireWindows)
// makes it after the logon, before the main window, registers both, and
// takes them down again after the main window has gone.
class TNetworkMode {
public:
    explicit TNetworkMode(TOperateControl::Options commands);
    TNetworkMode(const TNetworkMode &) = delete;
    TNetworkMode &operator=(const TNetworkMode &) = delete;

    TOperateControl &commands() { return *FCommands; }
    // Stop the server's scan and replace its device list, as the room and
    // common-door editors ask (not connected: nothing is sent).
    TLockServerCalls lockServerCalls() const;

private:
    std::unique_ptr<TOperateControl> FCommands;
};

// Tells the lock server every networked device of the database at start-up
// (its list cleared first and saved after), so it knows each lock before the
// first command for it. Failures are written to the error log; the program
// goes on (the server then learns a lock at its first command).
TDeviceRegistration RegisterDevicesAtStartup(Tdmrmt &module, const QSqlDatabase &db);
