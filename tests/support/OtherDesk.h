#pragma once

// Another workstation on the test's PostgreSQL server: a thread with a
// connection of its own that runs one action, for tests that put two desks'
// writes into a chosen order. Its server process lets the test see when it
// waits for a lock that this desk holds.

#include "core/DbConnection.h"

#include <QSqlDatabase>

#include <atomic>
#include <functional>
#include <thread>

class OtherDesk {
public:
    using Action = std::function<void(const QSqlDatabase &db)>;

    // Starts the action; returns once the desk is connected.
    OtherDesk(const DbSettings &settings, Action action);
    // Waits for the action to end.
    ~OtherDesk();
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;

    void join();
    bool connected() const { return FConnected; }
    bool finished() const { return FFinished; }
    // The desk's server process (0 before it connected).
    int pid() const { return FPid; }
    // Returns once the desk waits for a lock or its action ended, looking
    // through `db`; false when neither happened within `timeoutMs`.
    bool waitUntilBlockedOrFinished(const QSqlDatabase &db, int timeoutMs = 30000) const;

private:
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FFinished{false};
    std::atomic<int> FPid{0};
    std::thread FThread;
};

// Whether the PostgreSQL server process `pid` waits for a lock.
bool WaitsForLock(const QSqlDatabase &db, int pid);
