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

#include <optional>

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

// The note a restore leaves beside the database from before the live file
// moves aside until the restore is confirmed or undone: where it went. A
// start that finds it finishes or undoes the restore.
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

// The replaced file the journal names; nothing when the journal is no file
// that can be read or names none.
std::optional<QString> readJournal(const QString &journal)
{
    QFile file(journal);
    if (!QFileInfo(journal).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    file.close();
    const QString kept = IniFile(journal).readString(kJournalSection, kJournalKept).trimmed();
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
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

void removeWithLogs(const QString &file)
{
    QFile::remove(file);
    for (const char *journal : kJournalSuffixes)
        QFile::remove(file + QLatin1String(journal));
}

RestoreLeftover leftover(RestoreLeftover::Role role, const QString &path, bool there)
{
    RestoreLeftover file;
    file.role = role;
    file.path = path;
    file.there = there;
    return file;
}

// What the check a restore makes of its file finds of file.
RestoreLeftover examine(RestoreLeftover::Role role, const QString &file)
{
    RestoreLeftover found = leftover(role, file, QFileInfo(file).isFile());
    found.check = found.there ? checkRestoreFile(file, &found.detail) : RestoreCheck::Missing;
    if (found.check == RestoreCheck::Usable)
        found.detail.clear();
    return found;
}

// The one way into the database's place: a file the check found usable.
bool putInPlace(RestoreLeftover &file, const QString &databaseFile)
{
    if (file.check != RestoreCheck::Usable)
        return false;
    return moveWithLogs(file.path, databaseFile, &file.detail);
}

// The newest file a restore kept beside databaseFile (by the moment in its
// name), or empty.
QString newestKept(const QString &databaseFile)
{
    const QFileInfo info(databaseFile);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QDir folder = info.dir();
    const QStringList names = folder.entryList({info.completeBaseName() + QStringLiteral("_replaced_*") + suffix},
                                               QDir::Files, QDir::Name | QDir::Reversed);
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
    // A look only: the logs SQLite makes beside a file in write-ahead logging
    // to read it (and, read-only, cannot remove) go again.
    QStringList madeForTheLook;
    for (const char *log : {"-wal", "-shm"})
        if (!QFileInfo::exists(file + QLatin1String(log)))
            madeForTheLook << file + QLatin1String(log);
    RestoreCheck check = RestoreCheck::Usable;
    {
        ReadOnlyFile opened(file);
        check = checkOpenFile(opened.db(), detail);
    }
    for (const QString &log : std::as_const(madeForTheLook))
        QFile::remove(log);
    return check;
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
    // The copy, not the chosen file, is what takes the database's place.
    QString detail;
    if (checkRestoreFile(incoming, &detail) != RestoreCheck::Usable) {
        setError(error, detail);
        QFile::remove(incoming);
        return false;
    }
    const QString kept = keptName(databaseFile, now);
    const bool live = QFileInfo::exists(databaseFile);
    // From here until the restored database has been opened the journal
    // tells the next start where the live file went.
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
        // Undone now, or (when even that fails) at the next start. The
        // journal goes before the copy: a journal beside the database and
        // no copy means the copy took its place.
        if (!live || moveWithLogs(kept, databaseFile, nullptr)) {
            QFile::remove(journalName(databaseFile));
            QFile::remove(incoming);
        }
        return false;
    }
    if (keptAs)
        *keptAs = kept;
    return true;
}

void confirmRestore(const QString &databaseFile) { QFile::remove(journalName(databaseFile)); }

bool undoRestore(const QString &databaseFile, const QString &kept, QString *error)
{
    removeWithLogs(databaseFile);
    RestoreLeftover replaced = examine(RestoreLeftover::Kept, kept);
    if (!putInPlace(replaced, databaseFile)) {
        setError(error, replaced.detail);
        return false;
    }
    confirmRestore(databaseFile);
    return true;
}

RestoreRecovery finishInterruptedRestore(const QString &databaseFile)
{
    RestoreRecovery recovery;
    const QString journal = journalName(databaseFile);
    const QString incoming = incomingName(databaseFile);
    const bool journalThere = QFileInfo::exists(journal) || QFileInfo(journal).isSymLink();
    const bool databaseThere = QFileInfo::exists(databaseFile);
    const bool incomingThere = QFileInfo(incoming).isFile();
    if (!journalThere && (databaseThere || !incomingThere))
        return recovery;   // no restore was under way
    recovery.journal = journal;
    const std::optional<QString> kept = journalThere ? readJournal(journal) : std::nullopt;
    const auto done = [&](RestoreRecovery::Status status, const QString &keptAs) {
        QFile::remove(journal);
        QFile::remove(incoming);
        recovery.status = status;
        recovery.keptAs = keptAs;
        return recovery;
    };
    // Nothing was moved yet, or it was moved back: only the copy goes.
    if (kept && databaseThere && incomingThere)
        return done(RestoreRecovery::Undone, QString());

    RestoreLeftover replaced = kept ? examine(RestoreLeftover::Kept, *kept) : RestoreLeftover();
    RestoreLeftover copy = examine(RestoreLeftover::Copy, incoming);
    // A journal is followed only to a replaced file that is a database of
    // this system; without one a copy waits only for a database that did
    // not exist.
    const bool followable = journalThere ? kept && replaced.check == RestoreCheck::Usable : !databaseThere;
    if (followable && databaseThere)   // the copy took its place; the program ended before opening it
        return done(RestoreRecovery::Finished, *kept);
    if (followable) {
        if (incomingThere && putInPlace(copy, databaseFile))
            return done(RestoreRecovery::Finished, kept ? *kept : newestKept(databaseFile));
        if (kept && putInPlace(replaced, databaseFile))
            return done(RestoreRecovery::Undone, *kept);
    }
    // Nothing is guessed: every file stays for the operator, who is told what
    // lies where, and no empty database is made in their place.
    recovery.status = RestoreRecovery::Unresolved;
    if (journalThere && !kept)
        recovery.leftovers << leftover(RestoreLeftover::Journal, journal, true);
    recovery.leftovers << leftover(RestoreLeftover::Database, databaseFile, databaseThere);
    if (kept)
        recovery.leftovers << replaced;
    if (incomingThere)
        recovery.leftovers << copy;
    const QString earlier = newestKept(databaseFile);
    if (!earlier.isEmpty() && (!kept || QFileInfo(earlier) != QFileInfo(*kept)))
        recovery.leftovers << leftover(RestoreLeftover::EarlierKept, earlier, true);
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
    // and the operator read again from it. Until then the journal stays, so
    // a start after a kill says what became of the restore.
    TOperatorRecheck check;
    if (outcome.restored
        && !dataModule.SwitchDatabase(settings, TSwitchKind::RestoredFile, &outcome.error, {}, &check)) {
        QString undoError;
        if (!undoRestore(database, outcome.keptAs, &undoError))
            outcome.error += u'\n' + undoError;
        outcome.keptAs.clear();
        outcome.restored = false;
    }
    if (outcome.restored)
        confirmRestore(database);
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
