#pragma once

// The lock-server calls that the room and common-door editors make, as one
// seam: header only and in core, so the network library implements them
// with no link dependency on the rooms. The program's wiring
// (app/WireWindows) sets them to network mode's while it runs and takes
// them down again; unset, the editors hide the buttons that need them.

#include <QString>

#include <functional>

// What one of these calls came to.
struct TLockServerReply {
    enum Status {
        Done,           // the server did it
        NotConnected,   // no connection to the server: nothing was sent
        Refused,        // the server answered with a failure code: nothing changed there
        Failed,         // the call broke off (connection lost, time-out) or the database failed
    };
    Status status = NotConnected;
    int result = 0;   // Refused: the server's result code
    QString detail;   // Failed: why, for the operator and the debug log

    bool done() const { return status == Done; }
};

struct TLockServerCalls {
    // Stops the server's scan of its devices before an IP-address run.
    std::function<TLockServerReply()> stopScanControl;
    // Gives the server every networked room lock, common door and power
    // switch of the database as its whole new device list, in one call: the
    // server keeps its old list unless it took the new one entirely.
    std::function<TLockServerReply()> replaceDeviceList;
};

namespace LockServerCalls {

inline TLockServerCalls &calls()
{
    static TLockServerCalls instance;
    return instance;
}
inline void set(TLockServerCalls wired) { calls() = std::move(wired); }

}
