#pragma once

#include <QObject>

#include <functional>

// Runs the room reload of the main window on the user-interface thread, one
// at a time. Requests that arrive before a reload starts make one reload; a
// request that arrives while a reload runs (the reload let events through,
// or raised a notice) is queued and runs once more afterwards, never dropped:
// another workstation's change must show.
class TRoomRefreshController : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    explicit TRoomRefreshController(Job job, QObject *parent = nullptr);

    // Asks for a reload; it starts from the event loop, not inside this call.
    void requestReload();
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
    int FRuns = 0;
};
