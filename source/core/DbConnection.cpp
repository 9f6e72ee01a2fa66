/*
 * Reads and writes the connection settings (ini file plus secrets file) and opens, tests and
 * closes Qt SQL connections to a SQLite file or a PostgreSQL server. DbSettings derives the
 * dialect, the resolved SQLite path, and the host and port from its stored fields.
 * DbConnection::open first asks problem(); for SQLite it also needs an existing file that passes
 * IsSqliteFile. openConfigured then applies the dialect's session set-up and removes the named
 * connection again on any failure. Names come from a process-wide counter, so each thread can hold
 * its own connection. ScopedDbConnection ties one connection to a scope, and DbTransaction rolls
 * back unless commit succeeds.
 */
#include "core/DbConnection.h"

#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "core/SqlDialect.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {
const QString kClientConfig = QStringLiteral("Client Config");
const QString kDefaultDbPath = QStringLiteral("DB/lock.db");
const QString kDefaultServer = QStringLiteral("(local)");

// "host:port" (one colon) or "host,port" as SQL Server clients write it.
QRegularExpressionMatch splitServer(const QString &server)
{
    // The host part may hold no colon or comma, so "srv,5433" gives "srv" and "5433". A string
    // with a second colon does not match, and the whole string is then taken as the host.
    static const QRegularExpression pattern(QStringLiteral("^([^:,]*)[:,](\\d{1,5})$"));
    return pattern.match(server.trimmed());
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString text(const char *key, const QVariantList &args = {}) { return VelText("Database", key, args); }
}

DbSettings DbSettings::fromIni()
{
    const IniFile ini(ProgramFolder::iniPath());
    DbSettings s;
    s.connType = ini.readInteger(kClientConfig, QStringLiteral("ConnType"), 0);
    s.dbPath = ini.readString(kClientConfig, QStringLiteral("DbPath"), kDefaultDbPath);
    // A blank DbPath would resolve to nothing, so it falls back to the default file; databaseName
    // is not read from the ini file and keeps its default.
    if (s.dbPath.trimmed().isEmpty())
        s.dbPath = kDefaultDbPath;
    s.serverName = ini.readString(kClientConfig, QStringLiteral("ServerName"), kDefaultServer);
    s.userName = ini.readString(kClientConfig, QStringLiteral("UserName"));
    s.password = Secrets::read(Secrets::Key::DatabasePassword);
    return s;
}

bool DbSettings::save(QString *error, const std::function<bool(QString *)> &inForce) const
{
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(kClientConfig, QStringLiteral("ConnType"), connType);
    ini.writeString(kClientConfig, QStringLiteral("ServerName"), serverName);
    ini.writeString(kClientConfig, QStringLiteral("UserName"), userName);
    ini.writeString(kClientConfig, QStringLiteral("DbPath"), dbPath);
    IniFile secrets = Secrets::withValue(Secrets::Key::DatabasePassword, password);
    QList<const IniFile *> keptNew;
    if (IniFile::saveTogether({{&ini}, {&secrets, true}}, error, &keptNew, inForce))
        return true;
    // On failure, keptNew lists the files that still hold their new text; only the first is named
    // in the log.
    if (!keptNew.isEmpty())
        DebugLog.SaveError(QStringLiteral("The connection settings were saved only in part: %1 keeps its new text")
                               .arg(QDir::toNativeSeparators(keptNew.first()->path())));
    return false;
}

const SqlDialect *DbSettings::dialect() const { return SqlDialect::forConnType(connType); }

QString DbSettings::sqlitePath() const { return ProgramFolder::resolve(dbPath); }

QString DbSettings::pgHost() const
{
    const QRegularExpressionMatch m = splitServer(serverName);
    QString host = m.hasMatch() ? m.captured(1) : serverName.trimmed();
    // "(local)" or "." becomes an empty host even with a port: "(local):5433" gives host "" and
    // port 5433.
    if (host.compare(kDefaultServer, Qt::CaseInsensitive) == 0 || host == QLatin1String("."))
        host.clear();
    return host;
}

int DbSettings::pgPort() const
{
    const QRegularExpressionMatch m = splitServer(serverName);
    if (!m.hasMatch())
        return -1;
    const int port = m.captured(2).toInt();
    // Five digits can exceed the port range: "srv:70000" and "srv:0" both give -1, so the driver
    // default is used.
    return port > 0 && port < 65536 ? port : -1;
}

