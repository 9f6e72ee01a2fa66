#pragma once

// The network side of the main window, as one seam: the device-event
// listener, the one long-lived online check of TCP network locks and the
// power-switch commands. The main window (app/) holds it through this
// interface, so a test can hand the window a stand-in; the program's wiring
// builds the real one (TMainWindowNetworkSide) and hands it to the window.
// Nothing here is made while network locks and switches are off
// (IsNetworkEnabled() false): the main window then works from the database
// alone.

#include "core/WindowMessages.h"
#include "hotel/RoomDeviceSeams.h"

#include <QList>
#include <QString>

// How the online check finds out whether a lock answers.
enum class TOnlineCheckMethod {
    Unknown,       // no way found: the locks' states stay as they are
    IcmpEcho,      // an ICMP echo from this process
    LockServer,    // the lock server's connection state of the device
    PingProgram,   // the system's ping program
};

// What the network side hands the main window, always on the user-interface
// thread and as value copies.
class IMainWindowNetworkSink {
public:
    virtual ~IMainWindowNetworkSink() = default;
    // Locks reported card or key openings (message 9050), oldest first, for
    // the event list: already recorded in brushcardlog (an event that could
    // not be is logged, and shown all the same).
    virtual void doorEvents(const QList<TNetworkLockRecords> &events) = 0;
    // The window fell behind the reports (`skipped` screen updates skipped
    // so far in this stretch, every door event still recorded) or, with 0,
    // has caught up again.
    virtual void reportsBehind(quint64 skipped) { (void)skipped; }
    // A power switch must be switched (message 9049).
    virtual void switchEvent(const TWMSwitch &event) = 0;
    // The online check has chosen how it asks.
    virtual void onlineCheckMethod(TOnlineCheckMethod method) = 0;
    // The lock server cannot be reached (the locks are shown offline), or
    // answers again; said when it changes.
    virtual void lockServerReachable(bool reachable) { (void)reachable; }
    // The lock server is on another computer and no report of it has come
    // in a while: it may send them elsewhere (server: as the settings name
    // it; port: where this program listens).
    virtual void eventsNotHeard(const QString &server, quint16 port) = 0;
};

class IMainWindowNetwork {
public:
    virtual ~IMainWindowNetwork() = default;

    // Starts the listener and the online check for these rooms. A failure
    // (the event port taken, say) comes back as text: the window reports it
    // and runs on without live events. Called once, on the user-interface
    // thread, after the rooms exist; both must outlive stop().
    virtual bool start(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &sink, QString *error) = 0;
    // Where the rooms' switch commands go; null when switches are off.
    virtual IRoomNetwork *roomNetwork() = 0;
    // The round the online check walks from now on (it asks its TCP
    // network locks); it keeps running and takes the new round (one
    // without a lock: nothing to watch).
    virtual void setOnlineCheckTargets(const TOnlineRound &round) = 0;
    // Pauses the online check (record collection must not be disturbed) or
    // lets it go on; pauses nest. It stops between two locks, never inside
    // a probe.
    virtual void pauseOnlineCheck(bool pause) = 0;
    // Stops every thread that calls the rooms; when it returns, none does.
    virtual void stop() = 0;
};
