// Room grid figures for a large hotel (--rooms, default 50,000): the room
// query on a SQLite database with the model fill (first load and a reload in
// place), the same first load as the program does it (the loader thread's
// query and its rooms, which the model on the user-interface thread takes
// over), the model fill alone,
// the model taking a refresh's difference of 100 rooms, the bare engine
// (the SQLite C API) running the loader's statements, laying the grid out,
// and one full repaint of a 1280 x 800 grid. Then the same first load at
// four times the rooms, for the cost per room as the hotel grows, compared
// like with like: the two sizes in turn within each run, at both with the
// memory of the run before reused, and at both with fresh memory from the
// system (MemoryChoice); with the bare engine's own figure at both; and the
// main window as it opens after logon, until its grid shows the rooms, each
// run in a fresh process of its own (the
// program's CPU time, which the machine's other work does not stretch, and
// the wall time). Prints the median of several runs (--runs) in ms.

#include "BenchHotel.h"
#include "BenchMainWindow.h"
#include "BenchSupport.h"
#include "SqlitePeer.h"

#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomQuery.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "app/dialogs/MainForm.h"
#include "core/DbCreate.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"
#include "core/dialogs/LogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <malloc.h>
#include <sys/resource.h>

namespace {

// Set in the child process that times one logon: the program folder.
constexpr char kLogonChild[] = "BENCH_ROOMGRID_LOGON_FOLDER";

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct LoadFigures {
    double worker = 0, ui = 0, total = 0;
};

// Where a load's memory comes from. The allocator keeps a freed block
// for the next run only below its threshold (32 MB at most), so without a
// choice a run at 50,000 rooms reuses the memory of the run before while one
// at 200,000 always takes fresh pages from the system, and on a virtual
// machine a fresh page can cost tens of microseconds: the two sizes must be
// compared like with like.
enum class Memory {
    AsItComes,   // the allocator's defaults
    Reused,      // every block kept for the next run (after one run not counted)
    Fresh,       // every run starts from memory handed back to the system, as at logon
};

// Sets the allocator for a kind of memory while it lives.
class MemoryChoice {
public:
    explicit MemoryChoice(Memory memory) : FMemory(memory)
    {
        if (FMemory == Memory::Reused) {
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
        }
    }
    ~MemoryChoice()
    {
        if (FMemory == Memory::Reused) {
            mallopt(M_MMAP_MAX, 65536);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
        }
    }
    void beforeRun() const
    {
        if (FMemory == Memory::Fresh)
            malloc_trim(0);
    }

private:
    Memory FMemory;
};

// One hotel to load: its database, its rooms, and where its figures go.
struct LoadCase {
    DbSettings settings;
    int rooms = 0;
    LoadFigures *figures = nullptr;
};

// As the program loads: the loader's own connection reads (and counts the
// legend) and makes the rooms off the user-interface thread; the model takes
// them over on it. Several hotels are loaded in turn within each run, so
// that on a shared machine they meet the same other work, not that of
// different minutes; beside(k) runs after each counted load of cases[k]
// (what is compared with it). Medians of the runs; false when the rooms did
// not all come.
bool measureLoads(const QList<LoadCase> &cases, int runs, Memory memory = Memory::AsItComes,
                  const std::function<void(qsizetype)> &beside = {})
{
    const MemoryChoice choice(memory);
    struct Times {
        QList<double> workerLoads, uiFills, totals;
    };
    QList<Times> times(cases.size());
    for (int run = memory == Memory::Reused ? -1 : 0; run < runs; ++run) {
        for (qsizetype k = 0; k < cases.size(); ++k) {
            const LoadCase &hotel = cases.at(k);
            choice.beforeRun();
            TRoomLoader loader(hotel.settings);
            const TRoomLoadRequest request{{{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}}, {}, {}},
                                           QDateTime::currentDateTime(),
                                           {},
                                           TRoomModel::SortByState};
            TRoomLoad load;
            const double worker = Bench::timeMs([&] { load = loader.load(request); });
            const qsizetype loaded = load.Rooms ? qsizetype(load.Rooms->Rooms.size()) : load.Rows.size();
            if (!load.Ok || loaded != hotel.rooms) {
                std::fprintf(stderr, "the loader gave %lld rooms: %s\n", qlonglong(loaded), qPrintable(load.Error));
                return false;
            }
            TRoomModel model;
            model.setSwitchesEnabled(true);
            const double ui = Bench::timeMs([&] {
                model.Sort(TRoomModel::SortByState);
                model.applyRoomLoad(load);
            });
            if (model.rowCount() != hotel.rooms) {
                std::fprintf(stderr, "the model shows %d rooms\n", model.rowCount());
                return false;
            }
            if (run < 0)
                continue;
            if (beside)
                beside(k);
            times[k].workerLoads.append(worker);
            times[k].uiFills.append(ui);
            times[k].totals.append(worker + ui);
        }
    }
    for (qsizetype k = 0; k < cases.size(); ++k) {
        cases.at(k).figures->worker = Bench::median(times.at(k).workerLoads);
        cases.at(k).figures->ui = Bench::median(times.at(k).uiFills);
        cases.at(k).figures->total = Bench::median(times.at(k).totals);
    }
    return true;
}

