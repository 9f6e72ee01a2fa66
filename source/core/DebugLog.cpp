/*
 * Appends timestamped lines to per-day log files, taking one mutex for every entry so any thread
 * may log. SaveLog and SaveError differ only in the prefix and in whether the static switch is
 * checked. Both end in writeEntry, which reads the clock, folder and file name under the lock,
 * appends one UTF-8 line and tracks whether the latest failure has already been printed.
 */
#include "core/DebugLog.h"

#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

TDebugLog DebugLog;
// Static and atomic, so every instance shares the switch and reads it without taking FLock.
std::atomic<bool> TDebugLog::FLogEnabled{false};

namespace {
const char *const kTimeFormat = "HH:mm:ss:zzz";

QString withoutTrailingSeparator(QString folder)
{
    // Stops at one character, so "/" stays "/" instead of becoming empty, while "C:/logs//"
    // becomes "C:/logs".
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}
}

void TDebugLog::setFolder(const QString &folder)
{
    QMutexLocker locker(&FLock);
    FilePath = withoutTrailingSeparator(QDir::fromNativeSeparators(folder));
}

QString TDebugLog::folder() const
{
    QMutexLocker locker(&FLock);
    return folderLocked();
}

// The caller must hold FLock; folder() and writeEntry take it before calling here.
QString TDebugLog::folderLocked() const
{
    if (!FilePath.isEmpty())
        return FilePath;
    return ProgramFolder::path() + QStringLiteral("Debug");
}

QString TDebugLog::fileForDate(const QDate &date) const
{
    // folder() takes the lock itself, so this must not be called while FLock is held.
    return folder() + QStringLiteral("/Debug") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

void TDebugLog::SetLogEnabled(bool on) { FLogEnabled.store(on); }

bool TDebugLog::LogEnabled() { return FLogEnabled.load(); }

void TDebugLog::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&FLock);
    FClock = std::move(clock);
}

void TDebugLog::SaveLog(const QString &Msg, const QString &FileName)
{
    if (LogEnabled())
        writeEntry(QStringLiteral("("), Msg, FileName);
}

void TDebugLog::SaveError(const QString &Msg, const QString &FileName)
{
    writeEntry(QStringLiteral("Error=("), Msg, FileName);
}

void TDebugLog::writeEntry(const QString &prefix, const QString &msg, const QString &fileName) noexcept
{
    try {
        QMutexLocker locker(&FLock);
        // Read under the lock so setClock cannot swap it mid-entry; the date also picks the file,
        // so a test clock decides the change of day.
        const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
        const QString folder = folderLocked();
        const QString name =
            fileName.isEmpty()
                ? QStringLiteral("Debug") + now.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")
                : QFileInfo(QDir::fromNativeSeparators(fileName)).fileName();

        QString error;
        // A name ending in a separator gives an empty file name, and that or ".." drops the entry.
        if (name.isEmpty() || name == QLatin1String("..")) {
            error = QStringLiteral("no usable file name in \"%1\"").arg(fileName);
        } else if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot create the folder %1").arg(folder);
        } else {
            QFile file(folder + u'/' + name);
            const QByteArray line = (prefix + now.toString(QLatin1String(kTimeFormat)) + QStringLiteral(")=:") + msg
                                     + QStringLiteral("\r\n"))
                                        .toUtf8();
            // Opened and closed for each entry, so no handle stays open between entries.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
            else if (file.write(line) != line.size() || !file.flush())
                error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        }

        // A success re-arms the report: a run of failures prints only its first, and the next
        // failure after a success prints again.
        if (error.isEmpty()) {
            FFailureReported = false;
        } else if (!FFailureReported) {
            FFailureReported = true;
            std::fprintf(stderr, "debug log: entry not written: %s\n", qPrintable(error));
        }
    } catch (...) {
        // Logging must never break the work that logs.
    }
}
