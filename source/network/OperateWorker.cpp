/*
 * Hands commands from one thread to another through a mutex-guarded queue, and runs each on the
 * worker's thread. runNext takes the oldest command, logs its begin and end, and runs it through a
 * CommandSession and a CommandRun. The run gets a database getter that opens the connection only
 * when asked and keeps it for later commands while the settings stay the same. Every command the
 * worker runs ends with a CommandEnded notice to the sink, with result -1 when the run threw. A
 * command taken after a stop request is dropped without any notice.
 */
#include "network/OperateWorker.h"

#include "core/DebugLog.h"
#include "network/CommandRun.h"
#include "network/CommandSession.h"

// ---- Queue ----

void TCommandQueue::push(TOperateCommand command)
{
    QMutexLocker lock(&FLock);
    FItems.push_back(std::move(command));
}

std::optional<TOperateCommand> TCommandQueue::take()
{
    QMutexLocker lock(&FLock);
    if (FItems.empty())
        return std::nullopt;
    TOperateCommand command = std::move(FItems.front());
    FItems.pop_front();
    return command;
}

void TCommandQueue::clear()
{
    QMutexLocker lock(&FLock);
    FItems.clear();
}

namespace {

// Every connection field counts, the password too, so any change at all makes database() open a
// new connection.
bool sameDatabase(const DbSettings &a, const DbSettings &b)
{
    return a.connType == b.connType && a.dbPath == b.dbPath && a.serverName == b.serverName && a.userName == b.userName
           && a.password == b.password && a.databaseName == b.databaseName;
}

}

// ---- Worker ----

TOperateWorker::TOperateWorker(TCommandQueue &queue, NoticeSink sink, TOperateTimeouts timeouts)
    : FQueue(queue), FSink(std::move(sink)), FTimeouts(timeouts)
{
}

TOperateWorker::~TOperateWorker() = default;

QSqlDatabase TOperateWorker::database(const DbSettings &settings, QString *error)
{
    // A new connection is made when there is none, when it has closed, or when this command names
    // another database. The old one is dropped first, since the new one uses the same connection
    // name.
    if (!FDb || !FDb->isOpen() || !sameDatabase(settings, FDbSettings)) {
        FDb.reset();
        FDb = std::make_unique<ScopedDbConnection>(settings, QStringLiteral("operate-control"));
        FDbSettings = settings;
        // On failure the pointer is cleared, so the next call tries again, and the caller gets an
        // invalid QSqlDatabase with the reason in error.
        if (!FDb->isOpen()) {
            *error = FDb->error();
            FDb.reset();
            return QSqlDatabase();
        }
    }
    return FDb->database();
}

void TOperateWorker::runNext()
{
    std::optional<TOperateCommand> command = FQueue.take();
    // The command is already out of the queue here, so after a stop request it is lost with no end
    // notice.
    if (!command || FStop)
        return;
    const QString name = QStringLiteral("OperateControl.Execute: msg=%1").arg(command->command);
    DebugLog.SaveLog(name + QStringLiteral(" (begin)"));

    CommandSession session(command->server, FTimeouts);
    // The getter holds command by reference, which holds because run never outlives this scope.
    CommandRun run(
        *command, session, FSink, [this, &command](QString *error) { return database(command->database, error); },
        FStop);
    // Stays -1 when run() throws, and that is the result the end notice carries.
    int result = -1;
    try {
        result = run.run();
    } catch (const std::exception &e) {
        // Nothing here is meant to raise; should it, the command still ends.
        DebugLog.SaveError(CommandLogPrefix() + QString::fromLocal8Bit(e.what()));
    }
    DebugLog.SaveLog(name + QStringLiteral(" (end)"));

    TNetworkCommandNotice ended;
    ended.ticket = command->ticket;
    ended.command = command->command;
    ended.message = CommandNotice::CommandEnded;
    ended.result = result;
    FSink(ended);
}
