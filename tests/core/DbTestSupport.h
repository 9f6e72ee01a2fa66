#pragma once

// Shared by the database tests: one throwaway database of either engine.

#include "DbCatalogue.h"
#include "DbConnection.h"
#include "DbCreate.h"
#include "DbSchema.h"
#include "SqlDialect.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The engines as rows of a data-driven test: add the column "connType".
inline void addEngineRows()
{
    QTest::addColumn<int>("connType");
    QTest::newRow("sqlite") << 0;
    QTest::newRow("postgres") << 1;
}

// Settings for a fresh database in the current program folder (SQLite) or a
// uniquely named database on the test server, dropped when this goes.
class TestDatabase {
public:
    explicit TestDatabase(int connType)
    {
        FSettings.connType = connType;
        if (connType == 1) {
            const PgTestServer server = PgTestServer::fromEnvironment();
            FSettings.serverName = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
            FSettings.userName = server.user;
            FSettings.password = server.password;
            FSettings.databaseName = PgTestServer::uniqueDatabaseName(QStringLiteral("hl_test"));
        }
    }
    ~TestDatabase() { drop(); }
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    DbSettings &settings() { return FSettings; }
    const SqlDialect &dialect() const { return *FSettings.dialect(); }
    bool isPostgres() const { return FSettings.connType == 1; }

    // Whether the database exists on the server (PostgreSQL) or as a file.
    bool exists()
    {
        if (!isPostgres())
            return QFileInfo::exists(FSettings.sqlitePath());
        bool found = false;
        withAdmin([&](QSqlDatabase admin) {
            QSqlQuery q(admin);
            q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
            q.addBindValue(FSettings.databaseName);
            found = q.exec() && q.next();
        });
        return found;
    }

    // An empty database (PostgreSQL) or an empty file (SQLite) to build an
    // old schema in from code.
    void createEmpty()
    {
        if (isPostgres()) {
            withAdmin([&](QSqlDatabase admin) {
                QSqlQuery q(admin);
                QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE %1").arg(QuotedDatabaseName(FSettings.databaseName))),
                         qPrintable(q.lastError().text()));
            });
        } else {
            QDir().mkpath(QFileInfo(FSettings.sqlitePath()).absolutePath());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-empty"));
            db.setDatabaseName(FSettings.sqlitePath());
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 0"));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("test-empty"));
        }
    }

    void drop()
    {
        if (!isPostgres() || !PgTestServer::available())
            return;
        withAdmin([&](QSqlDatabase admin) {
            QSqlQuery(admin).exec(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuotedDatabaseName(FSettings.databaseName)));
        });
    }

private:
    template <typename F>
    void withAdmin(F work)
    {
        const QString name = DbConnection::uniqueName(QStringLiteral("test-admin"));
        {
            QString error;
            QSqlDatabase admin = DbConnection::openServer(FSettings, QStringLiteral("postgres"), name, &error);
            QVERIFY2(admin.isOpen(), qPrintable(error));
            work(admin);
        }
        DbConnection::close(name);
    }

    DbSettings FSettings;
};

// Runs one statement, failing the test with the engine's message.
#define EXEC_OK(db, sql)                                                                      \
    do {                                                                                      \
        QSqlQuery q_(db);                                                                     \
        QVERIFY2(q_.exec(sql), qPrintable(q_.lastError().text() + QStringLiteral(": ") + (sql))); \
    } while (0)

inline QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

inline int rowCount(QSqlDatabase db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}
