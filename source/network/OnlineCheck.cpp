/*
 * Runs the lock online check on its own thread. TOnlineCheck owns the thread and a worker that
 * lives on it; the worker probes one target per timer step and cycles through the list. start
 * creates the worker and queues begin, which picks the probe and reports the chosen method.
 * setTargets is queued to the worker the same way, and pause and resume change a shared counter
 * the worker reads. Only changes in a room's state are signalled, through lockState.
 */
#include "network/OnlineCheck.h"

#include <QHash>
#include <QTimer>

// Runs on the check's thread: one probe per timer step.
class TOnlineCheckWorker : public QObject {
public:
    TOnlineCheckWorker(TOnlineCheck &check, TOnlineCheck::Options options, std::atomic<int> &pauses)
        : FCheck(check), FOptions(std::move(options)), FPauses(pauses)
    {
        // The timer is single-shot and restarted at the end of each step, so a slow probe delays
        // the next step instead of letting steps pile up.
        FStep.setSingleShot(true);
        FStep.setInterval(FOptions.pauseMs);
        connect(&FStep, &QTimer::timeout, this, [this] { step(); });
    }

    void begin()
    {
        TOnlineProbeChoice choice = ChooseOnlineProbe(FOptions.probes);
        FProbe = std::move(choice.probe);
        emit FCheck.methodChosen(choice.method);
        FStep.start();
    }

    void setTargets(const QList<TLockTarget> &targets)
    {
        FTargets = targets;
        FIndex = 0;
        // A lock that comes back is reported afresh.
        QHash<int, TNLockConnect> kept;
        for (const TLockTarget &target : targets)
            if (FKnown.contains(target.RoomNo))
                kept.insert(target.RoomNo, FKnown.value(target.RoomNo));
        FKnown = kept;
    }

private:
    void step()
    {
        // Cooperative pause: nothing is held while paused, so nothing waits on it.
        if (FPauses.load() == 0 && FProbe && !FTargets.isEmpty()) {
            // After the last target, the index wraps back to the first.
            if (FIndex >= FTargets.size())
                FIndex = 0;
            const TLockTarget target = FTargets.at(FIndex++);
            const TProbeAnswer answer = FProbe->probe(target, FOptions.probeTimeoutMs);
            // An Unknown answer leaves the known state alone and emits nothing. Silent and
            // ServerAway both count as OFF.
            if (answer != TProbeAnswer::Unknown) {
                const TNLockConnect state = answer == TProbeAnswer::Answered ? TNLockConnect::on : TNLockConnect::OFF;
                if (!FKnown.contains(target.RoomNo) || FKnown.value(target.RoomNo) != state) {
                    FKnown.insert(target.RoomNo, state);
                    emit FCheck.lockState(target.RoomNo, state);
                }
            }
        }
        FStep.start();
    }

    TOnlineCheck &FCheck;
    TOnlineCheck::Options FOptions;
    std::atomic<int> &FPauses;
    std::unique_ptr<IOnlineProbe> FProbe;
    QList<TLockTarget> FTargets;
    qsizetype FIndex = 0;
    QHash<int, TNLockConnect> FKnown;   // the state last reported per room
    QTimer FStep;
};

TOnlineCheck::TOnlineCheck(Options options, QObject *parent) : QObject(parent), FOptions(std::move(options))
{
    FThread.setObjectName(QStringLiteral("OnlineCheck"));
}

TOnlineCheck::~TOnlineCheck() { stop(); }

void TOnlineCheck::start()
{
    if (FWorker)
        return;
    FWorker = new TOnlineCheckWorker(*this, FOptions, FPauses);
    FWorker->moveToThread(&FThread);
    // The worker is deleted on its own thread once the thread finishes, so stop only has to clear
    // the pointer.
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
    // begin runs on the check's thread, so the probe, and any lock-server connection it holds, is
    // made there.
    QMetaObject::invokeMethod(FWorker, [worker = FWorker] { worker->begin(); }, Qt::QueuedConnection);
}

void TOnlineCheck::stop()
{
    if (!FWorker)
        return;
    FThread.quit();
    // Waits for the step in progress, including a running probe, to return before the worker is
    // dropped.
    FThread.wait();
    FWorker = nullptr;
}

void TOnlineCheck::setTargets(const QList<TLockTarget> &targets)
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [worker = FWorker, targets] { worker->setTargets(targets); },
                                  Qt::QueuedConnection);
}

// Pauses nest: each pause needs its own resume, and resume never takes the count below zero.
void TOnlineCheck::pause() { ++FPauses; }

void TOnlineCheck::resume()
{
    if (FPauses.load() > 0)
        --FPauses;
}
