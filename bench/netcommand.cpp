// Command 1040 (card add) to every network lock through the command thread
// against the lock server (build/bin/lockserver) on 127.0.0.1, the rooms in a
// SQLite database. The command thread looks each lock up by its device code,
// so the cost per lock must not grow with the rooms that have no network
// lock. Two databases with the same locks, each with its own command thread:
//   1. only the lock rooms stored;
//   2. the other rooms too (locktype 0, no device code), ANALYZEd;
// their runs by turns; then the second with its device-code index dropped
// (the lookup scans every room).
// Each prints ms per lock (wall), the program's CPU and the lock server's CPU
// per lock. A last figure has every tenth lock refusing (two tries 100 ms
// apart and a waiting-card row each).

#include "BenchLockServer.h"
#include "BenchSupport.h"

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/SqlStatements.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/NetworkLockRule.h"
#include "network/unt_controls.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

const QString Token = QStringLiteral("bench-token");

QString mac(int i) { return QStringLiteral("BE%1").arg(i, 6, 16, QLatin1Char('0')).toUpper(); }

// Ends the event loop at the end of the command it follows, keeping its result.
class EndOfCommand : public INetworkCommandListener {
public:
    explicit EndOfCommand(QEventLoop &loop) : FLoop(loop) {}
    int result = 0;

    void networkCommandNotice(const TNetworkCommandNotice &notice) override
    {
        if (notice.message == CommandNotice::CommandEnded) {
            result = notice.result;
            FLoop.quit();
        }
    }

private:
    QEventLoop &FLoop;
};

// Hands the command over and runs the event loop until it ends: its result,
// 0 when nothing was sent. The notices arrive as queued calls, so none is
// missed before the loop runs.
int runToEnd(TOperateControl &control, int command, TTCPIPLockInfos locks)
{
    QEventLoop loop;
    EndOfCommand end(loop);
    if (!control.doIt(command, std::move(locks), &end))
        return 0;
    loop.exec();
    return end.result;
}

bool startServer(QProcess &server, const QString &home, quint16 *port)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    return Bench::startLockServer(server, home, 0, port);
}

TTCPIPLockInfos lockList(int locks, int round)
{
    TTCPIPLockInfos list;
    const QDateTime begin = QDateTime::currentDateTime();
    for (int i = 0; i < locks; ++i) {
        TNetworkLockInfo entry;
        entry.DeviceType = 1;
        entry.Room = 1000 + i;
        entry.Mac = mac(i);
        entry.IpAdder = QStringLiteral("127.0.1.%1").arg(i % 250 + 1);
        entry.CardNumber = QString::number(100000 + round);
        entry.CardType = 4;
        entry.UserCardType = 4;
        entry.DoorNumber = 1;
        entry.BegDateTime = begin;
        entry.EndDateTime = begin.addDays(2);
        list << entry;
    }
    return list;
}

// CPU seconds (user + system) of this process.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user + system) of another process, from /proc/<pid>/stat.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces: state is
    // field 3, utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The lookup the command thread runs for each lock (NetworkLockLists::
// GetRoomByLockMac), for its query plan.
QString lockLookupSql()
{
    return QStringLiteral("SELECT room FROM roominfo WHERE %1 AND UPPER(mac) = ? ORDER BY ID")
        .arg(NetworkLockRule::sqlCondition());
}

void printPlan(QSqlDatabase db, const char *stage)
{
    QSqlQuery plan(db);
    plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + lockLookupSql());
    plan.addBindValue(mac(0));
    if (!plan.exec()) {
        std::printf("  plan (%s): not read\n", stage);
        return;
    }
    while (plan.next())
        std::printf("  plan (%s): %s\n", stage, qPrintable(plan.value(3).toString()));
}

// The lookup alone, on the bench's own connection: median µs per lock over
// the runs, every lock looked up once per run.
double lookupMicroseconds(QSqlDatabase db, int locks, int runs)
{
    NetworkLockLists lists(db);
    QList<double> perLock;
    for (int run = 0; run < runs; ++run)
        perLock << Bench::timeMs([&] {
                       for (int i = 0; i < locks; ++i)
                           if (!lists.GetRoomByLockMac(mac(i).toLower()).found())
                               std::fprintf(stderr, "lock %d not found\n", i);
                   }) * 1000.0
                       / locks;
    return Bench::median(perLock);
}

