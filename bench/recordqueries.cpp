// The record queries and statistics on a large hotel, in a temporary
// database made as the program makes it: 50,000 rooms, 200,000 issued cards
// over 400 days and 2 million door records (brushcardlog) over the same 400
// days. On SQLite, or on PostgreSQL when the test server's variables are set
// (HOTELLOCK_PG_HOST, _PORT, _USER, _PASSWORD, as scripts/pg-test-server
// prints them; the database is made there and left for the throwaway
// server). Times, each beside the same SQL through the engine's C API on the
// same database (the bare engine; see SqlitePeer.h, PostgresPeer.h), the
// median of the runs:
// - the door-record search of one room's day and of every room's day, and
//   the duplicate check of a collected record (one already stored);
// - the three statistics: current occupancy, a month's occupancy and the
//   ranking of regular guests;
// - the issued-card query of one day and one week as its window runs it
//   (statement and first rows, then the whole list), and the same without
//   the index on the issue time, to show what it brings.
//
// The door records are held against the bare engine (within 1.5x), and
// every room's day against 50 ms.
//
// HOTELLOCK_BENCH_KEEP=<folder> keeps the filled database there (on
// PostgreSQL: a database named after the sizes on the server) and uses it
// again in the next run of the same sizes, since filling 2 million rows
// (10 million on PostgreSQL) takes minutes.
//
//   bench_recordqueries [--rooms N] [--cards N] [--records N] [--runs N]

#include "BenchSupport.h"
#include "PostgresPeer.h"
#include "SqlitePeer.h"

#include "hotel/CardType.h"
#include "hotel/DoorEventRecords.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "records/CardRecordQuery.h"
#include "records/Statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int Days = 400;
constexpr int FirstRoom = 1000;
constexpr int RoomTypes = 4;
constexpr int BlockSize = 5;   // calls of one side before the other side's turn
constexpr double GoalFirstRowsMs = 100.0;
constexpr double GoalRoomDayMs = 1.0;
constexpr double GoalAllRoomsDayMs = 50.0;
constexpr double GoalDuplicateCheckMs = 1.0;
constexpr double GoalStatisticsMs = 100.0;
constexpr double GoalStatisticsRatio = 1.5;
constexpr double GoalDoorRecordsRatio = 1.5;
const QDate LastDay(2026, 6, 30);
const QDate FirstDay = LastDay.addDays(-Days + 1);

QString cardNumber(int i)
{
    return QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper();
}
QString lockCode(int room) { return QStringLiteral("A1%1").arg(room, 6, 10, QLatin1Char('0')); }

// The bare engine's side of a call: the program's call is run once and
// recorded; what comes back replays the same statements through the C API.
using Replay = std::function<void()>;
using Recorder = std::function<Replay(const std::function<void()> &)>;

bool onPostgres() { return !qEnvironmentVariableIsEmpty("HOTELLOCK_PG_HOST"); }

