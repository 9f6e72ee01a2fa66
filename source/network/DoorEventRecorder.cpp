#include "network/DoorEventRecorder.h"

#include "core/DebugLog.h"
#include "hotel/DoorEventRecords.h"

#include <QMutexLocker>
#include <QThread>

#include <optional>

TDoorEventRecorder::TDoorEventRecorder(const QSqlDatabase &db, Describe describe, Shown shown, QObject *parent)
    : QObject(parent), FSettings(DbConnection::settingsOf(db)), FDescribe(std::move(describe)), FShown(std::move(shown))
{
}

TDoorEventRecorder::~TDoorEventRecorder() { stop(); }

void TDoorEventRecorder::record(const QList<TDoorEventEntry> &entries)
{
    if (entries.isEmpty())
        return;
    {
        QMutexLocker locker(&FLock);
        FQueue.append(entries);
        FStopping = false;
    }
    FWake.wakeAll();
    if (!FThread) {
        FThread = QThread::create([this] { run(); });
        FThread->setObjectName(QStringLiteral("DoorEventRecorder"));
        FThread->start();
    }
}

void TDoorEventRecorder::stop()
{
    if (!FThread)
        return;
    {
        QMutexLocker locker(&FLock);
        FStopping = true;
    }
    FWake.wakeAll();
    // The worker ends only with its queue empty: nothing handed over is lost.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

qsizetype TDoorEventRecorder::pending() const
{
    QMutexLocker locker(&FLock);
    return FQueue.size() + FBusy;
}

void TDoorEventRecorder::run()
{
    // Opened with the first batch, and again for a later one when it could
    // not be (a database server that was away).
    std::optional<ScopedDbConnection> store;
    for (;;) {
        QList<TDoorEventEntry> batch;
        {
            QMutexLocker locker(&FLock);
            while (FQueue.isEmpty() && !FStopping)
                FWake.wait(&FLock);
            if (FQueue.isEmpty())
                return;
            batch = std::exchange(FQueue, {});
            FBusy = batch.size();
        }
        if (!store || !store->isOpen()) {
            store.reset();
            store.emplace(FSettings, QStringLiteral("door-events"));
            if (!store->isOpen())
                DebugLog.SaveError(QStringLiteral("Door events: database not reached: ") + store->error());
        }
        const QSqlDatabase db = store->database();
        // Without a connection the events are still written as far as they
        // can be (and logged when not) and shown as reported.
        if (FDescribe && db.isOpen())
            FDescribe(db, batch);
        QList<TNetworkLockRecords> events, shown;
        events.reserve(batch.size());
        for (const TDoorEventEntry &entry : batch) {
            events.append(entry.event);
            if (entry.show)
                shown.append(entry.event);
        }
        // Logs each event that could not be written.
        SaveDoorEvents(db, events);
        {
            QMutexLocker locker(&FLock);
            FBusy = 0;
        }
        if (!shown.isEmpty() && FShown)
            QMetaObject::invokeMethod(
                this, [this, shown] { FShown(shown); }, Qt::QueuedConnection);
    }
}
