#include "core/DatabaseBackup.h"

#include "core/DataModule.h"
#include "core/DbConnection.h"
#include "core/DbSchema.h"
#include "core/DbUpgrade.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/SqlDialect.h"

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
    const QString incoming = databaseFile + QStringLiteral(".restoring");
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
    if (QFileInfo::exists(databaseFile) && !QFile::rename(databaseFile, kept)) {
        setError(error, QFile(databaseFile).errorString());
        QFile::remove(incoming);
        return false;
    }
    // A log left beside the replaced file belongs to it, never to the new one.
    for (const char *journal : kJournalSuffixes)
        if (QFileInfo::exists(databaseFile + QLatin1String(journal)))
            QFile::rename(databaseFile + QLatin1String(journal), kept + QLatin1String(journal));
    if (!QFile::rename(incoming, databaseFile)) {
        setError(error, QFile(incoming).errorString());
        QFile::rename(kept, databaseFile);
        for (const char *journal : kJournalSuffixes)
            if (QFileInfo::exists(kept + QLatin1String(journal)))
                QFile::rename(kept + QLatin1String(journal), databaseFile + QLatin1String(journal));
        QFile::remove(incoming);
        return false;
    }
    if (keptAs)
        *keptAs = kept;
    return true;
}

RestoreOutcome restoreDatabase(Tdm &dataModule, const QString &chosen)
{
    RestoreOutcome outcome;
    outcome.operatorId = LockSystemInfo.MakeUser;
    const DbSettings settings = dataModule.settings();
    const QString database = settings.sqlitePath();
    dataModule.disconnectDatabase();
    outcome.restored = replaceDatabase(database, chosen, &outcome.keptAs, &outcome.error);
    // The restored file is brought to this program's version as it opens.
    if (outcome.restored && !dataModule.SwitchDatabase(settings, &outcome.error)) {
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
    // The settings are read again, which forgets who is logged on; he stays
    // when the restored database knows him.
    LoadSettings();
    QString why;
    outcome.operatorKept = KeepLoggedOnOperator(dataModule.conn(), outcome.operatorId, LockSystemInfo, &why);
    if (!outcome.operatorKept)
        DebugLog.SaveError(QStringLiteral("Operator %1 is not in the restored database%2")
                               .arg(outcome.operatorId, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    return outcome;
}

}
