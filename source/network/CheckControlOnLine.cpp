#include "network/CheckControlOnLine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

void TOnlineRoundWalk::setRound(TOnlineRound round)
{
    FRound = std::move(round);
    restart();
}

void TOnlineRoundWalk::restart()
{
    FTurn = 0;
    FNextLock = 0;
}

const TLockTarget *TOnlineRoundWalk::step()
{
    const qsizetype turn = FTurn++;
    const TLockTarget *lock = nullptr;
    if (FNextLock < FRound.Locks.size() && FRound.Locks.at(FNextLock).Turn == turn)
        lock = &FRound.Locks.at(FNextLock++);
    if (FTurn >= FRound.Rooms)
        restart();
    return lock;
}

// Runs on the check's thread: one probe per timer step.
class TCheckControlOnLineWorker : public QObject {
public:
    TCheckControlOnLineWorker(TCheckControlOnLine &check, TCheckControlOnLine::Options options,
                              std::atomic<int> &pauses)
        : FCheck(check), FOptions(std::move(options)), FPauses(pauses)
    {
        // A child, so it moves to the check's thread with its worker.
        FStep = new QTimer(this);
        FStep->setSingleShot(true);
        FStep->setInterval(FOptions.pauseMs);
        connect(FStep, &QTimer::timeout, this, [this] { step(); });
    }

    void begin()
    {
        choose();
        FStep->start(FOptions.pauseMs);
    }

    void setTargets(const TOnlineRound &round)
    {
        FWalk.setRound(round);
        // A lock that comes back is reported afresh.
        QHash<int, TNLockConnect> kept;
        for (const TLockTarget &target : round.Locks)
            if (FKnown.contains(target.RoomNo))
                kept.insert(target.RoomNo, FKnown.value(target.RoomNo));
        FKnown = kept;
    }

private:
    // The first way that works; none (the lock server not up yet, say): asked
    // again a while later.
    void choose()
    {
        TOnlineProbeChoice choice = ChooseOnlineProbe(FOptions.probes);
        FProbe = std::move(choice.probe);
        FChosen.start();
        if (!FAnnounced || choice.method != FMethod)
            emit FCheck.methodChosen(choice.method);
        FAnnounced = true;
        FMethod = choice.method;
    }

    void step()
    {
        if (!FProbe && FChosen.hasExpired(FOptions.retryChoiceMs))
            choose();
        // Cooperative pause: nothing is held while paused, so nothing waits on it.
        // Rooms but no lock to ask: nothing to look at, not even the server.
        if (FPauses.load() == 0 && FProbe && FWalk.hasLocks()) {
            // A way that does not ask the server looks at it once a round.
            if (FWalk.atStart() && FMethod != TOnlineCheckMethod::LockServer && !LockServerReachable(FOptions.probes)) {
                serverAway();
                return;
            }
            // A room without a TCP lock takes its pause all the same.
            const TLockTarget *lock = FWalk.step();
            if (!lock) {
                FStep->start(FOptions.pauseMs);
                return;
            }
            const TLockTarget target = *lock;
            const TProbeAnswer answer = FProbe->probe(target, FOptions.probeTimeoutMs);
            if (answer == TProbeAnswer::ServerAway) {
                serverAway();
                return;
            }
            if (answer != TProbeAnswer::Unknown)
                serverBack();
            if (answer != TProbeAnswer::Unknown) {
                const TNLockConnect state = answer == TProbeAnswer::Answered ? TNLockConnect::on : TNLockConnect::OFF;
                if (!FKnown.contains(target.RoomNo) || FKnown.value(target.RoomNo) != state) {
                    FKnown.insert(target.RoomNo, state);
                    emit FCheck.lockState(target.RoomNo, state);
                }
            }
        }
        FStep->start(FOptions.pauseMs);
    }

    // Every watched lock offline, the server's state said once; the walk
    // starts again at the first room a while later.
    void serverAway()
    {
        for (const TLockTarget &target : FWalk.round().Locks) {
            if (FKnown.value(target.RoomNo, TNLockConnect::on) != TNLockConnect::OFF
                || !FKnown.contains(target.RoomNo)) {
                FKnown.insert(target.RoomNo, TNLockConnect::OFF);
                emit FCheck.lockState(target.RoomNo, TNLockConnect::OFF);
            }
        }
        if (FServerReachable) {
            FServerReachable = false;
            emit FCheck.lockServerReachable(false);
        }
        FWalk.restart();
        FStep->start(FOptions.serverRetryMs);
    }

    void serverBack()
    {
        if (FServerReachable)
            return;
        FServerReachable = true;
        emit FCheck.lockServerReachable(true);
    }

    TCheckControlOnLine &FCheck;
    TCheckControlOnLine::Options FOptions;
    std::atomic<int> &FPauses;
    std::unique_ptr<TNetPing> FProbe;
    TOnlineRoundWalk FWalk;
    QHash<int, TNLockConnect> FKnown;   // the state last reported per room
    QTimer *FStep = nullptr;
    QElapsedTimer FChosen;
    TOnlineCheckMethod FMethod = TOnlineCheckMethod::Unknown;
    bool FAnnounced = false;
    bool FServerReachable = true;
};

TCheckControlOnLine::TCheckControlOnLine(Options options, QObject *parent)
    : QObject(parent), FOptions(std::move(options))
{
    FThread.setObjectName(QStringLiteral("OnlineCheck"));
}

TCheckControlOnLine::~TCheckControlOnLine() { stop(); }

void TCheckControlOnLine::start()
{
    if (FWorker)
        return;
    FWorker = new TCheckControlOnLineWorker(*this, FOptions, FPauses);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker] { worker->begin(); }, Qt::QueuedConnection);
}

void TCheckControlOnLine::stop()
{
    if (!FWorker)
        return;
    FThread.quit();
    FThread.wait();
    FWorker = nullptr;
}

void TCheckControlOnLine::setTargets(const TOnlineRound &round)
{
    if (FWorker)
        QMetaObject::invokeMethod(
            FWorker, [worker = FWorker, round] { worker->setTargets(round); }, Qt::QueuedConnection);
}

void TCheckControlOnLine::pause() { ++FPauses; }

void TCheckControlOnLine::resume()
{
    if (FPauses.load() > 0)
        --FPauses;
}
