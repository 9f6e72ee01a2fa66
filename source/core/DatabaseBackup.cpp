#include "core/DatabaseBackup.h"

#include "core/DataModule.h"
#include "core/DbConnection.h"
#include "core/DbSchema.h"
#include "core/DbUpgrade.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace DatabaseBackup {

namespace {

const QByteArray kSqliteHeader("SQLite format 3\0", 16);
const char *const kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

const SqlDialect &sqliteDialect()
{
    static const DbSettings sqlite;   // connType 0
    return *sqlite.dialect();
}

bool hasSqliteHeader(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(kSqliteHeader.size()) == kSqliteHeader;
}

// The file opened read-only under its own connection name, closed when it goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &file) : FName(DbConnection::uniqueName(QStringLiteral("restore-check")))
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(file);
        FDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        FDb.open();
    }
    ~ReadOnlyFile()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    QSqlDatabase &db() { return FDb; }

private:
    QString FName;
    QSqlDatabase FDb;
};

RestoreCheck checkOpenFile(QSqlDatabase &db, QString *detail)
{
    if (!db.isOpen()) {
        setError(detail, db.lastError().text());
        return RestoreCheck::NotSqlite;
    }
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
        setError(detail, check.lastError().text());
        return RestoreCheck::Damaged;
    }
    QStringList faults;
    while (check.next())
        faults << check.value(0).toString();
    if (faults != QStringList{QStringLiteral("ok")}) {
        setError(detail, faults.join(u'\n'));
        return RestoreCheck::Damaged;
    }
    QString error;
    const int version = ReadDatabaseVersion(db, sqliteDialect(), &error);
    setError(detail, error.isEmpty() ? QString::number(version) : error);
    if (version <= 0)
        return RestoreCheck::NotThisSystem;
    if (version > Db::CurrentVersion)
        return RestoreCheck::Newer;
    return RestoreCheck::Usable;
}

// The note a restore leaves beside the database while the live file is moved
// aside: where it went. A start that finds it finishes or undoes the restore.
QString journalName(const QString &databaseFile) { return databaseFile + QStringLiteral(".restore"); }
QString incomingName(const QString &databaseFile) { return databaseFile + QStringLiteral(".restoring"); }
const QString kJournalSection = QStringLiteral("Restore");
const QString kJournalKept = QStringLiteral("Kept");

bool writeJournal(const QString &databaseFile, const QString &kept, QString *error)
{
    IniFile journal(journalName(databaseFile));
    journal.writeString(kJournalSection, kJournalKept, kept);
    QString why;
    if (journal.saveOwnerOnly(&why))
        return true;
    setError(error, why);
    return false;
}

// Renames a database file with the logs that belong to it.
bool moveWithLogs(const QString &from, const QString &to, QString *error)
{
    if (!QFile::rename(from, to)) {
        setError(error, QFile(from).errorString());
        return false;
    }
    for (const char *journal : kJournalSuffixes)
        if (QFileInfo::exists(from + QLatin1String(journal)))
            QFile::rename(from + QLatin1String(journal), to + QLatin1String(journal));
    return true;
}

// The newest file a restore kept beside databaseFile, or empty.
QString newestKept(const QString &databaseFile)
{
    const QFileInfo info(databaseFile);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QDir folder = info.dir();
    const QStringList names =
        folder.entryList({info.completeBaseName() + QStringLiteral("_replaced_*") + suffix}, QDir::Files, QDir::Time);
    return names.isEmpty() ? QString() : folder.filePath(names.first());
}

QString keptName(const QString &databaseFile, const QDateTime &now)
{
    const QFileInfo info(databaseFile);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = info.path() + u'/' + info.completeBaseName() + QStringLiteral("_replaced_")
                         + now.toString(QStringLiteral("yyyyMMddhhmmss"));
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'_' + QString::number(n) + suffix;
    return name;
}

}

QString suggestedFileName(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral("_BackUp.db");
}

BackupResult backUp(const QSqlDatabase &db, const QString &databaseFile, const QString &target, QString *error)
{
    if (!QFileInfo::exists(databaseFile))
        return BackupResult::DatabaseMissing;
    if (QFileInfo::exists(target))
        return BackupResult::TargetExists;
    // VACUUM INTO writes a consistent copy while the program keeps working.
    if (!sqliteDialect().backup(db, DbSettings(), target, error))
        return BackupResult::Failed;
    return BackupResult::Made;
}

RestoreCheck checkRestoreFile(const QString &file, QString *detail)
{
    if (!QFileInfo(file).isFile())
        return RestoreCheck::Missing;
    if (!hasSqliteHeader(file))
        return RestoreCheck::NotSqlite;
    ReadOnlyFile opened(file);
    return checkOpenFile(opened.db(), detail);
}

