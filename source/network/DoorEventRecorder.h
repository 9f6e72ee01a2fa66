#pragma once

#include "core/DbConnection.h"
#include "core/WindowMessages.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QWaitCondition>

#include <functional>

class QThread;

// A door event on its way to brushcardlog: the event as the lock reported it
// (place, time, card, event) and what describing it needs.
struct TDoorEventEntry {
    TNetworkLockRecords event;
    bool cardOpening = false;   // a card opening: the card's type is looked up too
    bool show = true;           // reaches the event list once recorded; false: recorded only
};

// Records the door events of the locks' reports in brushcardlog on a thread
// of its own with its own connection to the window's database, so neither
// the lookups that describe an event (building, floor, holder, card type)
// nor the commits that wait for the disk ever hold the window. Events are
// described and written in the order handed over, each batch in one
// transaction (SaveDoorEvents); one that cannot be written is logged there,
// and is still shown. The events to show come back on this object's thread,
// oldest first, after they were written.
class TDoorEventRecorder : public QObject {
public:
    // Fills in what the reports do not say, on the worker with its connection.
    using Describe = std::function<void(const QSqlDatabase &db, QList<TDoorEventEntry> &entries)>;
    using Shown = std::function<void(const QList<TNetworkLockRecords> &events)>;

    // db: the database written to (read here only, for its settings).
    TDoorEventRecorder(const QSqlDatabase &db, Describe describe, Shown shown, QObject *parent = nullptr);
    // Stops as stop() does.
    ~TDoorEventRecorder() override;

    // Hands events over, oldest first; returns at once. The worker starts
    // with the first.
    void record(const QList<TDoorEventEntry> &entries);
    // Waits until every event handed over is written (or logged as not),
    // then ends the worker. Shown events not delivered yet are dropped.
    void stop();
    // Handed over and not written yet.
    qsizetype pending() const;

private:
    void run();

    DbSettings FSettings;
    Describe FDescribe;
    Shown FShown;
    QThread *FThread = nullptr;
    mutable QMutex FLock;
    QWaitCondition FWake;
    QList<TDoorEventEntry> FQueue;   // under FLock
    qsizetype FBusy = 0;             // under FLock: taken by the worker, not written yet
    bool FStopping = false;          // under FLock
};
