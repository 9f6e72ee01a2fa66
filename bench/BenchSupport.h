// Shared by the benchmark programs: their command line (--rooms, --locks,
// --cards, --runs, --soak, --records), medians and timing, and the closing
// "goal:" lines that say at a glance where the program stands.
#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <time.h>

namespace Bench {

// The sizes a benchmark runs at. Each program gives its own defaults and says
// which options it takes; an option it does not take keeps its default.
struct Args {
    int rooms = 0;
    int locks = 0;
    int cards = 0;
    int runs = 0;
    int soak = 0;   // seconds
    int records = 0;
};

enum Option { Rooms = 1, Locks = 2, Cards = 4, Runs = 8, Soak = 16, Records = 32 };

// Parses the command line of the running application. Call after the
// QCoreApplication exists. A value that is not a positive whole number stops
// the program with a message, so a typo never runs at a silent default.
inline Args parseArgs(const Args &defaults, int options, const QString &description)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    struct Entry {
        Option option;
        const char *name;
        int Args::*field;
    };
    // clang-format off
    const Entry entries[] = {
        {Rooms, "rooms", &Args::rooms},
        {Locks, "locks", &Args::locks},
        {Cards, "cards", &Args::cards},
        {Runs, "runs", &Args::runs},
        {Soak, "soak", &Args::soak},
        {Records, "records", &Args::records},
    };
    // clang-format on
    QList<QCommandLineOption> added;
    for (const Entry &e : entries) {
        if (!(options & e.option))
            continue;
        added.append(QCommandLineOption(
            QString::fromLatin1(e.name),
            QStringLiteral("How many %1 (default %2).").arg(QString::fromLatin1(e.name)).arg(defaults.*(e.field)),
            QStringLiteral("N")));
        parser.addOption(added.last());
    }
    parser.process(QCoreApplication::arguments());
    Args args = defaults;
    int k = 0;
    for (const Entry &e : entries) {
        if (!(options & e.option))
            continue;
        const QCommandLineOption &option = added.at(k++);
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value <= 0) {
            std::fprintf(stderr, "--%s wants a positive whole number\n", e.name);
            std::exit(2);
        }
        args.*(e.field) = value;
    }
    return args;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2.0;
}

// Wall time of one call, in milliseconds.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A field of this process's /proc/self/status in KiB ("VmRSS", "VmHWM"),
// 0 when unknown.
inline long long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// One line per goal, in the one form every benchmark ends with:
//   goal: <what> <limit> measured <figure> met|not met
inline void printGoal(const QString &what, const QString &limit, const QString &measured, bool met)
{
    std::printf("goal: %s %s measured %s %s\n", qPrintable(what), qPrintable(limit), qPrintable(measured),
                met ? "met" : "not met");
    std::fflush(stdout);
}

// The largest gap between firings of a 1 ms timer on this thread while it
// runs: how long the user-interface thread was blocked at most.
class StallMonitor : public QObject {
public:
    StallMonitor()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        connect(&FTimer, &QTimer::timeout, this, [this] { take(); });
    }
    void start()
    {
        FLongest = 0;
        FLongestWork = 0;
        FSince.start();
        FWorkSince = threadCpuNs();
        FTimer.start();
    }
    // Milliseconds.
    double stop()
    {
        FTimer.stop();
        take();
        return double(FLongest) / 1e6;
    }
    // The most CPU the thread spent in one gap since start(), in ms: the
    // program's own share of a stall, which the machine's other work does
    // not stretch (a thread waiting for a core still counts in the gap).
    double longestWork() const { return double(FLongestWork) / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void take()
    {
        const qint64 work = threadCpuNs();
        FLongest = std::max(FLongest, FSince.nsecsElapsed());
        FLongestWork = std::max(FLongestWork, work - FWorkSince);
        FSince.restart();
        FWorkSince = work;
    }

    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
    qint64 FWorkSince = 0;
    qint64 FLongestWork = 0;
};

}   // namespace Bench
