#include "core/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <unistd.h>
#endif

// Chooses a per-user folder, puts a QLockFile named after the program there and takes it without
// waiting. acquire() tells apart a lock held by another process from a lock file that cannot be
// used, and keeps the reason only for the latter. release() and the destructor unlock only a lock
// this object holds.
QString SingleInstance::lockFolder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Falls back when the variable is unset or does not name an existing folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    // Without a session's runtime folder: one of the user's own, readable by nobody else.
    const QString folder = QDir::tempPath() + QStringLiteral("/hotellock-") + QString::number(::getuid());
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // mkpath() also creates any missing parent folders.
    QDir().mkpath(folder);
    return folder;
#endif
}

SingleInstance::SingleInstance(const QString &name)
    : FPath(lockFolder() + u'/' + name + QStringLiteral(".lock")), FLock(std::make_unique<QLockFile>(FPath))
{
    // Only a dead owner makes a lock stale, never its age: the program runs for weeks.
    FLock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Result SingleInstance::acquire()
{
    // A second call keeps the held lock and does not lock again.
    if (FHeld)
        return Result::Acquired;
    // A timeout of 0 returns at once instead of waiting for the other copy.
    FHeld = FLock->tryLock(0);
    if (FHeld)
        return Result::Acquired;
    // LockFailedError means a live process holds the lock; errorString() stays as it was.
    if (FLock->error() == QLockFile::LockFailedError)
        return Result::HeldElsewhere;
    FError = FLock->error() == QLockFile::PermissionError
                 ? QStringLiteral("no permission to create %1").arg(QDir::toNativeSeparators(FPath))
                 : QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(FPath));
    return Result::Failed;
}

void SingleInstance::release()
{
    // Only a held lock is unlocked, so repeated calls, and the destructor after release(), do
    // nothing.
    if (FHeld) {
        FLock->unlock();
        FHeld = false;
    }
}
