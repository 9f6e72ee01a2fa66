// Lock reports handled per second with the grid live: the real main window
// (shown offscreen) over a hotel of --rooms rooms (default 3,000; every third
// has a TCP network lock) on SQLite, its network side listening on 127.0.0.1.
// A sender on 127.0.0.1 sends half door states, half card openings (each
// recorded in brushcardlog and put on the event list). First --runs rounds
// of one second at 5,000 datagrams a second, each with the reports handled
// per second and the longest the user-interface thread was blocked (the
// largest gap between firings of a 1 ms timer); then a burst as fast as the
// sender can. Last the capacity: rates held for --soak seconds each (default
// 30), from 5,000 a second up while they hold (down when 5,000 does not),
// the sender paced at the rate tried, where a rate is held when nearly every
// report sent is handled in time, every card opening sent is recorded (the
// recording thread done within 2 s of the last report) and the window is
// never blocked over 50 ms, writing included; with the program's resident
// memory before and after each. Run it
// with --rooms 3000 and --rooms 50000 for both hotel sizes.

#include "BenchHotel.h"
#include "BenchMainWindow.h"
#include "BenchSupport.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "app/dialogs/MainForm.h"
#include "network/MainWindowNetworkSide.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kRate = 5000;   // datagrams a second

// The second of the next round of reports a sender makes.
std::atomic<qint64> NextRoundSecond{QDateTime::currentSecsSinceEpoch()};

// A lock report of bench room index i (a room with a TCP lock: i % 3 == 0)
// at that time.
QByteArray report(int i, bool cardOpening, const QDateTime &now)
{
    const QByteArray mac = QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(8, '0'));
    QByteArray out;
    out.append('\x02').append('\x01').append(cardOpening ? '\x02' : '\x01').append(mac);
    out.append(QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(8, '0')));   // the room's guest card
    out.append(cardOpening ? '2' : '0').append('\x04');
    for (int part : {now.date().year() - 2000, now.date().month(), now.date().day(), now.time().hour(),
                     now.time().minute(), now.time().second()})
        out.append(char(part));
    out.append('\0').append(char(i % 2 ? 3 : 1)).append('\x03');
    return out;
}

// Sends `count` reports of the lock rooms to the port, at `rate` a second
// (0: as fast as it can), on a thread of its own.
class Sender : public QThread {
public:
    Sender(quint16 port, int rooms, int count, int rate) : FPort(port), FRooms(rooms), FCount(count), FRate(rate) {}

protected:
    void run() override
    {
        QUdpSocket socket;
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        // One round of every lock's reports, remade for each further round
        // with a second no round of this run has had: a lock's opening is
        // stored once, so a round repeated with the same time would record
        // nothing new.
        QList<QByteArray> reports;
        int round = -1;
        const auto makeRound = [&](int r) {
            const QDateTime time = QDateTime::fromSecsSinceEpoch(NextRoundSecond++);
            reports.clear();
            for (int i = 0; i < FRooms; i += 3)
                reports << report(i, false, time) << report(i, true, time);
            round = r;
        };
        makeRound(0);
        const int perRound = int(reports.size());
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < FCount; ++k) {
            if (FRate > 0)
                while (clock.nsecsElapsed() < qint64(k) * 1000000000 / FRate)
                    QThread::usleep(200);
            if (k / perRound != round)
                makeRound(k / perRound);
            socket.writeDatagram(reports.at(k % perRound), QHostAddress(QHostAddress::LocalHost), FPort);
        }
    }

private:
    quint16 FPort;
    int FRooms, FCount, FRate;
};

// The resident memory of this process in MiB (VmRSS), 0 when unknown.
double residentMiB() { return double(Bench::statusKiB("VmRSS")) / 1024.0; }

qint64 recordedEvents(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM brushcardlog")) && query.next() ? query.value(0).toLongLong()
                                                                                           : -1;
}

struct Round {
    double handledPerSecond = 0;
    double longestBlockMs = 0;
    quint64 accepted = 0;
    // How long after the last report was handled the recording thread still
    // wrote; it must end within DrainLimitMs for the round to count.
    double recordLagMs = 0;
    bool recorded = false;
};