bool replaceDatabase(const QString &databaseFile, const QString &chosen, QString *keptAs, QString *error,
                     const QDateTime &now)
{
    const QString incoming = incomingName(databaseFile);
    QFile::remove(incoming);
    if (!QFile::copy(chosen, incoming)) {
        setError(error, QFile(chosen).errorString());
        QFile::remove(incoming);
        return false;
    }
    // The copy takes the chosen file's mode; the database is the owner's alone.
    if (!QFile::setPermissions(incoming, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setError(error, QFile(incoming).errorString());
        QFile::remove(incoming);
        return false;
    }
    const QString kept = keptName(databaseFile, now);
    const bool live = QFileInfo::exists(databaseFile);
    // From here until the restored file has taken its place the database is
    // not where the program looks for it: the journal tells the next start
    // where it went (finishInterruptedRestore).
    if (live && !writeJournal(databaseFile, kept, error)) {
        QFile::remove(incoming);
        return false;
    }
    // A log left beside the replaced file belongs to it, never to the new one.
    if (live && !moveWithLogs(databaseFile, kept, error)) {
        QFile::remove(incoming);
        QFile::remove(journalName(databaseFile));
        return false;
    }
    if (!QFile::rename(incoming, databaseFile)) {
        setError(error, QFile(incoming).errorString());
        // Undone now, or (when even that fails) at the next start.
        if (!live || moveWithLogs(kept, databaseFile, nullptr)) {
            QFile::remove(incoming);
            QFile::remove(journalName(databaseFile));
        }
        return false;
    }
    QFile::remove(journalName(databaseFile));
    if (keptAs)
        *keptAs = kept;
    return true;
}

RestoreRecovery finishInterruptedRestore(const QString &databaseFile)
{
    RestoreRecovery recovery;
    const QString journal = journalName(databaseFile);
    const QString incoming = incomingName(databaseFile);
    const bool journalThere = QFileInfo::exists(journal);
    const bool databaseThere = QFileInfo::exists(databaseFile);
    const bool incomingThere = QFileInfo(incoming).isFile();
    QString kept = journalThere ? IniFile(journal).readString(kJournalSection, kJournalKept) : QString();
    if (!journalThere && (databaseThere || !incomingThere))
        return recovery;   // no restore was under way
    if (databaseThere) {
        // The restore ended before it moved anything (its copy still waits)
        // or after its second rename (only the journal was left).
        recovery.status = incomingThere ? RestoreRecovery::Undone : RestoreRecovery::Finished;
        recovery.keptAs = incomingThere ? QString() : kept;
        QFile::remove(incoming);
        QFile::remove(journal);
        return recovery;
    }
    // The live database was moved aside: the restored copy takes its place
    // when it is whole, else the moved file goes back.
    QString detail;
    const RestoreCheck check = incomingThere ? checkRestoreFile(incoming, &detail) : RestoreCheck::Missing;
    if (check == RestoreCheck::Usable) {
        if (QFile::rename(incoming, databaseFile)) {
            QFile::remove(journal);
            recovery.status = RestoreRecovery::Finished;
            recovery.keptAs = kept.isEmpty() ? newestKept(databaseFile) : kept;
            return recovery;
        }
        recovery.error = QFile(incoming).errorString();
    } else if (!kept.isEmpty() && QFileInfo(kept).isFile()) {
        if (moveWithLogs(kept, databaseFile, &recovery.error)) {
            QFile::remove(incoming);
            QFile::remove(journal);
            recovery.status = RestoreRecovery::Undone;
            recovery.keptAs = kept;
            return recovery;
        }
    } else {
        recovery.error = incomingThere ? detail : QString();
    }
    // Nothing is guessed: the files stay for the operator, and no empty
    // database is made in their place.
    QStringList lying;
    for (const QString &file : {incoming, kept.isEmpty() ? newestKept(databaseFile) : kept})
        if (QFileInfo(file).isFile())
            lying << QDir::toNativeSeparators(file);
    if (lying.isEmpty()) {
        // Nothing of the hotel's lies here to be put back: the start goes on
        // as without a database.
        QFile::remove(journal);
        return RestoreRecovery();
    }
    recovery.status = RestoreRecovery::Unresolved;
    recovery.keptAs = lying.join(QStringLiteral(", "));
    return recovery;
}

RestoreOutcome restoreDatabase(Tdm &dataModule, const QString &chosen)
{
    RestoreOutcome outcome;
    outcome.operatorId = LockSystemInfo.MakeUser;
    const DbSettings settings = dataModule.settings();
    const QString database = settings.sqlitePath();
    dataModule.disconnectDatabase();
    outcome.restored = replaceDatabase(database, chosen, &outcome.keptAs, &outcome.error);
    // The restored file is brought to this program's version as it opens,
    // and the operator read again from it.
    TOperatorRecheck check;
    if (outcome.restored
        && !dataModule.SwitchDatabase(settings, TSwitchKind::RestoredFile, &outcome.error, {}, &check)) {
        QString keptAgain;
        replaceDatabase(database, outcome.keptAs, &keptAgain, nullptr);
        outcome.keptAs.clear();
        outcome.restored = false;
    }
    if (!dataModule.isConnected())
        dataModule.ConnectDatabase(settings);
    if (!outcome.restored) {
        DebugLog.SaveError(QStringLiteral("Database restore failed: ") + outcome.error);
        outcome.operatorKept = true;
        return outcome;
    }
    DebugLog.SaveError(
        QStringLiteral("Database restored from %1; the replaced file is %2").arg(chosen, outcome.keptAs));
    outcome.operatorKept = check.kept;
    return outcome;
}

}
