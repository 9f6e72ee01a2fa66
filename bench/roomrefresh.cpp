// The main window's refresh after another workstation's change, in a hotel
// of --rooms rooms (default 50,000) on SQLite: the real window (shown
// offscreen), its 3-second tick, its loader thread. Another connection
// changes 1, 10 or 100 rooms (states, a card, a waiting operation) and moves
// the change flag; then one tick. Prints, over --runs runs:
//   - the longest the user-interface thread was blocked from the tick until
//     the change is shown and that thread is free again, the grid's repaint
//     included (the largest gap between firings of a 1 ms timer):
//     the longest of every run and its median, and the median gap with
//     nothing to do, the machine's share of it;
//   - the median time from the tick until the change is shown (the thread
//     free again) and how often the grid painted;
//   - the same two for a room another workstation adds (the grid lays out
//     again), the first refresh after it included;
// The goal holds the longest stall of every run of every kind of refresh.
//   - the loader's own work (legend, query, difference) off that thread;
//   - today's path for comparison: the room query, the model update and the
//     eight counts of the legend, all on the user-interface thread.

#include "BenchHotel.h"
#include "BenchSupport.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlTransaction.h"
#include "hotel/RoomLookup.h"
#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomRefreshController.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "app/dialogs/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

const TRoomTreeChoice kEverything{{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}}, {}, {}};

// Another workstation changes `count` rooms spread over the hotel: each
// moves on one state; the first gets a guest card and a waiting operation.
void changeRooms(const QSqlDatabase &db, int rooms, int count, int round)
{
    const int step = std::max(1, rooms / count);
    Sql::Transaction transaction(db);
    for (int k = 0; k < count; ++k) {
        const int room = BenchHotel::kFirstRoom + (k * step + round) % rooms;
        Sql::run(db, QStringLiteral("UPDATE roominfo SET roomstate = (roomstate + 1) % 7 WHERE room = ?"), {room});
    }
    const int first = BenchHotel::kFirstRoom + round % rooms;
    const QDateTime now = QDateTime::currentDateTime();
    Sql::run(db,
             QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                            "makeuser, inputtime) VALUES (?, 4, ?, ?, ?, 0, 'SYSTEM', ?)"),
             {QStringLiteral("B%1").arg(round, 7, 10, QLatin1Char('0')), first, SqlDate::toSql(now.addDays(-1)),
              SqlDate::toSql(now.addDays(1)), SqlDate::toSql(now)});
    Sql::run(db, QStringLiteral("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) VALUES (?, '1', 4, 0)"),
             {first});
    transaction.commit();
    Tdm::SetMultiUserUpdateFlag(db);
}

// Another workstation adds a room: the set of shown rooms changes.
void addRoom(const QSqlDatabase &db, int room)
{
    Sql::run(db,
             QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, room_str) "
                            "VALUES (?, 1, 1, 1, 0, ?)"),
             {room, QString::number(room)});
    Tdm::SetMultiUserUpdateFlag(db);
}

