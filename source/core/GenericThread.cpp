/*
 * Runs the work loop in one of two ways. One is a background QThread that sleeps and calls the
 * work. The other is a single-shot timer that calls it on the owner's thread and re-arms after
 * each call. Both end by clearing FRunning and emitting finished(), the direct way through
 * QThread::finished and the synchronised way through finishSynchronised.
 */
#include "core/GenericThread.h"

TGenericThread::TGenericThread(bool ASynchronize, QObject *parent) : QObject(parent), FSynchronize(ASynchronize)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(PauseMs);
    connect(&FTimer, &QTimer::timeout, this, &TGenericThread::synchronisedCall);
}

TGenericThread::~TGenericThread()
{
    // The flag is set before waiting, so the direct loop leaves at its next check instead of
    // keeping wait() blocked.
    terminate();
    FTimer.stop();
    if (FThread) {
        FThread->wait();
        delete FThread;
    }
}

void TGenericThread::start()
{
    if (FStarted)
        return;
    FStarted = true;
    FRunning = true;
    if (FSynchronize) {
        scheduleNextCall();
        return;
    }
    // The lambda captures this, which is why the destructor waits for the thread before the object
    // goes.
    FThread = QThread::create([this] { runDirectLoop(); });
    FThread->setObjectName(FName);   // the thread's name for debuggers
    // Queued to this object's thread, so finished() reaches the owner there.
    connect(FThread, &QThread::finished, this, [this] {
        FRunning = false;
        emit finished();
    });
    FThread->start();
}

void TGenericThread::terminate() { FTerminated = true; }

bool TGenericThread::wait(int timeoutMs)
{
    if (!FThread)
        return true;
    return FThread->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
}

void TGenericThread::runDirectLoop()
{
    bool stop = false;
    do {
        if (FTerminated)
            break;
        // The pause comes before the call, so the first call runs 50 ms after start(), and a
        // terminate() during the pause still lets one more call run.
        QThread::msleep(PauseMs);
        if (FOnExecute)
            FOnExecute(stop);
    } while (!stop);
}

void TGenericThread::scheduleNextCall()
{
    // Checked only between calls; a call already running completes.
    if (FTerminated) {
        finishSynchronised();
        return;
    }
    FTimer.start();
}

void TGenericThread::synchronisedCall()
{
    bool stop = false;
    if (FOnExecute)
        FOnExecute(stop);
    if (stop)
        finishSynchronised();
    else
        scheduleNextCall();
}

void TGenericThread::finishSynchronised()
{
    FRunning = false;
    emit finished();
}
