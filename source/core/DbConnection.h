#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

class SqlDialect;

// Where the database is: section [Client Config] of Tessaryn.ini (ConnType,
// DbPath, ServerName, UserName) and the database password from the secrets
// file. A plain value: copy it into a worker before the worker starts.
struct DbSettings {
    int connType = 0;                                 // 0 SQLite, 1 PostgreSQL
    QString dbPath = QStringLiteral("DB/lock.db");    // as the setting holds it
    QString serverName = QStringLiteral("(local)");   // host, "host:port" or "host,port"
    QString userName;                                 // no built-in server login
    QString password;                                 // never logged or shown
    // The server database. Always "vorniklock" when read from the ini file;
    // tests give their own.
    QString databaseName = QStringLiteral("vorniklock");

    static DbSettings fromIni();
    // Writes ConnType, DbPath, ServerName, UserName to the ini file and the
    // password to the secrets file, as one save (IniFile::saveTogether):
    // both name one database, so neither changes unless both do. inForce is
    // what the settings are saved for (moving the program to the database
    // they name): when it fails, both files get their earlier text back.
    bool save(QString *error = nullptr, const std::function<bool(QString *error)> &inForce = {}) const;

    // The dialect of connType; nullptr when connType is neither 0 nor 1.
    const SqlDialect *dialect() const;

    // The SQLite file as an absolute path: DbPath resolved against the program
    // folder ("\" separators, ".\" and Db/DB handled). Empty when DbPath is
    // empty or climbs out of the program folder.
    QString sqlitePath() const;

    // The server host and port from serverName; "(local)" is the local
    // server's default socket (empty host).
    QString pgHost() const;
    int pgPort() const;   // -1 for the driver's default (5432)

    // "DB/lock.db" or "server/vorniklock" for messages (no password).
    QString describe() const;

    // Why the settings name no usable database (unknown ConnType; a SQLite
    // path that is empty, leaves the program folder or holds a control
    // character; an invalid server database name), for the user; empty when
    // they do.
    QString problem() const;
};

namespace DbConnection {

// What a connection is opened for. Use: the dialect's whole session set-up,
// write-ahead logging included. Inspect: a database not yet known to be the
// program's (the start-up's checks, the connection dialog's test); nothing
// that would change the file on disk.
enum class Purpose { Use, Inspect };

// Opens a connection under the given name for the calling thread, with the
// dialect's session set-up (foreign keys, busy time-out; time zone; WAL for
// Purpose::Use). A missing SQLite file is an error, never created here. On
// failure the connection is removed again and an invalid QSqlDatabase is
// returned.
QSqlDatabase open(const DbSettings &settings, const QString &connectionName, QString *error,
                  Purpose purpose = Purpose::Use);

// Opens a PostgreSQL connection to another database of the same server
// (the maintenance database "postgres" for catalogue work).
QSqlDatabase openServer(const DbSettings &settings, const QString &database, const QString &connectionName,
                        QString *error);

// The settings that open another connection to the database `db` reaches
// (its engine, file or server, database, login): for a worker that must not
// use the caller's connection. Read on the thread that owns db.
DbSettings settingsOf(const QSqlDatabase &db);

// Closes and removes a connection opened by open(); safe for unknown names.
void close(const QString &connectionName);

// A connection name unique in this process ("<prefix>-<n>").
QString uniqueName(const QString &prefix);

// A true file of SQLite's format: its header is SQLite's and its first page
// can be read. Never writes, and a journal or write-ahead log left beside the
// file by an interrupted write does not count against it (SQLite rolls it
// back or replays it at the first ordinary open).
bool IsSqliteFile(const QString &path);

enum class TestResult { Ok, FileMissing, Failed };

// Tries the settings without changing anything: the SQLite file (resolved
// against the program folder) must exist and open as a database; the
// PostgreSQL server must accept the login (checked against its maintenance
// database, so it succeeds before the lock database exists).
TestResult TestConnection(const DbSettings &settings, QString *error = nullptr);

}

// One database connection owned by one scope and one thread: worker threads
// open theirs with the data module's settings (copied before the thread
// starts) and use it only on that thread. Closed and removed when destroyed.
class ScopedDbConnection {
public:
    explicit ScopedDbConnection(const DbSettings &settings, const QString &prefix = QStringLiteral("worker"));
    ~ScopedDbConnection();
    ScopedDbConnection(const ScopedDbConnection &) = delete;
    ScopedDbConnection &operator=(const ScopedDbConnection &) = delete;

    bool isOpen() const { return FDb.isOpen(); }
    const QString &error() const { return FError; }
    QSqlDatabase database() const { return FDb; }
    const SqlDialect *dialect() const { return FDialect; }

private:
    QString FName;
    QSqlDatabase FDb;
    QString FError;
    const SqlDialect *FDialect = nullptr;
};

// A transaction that rolls back unless commit() is called. Statements of the
// transaction run on the same connection; nesting is not supported. For the
// database's own making, upgrade and logon, which report a failure as text;
// the hotel's reads and writes use Sql::Transaction (core/SqlTransaction.h),
// which joins an open transaction and raises DbError.
class DbTransaction {
public:
    explicit DbTransaction(QSqlDatabase db);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    bool isActive() const { return FActive; }
    bool commit(QString *error = nullptr);
    void rollback();
    const QString &error() const { return FError; }

private:
    QSqlDatabase FDb;
    bool FActive = false;
    QString FError;
};
