#pragma once

// A small hotel in a fresh database of either engine, for the issued-card,
// stay and room lookup tests: the schema from the declaration, the seed
// codes the foreign keys need, and helpers that add rooms, cards and stays.

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/LookupIndexes.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

enum class Engine { Sqlite, Postgres };
Q_DECLARE_METATYPE(Engine)

inline const char *engineName(Engine engine) { return engine == Engine::Sqlite ? "sqlite" : "postgres"; }

// The clock of every lookup test: a fixed minute, 30 seconds into it.
inline QDateTime fixtureNow() { return QDateTime(QDate(2024, 5, 10), QTime(12, 0, 30)); }

class LookupFixture {
public:
    LookupFixture() = default;
    ~LookupFixture() { close(); }
    LookupFixture(const LookupFixture &) = delete;
    LookupFixture &operator=(const LookupFixture &) = delete;

    // Creates the database as the program does (every table and seed row)
    // and opens it; on failure `error` says why.
    bool create(Engine engine, QString *error)
    {
        FEngine = engine;
        FName = DbConnection::uniqueName(QStringLiteral("lookup-fixture"));
        if (engine == Engine::Sqlite) {
            FSettings.connType = 0;
            FSettings.dbPath = FDir.filePath(QStringLiteral("lock.db"));
        } else {
            const PgTestServer server = PgTestServer::fromEnvironment();
            FSettings.connType = 1;
            FSettings.serverName = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
            FSettings.userName = server.user;
            FSettings.password = server.password;
            FSettings.databaseName = PgTestServer::uniqueDatabaseName(QStringLiteral("lookups"));
            FDropDatabase = true;
        }
        const DbCreateResult created = CreateLockDatabase(FSettings);
        if (created.status != DbCreateResult::Created) {
            *error = QStringLiteral("creation: ") + created.message;
            return false;
        }
        FDb = DbConnection::open(FSettings, FName, error);
        if (!FDb.isOpen())
            return false;
        try {
            CreateLookupIndexes(FDb);
        } catch (const LookupSupport::DbError &e) {
            *error = e.message();
            return false;
        }
        return true;
    }

    QSqlDatabase db() const { return FDb; }
    // Where the database is, for a worker thread's own connection.
    const DbSettings &settings() const { return FSettings; }
    Engine engine() const { return FEngine; }