QString DbSettings::problem() const
{
    // The unknown-type check comes first because the later checks and open() dereference
    // dialect().
    if (!dialect())
        return text("UnknownConnType", {connType});
    if (connType == SqlDialect::Sqlite) {
        if (ProgramFolder::hasControlCharacter(dbPath))
            return text("PathHasControlCharacter", {ProgramFolder::visible(dbPath)});
        if (sqlitePath().isEmpty())
            return text("PathNotUsable", {dbPath});
        return QString();
    }
    return IsValidDatabaseName(databaseName) ? QString() : text("InvalidDatabaseName", {databaseName});
}

QString DbSettings::describe() const
{
    if (connType == SqlDialect::Sqlite)
        return sqlitePath().isEmpty() ? dbPath : sqlitePath();
    return (serverName.isEmpty() ? kDefaultServer : serverName) + u'/' + databaseName;
}

namespace DbConnection {

QString uniqueName(const QString &prefix)
{
    static QAtomicInt counter;
    // fetchAndAdd returns the old value, so the first name is "<prefix>-1"; the atomic keeps names
    // distinct across threads.
    return QStringLiteral("%1-%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1) + 1);
}

bool IsSqliteFile(const QString &path)
{
    // Never open the file ourselves: on POSIX, closing any descriptor of a
    // file drops every lock this process holds on it, so connections already
    // open would lose theirs and another process could reset the WAL under
    // them. SQLite shares one descriptor per file within the process, so its
    // own reading of the header is safe. "immutable" reads the file as it
    // lies, without locks, and leaves a hot journal or a WAL beside it alone;
    // so the file alone may look torn (a write or checkpoint cut short), and
    // only SQLite's own verdict on the header, "not a database", counts
    // against it. A database has at least its 100-byte header; SQLite would
    // take an empty file for an empty database.
    const QFileInfo info(path);
    // Files under 100 bytes are rejected before SQLite sees them; if the open below fails,
    // isDatabase stays false.
    if (!info.isFile() || info.size() < 100)
        return false;
    const QString name = uniqueName(QStringLiteral("probe"));
    bool isDatabase = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery query(db);
            constexpr int kSqliteNotADatabase = 26;   // SQLITE_NOTADB
            // Only SQLITE_NOTADB counts against the file: a readable schema_version, or any other
            // error (a torn page, a busy lock), still counts as a database.
            isDatabase = (query.exec(QStringLiteral("PRAGMA schema_version")) && query.next())
                         || query.lastError().nativeErrorCode() != QString::number(kSqliteNotADatabase);
        }
        db.close();
    }
    // The inner scope destroys the QSqlDatabase handle before removeDatabase, which Qt needs to
    // find no handle still in use.
    QSqlDatabase::removeDatabase(name);
    return isDatabase;
}

namespace {
QSqlDatabase openConfigured(QSqlDatabase db, const SqlDialect &dialect, const QString &connectionName, QString *error,
                            Purpose purpose = Purpose::Use)
{
    db.setConnectOptions(dialect.connectOptions());
    if (!db.open()) {
        setError(error, db.lastError().text());
        // The handle is dropped before removeDatabase so no copy of the connection is left in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return QSqlDatabase();
    }
    QString sessionError;
    if (!dialect.prepareSession(db, &sessionError)
        || (purpose == Purpose::Use && !dialect.useWriteAheadLog(db, &sessionError))) {
        setError(error, sessionError);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return QSqlDatabase();
    }
    return db;
}

QSqlDatabase addPostgres(const DbSettings &settings, const QString &database, const QString &connectionName)
{
    // Each value through its own setter: a ';' or '=' typed into a field
    // stays part of that value.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(settings.pgHost());
    // Without a valid port none is set, and the driver's default applies.
    if (settings.pgPort() > 0)
        db.setPort(settings.pgPort());
    db.setUserName(settings.userName);
    db.setPassword(settings.password);
    db.setDatabaseName(database);
    return db;
}
}

QSqlDatabase open(const DbSettings &settings, const QString &connectionName, QString *error, Purpose purpose)
{
    const QString problem = settings.problem();
    if (!problem.isEmpty()) {
        setError(error, problem);
        return QSqlDatabase();
    }
    // Not null here: problem() reports an unknown connType before this point.
    const SqlDialect &dialect = *settings.dialect();
    if (dialect.kind() == SqlDialect::Sqlite) {
        const QString path = settings.sqlitePath();
        // SQLite would create a missing file on open, so absence is caught first and reported
        // instead.
        if (!QFileInfo(path).isFile()) {
            setError(error, text("FileDoesNotExist", {QDir::toNativeSeparators(path)}));
            return QSqlDatabase();
        }
        if (!IsSqliteFile(path)) {
            setError(error, text("NotADatabase", {QDir::toNativeSeparators(path)}));
            return QSqlDatabase();
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect.driverName(), connectionName);
        db.setDatabaseName(path);
        return openConfigured(db, dialect, connectionName, error, purpose);
    }
    return openConfigured(addPostgres(settings, settings.databaseName, connectionName), dialect, connectionName, error,
                          purpose);
}

