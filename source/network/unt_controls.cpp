#include "network/unt_controls.h"

#include "core/DataModule.h"
#include "core/LockSystemInfo.h"

#include <algorithm>

namespace N = CommandNotice;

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
            QMetaObject::invokeMethod(
                this, [this, notice] { deliver(notice); }, Qt::QueuedConnection);
        },
        FOptions.timeouts);
    FWaitingTimer.setInterval(WaitingNoticeMs);
    connect(&FWaitingTimer, &QTimer::timeout, this, &TOperateControl::sayWaiting);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.setObjectName(QStringLiteral("TOperateControl"));
    FThread.start();
}

TOperateControl::~TOperateControl()
{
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
    const bool behindAnother = !FTickets.isEmpty();
    FTickets.insert(item.ticket, listener);
    const quint64 ticket = item.ticket;
    FQueue.push(std::move(item));
    QMetaObject::invokeMethod(FWorker, &TOperateWorker::runNext, Qt::QueuedConnection);
    if (behindAnother) {
        QElapsedTimer since;
        since.start();
        FWaiting.insert(ticket, since);
        if (!FWaitingTimer.isActive()) {
            FWaitingTimer.start();
            sayWaiting();
        }
    }
    return ticket;
}

void TOperateControl::sayWaiting()
{
    if (FWaiting.isEmpty()) {
        FWaitingTimer.stop();
        return;
    }
    const auto longest = FWaiting.constBegin();
    const int count = int(longest.value().elapsed() / WaitingNoticeMs);
    TNetworkCommandNotice waiting;
    waiting.ticket = longest.key();
    waiting.message = N::Waiting;
    waiting.wParam = count;
    waiting.lParam = N::WaitingCode;
    waiting.text = QString::number(count);
    sendTo(FMainListener, waiting);
}

bool TOperateControl::doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener)
{
    return submit(command, std::move(locks), listener) != 0;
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
    if (FCardListener == listener)
        FCardListener = nullptr;
}

void TOperateControl::setMainListener(INetworkCommandListener *listener) { FMainListener = listener; }

void TOperateControl::setCardListener(INetworkCommandListener *listener) { FCardListener = listener; }

void TOperateControl::sendTo(INetworkCommandListener *listener, const TNetworkCommandNotice &notice)
{
    if (listener)
        listener->networkCommandNotice(notice);
}

void TOperateControl::deliver(const TNetworkCommandNotice &notice)
{
    if (notice.message == N::CardBatchResults && (notice.command == CmdAdderUser || notice.command == CmdDeleteUser))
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
    if (FCardListener && FCardListener != listener && FCardListener != FMainListener && notice.message == N::CardAddStep
        && notice.command == CmdAdderUser && notice.wParam == 1)
        sendTo(FCardListener, notice);

    if (notice.message == N::CommandEnded) {
        FTickets.remove(notice.ticket);
        // The oldest command left is the one the worker runs now: it waits no more.
        const QList<quint64> pending = FTickets.keys();
        const quint64 running = pending.isEmpty() ? 0 : *std::min_element(pending.begin(), pending.end());
        while (!FWaiting.isEmpty() && (running == 0 || FWaiting.firstKey() <= running))
            FWaiting.erase(FWaiting.begin());
        if (FWaiting.isEmpty())
            FWaitingTimer.stop();
    }
}
