#pragma once

#include "network/MainWindowNetwork.h"
#include "network/NetPing.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>

class TCheckControlOnLineWorker;

// Where the online check is in its round: one step per room, in the
// round's order. The step of a room with a TCP network lock gives its lock;
// any other gives none (the room takes its pause only).
class TOnlineRoundWalk {
public:
    // A new round: the walk starts again at its first room.
    void setRound(TOnlineRound round);
    const TOnlineRound &round() const { return FRound; }
    bool hasLocks() const { return !FRound.Locks.isEmpty(); }
    // Whether the next step is the round's first.
    bool atStart() const { return FTurn == 0; }
    void restart();
    // The next room's step: its lock, or null; valid until setRound. After
    // the last room the round starts again.
    const TLockTarget *step();

private:
    TOnlineRound FRound;
    qsizetype FTurn = 0;       // the next room's turn
    qsizetype FNextLock = 0;   // the lock whose turn comes next
};

// The online check of TCP network locks: one long-lived worker thread that
// walks the round's rooms in turn, asking each TCP network lock (a probe of
// at most a second) and pausing 50 ms per room, rooms without a TCP lock
// included, so each lock is asked once a round; it reports a lock whose
// state changed. It works on its own copy of the round (the locks' rooms,
// addresses and device codes) that the user-interface thread hands it, never
// on the rooms, and its findings arrive as queued signals, so a reload of
// the rooms can never pull anything from under it. Every command goes
// through the lock server, so while it cannot be reached the locks count as
// offline, whichever way the check asks them.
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
    // The round to walk from now on; the walk starts again at its first room.
    void setTargets(const TOnlineRound &round);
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
