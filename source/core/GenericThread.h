#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

// The work of a TGenericThread: called again and again, 50 ms apart, until it
// sets ATerminate.
using TThreadExecuteEvent = std::function<void(bool &ATerminate)>;

// Runs one piece of its owner's work repeatedly, 50 ms apart, until the work
// says stop or the owner terminates it.
//
// Direct mode runs the work on a background thread (the work must not touch
// widgets). Synchronised mode runs the work on the thread that owns this
// object (the user-interface thread) from a timer, so the work may touch
// widgets and nothing blocks while it waits.
//
// The owner owns the object (give it a parent or hold it in a unique_ptr);
// it never deletes itself. finished() is emitted on the owner's thread when
// the loop has ended; the owner drops its reference then (deleteLater() is
// safe from that signal). Destroying a running object terminates it and
// waits for the loop to end.
class TGenericThread : public QObject {
    Q_OBJECT
public:
    static constexpr int PauseMs = 50;

    explicit TGenericThread(bool ASynchronize, QObject *parent = nullptr);
    ~TGenericThread() override;

    void setOnExecute(TThreadExecuteEvent work) { FOnExecute = std::move(work); }
    void setName(const QString &name) { FName = name; }
    QString name() const { return FName; }
    bool synchronize() const { return FSynchronize; }

    // Starts the loop (once).
    void start();
    // Asks the loop to end: it leaves at its next check, before the next pause.
    void terminate();
    bool terminated() const { return FTerminated.load(); }
    bool isRunning() const { return FRunning.load(); }
    // Direct mode: waits until the background thread has ended. Returns at
    // once in synchronised mode, whose loop runs on this thread.
    bool wait(int timeoutMs = -1);

signals:
    void finished();

private:
    void runDirectLoop();
    void scheduleNextCall();
    void synchronisedCall();
    void finishSynchronised();

    const bool FSynchronize;
    TThreadExecuteEvent FOnExecute;
    QString FName;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRunning{false};
    bool FStarted = false;
    QThread *FThread = nullptr;   // direct mode
    QTimer FTimer;                // synchronised mode
};
