// Room grid figures for a hotel of 5,000 rooms: filling the room model
// (first load and a reload in place), laying the grid out, and one full
// repaint of a 1280 x 800 grid. Prints the median of several runs in ms.

#include "RoomModel.h"
#include "VelsRoomGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRooms = 5000;
constexpr int kRuns = 21;

QList<TRoomRow> hotelRooms(int stateShift)
{
    QList<TRoomRow> rows;
    rows.reserve(kRooms);
    for (int i = 0; i < kRooms; ++i) {
        TRoomRow row;
        row.Building = 1 + i / 1000;
        row.Floor = 1 + (i / 40) % 25;
        row.RoomNo = 10000 + i;
        row.RoomName = QString::number(row.RoomNo);
        row.RoomType = QStringLiteral("DBL");
        row.RoomState = RoomStateFromCode((i + stateShift) % kRoomStateCount);
        row.GuestCount = row.RoomState == Occupied || row.RoomState == Expiry ? 2 : 0;
        row.ExpiryCount = row.RoomState == Expiry ? 1 : 0;
        if (i % 3 == 0) {
            row.Devices.LockType = lkTCPNetworkLock;
            row.Devices.Mac = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
            row.Devices.IpAddress = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
            row.ExistfailedCard = i % 7 == 0 ? 1 : 0;
        }
        if (i % 5 == 0)
            row.Devices.SwitchMac = QStringLiteral("5A%1").arg(i, 6, 16, QLatin1Char('0')).toUpper();
        rows.append(row);
    }
    return rows;
}

// Every icon present, as a program folder with all icon files gives.
TRoomGridIcons solidIcons()
{
    QPixmap icon(TRoomGridIcons::Size, TRoomGridIcons::Size);
    icon.fill(Qt::darkBlue);
    TRoomGridIcons icons;
    for (QPixmap *each : {&icons.Guestbmp, &icons.stBookedbmp, &icons.stReservedbmp, &icons.stDirtybmp,
                          &icons.stBadbmp, &icons.stNormalbmp, &icons.stExpirybmp, &icons.ntOfflinebmp,
                          &icons.ntOnlinebmp, &icons.ntOpenDoorbmp, &icons.ntCloseDoorbmp, &icons.ntKeyOpenDoorbmp,
                          &icons.ntCardOpenDoorbmp, &icons.ntAlwaysOpenDoorbmp, &icons.ssOnbmp, &icons.ssOffbmp,
                          &icons.ssDisconnectbmp})
        *each = icon;
    return icons;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QList<TRoomRow> first = hotelRooms(0);
    const QList<TRoomRow> changed = hotelRooms(1);

    QList<double> fills, reloads;
    for (int run = 0; run < kRuns; ++run) {
        TRoomModel model;
        model.setSwitchesEnabled(true);
        model.Sort(TRoomModel::SortByState);
        fills.append(timeMs([&] { model.applyRooms(first); }));
        reloads.append(timeMs([&] { model.applyRooms(changed); }));
    }

    TRoomModel model;
    model.setSwitchesEnabled(true);
    model.applyRooms(first);
    TVeldRoomGrid grid;
    grid.setRoomModel(&model);
    grid.setIcons(solidIcons());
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

    std::printf("room grid, %d rooms, median of %d runs\n", kRooms, kRuns);
    std::printf("  model first fill          %8.2f ms\n", median(fills));
    std::printf("  model reload in place     %8.2f ms\n", median(reloads));
    std::printf("  grid layout               %8.2f ms\n", median(layouts));
    std::printf("  full repaint 1280x800     %8.2f ms\n", median(repaints));
    std::printf("  full repaint, all selected %7.2f ms\n", median(selectedRepaints));
    return 0;
}