// Rooms of four types; issued cards spread evenly over the days, a tenth of
// them master cards, the last one per room still valid, about four stays
// per guest; door records spread evenly over the days and the rooms in a
// scattered order, as locks report them.
void fill(const QSqlDatabase &db, const Bench::Args &size)
{
    Sql::Transaction transaction(db);
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, mac, "
                                "room_str) VALUES (?, 1, 1, ?, 0, 1, ?, ?)"));
    for (int i = 0; i < size.rooms; ++i) {
        room.addBindValue(FirstRoom + i);
        room.addBindValue(1 + i % RoomTypes);
        room.addBindValue(lockCode(FirstRoom + i));
        room.addBindValue(QString::number(FirstRoom + i));
        room.exec();
    }
    QSqlQuery card(db);
    card.prepare(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                "holder, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, ?, 'SYSTEM', ?)"));
    const QDateTime first = FirstDay.startOfDay();
    const qint64 cardStep = qint64(Days) * 86400 / size.cards;
    const int guests = std::max(1, size.cards / 4);
    for (int i = 0; i < size.cards; ++i) {
        const QDateTime issued = first.addSecs(cardStep * i);
        card.addBindValue(cardNumber(i));
        card.addBindValue(i % 10 == 0 ? int(ctMaster) : int(ctGuest));
        card.addBindValue(FirstRoom + i % size.rooms);
        card.addBindValue(SqlDate::toSql(issued));
        card.addBindValue(SqlDate::toSql(issued.addDays(2)));
        card.addBindValue(i < size.cards - size.rooms ? 1 : 0);
        card.addBindValue(QStringLiteral("Guest %1").arg(int((quint32(i) * 7919u) % quint32(guests))));
        card.addBindValue(SqlDate::toSql(issued));
        card.exec();
    }
    if (onPostgres()) {
        // Ten million rows one by one would take the server the better part
        // of an hour: the server makes them.
        Sql::run(
            db,
            QStringLiteral(
                "INSERT INTO brushcardlog (brushcardtime, Room, cardno, mac, dooradder, eventtype, cardtype, "
                "holder) SELECT CAST(? AS timestamp) + make_interval(secs => FLOOR(i * CAST(? AS double precision))), "
                "room, UPPER(LPAD(TO_HEX(i % ?), 8, '0')), 'A1' || LPAD(room::text, 6, '0'), 1, "
                "'Card opening', 'Guest card', 'Guest ' || (i % ?) "
                "FROM (SELECT i, ? + (i * 7919) % ? AS room FROM generate_series(CAST(0 AS bigint), ?) AS n(i)) s"),
            {SqlDate::toSql(first), double(Days) * 86400 / size.records, size.cards, guests, FirstRoom, size.rooms,
             size.records - 1});
        transaction.commit();
        return;
    }
    QSqlQuery record(db);
    record.prepare(QStringLiteral("INSERT INTO brushcardlog (brushcardtime, Room, cardno, mac, dooradder, eventtype, "
                                  "cardtype, holder) VALUES (?, ?, ?, ?, 1, 'Card opening', 'Guest card', ?)"));
    const double recordStep = double(Days) * 86400 / size.records;
    for (int i = 0; i < size.records; ++i) {
        const int roomNo = FirstRoom + int((quint32(i) * 2654435761u) % quint32(size.rooms));
        record.addBindValue(SqlDate::toSql(first.addSecs(qint64(recordStep * i))));
        record.addBindValue(roomNo);
        record.addBindValue(cardNumber(i % size.cards));
        record.addBindValue(lockCode(roomNo));
        record.addBindValue(QStringLiteral("Guest %1").arg(i % guests));
        record.exec();
    }
    transaction.commit();
}

// ---- The issued-card query as its window runs it --------------------------

struct ListFigures {
    double firstRowsMs = 0;
    double wholeListMs = 0;
    int rows = 0;
};

ListFigures measureList(const QSqlDatabase &db, int days, int runs)
{
    TCardRecordFilter filter;
    filter.from = LastDay.addDays(-days + 1 - Days / 2);
    filter.to = LastDay.addDays(-Days / 2);
    QList<double> first, whole;
    ListFigures figures;
    for (int i = 0; i < runs; ++i) {
        TCardRecordModel model;
        first << Bench::timeMs([&] {
            model.setFilter(db, filter);
            model.index(0, 0).data();
        });
        whole << first.last() + Bench::timeMs([&] {
                     while (model.canFetchMore())
                         model.fetchMore();
                 });
        figures.rows = model.rowCount();
    }
    figures.firstRowsMs = Bench::median(first);
    figures.wholeListMs = Bench::median(whole);
    return figures;
}

void printList(const char *what, const ListFigures &f)
{
    std::printf("  %-28s first rows %8.2f ms   whole list %8.2f ms   (%d rows)\n", what, f.firstRowsMs, f.wholeListMs,
                f.rows);
}

// ---- The program beside the bare engine -----------------------------------

struct Call {
    const char *name;
    std::function<int(int)> run;   // the program's call for input i; the rows it gave
    QHash<int, Replay> recorded;   // the same through the bare engine, per input
};

struct Figures {
    double programMs = 0;
    double peerMs = 0;
    int rows = 0;
    double ratio() const { return peerMs > 0 ? programMs / peerMs : 0; }
};

