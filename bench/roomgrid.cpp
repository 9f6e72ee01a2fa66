// Room grid figures for a large hotel (--rooms, default 50,000): the room
// query on a SQLite database with the model fill (first load and a reload in
// place), the same first load as the program does it (the loader thread's
// query, then the model on the user-interface thread), the model fill alone,
// the model taking a refresh's difference of 100 rooms, laying the grid out,
// and one full repaint of a 1280 x 800 grid. Prints the
// median of several runs (--runs) in ms.

#include "BenchHotel.h"
#include "BenchSupport.h"

#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomQuery.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({50000, 0, 0, 7}, Bench::Rooms | Bench::Runs,
                                              QStringLiteral("Room grid fill, layout and repaint."));
    const int kRooms = args.rooms;
    const int kRuns = args.runs;
    using Bench::median;
    using Bench::timeMs;

    QTemporaryDir folder;
    qputenv("TESSARYN_HOME", folder.path().toUtf8());
    DbSettings settings;
    settings.connType = 0;
    settings.dbPath = folder.filePath(QStringLiteral("lock.db"));
    QString error;
    if (!BenchHotel::buildDatabase(settings, kRooms, &error)) {
        std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
        return 1;
    }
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

    // As the program loads: the loader's own connection reads (and counts
    // the legend) off the user-interface thread; the model takes the rows on it.
    QList<double> workerLoads, uiFills;
    for (int run = 0; run < kRuns; ++run) {
        TRoomLoader loader(settings);
        const TRoomLoadRequest request{{{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}}, {}, {}},
                                       QDateTime::currentDateTime(), {}};
        TRoomLoad load;
        workerLoads.append(timeMs([&] { load = loader.load(request); }));
        if (!load.Ok || load.Rows.size() != kRooms) {
            std::fprintf(stderr, "the loader gave %lld rooms: %s\n", qlonglong(load.Rows.size()), qPrintable(load.Error));
            return 1;
        }
        TRoomModel model;
        model.setSwitchesEnabled(true);
        uiFills.append(timeMs([&] {
            model.Sort(TRoomModel::SortByState);
            model.applyRooms(load.Rows);
        }));
    }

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
    // A room another workstation added: one more row, every room shown named.
    QList<double> additions;
    for (int run = 0; run < kRuns; ++run) {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        model.Sort(TRoomModel::SortByState);
        model.applyRooms(first);
        TRoomLoad added;
        added.Ok = true;
        added.Rows = BenchHotel::rooms(kRooms + 1, 0).mid(kRooms);
        QList<int> shown;
        shown.reserve(kRooms + 1);
        for (int k = 0; k <= kRooms; ++k)
            shown.append(BenchHotel::kFirstRoom + k);
        added.Shown = shown;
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

    const double workerLoad = median(workerLoads);
    const double uiFill = median(uiFills);
    QList<double> loaderFills;
    for (int run = 0; run < kRuns; ++run)
        loaderFills.append(workerLoads.at(run) + uiFills.at(run));
    const double loaderFill = median(loaderFills);
    std::printf("room grid, %d rooms, median of %d runs\n", kRooms, kRuns);
    std::printf("  query + model first fill  %8.2f ms   (SQLite, all on the calling thread)\n", median(queryFills));
    std::printf("  query + model reload      %8.2f ms   (SQLite)\n", median(queryReloads));
    std::printf("  query + model first fill (worker + UI) %8.2f ms\n", loaderFill);
    std::printf("    worker: legend + query + rows %8.2f ms\n", workerLoad);
    std::printf("    UI thread: model first fill    %8.2f ms (%.0f%%)\n", uiFill, 100.0 * uiFill / loaderFill);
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
    Bench::printGoal(QStringLiteral("grid fill (query + model) at %1 rooms").arg(kRooms), QStringLiteral("< 100 ms"),
                     QStringLiteral("%1 ms").arg(loaderFill, 0, 'f', 1), loaderFill < 100.0);
    Bench::printGoal(QStringLiteral("full repaint 1280x800 at %1 rooms").arg(kRooms), QStringLiteral("< 8 ms"),
                     QStringLiteral("%1 ms").arg(repaint, 0, 'f', 2), repaint < 8.0);
    return 0;
}
