/*
 * Decides on each refresh tick whether the rooms are read again, flags when available memory runs
 * low, and makes the once-a-day copy of the local database file. TRefreshTick compares the shared
 * multi-user update flag with the last value it saw and combines that with the ExpiryCheckDue and
 * RoomsChanged flags, which each tick clears. TMemoryGuard reads the MemAvailable line of a
 * meminfo file and logs every reading. TDailyBackup makes a dated copy once the configured time
 * has passed, removes older dated copies after a copy succeeds, and records the new copy's path in
 * the ini file.
 */
#include "frontdesk/MainWindowTimers.h"

#include "core/DataModule.h"
#include "core/DbUpgrade.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// ---- refresh tick --------------------------------------------------------------

bool TRefreshTick::UpdateFlagChanged()
{
    // The flag is compared as text. The stored stamp starts as "0", so the first read of any other
    // value counts as a change.
    const QString flag = Tdm::ReadMultiUserUpdateFlag(FDb);
    if (flag == FLastUpdateFlag)
        return false;
    FLastUpdateFlag = flag;
    return true;
}

bool TRefreshTick::tick()
{
    // The shared flag is read first on every tick, so the stamp stays current even when the expiry
    // path returns early.
    bool requery = UpdateFlagChanged();
    bool statesUpdated = false;
    // An expiry re-check with no local change pending updates the room states here. When
    // UpdateRoomStates returns false, both flags are cleared and only the shared flag decides.
    if (ExpiryCheckDue && !RoomsChanged) {
        statesUpdated = true;
        if (!UpdateRoomStates()) {
            ExpiryCheckDue = false;
            RoomsChanged = false;
            return requery;
        }
        // A successful expiry update counts as a local change, and statesUpdated stops the next
        // block from running UpdateRoomStates a second time.
        RoomsChanged = true;
    }
    if (RoomsChanged) {
        if (!statesUpdated)
            UpdateRoomStates();
        requery = true;
    }
    ExpiryCheckDue = false;
    RoomsChanged = false;
    return requery;
}

void TRefreshTick::beforeFirstLoad()
{
    // UpdateFlagChanged's result is discarded here; the call only records the current stamp.
    if (ExpiryCheckDue)
        UpdateRoomStates();
    ExpiryCheckDue = false;
    UpdateFlagChanged();
}

// ---- memory guard ----------------------------------------------------------------

std::optional<qint64> TMemoryGuard::availableMemory(const QString &meminfoPath)
{
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // The pattern is compiled once. MultilineOption lets ^ match the MemAvailable line wherever it
    // sits in the file.
    static const QRegularExpression line(QStringLiteral("^MemAvailable:\\s*(\\d+)\\s*kB"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(file.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    // The file gives kB. For example, "MemAvailable: 8192 kB" becomes 8388608 bytes.
    return match.captured(1).toLongLong() * 1024;
}

bool TMemoryGuard::check(std::optional<qint64> available)
{
    // An unknown reading never counts as low, and nothing is logged.
    if (!available)
        return false;
    DebugLog.SaveLog(QStringLiteral(" Memory=%1").arg(*available));
    // The limit is 10485760 bytes, so 10485759 counts as low and 10485760 does not.
    if (*available >= LowMemoryBytes)
        return false;
    DebugLog.SaveError(QStringLiteral("当前系统可用物理内存小于10M 时,强制最小化,再还原 Memory=%1").arg(*available));
    return true;
}

// ---- daily backup ----------------------------------------------------------------

namespace {

const QString ClientConfig = QStringLiteral("Client Config");

}

QString TDailyBackup::backupFolder()
{
    // This is empty when the configured path resolves to nothing, which run reports as Failed.
    const QString folder = ProgramFolder::resolve(ReadBackupSettings().Path);
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString TDailyBackup::backupFileName(const QDate &date)
{
    // Year, month and day come in that order with fixed widths, so comparing the names as strings
    // orders them by date.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_Backup.db");
}

bool TDailyBackup::isDatedBackup(const QString &fileName)
{
    static const QRegularExpression naming(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_Backup\\.db$"));
    return naming.match(fileName).hasMatch();
}

TDailyBackup::Outcome TDailyBackup::run(const DbSettings &settings, const QSqlDatabase &db, const QDateTime &now)
{
    Outcome outcome;
    // Only connection type 0 is copied; every other type stays NotDue.
    if (settings.connType != 0)
        return outcome;
    const TBackupSettings backup = ReadBackupSettings();
    // Up to and including the configured time the result is NotDue, so a later tick on the same
    // day goes on to make the copy.
    if (now.time() <= backup.Time)
        return outcome;

    const QString databaseFile = settings.sqlitePath();
    if (databaseFile.isEmpty() || !QFileInfo(databaseFile).isFile()) {
        outcome.result = DatabaseMissing;
        // FMissingReported starts as an invalid date, so the first missing file of each day sets
        // tellOperator; later ticks that day only log.
        outcome.tellOperator = FMissingReported != now.date();
        FMissingReported = now.date();
        DebugLog.SaveError(QStringLiteral("Daily backup: the database file %1 does not exist.").arg(databaseFile));
        return outcome;
    }

    const QString folder = backupFolder();
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        outcome.result = Failed;
        outcome.error = QStringLiteral("The backup folder %1 cannot be used.").arg(backup.Path);
        DebugLog.SaveError(QStringLiteral("Daily backup: ") + outcome.error);
        return outcome;
    }
    const QDir dir(folder);
    const QString todays = backupFileName(now.date());
    outcome.path = dir.filePath(todays);
    // Once today's file exists, every later tick that day stops here.
    if (QFileInfo::exists(outcome.path)) {
        outcome.result = AlreadyMade;
        return outcome;
    }

    // BackupDatabase writes under a temporary name, so a dated copy is
    // always whole.
    if (!BackupDatabase(settings, db, outcome.path, &outcome.error)) {
        outcome.result = Failed;
        DebugLog.SaveError(QStringLiteral("Daily backup: ") + outcome.error);
        return outcome;
    }
    outcome.result = Made;

    // Only older copies of our own naming in this folder are removed.
    const QStringList copies = dir.entryList(QDir::Files);
    for (const QString &name : copies) {
        // Only this program's dated names strictly before today's are removed; today's copy and
        // later-dated ones stay. A failed removal is logged and does not change the Made result.
        if (!isDatedBackup(name) || name >= todays)
            continue;
        if (!QFile::remove(dir.filePath(name)))
            DebugLog.SaveError(
                QStringLiteral("Daily backup: the old copy %1 could not be removed.").arg(dir.filePath(name)));
    }
    // The ini is written only after a successful copy. A save failure is logged and the outcome
    // stays Made.
    IniFile ini(ProgramFolder::iniPath());
    ini.writeString(ClientConfig, QStringLiteral("OldFileDatabaseBackup"), QDir::toNativeSeparators(outcome.path));
    QString error;
    if (!ini.save(&error))
        DebugLog.SaveError(QStringLiteral("Daily backup: ") + error);
    return outcome;
}
