// Issued-card and stay lookups on a large hotel: 50,000 rooms and 200,000
// issued-card rows (a few valid cards per room, the rest revoked), each with
// the stay it opened, in a temporary SQLite database made as the program
// makes it. Each lookup is also run as the same
// SQL through the SQLite C API on the same file (the bare engine): the
// statements the program's call ran are recorded once with their bound
// values, and the peer prepares, binds, steps every row reading every column
// and finalizes them as the program does. Program and peer calls alternate
// in blocks, so a busy machine slows both alike. Prints the median and the
// slowest time per lookup in microseconds and the ratio to the peer, with the
// lookup indexes and, for comparison, a few rounds without them.
//
//   bench_lookups [--rooms N] [--cards N] [--runs N]

#include "BenchSupport.h"
#include "SqlitePeer.h"

#include "hotel/CardLookup.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/LookupIndexes.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "records/StayRecordQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <variant>
#include <vector>

using namespace SqlitePeer;

namespace {

constexpr int ValidCardsPerRoom = 2;
constexpr int RoundsWithoutIndexes = 20;
constexpr int BlockSize = 50;   // calls of one side before the other side's turn
constexpr double GoalRatio = 2.0;
constexpr double GoalMedianUs = 1000.0;

int roomNumber(int i) { return (i / 100 + 1) * 100 + i % 100 + 1; }   // 101..2100 style numbers

QString cardNumber(int i)
{
    return QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper();
}

void fill(const QSqlDatabase &db, const Bench::Args &size)
{
    using Sql::run;
    QSqlDatabase(db).transaction();
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, room_str) "
                                "VALUES (?, ?, ?, ?, 0, 0, ?)"));
    for (int i = 0; i < size.rooms; ++i) {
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
    for (int i = 0; i < size.cards; ++i) {
        const int roomIndex = i % size.rooms;
        const bool valid = i / size.rooms < ValidCardsPerRoom;   // the first rows of every room stay valid
        card.addBindValue(cardNumber(i));
        card.addBindValue(roomNumber(roomIndex));
        card.addBindValue(SqlDate::toSql(now.addDays(-(i / size.rooms) - 1)));
        card.addBindValue(SqlDate::toSql(now.addDays(valid ? 2 : -(i / size.rooms))));
        card.addBindValue(valid ? 0 : 1);
        card.addBindValue(SqlDate::toSql(now.addDays(-(i / size.rooms) - 1)));
        card.exec();
    }
    // The stay each card opened, closed with the card unless it is valid.
    QSqlQuery stay(db);
    stay.prepare(QStringLiteral("INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, "
                                "guestleaveTime, leavetime, enoverride, inputuser, inputtime) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'SYSTEM', ?)"));
    for (int i = 0; i < size.cards; ++i) {
        const bool valid = i / size.rooms < ValidCardsPerRoom;
        const QDateTime in = now.addDays(-(i / size.rooms) - 1);
        stay.addBindValue(QStringLiteral("Guest %1").arg(i));
        stay.addBindValue(QStringLiteral("ID%1").arg(i));
        stay.addBindValue(roomNumber(i % size.rooms));
        stay.addBindValue(cardNumber(i));
        stay.addBindValue(SqlDate::toSql(in));
        stay.addBindValue(SqlDate::toSql(now.addDays(valid ? 2 : -(i / size.rooms))));
        stay.addBindValue(valid ? SqlDate::toSql(QDateTime()) : SqlDate::toSql(now.addDays(-(i / size.rooms))));
        stay.addBindValue(valid ? 0 : 1);
        stay.addBindValue(SqlDate::toSql(in));
        stay.exec();
    }
    QSqlDatabase(db).commit();
}

// ---- Measuring -------------------------------------------------------------

struct Lookup {
    const char *name;
    std::function<void(int)> call;    // the program's lookup of input i
    QHash<int, Recording> recorded;   // what it ran, per input
};

struct Figures {
    double programUs = 0;
    double slowestUs = 0;
    double peerUs = 0;
    double ratio() const { return peerUs > 0 ? programUs / peerUs : 0; }
};

Figures measure(Lookup &lookup, int calls, sqlite3 *programHandle, Peer &peer)
{
    for (int i = 0; i < calls; ++i)
        if (!lookup.recorded.contains(i)) {
            lookup.recorded.insert(i, record(programHandle, [&] { lookup.call(i); }));
            peer.check(lookup.recorded[i]);
        }
    QList<double> program, bare;
    program.reserve(calls);
    bare.reserve(calls);
    QElapsedTimer timer;
    for (int block = 0; block * BlockSize < calls; ++block) {
        const int first = block * BlockSize, last = std::min(calls, first + BlockSize);
        auto runProgram = [&] {
            for (int i = first; i < last; ++i) {
                timer.start();
                lookup.call(i);
                program.append(double(timer.nsecsElapsed()) / 1000.0);
            }
        };
        auto runPeer = [&] {
            for (int i = first; i < last; ++i) {
                const Recording &recording = lookup.recorded[i];
                timer.start();
                peer.replay(recording);
                bare.append(double(timer.nsecsElapsed()) / 1000.0);
            }
        };
        // Alternate which side goes first, so neither always finds the caches warm.
        if (block % 2 == 0) {
            runProgram();
            runPeer();
        } else {
            runPeer();
            runProgram();
        }
    }
    Figures figures;
    figures.programUs = Bench::median(program);
    figures.slowestUs = *std::max_element(program.begin(), program.end());
    figures.peerUs = Bench::median(bare);
    return figures;
}

