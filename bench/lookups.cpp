// Issued-card lookups on a large hotel: 2,000 rooms and 200,000 issued-card
// rows (a few valid cards per room, the rest revoked) in a temporary SQLite
// database made as the program makes it. Prints the median and the slowest
// time per lookup in microseconds, with the lookup indexes and, for
// comparison, a few rounds without them. Goal: a median under 1000 us each.

#include "core/CardLookup.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/LookupIndexes.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rooms = 2000;
constexpr int CardRows = 200000;
constexpr int ValidCardsPerRoom = 2;

int roomNumber(int i) { return (i / 100 + 1) * 100 + i % 100 + 1; }   // 101..2100 style numbers

QString cardNumber(int i) { return QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper(); }

void fill(const QSqlDatabase &db)
{
    using LookupSupport::run;
    QSqlDatabase(db).transaction();
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, room_str) "
                                "VALUES (?, ?, ?, ?, 0, 0, ?)"));
    for (int i = 0; i < Rooms; ++i) {
        room.addBindValue(roomNumber(i));
        room.addBindValue(i % 3 + 1);
        room.addBindValue(i % 3 + 1);
        room.addBindValue(i % 4 + 1);
        room.addBindValue(QString::number(roomNumber(i)));
        room.exec();
    }
    run(db, QStringLiteral("UPDATE roomtype SET \"Limit\" = 0, cardqty = 3"));
    QSqlQuery card(db);
    card.prepare(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                "holder, makeuser, inputtime) VALUES (?, 4, ?, ?, ?, ?, 'Guest', 'SYSTEM', ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < CardRows; ++i) {
        const int roomIndex = i % Rooms;
        const bool valid = i / Rooms < ValidCardsPerRoom;   // the first rows of every room stay valid
        card.addBindValue(cardNumber(i));
        card.addBindValue(roomNumber(roomIndex));
        card.addBindValue(SqlDate::toSql(now.addDays(-(i / Rooms) - 1)));
        card.addBindValue(SqlDate::toSql(now.addDays(valid ? 2 : -(i / Rooms))));
        card.addBindValue(valid ? 0 : 1);
        card.addBindValue(SqlDate::toSql(now.addDays(-(i / Rooms) - 1)));
        card.exec();
    }
    QSqlDatabase(db).commit();
}

void measure(const char *name, int rounds, const std::function<void(int)> &lookup)
{
    std::vector<double> micros;
    micros.reserve(rounds);
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        lookup(i);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%-34s median %8.1f us   slowest %9.1f us   (%d lookups)\n", name, micros[micros.size() / 2],
                micros.back(), rounds);
}

void run(CardLookup &lookup, int rounds)
{
    QRandomGenerator random(42);
    auto anyCard = [&](int) { return cardNumber(random.bounded(CardRows)); };
    auto anyRoom = [&](int) { return roomNumber(random.bounded(Rooms)); };
    measure("card by number (type)", rounds, [&](int i) { lookup.GetCardType(anyCard(i)); });
    measure("card by number (display record)", rounds, [&](int i) { lookup.LoadCardInfo(anyCard(i)); });
    measure("valid cards of a room", rounds, [&](int i) { lookup.LoadRoomGuestCards(anyRoom(i)); });
    measure("guest-card count of a room", rounds, [&](int i) { lookup.GetGuestCardCount(anyRoom(i)); });
    measure("quota check of a room", rounds, [&](int i) {
        const int room = anyRoom(i);
        lookup.CheckGuestCardLimit(std::span<const int>(&room, 1));
    });
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    QTemporaryDir home;
    qputenv("TESSARYN_HOME", home.path().toUtf8());

    // The database as the program makes it, less the lookup indexes, which
    // are added after the first rounds to show what they bring.
    Db::SchemaDef withoutLookupIndexes = Db::LockSchema();
    for (Db::TableDef &table : withoutLookupIndexes.tables)
        table.indexes.removeIf([](const Db::IndexDef &index) { return !index.unique; });
    DbSettings settings;
    settings.dbPath = home.filePath(QStringLiteral("DB/lock.db"));
    const DbCreateResult created = CreateLockDatabase(settings, withoutLookupIndexes);
    QString error;
    QSqlDatabase db = created.ok() ? DbConnection::open(settings, QStringLiteral("bench"), &error) : QSqlDatabase();
    if (!db.isOpen()) {
        std::fprintf(stderr, "database: %s%s\n", qPrintable(created.message), qPrintable(error));
        return 1;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        fill(db);
        std::printf("SQLite, %d rooms, %d issued-card rows (filled in %.1f s)\n\n", Rooms, CardRows,
                    timer.elapsed() / 1000.0);
        CardLookup lookup(db);
        std::printf("without the lookup indexes:\n");
        run(lookup, std::min(rounds, 20));
        CreateLookupIndexes(db);
        LookupSupport::run(db, QStringLiteral("ANALYZE"));
        std::printf("\nwith the lookup indexes (goal: median under 1000 us):\n");
        run(lookup, rounds);
    } catch (const LookupSupport::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
