// Command 1040 (card add) for 200 network locks through the command thread
// against the lock server (build/bin/lockserver) on 127.0.0.1: the rooms in
// a SQLite database, one card to every lock per run, the caller waiting for
// the batch's end. Prints locks per second for each run and the median;
// a second figure has every tenth lock refusing (two tries 100 ms apart and
// a waiting-card row each).

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/LookupSupport.h"
#include "network/unt_controls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Locks = 200;
constexpr int Runs = 7;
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
    server.start(QStringLiteral(HOTEL_BIN_DIR "/lockserver"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--home"), home,
                  QStringLiteral("--event-port"), QStringLiteral("0")});
    if (!server.waitForStarted(10000))
        return false;
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(10000))
        line += server.readAllStandardOutput();
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(line));
    *port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    return *port != 0;
}

TTCPIPLockInfos lockList(int round)
{
    TTCPIPLockInfos locks;
    const QDateTime begin = QDateTime::currentDateTime();
    for (int i = 0; i < Locks; ++i) {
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
        locks << entry;
    }
    return locks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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

    DbSettings database;
    database.dbPath = home.filePath(QStringLiteral("lock.db"));
    if (!CreateLockDatabase(database).ok()) {
        std::fprintf(stderr, "database not created\n");
        return 1;
    }
    {
        ScopedDbConnection db(database, QStringLiteral("bench"));
        QSqlDatabase conn = db.database();
        conn.transaction();
        for (int i = 0; i < Locks; ++i)
            LookupSupport::run(conn,
                               QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, "
                                              "locktype, mac, ipadder, room_str) VALUES (?, 1, 1, 1, 0, 1, ?, ?, ?)"),
                               {1000 + i, mac(i), QStringLiteral("127.0.1.%1").arg(i % 250 + 1), QString::number(1000 + i)});
        conn.commit();
    }

    TOperateControl::Options options;
    options.server = [port] { return RemoteServerAddress{QStringLiteral("127.0.0.1"), port, Token}; };
    options.database = [database] { return database; };
    TOperateControl control(options);

    const auto measure = [&](int round) {
        QElapsedTimer clock;
        clock.start();
        const int result = runToEnd(control, CmdAdderUser, lockList(round));
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (result != 1)
            std::fprintf(stderr, "run %d: result %d\n", round, result);
        return Locks / seconds;
    };

    measure(0);   // warm-up: the simulator makes its locks
    std::vector<double> rates;
    for (int round = 1; round <= Runs; ++round) {
        rates.push_back(measure(round));
        std::printf("run %d: %.0f locks/s\n", round, rates.back());
    }
    std::printf("command 1040, %d locks, all accepted: median %.0f locks/s (%.2f ms per lock)\n", Locks,
                median(rates), 1000.0 / median(rates));

    {
        RemoteServerClient client(RemoteServerAddress{QStringLiteral("127.0.0.1"), port, Token});
        client.open();
        for (int i = 0; i < Locks; i += 10)
            client.call(QStringLiteral("Fault"), QJsonObject{{"method", "UDPAddCardUser"}, {"mac", mac(i)},
                                                             {"action", "refuse"}, {"times", 0}});
    }
    const double refusing = measure(Runs + 1);
    std::printf("command 1040, %d locks, every tenth refusing: %.0f locks/s\n", Locks, refusing);

    server.kill();
    server.waitForFinished(5000);
    return 0;
}