DbSettings settingsOf(const QSqlDatabase &db)
{
    DbSettings settings;
    const SqlDialect *dialect = SqlDialect::forDriver(db.driverName());
    if (!dialect) {
        settings.connType = -1;   // no dialect: problem() refuses it
        return settings;
    }
    settings.connType = dialect->connType();
    if (dialect->kind() == SqlDialect::Sqlite) {
        settings.dbPath = db.databaseName();
        return settings;
    }
    const QString host = db.hostName().isEmpty() ? kDefaultServer : db.hostName();
    // Written in the "host:port" form that pgHost and pgPort parse back: an empty host with port
    // 5433 becomes "(local):5433", which yields host "" and port 5433 again.
    settings.serverName = db.port() > 0 ? host + u':' + QString::number(db.port()) : host;
    settings.userName = db.userName();
    settings.password = db.password();
    settings.databaseName = db.databaseName();
    return settings;
}

QSqlDatabase openServer(const DbSettings &settings, const QString &database, const QString &connectionName,
                        QString *error)
{
    return openConfigured(addPostgres(settings, database, connectionName), SqlDialect::postgres(), connectionName,
                          error);
}

TestResult TestConnection(const DbSettings &settings, QString *error)
{
    const QString name = uniqueName(QStringLiteral("test-connection"));
    TestResult result = TestResult::Failed;
    // A missing SQLite file gets its own result, FileMissing. When problem() is not empty, open()
    // reports the problem instead.
    if (settings.connType == SqlDialect::Sqlite && settings.problem().isEmpty()
        && !QFileInfo(settings.sqlitePath()).isFile()) {
        setError(error, text("FileDoesNotExist", {settings.describe()}));
        return TestResult::FileMissing;
    }
    {
        // A test changes nothing: a file the operator only tries is not put
        // into the program's journal mode.
        QSqlDatabase db = settings.connType == SqlDialect::Postgres
                              ? openServer(settings, QStringLiteral("postgres"), name, error)
                              : open(settings, name, error, Purpose::Inspect);
        if (db.isOpen()) {
            QSqlQuery probe(db);
            // A trivial query shows that the session really answers, not just that the open
            // succeeded.
            if (probe.exec(QStringLiteral("SELECT 1")))
                result = TestResult::Ok;
            else
                setError(error, probe.lastError().text());
        }
    }
    // Called after the scope ends so no handle remains; it does nothing when open() already
    // removed the connection on failure.
    close(name);
    return result;
}

void close(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // false: fetch the handle without opening a connection that is closed.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

}

ScopedDbConnection::ScopedDbConnection(const DbSettings &settings, const QString &prefix)
    : FName(DbConnection::uniqueName(prefix)), FDialect(settings.dialect())
{
    // FDialect is set even when the open fails; the reason is then in FError.
    FDb = DbConnection::open(settings, FName, &FError);
}

ScopedDbConnection::~ScopedDbConnection()
{
    // The member handle is released first so close() can remove the connection.
    FDb = QSqlDatabase();
    DbConnection::close(FName);
}

DbTransaction::DbTransaction(QSqlDatabase db) : FDb(db)
{
    FActive = FDb.transaction();
    // A failed begin leaves FActive false, so commit() later reports this error.
    if (!FActive)
        FError = FDb.lastError().text();
}

DbTransaction::~DbTransaction() { rollback(); }

bool DbTransaction::commit(QString *error)
{
    if (!FActive) {
        // Without a begin error, this is a second commit or a commit after rollback().
        setError(error, FError.isEmpty() ? text("NoTransaction") : FError);
        return false;
    }
    // Cleared before committing so the destructor never rolls back a committed transaction; a
    // failed commit is rolled back right here instead.
    FActive = false;
    if (FDb.commit())
        return true;
    FError = FDb.lastError().text();
    setError(error, FError);
    FDb.rollback();
    return false;
}

void DbTransaction::rollback()
{
    if (!FActive)
        return;
    // Cleared first so the destructor's call after an explicit rollback does nothing.
    FActive = false;
    FDb.rollback();
}
