/*
 * Runs one database action on a thread of its own and lets the test poll, through its own
 * connection, for that thread's server process to block on a lock.
 */
#include "support/OtherDesk.h"

#include "core/SqlStatements.h"

#include <QDeadlineTimer>
#include <QThread>

#include <semaphore>

OtherDesk::OtherDesk(const DbSettings &settings, Action action)
{
    std::binary_semaphore started{0};
    // The semaphore lives on the constructor's stack; capturing it by reference works because
    // acquire() waits for release(), and the thread does not touch it after that.
    FThread = std::thread([this, settings, action = std::move(action), &started] {
        ScopedDbConnection connection(settings, QStringLiteral("other-desk"));
        FConnected = connection.isOpen();
        if (FConnected)
            FPid = Sql::scalar(connection.database(), QStringLiteral("SELECT pg_backend_pid()"), {}, 0).toInt();
        started.release();
        if (FConnected)
            action(connection.database());
        // This is set even when the connection failed, so a wait on this desk ends at once.
        FFinished = true;
    });
    started.acquire();
}

OtherDesk::~OtherDesk() { join(); }

void OtherDesk::join()
{
    if (FThread.joinable())
        FThread.join();
}

bool OtherDesk::waitUntilBlockedOrFinished(const QSqlDatabase &db, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (FFinished || WaitsForLock(db, FPid))
            return true;
        QThread::msleep(5);
    }
    return false;
}

bool WaitsForLock(const QSqlDatabase &db, int pid)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = ? AND NOT granted"), {pid}, 0)
               .toInt()
           > 0;
}