Figures measure(Call &call, int runs, const Recorder &recorder)
{
    Figures figures;
    for (int i = 0; i < runs; ++i)
        if (!call.recorded.contains(i))
            call.recorded.insert(i, recorder([&] { figures.rows = call.run(i); }));
    QList<double> program, bare;
    QElapsedTimer timer;
    for (int block = 0; block * BlockSize < runs; ++block) {
        const int first = block * BlockSize, last = std::min(runs, first + BlockSize);
        auto runProgram = [&] {
            for (int i = first; i < last; ++i) {
                timer.start();
                call.run(i);
                program.append(double(timer.nsecsElapsed()) / 1e6);
            }
        };
        auto runPeer = [&] {
            for (int i = first; i < last; ++i) {
                timer.start();
                call.recorded[i]();
                bare.append(double(timer.nsecsElapsed()) / 1e6);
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
    figures.programMs = Bench::median(program);
    figures.peerMs = Bench::median(bare);
    return figures;
}

QList<Figures> runAll(QList<Call> &calls, int runs, const Recorder &recorder)
{
    std::printf("  %-34s %12s %12s %8s %8s\n", "query", "program ms", "bare ms", "ratio", "rows");
    QList<Figures> all;
    for (Call &call : calls) {
        const Figures f = measure(call, runs, recorder);
        std::printf("  %-34s %12.3f %12.3f %7.2fx %8d\n", call.name, f.programMs, f.peerMs, f.ratio(), f.rows);
        std::fflush(stdout);
        all.append(f);
    }
    return all;
}

// Every row of a statement, every column read, as a window's grid reads it.
int readAll(const QSqlDatabase &db, const TBoundSql &bound)
{
    QSqlQuery query = Sql::run(db, bound.sql, bound.values);
    const int columns = query.record().count();
    int rows = 0;
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    return rows;
}

QString milliseconds(double ms) { return QStringLiteral("%1 ms").arg(ms, 0, 'f', 3); }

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
        Bench::parseArgs({50000, 0, 200000, 20, 0, 2000000}, Bench::Rooms | Bench::Cards | Bench::Records | Bench::Runs,
                         QStringLiteral("Door-record, statistics and issued-card queries on a large hotel, beside the "
                                        "same SQL through the engine's C API."));
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("HOTELLOCK_BENCH_KEEP");
    const QDir home(kept.isEmpty() ? temporary.path() : kept);
    home.mkpath(QStringLiteral("."));
    qputenv("TESSARYN_HOME", home.path().toUtf8());
    const QString sizes = QStringLiteral("%1_%2_%3").arg(size.rooms).arg(size.cards).arg(size.records);
    const QString filledMark =
        home.filePath(QStringLiteral("filled-%1-%2").arg(onPostgres() ? "postgres" : "sqlite", sizes));
    const bool reuse = !kept.isEmpty() && QFile::exists(filledMark);
    DbSettings settings;
    settings.dbPath = home.filePath(QStringLiteral("DB/lock.db"));
    if (onPostgres()) {
        settings.connType = 1;
        settings.serverName =
            qEnvironmentVariable("HOTELLOCK_PG_HOST") + u':' + qEnvironmentVariable("HOTELLOCK_PG_PORT");
        settings.userName = qEnvironmentVariable("HOTELLOCK_PG_USER");
        settings.password = qEnvironmentVariable("HOTELLOCK_PG_PASSWORD");
        settings.databaseName = kept.isEmpty()
                                    ? QStringLiteral("bench_records_%1").arg(QCoreApplication::applicationPid())
                                    : QStringLiteral("bench_records_%1").arg(sizes);
    }
    const DbCreateResult created = CreateLockDatabase(settings);
    QString error;
    QSqlDatabase db = created.ok() ? DbConnection::open(settings, QStringLiteral("bench"), &error) : QSqlDatabase();
    if (!db.isOpen()) {
        std::fprintf(stderr, "database: %s%s\n", qPrintable(created.message), qPrintable(error));
        return 1;
    }
    try {
        QSqlQuery analyze(db);
        double fillMs = 0;
        if (reuse) {
            // A run before dropped the index of the issue time at its end.
            if (!analyze.exec(QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS ix_makecardrecord_inputtime ON makecardrecord (inputtime)")))
                throw DbError(analyze.lastError().text());
        } else {
            fillMs = Bench::timeMs([&] { fill(db, size); });
            // Statistics for the planners, as a running database has them (a
            // server's VACUUM cannot be a prepared statement).
            if (!analyze.exec(onPostgres() ? QStringLiteral("VACUUM ANALYZE brushcardlog, makecardrecord, roominfo")
                                           : QStringLiteral("ANALYZE")))
                throw DbError(analyze.lastError().text());
            if (!kept.isEmpty()) {
                QFile mark(filledMark);
                mark.open(QIODevice::WriteOnly);
            }
        }

        // The bare engine on the same database.
        std::unique_ptr<SqlitePeer::Peer> sqlitePeer;
        std::unique_ptr<PostgresPeer::Peer> postgresPeer;
        Recorder recorder;
        QString engine;
        if (onPostgres()) {
            PGconn *programHandle = PostgresPeer::handleOf(db);
            if (!programHandle) {
                std::fprintf(stderr, "peer: no libpq connection under the program's (handle %s)\n",
                             db.driver()->handle().typeName());
                return 1;
            }
            // libpq alone on the program's own connection: its session set-up
            // (date style, time zone) holds for both sides, and both talk to
            // one server process. Two connections of their own differ by up
            // to a third for a call of a fifth of a millisecond.
            postgresPeer = std::make_unique<PostgresPeer::Peer>(programHandle);
            PostgresPeer::Peer *peer = postgresPeer.get();
            recorder = [programHandle, peer](const std::function<void()> &call) -> Replay {
                const PostgresPeer::Recording recording = PostgresPeer::record(programHandle, call);
                peer->replay(recording);
                return [peer, recording] { peer->replay(recording); };
            };
            engine = QStringLiteral("PostgreSQL %1 (libpq)").arg(PQserverVersion(programHandle));
        } else {
            sqlite3 *programHandle = SqlitePeer::handleOf(db);
            sqlitePeer = std::make_unique<SqlitePeer::Peer>(settings.sqlitePath());
            if (!programHandle || !sqlitePeer->isOpen()) {
                std::fprintf(stderr, "peer: no SQLite handle beside the program's\n");
                return 1;
            }
            SqlitePeer::Peer *peer = sqlitePeer.get();
            recorder = [programHandle, peer](const std::function<void()> &call) -> Replay {
                const SqlitePeer::Recording recording = SqlitePeer::record(programHandle, call);
                peer->check(recording);
                return [peer, recording] { peer->replay(recording); };
            };
            engine = QStringLiteral("SQLite %1 (C API)").arg(QLatin1String(sqlite3_libversion()));
        }
        std::printf("%s, %d rooms, %d issued cards, %d door records over %d days (%s), %d runs each, "
                    "load average %s\n\n",
                    qPrintable(engine), size.rooms, size.cards, size.records, Days,
                    reuse ? "kept from a run before" : qPrintable(QStringLiteral("filled in %1 s").arg(fillMs / 1000)),
                    size.runs, qPrintable(loadAverage()));

        // Inputs: a stored record each, to collect again, and its room and
        // day to search.
        QRandomGenerator random(42);
        QList<int> rooms;
        QList<QDate> days;
        QList<TNetworkLockRecords> collected;
        for (int i = 0; i < size.runs; ++i) {
            QSqlQuery stored =
                Sql::run(db,
                         QStringLiteral(
                             "SELECT brushcardtime, Room, cardno, mac, eventtype FROM brushcardlog WHERE ID = ?"),
                         {1 + int(random.bounded(quint32(size.records)))});
            if (!stored.next())
                throw DbError(QStringLiteral("no door record to collect again"));
            TNetworkLockRecords event;
            event.BrushCardTime = SqlDate::fromSql(stored.value(0)).toString(QLatin1String(SqlDate::Format));
            event.RoomNumber = stored.value(1).toInt();
            event.CardNumber = stored.value(2).toString();
            event.MACAddress = stored.value(3).toString();
            event.EventType = stored.value(4).toString();
            collected << event;
            rooms << event.RoomNumber;
            days << SqlDate::fromSql(stored.value(0)).date();
        }
        const QDate monthFrom = LastDay.addDays(-Days / 2), monthTo = monthFrom.addDays(29);

        QList<Call> doorCalls{
            {"door records: one room's day",
             [&](int i) { return FindDoorEvents(db, days.at(i), days.at(i), {rooms.at(i)}).rowCount(); },
             {}},
            {"door records: every room's day",
             [&](int i) { return FindDoorEvents(db, days.at(i), days.at(i), {}).rowCount(); },
             {}},
            {"door records: duplicate check",
             [&](int i) {
                 if (SaveCollectedDoorEvent(db, collected.at(i)) != TDoorEventSave::AlreadyStored)
                     throw DbError(QStringLiteral("a stored record was not found as stored"));
                 return 1;
             },
             {}},
        };
        QList<Call> statisticsCalls{
            {"statistics: current occupancy", [&](int) { return int(Statistics::CurrentOccupancy(db).size()); }, {}},
            {"statistics: a month's occupancy",
             [&](int) { return int(Statistics::PeriodOccupancy(db, monthFrom, monthTo, TGuestState::All).size()); },
             {}},
            {"statistics: regular guests", [&](int) { return readAll(db, Statistics::Ranking(QString())); }, {}},
        };
        std::printf("Door records:\n");
        const QList<Figures> door = runAll(doorCalls, size.runs, recorder);
        std::printf("Statistics:\n");
        // As many runs as the door records: a statistics call takes tens of
        // milliseconds, and with five runs in one block the side that went
        // first took whatever the machine or the server was busy with then
        // (the ratio wandered 0.66-1.76x between runs of the same build).
        const int statisticsRuns = std::max(10, size.runs);
        const QList<Figures> statistics = runAll(statisticsCalls, statisticsRuns, recorder);

        std::printf("Issued-card query, with the index on the issue time:\n");
        const ListFigures day = measureList(db, 1, size.runs);
        const ListFigures week = measureList(db, 7, size.runs);
        printList("one day", day);
        printList("one week", week);
        if (!analyze.exec(QStringLiteral("DROP INDEX ix_makecardrecord_inputtime")))
            throw DbError(analyze.lastError().text());
        std::printf("Without it:\n");
        printList("one day", measureList(db, 1, qMax(1, size.runs / 4)));
        printList("one week", measureList(db, 7, qMax(1, size.runs / 4)));
        std::printf("\n");

        std::printf("load average afterwards %s\n", qPrintable(loadAverage()));
        for (int k = 0; k < doorCalls.size(); ++k) {
            const Figures &f = door.at(k);
            Bench::printGoal(QLatin1String(doorCalls.at(k).name) + QStringLiteral(" vs the bare engine"),
                             QStringLiteral("<= %1x").arg(GoalDoorRecordsRatio),
                             QStringLiteral("%1x").arg(f.ratio(), 0, 'f', 2), f.ratio() <= GoalDoorRecordsRatio);
        }
        Bench::printGoal(QStringLiteral("door records of one room's day"), QStringLiteral("< %1 ms").arg(GoalRoomDayMs),
                         milliseconds(door.at(0).programMs), door.at(0).programMs < GoalRoomDayMs);
        Bench::printGoal(QStringLiteral("door records of every room's day"),
                         QStringLiteral("< %1 ms").arg(GoalAllRoomsDayMs), milliseconds(door.at(1).programMs),
                         door.at(1).programMs < GoalAllRoomsDayMs);
        Bench::printGoal(QStringLiteral("duplicate check of a collected door record"),
                         QStringLiteral("< %1 ms").arg(GoalDuplicateCheckMs), milliseconds(door.at(2).programMs),
                         door.at(2).programMs < GoalDuplicateCheckMs);
        for (int k = 0; k < statisticsCalls.size(); ++k) {
            const Figures &f = statistics.at(k);
            const QString name = QLatin1String(statisticsCalls.at(k).name);
            Bench::printGoal(name, QStringLiteral("< %1 ms").arg(GoalStatisticsMs), milliseconds(f.programMs),
                             f.programMs < GoalStatisticsMs);
            Bench::printGoal(name + QStringLiteral(" vs the bare engine"),
                             QStringLiteral("<= %1x").arg(GoalStatisticsRatio),
                             QStringLiteral("%1x").arg(f.ratio(), 0, 'f', 2), f.ratio() <= GoalStatisticsRatio);
        }
        Bench::printGoal(QStringLiteral("issued-card query of one week, first rows shown"),
                         QStringLiteral("< %1 ms").arg(GoalFirstRowsMs),
                         QStringLiteral("%1 ms").arg(week.firstRowsMs, 0, 'f', 2), week.firstRowsMs < GoalFirstRowsMs);
        std::printf("(peer sink %lld)\n", sqlitePeer ? sqlitePeer->sink() : postgresPeer->sink());
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