QList<Figures> runAll(QList<Lookup> &lookups, int calls, sqlite3 *programHandle, Peer &peer)
{
    std::printf("%-32s %12s %12s %12s %8s\n", "lookup", "median us", "slowest us", "C API us", "ratio");
    QList<Figures> all;
    for (Lookup &lookup : lookups) {
        const Figures f = measure(lookup, calls, programHandle, peer);
        std::printf("%-32s %12.1f %12.1f %12.1f %7.2fx\n", lookup.name, f.programUs, f.slowestUs, f.peerUs, f.ratio());
        std::fflush(stdout);
        all.append(f);
    }
    std::printf("(%d calls each)\n", calls);
    return all;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::Args size =
        Bench::parseArgs({50000, 0, 200000, 2000}, Bench::Rooms | Bench::Cards | Bench::Runs,
                         QStringLiteral("Issued-card lookups against the same SQL through the SQLite C API."));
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
    sqlite3 *programHandle = handleOf(db);
    if (!programHandle) {
        std::fprintf(stderr, "the program's connection is not a SQLite handle\n");
        return 1;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        fill(db, size);
        std::printf("SQLite %s, %d rooms, %d issued-card rows (filled in %.1f s), load average %s\n\n",
                    sqlite3_libversion(), size.rooms, size.cards, timer.elapsed() / 1000.0, qPrintable(loadAverage()));
        Peer peer(settings.dbPath);
        if (!peer.isOpen()) {
            std::fprintf(stderr, "peer: cannot open %s\n", qPrintable(settings.dbPath));
            return 1;
        }

        QRandomGenerator random(42);
        QList<QString> cards;
        QList<int> rooms;
        for (int i = 0; i < size.runs; ++i) {
            cards.append(cardNumber(int(random.bounded(quint32(size.cards)))));
            rooms.append(roomNumber(int(random.bounded(quint32(size.rooms)))));
        }
        CardLookup lookup(db);
        QList<Lookup> lookups{
            {"card by number (type)", [&](int i) { lookup.GetCardType(cards.at(i)); }, {}},
            {"card by number (display record)", [&](int i) { lookup.LoadCardInfo(cards.at(i)); }, {}},
            {"valid cards of a room", [&](int i) { lookup.LoadRoomGuestCards(rooms.at(i)); }, {}},
            {"guest-card count of a room", [&](int i) { lookup.GetGuestCardCount(rooms.at(i)); }, {}},
            {"stays of a room",
             [&](int i) {
                 // The stay list of one room over the last year, every state,
                 // read whole as the window lists it.
                 TStayRecordFilter filter;
                 filter.room = QString::number(rooms.at(i));
                 filter.state = TStayRecordFilter::All;
                 filter.checkIn = {QDate::currentDate().addDays(-365), QDate::currentDate()};
                 TStayRecordModel model;
                 model.setFilter(db, filter);
                 while (model.canFetchMore())
                     model.fetchMore();
                 for (int row = 0; row < model.rowCount(); ++row)
                     for (int column = 0; column < model.columnCount(); ++column)
                         model.index(row, column).data();
             },
             {}},
            {"quota check of a room",
             [&](int i) {
                 const int room = rooms.at(i);
                 lookup.CheckGuestCardLimit(std::span<const int>(&room, 1));
             },
             {}},
        };

        std::printf("without the lookup indexes:\n");
        runAll(lookups, std::min(size.runs, RoundsWithoutIndexes), programHandle, peer);
        CreateLookupIndexes(db);
        Sql::run(db, QStringLiteral("ANALYZE"));
        std::printf("\nwith the lookup indexes, load average %s:\n", qPrintable(loadAverage()));
        const QList<Figures> figures = runAll(lookups, size.runs, programHandle, peer);
        std::printf("load average afterwards %s (peer sink %lld)\n\n", qPrintable(loadAverage()), peer.sink());

        double slowestMedian = 0;
        for (int k = 0; k < lookups.size(); ++k) {
            const Figures &f = figures.at(k);
            Bench::printGoal(QStringLiteral("%1 vs SQLite C API").arg(QLatin1String(lookups.at(k).name)),
                             QStringLiteral("<= %1x").arg(GoalRatio), QStringLiteral("%1x").arg(f.ratio(), 0, 'f', 2),
                             f.ratio() <= GoalRatio);
            slowestMedian = std::max(slowestMedian, f.programUs);
        }
        Bench::printGoal(QStringLiteral("slowest lookup median with the lookup indexes"),
                         QStringLiteral("< %1 us").arg(GoalMedianUs),
                         QStringLiteral("%1 us").arg(slowestMedian, 0, 'f', 1), slowestMedian < GoalMedianUs);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
