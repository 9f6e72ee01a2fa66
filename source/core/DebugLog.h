#pragma once

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// The daily debug log: one file a day, "Debug" + yyyyMMdd + ".log", in the
// folder Debug of the program folder. Any thread may write. Error entries are
// always written; ordinary entries only while the log switch is on (the main
// window sets it from [SystemInfo] DebugSaveLog).
//
// Writing never throws and never blocks the caller on a failure: an entry that
// cannot be written is dropped, and the failure is reported once on stderr
// (again only after a later entry has been written successfully).
class TDebugLog {
public:
    TDebugLog() = default;
    TDebugLog(const TDebugLog &) = delete;
    TDebugLog &operator=(const TDebugLog &) = delete;

    // The log folder. Empty (the default) means program folder + "Debug",
    // looked up at each entry so that it follows the program folder.
    void setFolder(const QString &folder);
    QString folder() const;

    // Ordinary entry: "(" hh:mm:ss:zzz ")=:" message, written only while the
    // log switch is on. FileName names another file in the log folder (only
    // its file name counts, so an entry never lands outside the folder).
    void SaveLog(const QString &Msg, const QString &FileName = QString());
    // Error entry: "Error=(" hh:mm:ss:zzz ")=:" message, always written.
    void SaveError(const QString &Msg, const QString &FileName = QString());

    // Full path of the file that holds the entries of one day.
    QString fileForDate(const QDate &date) const;

    // The log switch (off at start).
    static void SetLogEnabled(bool on);
    static bool LogEnabled();

    // Replaces the clock (tests of the change of day); nullptr restores it.
    void setClock(std::function<QDateTime()> clock);

private:
    void writeEntry(const QString &prefix, const QString &msg, const QString &fileName) noexcept;
    QString folderLocked() const;

    mutable QMutex FLock;
    QString FilePath;   // log folder without a trailing separator
    std::function<QDateTime()> FClock;
    bool FFailureReported = false;
    static std::atomic<bool> FLogEnabled;
};

extern TDebugLog DebugLog;
