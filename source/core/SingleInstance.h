#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps a single running copy of the program per user: a lock file named
// after the program ("Hotel lock system.lock") in the user's runtime folder.
// A copy that crashed leaves no obstacle: its lock is stale once its process
// is gone and the next start takes it over.
class SingleInstance {
public:
    enum class Result {
        Acquired,        // this process holds the lock
        HeldElsewhere,   // another running copy holds it
        Failed,          // the lock file could not be used (see errorString())
    };

    static QString defaultName() { return QStringLiteral("Hotel lock system"); }

    explicit SingleInstance(const QString &name = defaultName());
    ~SingleInstance();

    Result acquire();
    // True when this process holds the lock (Acquired).
    bool tryAcquire() { return acquire() == Result::Acquired; }
    void release();
    bool isHeld() const { return FHeld; }
    QString lockFilePath() const { return FPath; }
    QString errorString() const { return FError; }

    // The per-user folder that holds the lock files: XDG_RUNTIME_DIR on Linux
    // (else a private folder of the user in the temporary folder), the
    // platform's runtime folder elsewhere.
    static QString lockFolder();

private:
    QString FPath;
    std::unique_ptr<QLockFile> FLock;
    bool FHeld = false;
    QString FError;
};
