#pragma once

// The worker side of the command thread: the queue that the user-interface
// thread fills and the worker empties, and the worker object that runs one
// command after another on its own thread, with its own lock-server
// connection and its own database connection.

#include "core/DbConnection.h"
#include "hotel/NetworkCommands.h"
#include "network/RemoteServerClient.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// One command as handed over: everything it needs is a copy taken on the
// user-interface thread, so the worker reads no shared state.
struct TOperateCommand {
    quint64 ticket = 0;
    int command = 0;
    TTCPIPLockInfos locks;
    RemoteServerAddress server;   // where the lock server is, with its token
    DbSettings database;          // where waiting card operations are written
};

// Commands handed over and not yet started, in order. Thread-safe.
class TCommandQueue {
public:
    void push(TOperateCommand command);
    // The oldest command, taken out of the queue; none when empty.
    std::optional<TOperateCommand> take();
    void clear();

private:
    QMutex FLock;
    std::deque<TOperateCommand> FItems;
};

struct TOperateTimeouts {
    int connectMs = RemoteServerClient::DefaultConnectTimeoutMs;
    int callMs = RemoteServerClient::DefaultCallTimeoutMs;
};

// Runs the queue's commands on the thread it lives in. Notices go to the
// sink, which is called on the worker's thread and must hand them over to
// the user-interface thread itself.
class TOperateWorker : public QObject {
    Q_OBJECT
public:
    using NoticeSink = std::function<void(const TNetworkCommandNotice &)>;

    TOperateWorker(TCommandQueue &queue, NoticeSink sink, TOperateTimeouts timeouts);
    ~TOperateWorker() override;

    // Runs the oldest queued command, if any. Called once per command handed
    // over (queued to the worker's thread), so commands run in order.
    Q_INVOKABLE void runNext();
    // Ends the running command after its current device; any thread.
    void requestStop() { FStop = true; }

private:
    QSqlDatabase database(const DbSettings &settings, QString *error);

    TCommandQueue &FQueue;
    NoticeSink FSink;
    TOperateTimeouts FTimeouts;
    std::atomic<bool> FStop{false};
    std::unique_ptr<ScopedDbConnection> FDb;
    DbSettings FDbSettings;
};