// The bare engine reading what the loader reads: the statements of its
// legend and room query, recorded on a connection of the program, run
// again through the SQLite C API, every column of every row read.
class BareRoomRead {
public:
    explicit BareRoomRead(const DbSettings &settings) : FPeer(settings.dbPath)
    {
        ScopedDbConnection connection(settings, QStringLiteral("recorded"));
        FRecording = SqlitePeer::record(SqlitePeer::handleOf(connection.database()), [&] {
            RoomReload(connection.database()).legend();
            RoomQuery(connection.database()).run({{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}});
        });
        if (isOpen())
            FPeer.check(FRecording);
        else
            std::fprintf(stderr, "the bare engine cannot read the rooms\n");
    }
    bool isOpen() const { return FPeer.isOpen() && !FRecording.isEmpty(); }
    // One read, in ms.
    double timeMs()
    {
        return Bench::timeMs([&] { FPeer.replay(FRecording); });
    }

private:
    SqlitePeer::Peer FPeer;
    SqlitePeer::Recording FRecording;
};

// The child process's part (kLogonChild names the program folder): from
// the logon button to the grid shown, once, in a process that has done
// nothing else yet, as the program's own logon. The logon form stands on
// the data module's connection with the operator chosen and his password
// typed; the click checks the password (its hash), then the main window
// opens with its own connection, until its grid shows the rooms. The
// hash's cost is a setting (PasswordHash): it is timed on its own, just
// before the click and after the window (on a busy machine it swings by
// a hundred milliseconds from one call to the next: it touches 64 MiB
// afresh). Prints "total click hash-before hash-after wall rooms" (ms of
// the program's CPU, the wall time in ms); false on a failure.
bool logonOnce(const QString &folderPath)
{
    DbSettings settings;
    BenchHotel::useProgramFolder(folderPath, false, &settings);
    ScopedDbConnection dataModule(settings, QStringLiteral("data module"));
    const QString password = InitialSystemPassword();
    QSqlQuery pass = Sql::run(dataModule.database(), QStringLiteral("SELECT pass FROM operator WHERE ID = ?"),
                              {QStringLiteral("SYSTEM")});
    const QString stored = pass.next() ? pass.value(0).toString() : QString();
    const auto timeHash = [&] {
        const double before = cpuMs();
        if (!OperatorPassword::matches(stored, password)) {
            std::fprintf(stderr, "the stored hash does not match\n");
            return -1.0;
        }
        return cpuMs() - before;
    };
    TLogonForm logon(dataModule.database());
    logon.show();
    QApplication::processEvents();
    auto *name = logon.findChild<QComboBox *>(QStringLiteral("SystemLogin_Code"));
    auto *typed = logon.findChild<QLineEdit *>(QStringLiteral("SystemLogin_Pas"));
    auto *ok = logon.findChild<QPushButton *>(QStringLiteral("Ok_Bt"));
    if (!name || !typed || !ok || name->findText(QStringLiteral("SYSTEM")) < 0) {
        std::fprintf(stderr, "the logon form has no SYSTEM to choose\n");
        return false;
    }
    name->setCurrentIndex(name->findText(QStringLiteral("SYSTEM")));
    typed->setText(password);
    const double hashBefore = timeHash();
    if (hashBefore < 0)
        return false;

    const double cpuBefore = cpuMs();
    QElapsedTimer wall;
    wall.start();
    ok->click();
    if (logon.result() != QDialog::Accepted) {
        std::fprintf(stderr, "the logon was refused\n");
        return false;
    }
    const double click = cpuMs() - cpuBefore;
    double total = 0, wallMs = 0;
    int rooms = 0;
    {
        ScopedDbConnection own(settings, QStringLiteral("window"));
        TMainForm form(nullptr, own.database(), settings);
        if (!Bench::showMainWindow(form)) {
            std::fprintf(stderr, "the window did not show its rooms\n");
            return false;
        }
        // The grid painted with the rooms.
        QApplication::processEvents();
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        total = cpuMs() - cpuBefore;
        rooms = form.roomModel()->rowCount();
        form.close();
    }
    const double hashAfter = timeHash();
    if (hashAfter < 0)
        return false;
    std::printf("%.3f %.3f %.3f %.3f %.3f %d\n", total, click, hashBefore, hashAfter, wallMs, rooms);
    return true;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kLogonChild))
        return logonOnce(qEnvironmentVariable(kLogonChild)) ? 0 : 1;
    const Bench::Args args = Bench::parseArgs({50000, 0, 0, 7}, Bench::Rooms | Bench::Runs,
                                              QStringLiteral("Room grid fill, layout and repaint."));
    const int kRooms = args.rooms;
    const int kRuns = args.runs;
    using Bench::median;
    using Bench::timeMs;

    QTemporaryDir folder;
    DbSettings settings;
    QString error;
    if (!BenchHotel::setUpProgramFolder(folder.path(), kRooms, false, &settings, &error)) {
        std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
        return 1;
    }
    // First, from the logon button, each run in a process of its own, as
    // the program starts (logonOnce()); medians of the runs.
    QList<double> logonCpus, logonWalls, logonRests, hashCpus, afterClicks;
    int logonRooms = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kLogonChild), folder.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the logon run failed\n");
            return 1;
        }
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(u' ');
        if (figures.size() != 6) {
            std::fprintf(stderr, "the logon run gave no figures\n");
            return 1;
        }
        const double total = figures.at(0).toDouble(), click = figures.at(1).toDouble();
        const double hash = (figures.at(2).toDouble() + figures.at(3).toDouble()) / 2;
        logonCpus.append(total);
        logonWalls.append(figures.at(4).toDouble());
        logonRooms = figures.at(5).toInt();
        hashCpus.append(hash);
        logonRests.append(total - hash);
        afterClicks.append(total - click);
    }
    const double logonCpu = median(logonCpus), logonWall = median(logonWalls), hashCpu = median(hashCpus);

    QList<double> queryFills, queryReloads;
    {
        ScopedDbConnection connection(settings, QStringLiteral("bench"));
        const RoomQuery query(connection.database());
        const TRoomFilter everything{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}};
        for (int run = 0; run < kRuns; ++run) {
            TRoomModel model;
            model.setSwitchesEnabled(true);
            queryFills.append(timeMs([&] { query.fill(model, everything, TRoomModel::SortByState); }));
            if (model.rowCount() != kRooms) {
                std::fprintf(stderr, "the query gave %d rooms\n", model.rowCount());
                return 1;
            }
            queryReloads.append(timeMs([&] { query.fill(model, everything, TRoomModel::SortByState); }));
        }
    }

    // The loader beside the bare engine reading the same, in turn.
    LoadFigures load;
    QList<double> bareReads;
    {
        BareRoomRead bare(settings);
        if (!bare.isOpen() || !measureLoads({{settings, kRooms, &load}}, kRuns, Memory::AsItComes, [&](qsizetype) {
                bareReads.append(bare.timeMs());
            }))
            return 1;
    }
    const double bareRead = median(bareReads);

    const QList<TRoomRow> first = BenchHotel::rooms(kRooms, 0);
    const QList<TRoomRow> changed = BenchHotel::rooms(kRooms, 1);

    QList<double> fills, reloads;
    for (int run = 0; run < kRuns; ++run) {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        model.Sort(TRoomModel::SortByState);
        fills.append(timeMs([&] { model.applyRooms(first); }));
        reloads.append(timeMs([&] { model.applyRooms(changed); }));
    }

    // A refresh after another workstation changed 100 rooms: the loader's
    // difference as the user-interface thread applies it (sorted by state,
    // so the rooms move), there and back.
    QList<double> differences;
    {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        model.Sort(TRoomModel::SortByState);
        model.applyRooms(first);
        TRoomLoad there, back;
        there.Ok = back.Ok = true;
        const int changedRooms = std::min(100, kRooms);
        for (int k = 0; k < changedRooms; ++k) {
            there.Rows.append(changed.at(k * (kRooms / changedRooms)));
            back.Rows.append(first.at(k * (kRooms / changedRooms)));
        }
        for (int run = 0; run < kRuns; ++run) {
            differences.append(timeMs([&] { model.applyRoomLoad(there); }));
            differences.append(timeMs([&] { model.applyRoomLoad(back); }));
        }
    }
    // A room another workstation added: one more row, named as shown.
    QList<double> additions;
    for (int run = 0; run < kRuns; ++run) {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        model.Sort(TRoomModel::SortByState);
        model.applyRooms(first);
        TRoomLoad added;
        added.Ok = true;
        added.Rows = BenchHotel::rooms(kRooms + 1, 0).mid(kRooms);
        added.Shown = TShownChange{{BenchHotel::kFirstRoom + kRooms}, {}};
        additions.append(timeMs([&] { model.applyRoomLoad(added); }));
    }

    TRoomModel model;
    model.setSwitchesEnabled(true);
    model.applyRooms(first);
    TVeldRoomGrid grid;
    grid.setRoomModel(&model);
    grid.setIcons(BenchHotel::solidIcons());
    grid.setCheckDoorState(true);
    grid.resize(1280, 800);
    grid.show();
    QApplication::processEvents();

    QList<double> layouts, repaints;
    QImage target(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < kRuns; ++run) {
        layouts.append(timeMs([&] { grid.doItemsLayout(); }));
        repaints.append(timeMs([&] { grid.viewport()->render(&target); }));
    }
    QList<double> selectedRepaints;
    grid.selectAll();
    for (int run = 0; run < kRuns; ++run)
        selectedRepaints.append(timeMs([&] { grid.viewport()->render(&target); }));

    // Four times the rooms, for the cost per room as the hotel grows: both
    // sizes with their memory reused, and both with fresh memory.
    const int bigRooms = 4 * kRooms;
    LoadFigures asItComes, big, reused, bigReused, fresh, bigFresh;
    double smallBareRead = 0, bigBareRead = 0;
    {
        QTemporaryDir bigFolder;
        DbSettings bigSettings;
        if (!BenchHotel::setUpProgramFolder(bigFolder.path(), bigRooms, false, &bigSettings, &error)) {
            std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
            return 1;
        }
        // Each size in turn within a run, with the same memory.
        const auto bothSizes = [&](LoadFigures *small, LoadFigures *large) {
            return QList<LoadCase>{{settings, kRooms, small}, {bigSettings, bigRooms, large}};
        };
        BareRoomRead smallBare(settings), bigBare(bigSettings);
        QList<double> smallBareReads, bigBareReads;
        const auto bareBeside = [&](qsizetype k) {
            (k == 0 ? smallBareReads : bigBareReads).append((k == 0 ? smallBare : bigBare).timeMs());
        };
        if (!smallBare.isOpen() || !bigBare.isOpen()
            || !measureLoads(bothSizes(&asItComes, &big), kRuns, Memory::AsItComes, bareBeside)
            || !measureLoads(bothSizes(&reused, &bigReused), kRuns, Memory::Reused)
            || !measureLoads(bothSizes(&fresh, &bigFresh), kRuns, Memory::Fresh))
            return 1;
        smallBareRead = median(smallBareReads);
        bigBareRead = median(bigBareReads);
        qputenv("TESSARYN_HOME", folder.path().toUtf8());
    }

    const double loaderFill = load.total;
    std::printf("room grid, %d rooms, median of %d runs\n", kRooms, kRuns);
    std::printf("  query + model first fill  %8.2f ms   (SQLite, all on the calling thread)\n", median(queryFills));
    std::printf("  query + model reload      %8.2f ms   (SQLite)\n", median(queryReloads));
    std::printf("  query + model first fill (worker + UI) %8.2f ms\n", loaderFill);
    std::printf("    worker: legend + query + rooms made %8.2f ms\n", load.worker);
    std::printf("    UI thread: model takes the rooms %8.2f ms (%.0f%%)\n", load.ui, 100.0 * load.ui / loaderFill);
    std::printf("    the bare engine reading the same (SQLite C API) %8.2f ms: the worker %.2fx that\n", bareRead,
                load.worker / bareRead);
    std::printf("  at %d rooms (worker + UI)   %8.2f ms (worker %.2f, UI thread %.2f)\n", bigRooms, big.total,
                big.worker, big.ui);
    const auto perRoom = [&](const char *what, const LoadFigures &small, const LoadFigures &large) {
        std::printf("  %-34s %d rooms %8.2f ms, %d rooms %8.2f ms: per room %.2fx\n", what, kRooms, small.total,
                    bigRooms, large.total, (large.total / bigRooms) / (small.total / kRooms));
        return (large.total / bigRooms) / (small.total / kRooms);
    };
    std::printf("  the bare engine alone             %d rooms %8.2f ms, %d rooms %8.2f ms: per room %.2fx\n", kRooms,
                smallBareRead, bigRooms, bigBareRead, (bigBareRead / bigRooms) / (smallBareRead / kRooms));
    perRoom("as the allocator gives memory", asItComes, big);
    const double reusedRatio = perRoom("memory reused (both sizes)", reused, bigReused);
    const double freshRatio = perRoom("fresh memory (both sizes)", fresh, bigFresh);
    const TPasswordHashCost cost = PasswordHash::hashCost();
    std::printf("  logon button to the grid shown (%d rooms) %8.2f ms of the program's CPU, %8.2f ms wall\n",
                logonRooms, logonCpu, logonWall);
    std::printf("  password hash: %8.2f ms of CPU (Argon2id, %d passes over %d KiB, a setting)\n", hashCpu,
                cost.OpsLimit, cost.MemoryKiB);
    // The click is the hash and a lookup: what follows it is the least the
    // rest can be, whichever way the hash timed beside it swung.
    const double logonRest = std::max(median(logonRests), median(afterClicks));
    std::printf("  logon less the hash timed beside it %8.2f ms of CPU; after the click (connection, window, "
                "rooms) %8.2f ms (medians of %lld fresh processes)\n",
                median(logonRests), median(afterClicks), qlonglong(logonRests.size()));
    std::printf("  model first fill          %8.2f ms\n", median(fills));
    std::printf("  model reload in place     %8.2f ms\n", median(reloads));
    std::printf("  model, 100 rooms changed  %8.2f ms   (a refresh's difference, on the UI thread)\n",
                median(differences));
    std::printf("  model, 1 room added       %8.2f ms   (a refresh's difference, on the UI thread)\n",
                median(additions));
    std::printf("  grid layout               %8.2f ms\n", median(layouts));
    std::printf("  full repaint 1280x800     %8.2f ms\n", median(repaints));
    std::printf("  full repaint, all selected %7.2f ms\n", median(selectedRepaints));
    const double repaint = std::max(median(repaints), median(selectedRepaints));
    const double perRoomRatio = std::max(reusedRatio, freshRatio);
    // Ratios and the window thread's share, not the whole fill's time: on a
    // shared machine an absolute time says little.
    Bench::printGoal(QStringLiteral("the window thread's share of a grid fill at %1 rooms").arg(kRooms),
                     QStringLiteral("< 16 ms"), QStringLiteral("%1 ms").arg(load.ui, 0, 'f', 2), load.ui < 16.0);
    const double workerRatio = load.worker / bareRead;
    Bench::printGoal(QStringLiteral("the loader's query and model at %1 rooms vs the bare engine reading the same")
                         .arg(kRooms),
                     QStringLiteral("<= 2x"), QStringLiteral("%1x").arg(workerRatio, 0, 'f', 2), workerRatio <= 2.0);
    Bench::printGoal(
        QStringLiteral(
            "grid fill cost per room at %1 vs %2 rooms, like with like (the worse of reused and fresh memory)")
            .arg(bigRooms)
            .arg(kRooms),
        QStringLiteral("<= 1.2x"), QStringLiteral("%1x").arg(perRoomRatio, 0, 'f', 2), perRoomRatio <= 1.2);
    Bench::printGoal(QStringLiteral(
                         "logon button to a usable grid at %1 rooms, the program's CPU less the password hash (the "
                         "larger of the two above)")
                         .arg(kRooms),
                     QStringLiteral("< 300 ms"), QStringLiteral("%1 ms").arg(logonRest, 0, 'f', 1), logonRest < 300.0);
    Bench::printGoal(QStringLiteral("full repaint 1280x800 at %1 rooms").arg(kRooms), QStringLiteral("< 8 ms"),
                     QStringLiteral("%1 ms").arg(repaint, 0, 'f', 2), repaint < 8.0);
    return 0;
}
