/*
 * A request either starts a reload through a zero-delay timer or, while one runs, sets FAgain;
 * runJob() calls the job, and finish(), at once or after deferFinish(), schedules the queued
 * request once more.
 */
#include "frontdesk/RoomRefreshController.h"

#include <QTimer>

TRoomRefreshController::TRoomRefreshController(Job job, QObject *parent) : QObject(parent), FJob(std::move(job)) {}

void TRoomRefreshController::requestReload()
{
    if (FUpdating)
        FAgain = true;
    else
        schedule();
}

void TRoomRefreshController::schedule()
{
    if (FScheduled)
        return;
    FScheduled = true;
    QTimer::singleShot(0, this, &TRoomRefreshController::runJob);
}

void TRoomRefreshController::runJob()
{
    FScheduled = false;
    FUpdating = true;
    // Reset before the job is called, so only requests made from here on make the reload run
    // again.
    FAgain = false;
    ++FRuns;
    FDeferred = false;
    if (FJob)
        FJob();
    if (!FDeferred)
        finish();
}

void TRoomRefreshController::finish()
{
    if (!FUpdating)
        return;
    FDeferred = false;
    FUpdating = false;
    emit reloadFinished();
    if (FAgain) {
        FAgain = false;
        schedule();
    } else {
        emit idle();
    }
}
