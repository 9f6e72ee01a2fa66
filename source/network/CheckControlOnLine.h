#pragma once

#include "network/MainWindowNetwork.h"
#include "network/NetPing.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>

class TCheckControlOnLineWorker;

// The online check of TCP network locks: one long-lived worker thread that
// walks the rooms in turn, asking each room's lock (a probe of at most a
// second) and pausing 50 ms per room, rooms without a TCP lock included, so
// each lock is asked once a round; it reports a lock whose state changed. It works on its own copy
// of the locks (room, address, device code) that the user-interface thread
// hands it, never on the rooms, and its findings arrive as queued signals,
// so a reload of the rooms can never pull anything from under it. Every
// command goes through the lock server, so while it cannot be reached the
// locks count as offline, whichever way the check asks them.
class TCheckControlOnLine : public QObject {
    Q_OBJECT
public:
    struct Options {
        TOnlineProbeSources probes;
        int probeTimeoutMs = 1000;
        int pauseMs = 50;
        int retryChoiceMs = 30000;   // no way found: how long until it looks again
        int serverRetryMs = 2000;    // the lock server away: how long until it asks again
    };

    explicit TCheckControlOnLine(Options options, QObject *parent = nullptr);
    // Stops the worker; no signal comes after.
    ~TCheckControlOnLine() override;

    // Starts the worker; it chooses its probe first (methodChosen).
    void start();
    void stop();
    // The rooms to walk from now on; the walk starts again at the first.
    void setTargets(const QList<TLockTarget> &targets);
    // Pauses nest: the worker waits while any is held, between two locks.
    void pause();
    void resume();
    bool paused() const { return FPauses.load() > 0; }

signals:
    void methodChosen(TOnlineCheckMethod method);
    void lockState(int roomNo, TNLockConnect state);
    // The lock server could not be reached (every watched lock is then
    // reported offline: no command can reach it), or answers again. Sent
    // when it changes, not for every lock.
    void lockServerReachable(bool reachable);

private:
    Options FOptions;
    QThread FThread;
    TCheckControlOnLineWorker *FWorker = nullptr;   // lives on FThread
    std::atomic<int> FPauses{0};
};