    // Statements without values run unprepared (PostgreSQL prepares no DDL).
    void exec(const QString &sql, const QVariantList &values = {})
    {
        if (!values.isEmpty()) {
            LookupSupport::run(FDb, sql, values);
            return;
        }
        QSqlQuery query(FDb);
        if (!query.exec(sql))
            throw LookupSupport::DbError(query.lastError().text());
    }
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return LookupSupport::scalar(FDb, sql, values, QVariant());
    }

    void setRoomType(int id, bool unlimited, int quota)
    {
        exec(QStringLiteral("UPDATE roomtype SET \"Limit\" = ?, cardqty = ? WHERE ID = ?"), {unlimited ? 1 : 0, quota, id});
    }

    void addRoom(int room, int building, int floor, int roomType, int lockType = 0, const QString &mac = QString(),
                 const QString &switchMac = QString(), int district = 1, const QString &name = QString())
    {
        exec(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, mac, "
                            "switchmac, district, room_str) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
             {room, building, floor, roomType, lockType, mac.isNull() ? QVariant() : QVariant(mac),
              switchMac.isNull() ? QVariant() : QVariant(switchMac), district,
              name.isNull() ? QStringLiteral("R%1").arg(room) : name});
    }

    void addCard(const QString &rom, int type, const QVariant &room, const QDateTime &start, const QDateTime &end,
                 int status = 0, const QString &holder = QStringLiteral("Guest"), const QString &explain = QString())
    {
        exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, holder, "
                            "explain, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'SYSTEM', ?)"),
             {rom, type, room, SqlDate::toSql(start), SqlDate::toSql(end), status, holder, explain,
              SqlDate::toSql(fixtureNow())});
    }

    void addStay(int room, const QString &rom, bool open = true)
    {
        exec(QStringLiteral("INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, enoverride, inputtime) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {room, rom, SqlDate::toSql(fixtureNow().addDays(-1)), SqlDate::toSql(fixtureNow().addDays(1)),
              open ? 0 : 1, SqlDate::toSql(fixtureNow().addDays(-1))});
    }

    int count(const QString &sql, const QVariantList &values = {}) { return scalar(sql, values).toInt(); }

    // The small hotel most tests use:
    //   buildings 1 Main, 2 East, 3 West; floors 1, 2, 3 and 127 "G";
    //   room types 1 no limit, 2 two cards, 3 no card at all, 4 limits unset;
    //   rooms 101-104 (building 1, floor 1, stand-alone locks, 101 and 104
    //   sharing power switch SW1), 201 (TCP/IP lock A1B2C3, district 2),
    //   202 (RS-485 lock D4E5F6, building 2), 203 (TCP/IP lock without a
    //   device code), 204 (lock kind 3), 205 (TCP/IP lock on floor G of
    //   building 2), 301 (building 3).
    void buildHotel()
    {
        // The seed rows of a new database: buildings, floors 1-3, room types 1-4.
        const QStringList buildings{QStringLiteral("Main"), QStringLiteral("East"), QStringLiteral("West")};
        for (int n = 1; n <= 3; ++n)
            exec(QStringLiteral("UPDATE building SET building_name = ? WHERE building_id = ?"), {buildings[n - 1], n});
        exec(QStringLiteral("INSERT INTO floor (floor_id, floor_name) VALUES (?, ?)"), {127, QStringLiteral("G")});
        setRoomType(1, true, 1);
        setRoomType(2, false, 2);
        setRoomType(3, false, 0);
        exec(QStringLiteral("UPDATE roomtype SET \"Limit\" = NULL, cardqty = NULL WHERE ID = ?"), {4});
        addRoom(101, 1, 1, 1, 0, QString(), QStringLiteral("SW1"));
        addRoom(102, 1, 1, 2);
        addRoom(103, 1, 1, 3);
        addRoom(104, 1, 1, 4, 0, QString(), QStringLiteral("SW1"));
        addRoom(201, 1, 2, 1, 1, QStringLiteral("A1B2C3"), QString(), 2);
        addRoom(202, 2, 2, 1, 2, QStringLiteral("D4E5F6"));
        addRoom(203, 2, 2, 1, 1, QStringLiteral("  "));
        addRoom(204, 2, 127, 1, 3, QStringLiteral("070809"));
        addRoom(205, 2, 127, 1, 1, QStringLiteral("0A0B0C"));
        addRoom(301, 3, 3, 1);
    }

private:
    bool adminStatement(const QString &sql, QString *error)
    {
        const QString name = DbConnection::uniqueName(QStringLiteral("lookup-admin"));
        bool ok = false;
        {
            QSqlDatabase admin = DbConnection::openServer(FSettings, QStringLiteral("postgres"), name, error);
            if (admin.isOpen()) {
                QSqlQuery query(admin);
                ok = query.exec(sql);
                if (!ok)
                    *error = query.lastError().text();
            }
        }
        DbConnection::close(name);
        return ok;
    }

    void close()
    {
        FDb = QSqlDatabase();
        if (!FName.isEmpty())
            DbConnection::close(FName);
        if (FDropDatabase) {
            QString error;
            adminStatement(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                               .arg(QuotedDatabaseName(FSettings.databaseName)),
                           &error);
        }
    }

    Engine FEngine = Engine::Sqlite;
    QTemporaryDir FDir;
    QString FName;
    QSqlDatabase FDb;
    DbSettings FSettings;
    bool FDropDatabase = false;
};

// Opens a fixture for the engine of the current test row; skips (or fails
// under CI) when PostgreSQL is not there.
#define OPEN_FIXTURE(fixture, engine)                                                                    \
    do {                                                                                                \
        if ((engine) == Engine::Postgres)                                                               \
            REQUIRE_POSTGRES();                                                                         \
        QString fixtureError;                                                                           \
        QVERIFY2((fixture).create((engine), &fixtureError), qPrintable(fixtureError));                  \
    } while (0)

// Adds the "engine" column and one row per engine for each named case.
inline void addEngineColumn() { QTest::addColumn<Engine>("engine"); }
