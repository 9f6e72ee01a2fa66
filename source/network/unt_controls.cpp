#include "network/unt_controls.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace N = CommandNotice;

struct TOperateControl::Wait {
    quint64 ticket = 0;
    QEventLoop *loop = nullptr;
    bool ended = false;
    int result = 0;
};

TOperateControl::TOperateControl(QObject *parent) : TOperateControl(Options{}, parent) {}

TOperateControl::TOperateControl(Options options, QObject *parent) : QObject(parent), FOptions(std::move(options))
{
    if (!FOptions.server)
        FOptions.server = [] { return RemoteServerAddress::fromSettings(); };
    if (!FOptions.database)
        FOptions.database = [] { return dm ? dm->settings() : DbSettings::fromIni(); };

    // The sink runs on the worker's thread: each notice is copied into a
    // queued call on this object, so it arrives on this object's thread, in
    // order, and is dropped if this object is gone.
    FWorker = new TOperateWorker(
        FQueue,
        [this](const TNetworkCommandNotice &notice) {
            QMetaObject::invokeMethod(this, [this, notice] { deliver(notice); }, Qt::QueuedConnection);
        },
        FOptions.timeouts);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.setObjectName(QStringLiteral("TOperateControl"));
    FThread.start();
}

TOperateControl::~TOperateControl()
{
    if (&NetworkCommands() == this)
        SetNetworkCommands(nullptr);
    FQueue.clear();
    FWorker->requestStop();
    FThread.quit();
    FThread.wait();
}

quint64 TOperateControl::submit(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener)
{
    if (!IsCommand(command))
        return 0;
    TOperateCommand item;
    item.ticket = ++FLastTicket;
    item.command = command;
    item.locks = std::move(locks);
    item.server = FOptions.server();
    item.database = FOptions.database();
    FTickets.insert(item.ticket, listener);
    const quint64 ticket = item.ticket;
    FQueue.push(std::move(item));
    QMetaObject::invokeMethod(FWorker, &TOperateWorker::runNext, Qt::QueuedConnection);
    return ticket;
}

bool TOperateControl::doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener)
{
    return submit(command, std::move(locks), listener) != 0;
}

int TOperateControl::doItAndWait(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener,
                                 int timeoutMs, quint64 *ticket)
{
    if (ticket)
        *ticket = 0;
    const quint64 id = submit(command, std::move(locks), listener);
    if (id == 0)
        return 0;
    if (ticket)
        *ticket = id;

    // Waits in a loop that holds the user's input back (it is delivered
    // afterwards), so no dialog can be entered again meanwhile; paint
    // events, timers and this command's notices still run.
    QEventLoop loop;
    Wait wait;
    wait.ticket = id;
    wait.loop = &loop;
    FWaits.append(&wait);

    QElapsedTimer clock;
    clock.start();
    QTimer waitingNotice;
    waitingNotice.setInterval(200);
    connect(&waitingNotice, &QTimer::timeout, &loop, [&] {
        TNetworkCommandNotice notice;
        notice.ticket = id;
        notice.command = command;
        notice.message = N::Waiting;
        notice.wParam = int(clock.elapsed() / 200);
        notice.lParam = N::WaitingText;
        deliver(notice);
    });
    waitingNotice.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs > 0)
        deadline.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    FWaits.removeOne(&wait);
    if (wait.ended)
        return wait.result;

    if (FQueue.withdraw(id)) {
        DebugLog.SaveError(QStringLiteral("TOperateControl.doIt timeout (before)"));
        // It never runs: its end is told now.
        TNetworkCommandNotice ended;
        ended.ticket = id;
        ended.command = command;
        ended.message = N::CommandEnded;
        ended.result = -1000;
        deliver(ended);
    } else {
        DebugLog.SaveError(QStringLiteral("TOperateControl.doIt timeout (after)"));
    }
    return -1000;
}

void TOperateControl::unsubscribe(INetworkCommandListener *listener)
{
    if (!listener)
        return;
    for (auto it = FTickets.begin(); it != FTickets.end(); ++it)
        if (it.value() == listener)
            it.value() = nullptr;
    if (FMainListener == listener)
        FMainListener = nullptr;
}

void TOperateControl::setMainListener(INetworkCommandListener *listener) { FMainListener = listener; }

void TOperateControl::sendTo(INetworkCommandListener *listener, const TNetworkCommandNotice &notice)
{
    if (listener)
        listener->networkCommandNotice(notice);
}

void TOperateControl::deliver(const TNetworkCommandNotice &notice)
{
    if (notice.message == N::CardBatchResults
        && (notice.command == CmdAdderUser || notice.command == CmdDeleteUser))
        FWaitMakeCardList = notice.results;
    // A card operation a lock did not take leaves a waiting-card row: the
    // room's mark must show at the next refresh, not at the next expiry check.
    if ((notice.message == N::CardAddStep || notice.message == N::CardDeleteStep) && notice.wParam == 2
        && (notice.command == CmdAdderUser || notice.command == CmdDeleteUser || notice.command == CmdAddCommonDoor))
        RoomsChanged = true;
    // Long-open states changed: the main window reads the rooms again.
    if (notice.message == N::LongOpenStep
        && ((notice.wParam == 3 && notice.command != CmdLongCloseAllDoor)
            || (notice.wParam == 1 && notice.command == CmdLongCloseAllDoor)))
        RoomsChanged = true;
    // The worker has no sound of its own: a success beeps here, on this thread.
    if (notice.wParam == 1 && FOptions.beep) {
        if (notice.message == N::ClockStep)
            FOptions.beep(500, 400);
        else if (notice.message == N::TestLinkStep)
            FOptions.beep(500, 200);
    }

    INetworkCommandListener *listener = FTickets.value(notice.ticket, nullptr);
    sendTo(listener, notice);
    // The listener may have unsubscribed the main window meanwhile.
    if (FMainListener && FMainListener != listener)
        sendTo(FMainListener, notice);

    if (notice.message == N::CommandEnded) {
        FTickets.remove(notice.ticket);
        for (Wait *wait : std::as_const(FWaits)) {
            if (wait->ticket == notice.ticket) {
                wait->ended = true;
                wait->result = notice.result;
                wait->loop->quit();
            }
        }
    }
}