bool waitForReload(TMainForm &form, int timeoutMs = 60000)
{
    QEventLoop loop;
    QObject::connect(&form, &TMainForm::roomsReloaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

// What one refresh showed, counted until the window thread is free again.
struct Shown {
    double ms = 0;    // from the call until that thread was free again
    int paints = 0;   // the grid's repaints in that stretch
};

// Counts the grid's repaints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *watched) : FWatched(watched) { watched->installEventFilter(this); }
    ~PaintCounter() override { FWatched->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget *FWatched;
};

// Waits for the refresh's signal and then until the window thread is free
// again: the work the refresh posted (the grid's repaint, a layout, the
// legend's labels) runs in the same blocked stretch, so the stretch ends only
// at the first firing of a 1 ms timer after the signal. A short tail after it
// keeps the stall monitor watching whatever that work posted in turn.
std::optional<Shown> waitUntilFree(TMainForm &form, const QElapsedTimer &since, int timeoutMs = 60000)
{
    constexpr int TailMs = 30;
    PaintCounter counter(form.findChild<TVeldRoomGrid *>()->viewport());
    QEventLoop loop;
    QTimer free;
    free.setTimerType(Qt::PreciseTimer);
    free.setInterval(1);
    Shown shown;
    QObject::connect(&form, &TMainForm::roomsReloaded, &loop, [&free] { free.start(); });
    QObject::connect(&free, &QTimer::timeout, &loop, [&] {
        free.stop();
        shown.ms = double(since.nsecsElapsed()) / 1e6;
        QTimer::singleShot(TailMs, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    if (loop.exec() != 0)
        return std::nullopt;
    shown.paints = counter.paints;
    return shown;
}

// Today's path: the whole reload and the legend's eight counts on this thread.
double todaysPath(const QSqlDatabase &db, TRoomModel &model)
{
    return Bench::timeMs([&] {
        RoomReload(db).fill(model, kEverything, TRoomModel::SortByState);
        RoomLookup rooms(db);
        for (int state = 0; state < kRoomStateCount; ++state)
            rooms.GetRoomCountByState(state);
        rooms.GetTotalRoomCount();
    });
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({50000, 0, 0, 7}, Bench::Rooms | Bench::Runs,
                                              QStringLiteral("Room refresh after another workstation's change."));

    QTemporaryDir folder;
    DbSettings settings;
    QString error;
    if (!BenchHotel::setUpProgramFolder(folder.path(), args.rooms, false, &settings, &error)) {
        std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
        return 1;
    }
    ScopedDbConnection own(settings, QStringLiteral("window"));
    ScopedDbConnection other(settings, QStringLiteral("other workstation"));
    if (!own.isOpen() || !other.isOpen()) {
        std::fprintf(stderr, "cannot open the database: %s%s\n", qPrintable(own.error()), qPrintable(other.error()));
        return 1;
    }

    TMainForm form(nullptr, own.database(), settings);
    form.InitializeItem();
    form.resize(1280, 800);
    form.SetRoomCompositor(TRoomModel::SortByState);
    QElapsedTimer opened;
    opened.start();
    form.show();
    if (!waitForReload(form) || form.roomModel()->rowCount() != args.rooms) {
        std::fprintf(stderr, "the window shows %d rooms\n", form.roomModel()->rowCount());
        return 1;
    }
    const double firstShown = double(opened.nsecsElapsed()) / 1e6;
    form.Timer1Timer();   // takes the change flag's stamp
    if (form.refreshController()->isPending() || form.refreshController()->isUpdating())
        waitForReload(form);

    Bench::StallMonitor monitor;
    std::printf("room refresh after another workstation's change, %d rooms (SQLite), median of %d runs\n", args.rooms,
                args.runs);
    std::printf("  window shown with its first load  %8.2f ms\n", firstShown);
    // The longest stall of every run, its median over the runs and the
    // median time until shown, each run after `change`; none when a refresh
    // did not come.
    struct Stalls {
        double longest = 0, median = 0, shown = 0, work = 0;
        int paints = 0;   // the grid's repaints over the runs
    };
    const auto measure = [&](const std::function<void(int run)> &change) -> std::optional<Stalls> {
        QList<double> stalls, latencies;
        double work = 0;
        int paints = 0;
        for (int run = 0; run < args.runs; ++run) {
            change(run);
            monitor.start();
            QElapsedTimer since;
            since.start();
            form.Timer1Timer();
            const std::optional<Shown> shown = waitUntilFree(form, since);
            if (!shown)
                return std::nullopt;
            latencies.append(shown->ms);
            paints += shown->paints;
            stalls.append(monitor.stop());
            work = std::max(work, monitor.longestWork());
        }
        return Stalls{*std::max_element(stalls.begin(), stalls.end()), Bench::median(stalls), Bench::median(latencies),
                      work, paints};
    };
    // What the user-interface thread's gaps are with nothing to do: the
    // machine's own share of every stall below.
    QList<double> idleGaps;
    for (int run = 0; run < args.runs; ++run) {
        monitor.start();
        QEventLoop idle;
        QTimer::singleShot(250, &idle, &QEventLoop::quit);
        idle.exec();
        idleGaps.append(monitor.stop());
    }
    std::printf("  idle, no refresh:    UI thread blocked at most %7.2f ms (median of the runs; the longest %.2f ms)\n",
                Bench::median(idleGaps), *std::max_element(idleGaps.begin(), idleGaps.end()));
    double worstStall = 0.0, worstWork = 0.0;
    int round = 0;
    for (int count : {1, 10, 100}) {
        const auto refresh = measure([&](int) { changeRooms(other.database(), args.rooms, count, ++round); });
        if (!refresh) {
            std::fprintf(stderr, "the change did not show\n");
            return 1;
        }
        worstStall = std::max(worstStall, refresh->longest);
        worstWork = std::max(worstWork, refresh->work);
        std::printf("  %3d rooms changed: UI thread blocked at most %7.2f ms (median of the runs %7.2f ms; its own "
                    "work at most %6.2f ms), change shown after %8.2f ms, grid painted %d times\n",
                    count, refresh->longest, refresh->median, refresh->work, refresh->shown, refresh->paints);
    }
    // A new room changes the shown set: the model inserts it and the grid
    // lays out again.
    const auto added = measure([&](int run) { addRoom(other.database(), BenchHotel::kFirstRoom + args.rooms + run); });
    if (!added) {
        std::fprintf(stderr, "the new room did not show\n");
        return 1;
    }
    worstStall = std::max(worstStall, added->longest);
    worstWork = std::max(worstWork, added->work);
    std::printf("  1 room added:        UI thread blocked at most %7.2f ms (median of the runs %7.2f ms; its own "
                "work at most %6.2f ms), room shown after %8.2f ms, grid painted %d times\n",
                added->longest, added->median, added->work, added->shown, added->paints);
    // The refreshes that follow rooms added, the first one included.
    const auto afterAdded = measure([&](int) { changeRooms(other.database(), args.rooms, 10, ++round); });
    if (!afterAdded) {
        std::fprintf(stderr, "the change did not show\n");
        return 1;
    }
    worstStall = std::max(worstStall, afterAdded->longest);
    worstWork = std::max(worstWork, afterAdded->work);
    std::printf("   10 rooms changed after rooms were added: blocked at most %7.2f ms (median of the runs %7.2f ms; "
                "its own work at most %6.2f ms), change shown after %8.2f ms, grid painted %d times\n",
                afterAdded->longest, afterAdded->median, afterAdded->work, afterAdded->shown, afterAdded->paints);

    // The loader's share, off the user-interface thread.
    QList<double> loads;
    {
        TRoomLoader loader(settings);
        const TRoomLoadRequest request{kEverything, QDateTime::currentDateTime(), {}};
        loader.load(request);
        for (int run = 0; run < args.runs; ++run) {
            changeRooms(other.database(), args.rooms, 10, ++round);
            loads.append(Bench::timeMs([&] { loader.load(request); }));
        }
    }
    QList<double> today;
    {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        todaysPath(own.database(), model);
        for (int run = 0; run < args.runs; ++run) {
            changeRooms(other.database(), args.rooms, 10, ++round);
            today.append(todaysPath(own.database(), model));
        }
    }
    const double todayMs = Bench::median(today);
    std::printf("  loader's work per refresh (legend, query, difference; its own thread) %8.2f ms\n",
                Bench::median(loads));
    std::printf("  today's path (query + model + 8 counts, all on the UI thread)      %8.2f ms (%.1fx the stall)\n",
                todayMs, todayMs / std::max(worstStall, 0.001));
    std::printf("  the UI thread's own work in its longest gap, over every run and kind: %.2f ms (the rest of a "
                "longer stall is the machine's)\n",
                worstWork);
    Bench::printGoal(QStringLiteral("UI thread blocked by any refresh at %1 rooms (longest of every run)")
                         .arg(args.rooms),
                     QStringLiteral("< 16 ms"), QStringLiteral("%1 ms").arg(worstStall, 0, 'f', 2), worstStall < 16.0);
    return 0;
}