struct StageFigures {
    double wallMs = 0;      // per lock, median of the runs
    double programMs = 0;   // CPU per lock, median
    double serverMs = 0;    // lock server CPU per lock, median
};

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({50000, 1000, 0, 3}, Bench::Rooms | Bench::Locks | Bench::Runs,
                                              QStringLiteral("Card commands to network locks among many rooms."));
    const int locks = args.locks;
    const int plainRooms = qMax(0, args.rooms - locks);

    QTemporaryDir home;
    {
        QFile secrets(home.filePath(QStringLiteral("Tessaryn.secrets")));
        if (!secrets.open(QIODevice::WriteOnly))
            return 1;
        secrets.write("[LockServer]\nToken=" + Token.toUtf8() + "\n");
    }
    QProcess server;
    quint16 port = 0;
    if (!startServer(server, home.path(), &port)) {
        std::fprintf(stderr, "the lock server did not start (%s)\n", HOTEL_BIN_DIR "/lockserver");
        return 1;
    }

    // Two databases with the same locks: one holds only their rooms, the
    // other the other rooms too (ANALYZEd, written back from the log into the
    // file, as a hotel's database stands after a while). Each has its own
    // command thread, and the runs go by turns, so drift of the machine
    // falls on both alike.
    const auto makeDatabase = [&](const QString &file, int others, DbSettings *settings) {
        settings->dbPath = home.filePath(file);
        if (!CreateLockDatabase(*settings).ok())
            return false;
        ScopedDbConnection fill(*settings, QStringLiteral("bench-fill"));
        QSqlDatabase conn = fill.database();
        conn.transaction();
        for (int i = 0; i < locks; ++i)
            Sql::run(conn,
                     QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, "
                                    "locktype, mac, ipadder, room_str) VALUES (?, 1, 1, 1, 0, 1, ?, ?, ?)"),
                     {1000 + i, mac(i), QStringLiteral("127.0.1.%1").arg(i % 250 + 1), QString::number(1000 + i)});
        QSqlQuery insert(conn);
        insert.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, "
                                      "mac, room_str) VALUES (?, 1, 1, 1, ?, 0, '', ?)"));
        for (int i = 0; i < others; ++i) {
            insert.addBindValue(100000 + i);
            insert.addBindValue(i % 7);
            insert.addBindValue(QString::number(100000 + i));
            if (!insert.exec())
                return false;
        }
        conn.commit();
        if (others > 0) {
            Sql::run(conn, QStringLiteral("ANALYZE"));
            Sql::run(conn, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        return true;
    };
    DbSettings aloneDb, crowdedDb;
    if (!makeDatabase(QStringLiteral("alone.db"), 0, &aloneDb)
        || !makeDatabase(QStringLiteral("crowded.db"), plainRooms, &crowdedDb)) {
        std::fprintf(stderr, "database not created\n");
        return 1;
    }

    const auto control = [port](const DbSettings &database) {
        TOperateControl::Options options;
        options.server = [port] { return RemoteServerAddress{QStringLiteral("127.0.0.1"), port, Token}; };
        options.database = [database] { return database; };
        return std::make_unique<TOperateControl>(options);
    };
    const std::unique_ptr<TOperateControl> aloneControl = control(aloneDb);
    const std::unique_ptr<TOperateControl> crowdedControl = control(crowdedDb);

    int round = 0;
    const auto measure = [&](TOperateControl &to) {
        const double cpuBefore = ownCpuSeconds(), serverBefore = processCpuSeconds(server.processId());
        const double ms = Bench::timeMs([&] {
            const int result = runToEnd(to, CmdAdderUser, lockList(locks, ++round));
            if (result != 1)
                std::fprintf(stderr, "run %d: result %d\n", round, result);
        });
        StageFigures f;
        f.wallMs = ms / locks;
        f.programMs = (ownCpuSeconds() - cpuBefore) * 1000.0 / locks;
        f.serverMs = (processCpuSeconds(server.processId()) - serverBefore) * 1000.0 / locks;
        return f;
    };
    struct Runs {
        QList<double> wall, program, serverCpu;
        void add(const StageFigures &f)
        {
            wall << f.wallMs;
            program << f.programMs;
            serverCpu << f.serverMs;
        }
        StageFigures median() const { return {Bench::median(wall), Bench::median(program), Bench::median(serverCpu)}; }
    };
    const auto report = [&](const char *what, const StageFigures &median, const DbSettings &database) {
        ScopedDbConnection look(database, QStringLiteral("bench-look"));
        std::printf("lock lookup by device code, %s: %.1f us per lock\n", what,
                    lookupMicroseconds(look.database(), locks, args.runs));
        std::printf("command 1040, %d locks, %s: %.3f ms per lock (%.0f locks/s); CPU per lock: program %.3f ms, "
                    "lock server %.3f ms\n",
                    locks, what, median.wallMs, 1000.0 / median.wallMs, median.programMs, median.serverMs);
        std::fflush(stdout);
    };

    // Warm-up: the simulator makes its locks, each thread opens its database.
    measure(*aloneControl);
    measure(*crowdedControl);
    const QString among = QStringLiteral("among %1 other rooms").arg(plainRooms);
    {
        ScopedDbConnection alonePlan(aloneDb, QStringLiteral("bench-plan")),
            crowdedPlan(crowdedDb, QStringLiteral("bench-plan"));
        printPlan(alonePlan.database(), "locks only");
        printPlan(crowdedPlan.database(), qPrintable(among));
    }
    Runs aloneRuns, crowdedRuns;
    for (int run = 1; run <= args.runs; ++run) {
        // Each run in turn goes first, so neither always follows the other.
        StageFigures a, c;
        if (run % 2) {
            a = measure(*aloneControl);
            c = measure(*crowdedControl);
        } else {
            c = measure(*crowdedControl);
            a = measure(*aloneControl);
        }
        aloneRuns.add(a);
        crowdedRuns.add(c);
        std::printf("  run %d: %.3f ms per lock alone, %.3f ms %s\n", run, a.wallMs, c.wallMs, qPrintable(among));
    }
    const StageFigures alone = aloneRuns.median();
    const StageFigures crowded = crowdedRuns.median();
    report("only lock rooms stored", alone, aloneDb);
    report(qPrintable(among + QStringLiteral(", with the index")), crowded, crowdedDb);

    {
        RemoteServerClient client(RemoteServerAddress{QStringLiteral("127.0.0.1"), port, Token});
        client.open();
        for (int i = 0; i < locks; i += 10)
            client.call(QStringLiteral("Fault"),
                        QJsonObject{{"method", "UDPAddCardUser"}, {"mac", mac(i)}, {"action", "refuse"}, {"times", 0}});
        const StageFigures refusing = measure(*crowdedControl);
        std::printf("command 1040, %d locks %s, every tenth refusing: %.0f locks/s\n", locks, qPrintable(among),
                    1000.0 / refusing.wallMs);
        client.call(QStringLiteral("ClearFaults"), QJsonObject{});
    }

    // Today's figure on the same data: the lookup without its index.
    {
        ScopedDbConnection drop(crowdedDb, QStringLiteral("bench-drop"));
        Sql::run(drop.database(), QStringLiteral("DROP INDEX ix_roominfo_mac"));
        Sql::run(drop.database(), QStringLiteral("ANALYZE"));
        printPlan(drop.database(), "without the index");
    }
    Runs unindexedRuns;
    for (int run = 1; run <= args.runs; ++run)
        unindexedRuns.add(measure(*crowdedControl));
    const StageFigures unindexed = unindexedRuns.median();
    report(qPrintable(among + QStringLiteral(", without the index")), unindexed, crowdedDb);
    std::printf("the index makes a lock %.1fx cheaper among %d other rooms\n", unindexed.wallMs / crowded.wallMs,
                plainRooms);

    server.kill();
    server.waitForFinished(5000);

    const double ratio = crowded.wallMs / alone.wallMs;
    Bench::printGoal(QStringLiteral("per-lock cost with %1 other rooms vs without").arg(plainRooms),
                     QStringLiteral("<= 1.2x"), QStringLiteral("%1x").arg(ratio, 0, 'f', 2), ratio <= 1.2);
    return 0;
}