// Door events are written on a thread of their own, in batches: a rate is
// held only when the writing keeps up, ending within this after the last
// report was handled, not when a backlog grows without end.
constexpr int DrainLimitMs = 2000;

// Sends and waits until every report that arrived is handled.
Round runRound(TMainWindowNetworkSide &side, Bench::StallMonitor &monitor, int rooms, int count, int rate)
{
    const quint64 before = side.datagramCounts().accepted;
    Sender sender(side.eventPort(), rooms, count, rate);
    monitor.start();
    QElapsedTimer clock;
    clock.start();
    sender.start();
    while (!sender.isFinished() || side.waitingReports() > 0
           || (side.datagramCounts().accepted - before < quint64(count) && clock.elapsed() < 60000
               && (!sender.isFinished() || clock.elapsed() < 2000 + qint64(count) * 1000 / std::max(rate, 1000))))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sender.wait();
    // Whatever arrived late is handled too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200 || side.waitingReports() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Round round;
    round.accepted = side.datagramCounts().accepted - before;
    round.handledPerSecond = double(round.accepted) / (double(clock.nsecsElapsed()) / 1e9 - 0.2);
    // The window stays watched while the last events are written.
    QElapsedTimer drain;
    drain.start();
    while (side.unrecordedDoorEvents() > 0 && drain.elapsed() < DrainLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    round.recorded = side.unrecordedDoorEvents() == 0;
    round.recordLagMs = double(drain.nsecsElapsed()) / 1e6;
    round.longestBlockMs = monitor.stop();
    // A backlog left behind is written before the next round, so no round
    // counts another's records.
    while (side.unrecordedDoorEvents() > 0 && drain.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return round;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({3000, 0, 0, 3, 30}, Bench::Rooms | Bench::Runs | Bench::Soak,
                                              QStringLiteral("Lock reports handled per second with the grid live."));

    QTemporaryDir folder;
    DbSettings settings;
    QString error;
    if (!BenchHotel::setUpProgramFolder(folder.path(), args.rooms, true, &settings, &error)) {
        std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
        return 1;
    }
    ScopedDbConnection own(settings, QStringLiteral("window"));
    if (!own.isOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(own.error()));
        return 1;
    }

    // The window's network side as the program makes it, on a free port and
    // asking no lock whether it is online.
    TMainWindowNetworkSide::Options options;
    options.events.port = 0;
    options.onlineCheck.probes.order = {};
    options.db = own.database();
    auto made = std::make_unique<TMainWindowNetworkSide>(options);
    TMainWindowNetworkSide *side = made.get();
    TMainForm form(nullptr, own.database(), settings, nullptr, std::move(made));
    if (!Bench::showMainWindow(form)) {
        std::fprintf(stderr, "the window did not show its rooms\n");
        return 1;
    }

    Bench::StallMonitor monitor;
    std::printf("lock reports with the grid live, %d rooms (%d with TCP locks), SQLite\n", form.roomModel()->rowCount(),
                form.roomModel()->NetLockRoomCount());
    // The user-interface thread's gaps with nothing to do: the machine's own
    // share of every figure below.
    monitor.start();
    {
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    std::printf("  idle, no reports: UI thread blocked at most %6.2f ms\n", monitor.stop());
    QList<double> rates, blocks;
    for (int run = 0; run < args.runs; ++run) {
        const Round round = runRound(*side, monitor, args.rooms, kRate, kRate);
        rates << round.handledPerSecond;
        blocks << round.longestBlockMs;
        std::printf("  %d sent at %d/s: %llu handled, %8.0f a second, UI thread blocked at most %6.2f ms\n", kRate,
                    kRate, static_cast<unsigned long long>(round.accepted), round.handledPerSecond,
                    round.longestBlockMs);
    }
    const Round burst = runRound(*side, monitor, args.rooms, 4 * kRate, 0);
    std::printf("  burst of %d as fast as sent: %llu handled, %8.0f a second, UI thread blocked at most %6.2f ms\n",
                4 * kRate, static_cast<unsigned long long>(burst.accepted), burst.handledPerSecond,
                burst.longestBlockMs);
    std::printf("  dropped: %llu malformed, %llu from another sender, %llu unknown devices\n",
                static_cast<unsigned long long>(side->datagramCounts().malformed),
                static_cast<unsigned long long>(side->datagramCounts().foreignSender),
                static_cast<unsigned long long>(side->unknownDevices()));

    // The capacity: each rate held for the soak's seconds.
    const int soakSeconds = args.soak;
    struct Step {
        int rate = 0;
        Round round;
        qint64 openings = 0, recorded = 0;
        double memoryGrowth = 0;
        bool held = false;
    };
    const auto hold = [&](int rate) {
        Step step;
        step.rate = rate;
        const double memoryBefore = residentMiB();
        const qint64 rowsBefore = recordedEvents(own.database());
        const int count = soakSeconds * rate;
        step.round = runRound(*side, monitor, args.rooms, count, rate);
        step.memoryGrowth = residentMiB() - memoryBefore;
        step.recorded = recordedEvents(own.database()) - rowsBefore;
        // Every second report sent is a card opening.
        step.openings = count / 2;
        step.held = step.round.accepted >= quint64(count) && step.round.handledPerSecond >= 0.98 * rate
                    && step.round.recorded && step.recorded >= step.openings && step.round.longestBlockMs <= 50.0;
        std::printf("  %d s at %d/s: %llu of %d handled, %8.0f a second, UI thread blocked at most %6.2f ms, "
                    "%lld of %lld card openings recorded (the last %.0f ms after), memory %+.1f MiB: %s\n",
                    soakSeconds, rate, static_cast<unsigned long long>(step.round.accepted), count,
                    step.round.handledPerSecond, step.round.longestBlockMs, static_cast<long long>(step.recorded),
                    static_cast<long long>(step.openings), step.round.recordLagMs, step.memoryGrowth,
                    step.held ? "held" : "not held");
        std::fflush(stdout);
        return step;
    };
    std::printf("capacity, each rate for %d s:\n", soakSeconds);
    const quint64 skippedBefore = side->skippedScreenUpdates();
    Step first = hold(kRate);
    Step best = first.held ? first : Step();
    if (first.held) {
        for (int rate = kRate * 3 / 2; rate <= 8 * kRate; rate = rate * 3 / 2) {
            const Step step = hold(rate);
            if (!step.held)
                break;
            best = step;
        }
    } else {
        for (int rate = kRate * 4 / 5; rate >= kRate / 5 && !best.held; rate = rate * 4 / 5) {
            const Step step = hold(rate);
            if (step.held)
                best = step;
        }
    }
    std::printf("  %llu screen updates skipped; event list %d lines\n",
                static_cast<unsigned long long>(side->skippedScreenUpdates() - skippedBefore),
                form.findChild<QTreeWidget *>(QStringLiteral("lvt"))->topLevelItemCount());

    const double rate = Bench::median(rates);
    const double block = *std::max_element(blocks.cbegin(), blocks.cend());
    std::printf("  at 5,000 a second for 1 s: %.0f handled a second (median), UI thread blocked at most %.2f ms\n",
                rate, block);
    // The figure is what the program handled (at the first rate tried when
    // none held); the rate sent bounds it, so a held rate reads a little
    // below the rate it held.
    const Step &shown = best.held ? best : first;
    Bench::printGoal(
        QStringLiteral("reports a second held for %1 s at %2 rooms (98% of those sent handled in time), "
                       "every card opening recorded")
            .arg(soakSeconds)
            .arg(args.rooms),
        QStringLiteral(">= %1 sent").arg(kRate),
        QStringLiteral("%1 handled a second (%2 sent)").arg(shown.round.handledPerSecond, 0, 'f', 0).arg(shown.rate),
        best.held && best.rate >= kRate);
    Bench::printGoal(QStringLiteral("UI thread blocked holding %1/s").arg(kRate), QStringLiteral("<= 50 ms"),
                     QStringLiteral("%1 ms").arg(first.round.longestBlockMs, 0, 'f', 2),
                     first.round.longestBlockMs <= 50.0);
    Bench::printGoal(QStringLiteral("memory growth holding %1/s for %2 s").arg(kRate).arg(soakSeconds),
                     QStringLiteral("<= 20 MiB"), QStringLiteral("%1 MiB").arg(first.memoryGrowth, 0, 'f', 1),
                     first.memoryGrowth <= 20.0);
    form.close();
    return 0;
}
