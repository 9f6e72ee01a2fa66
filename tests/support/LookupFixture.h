#pragma once

// A small hotel in a fresh database of either engine, for the issued-card,
// stay and room lookup tests: the schema from the declaration, the seed
// codes the foreign keys need, and helpers that add rooms, cards and stays.

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/LookupIndexes.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "support/Engines.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The clock of every lookup test: a fixed minute, 30 seconds into it.
QDateTime fixtureNow();

class LookupFixture {
public:
    LookupFixture() = default;
    ~LookupFixture() { close(); }
    LookupFixture(const LookupFixture &) = delete;
    LookupFixture &operator=(const LookupFixture &) = delete;

    // Creates the database as the program does (every table and seed row)
    // and opens it; on failure `error` says why.
    bool create(Engine engine, QString *error);

    QSqlDatabase db() const { return FDb; }
    // Where the database is, for a worker thread's own connection.
    const DbSettings &settings() const { return FSettings; }
    Engine engine() const { return FEngine; }

    // Statements without values run unprepared (PostgreSQL prepares no DDL).
    void exec(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    void setRoomType(int id, bool unlimited, int quota);
    void addRoom(int room, int building, int floor, int roomType, int lockType = 0, const QString &mac = QString(),
                 const QString &switchMac = QString(), int district = 1, const QString &name = QString());
    void addCard(const QString &rom, int type, const QVariant &room, const QDateTime &start, const QDateTime &end,
                 int status = 0, const QString &holder = QStringLiteral("Guest"), const QString &explain = QString());
    void addStay(int room, const QString &rom, bool open = true);

    int count(const QString &sql, const QVariantList &values = {}) { return scalar(sql, values).toInt(); }

    // The small hotel most tests use:
    //   buildings 1 Main, 2 East, 3 West; floors 1, 2, 3 and 127 "G";
    //   room types 1 no limit, 2 two cards, 3 no card at all, 4 limits unset;
    //   rooms 101-104 (building 1, floor 1, stand-alone locks, 101 and 104
    //   sharing power switch SW1), 201 (TCP/IP lock A1B2C3, district 2),
    //   202 (RS-485 lock D4E5F6, building 2), 203 (TCP/IP lock without a
    //   device code), 204 (lock kind 3), 205 (TCP/IP lock on floor G of
    //   building 2), 301 (building 3).
    void buildHotel();

private:
    void close();

    Engine FEngine = Engine::Sqlite;
    QTemporaryDir FDir;
    QString FName;
    QSqlDatabase FDb;
    DbSettings FSettings;
};

// Opens a fixture for the engine of the current test row; skips (or fails
// under CI) when PostgreSQL is not there.
#define OPEN_FIXTURE(fixture, engine)                                                  \
    do {                                                                               \
        REQUIRE_ENGINE(engine);                                                        \
        QString fixtureError;                                                          \
        QVERIFY2((fixture).create((engine), &fixtureError), qPrintable(fixtureError)); \
    } while (0)
