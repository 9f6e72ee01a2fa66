#pragma once

#include <QObject>

#include <functional>

// Runs the room reloads of the main window one at a time: the job starts on
// the user-interface thread and may end there later (deferFinish, finish).
// Requests that arrive before a reload starts make one reload; a request
// that arrives while a reload runs (its rows are still being read, or it
// raised a notice) is queued and runs once more afterwards, never dropped:
// another workstation's change must show.
class TRoomRefreshController : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    explicit TRoomRefreshController(Job job, QObject *parent = nullptr);

    // Asks for a reload; it starts from the event loop, not inside this call.
    void requestReload();
    // Called by the job: the reload goes on after the job returns (its rows
    // come from a worker) and ends with finish(). Until then it counts as running.
    void deferFinish() { FDeferred = true; }
    // Ends a deferred reload; nothing when none is running.
    void finish();
    // A reload is running (FUpdating).
    bool isUpdating() const { return FUpdating; }
    // A reload is asked for and has not started yet.
    bool isPending() const { return FScheduled || FAgain; }
    // Reloads run so far.
    int runs() const { return FRuns; }

signals:
    // A reload has ended and no other is waiting.
    void idle();
    void reloadFinished();

private:
    void schedule();
    void runJob();

    Job FJob;
    bool FUpdating = false;
    bool FScheduled = false;   // a start is queued in the event loop
    bool FAgain = false;       // asked for while running
    bool FDeferred = false;    // the running job ends with finish()
    int FRuns = 0;
};
