// Room grid figures for a hotel of 5,000 rooms: the room query on a SQLite
// database with the model fill (first load and a reload in place), the model
// fill alone, laying the grid out, and one full repaint of a 1280 x 800 grid.
// Prints the median of several runs in ms.

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/LookupIndexes.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomQuery.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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

// A database of kRooms rooms in every state, a guest card in every third
// room (some expired), a waiting card operation in every tenth.
bool buildHotelDatabase(const DbSettings &settings, QString *error)
{
    const DbCreateResult created = CreateLockDatabase(settings);
    if (!created.ok()) {
        *error = created.message;
        return false;
    }
    ScopedDbConnection connection(settings, QStringLiteral("bench-fill"));
    if (!connection.isOpen()) {
        *error = connection.error();
        return false;
    }
    const QSqlDatabase db = connection.database();
    const QDateTime now = QDateTime::currentDateTime();
    try {
        LookupSupport::Transaction transaction(db);
        for (int i = 0; i < kRooms; ++i) {
            const int room = 10000 + i;
            LookupSupport::run(db,
                               QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, "
                                              "room_str, locktype, mac, ipadder, switchmac) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {room, 1 + i % 3, 1 + (i / 3) % 3, 1 + i % 4, i % kRoomStateCount, QString::number(room),
                                i % 3 == 0 ? 1 : 0, QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')),
                                QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                i % 5 == 0 ? QVariant(QStringLiteral("5A%1").arg(i, 6, 16, QLatin1Char('0')))
                                           : QVariant()});
            if (i % 3 == 0)
                LookupSupport::run(db,
                                   QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, "
                                                  "cardstatus, makeuser, inputtime) VALUES (?, 4, ?, ?, ?, 0, 'SYSTEM', ?)"),
                                   {QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')), room,
                                    SqlDate::toSql(now.addDays(-1)), SqlDate::toSql(now.addSecs(i % 2 ? 3600 : -3600)),
                                    SqlDate::toSql(now)});
            if (i % 10 == 0)
                LookupSupport::run(db,
                                   QStringLiteral("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) "
                                                  "VALUES (?, '1', 4, 0)"),
                                   {room});
        }
        transaction.commit();
        CreateLookupIndexes(db);
    } catch (const LookupSupport::DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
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

    QTemporaryDir folder;
    qputenv("TESSARYN_HOME", folder.path().toUtf8());
    DbSettings settings;
    settings.connType = 0;
    settings.dbPath = folder.filePath(QStringLiteral("lock.db"));
    QString error;
    if (!buildHotelDatabase(settings, &error)) {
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
    std::printf("  query + model first fill  %8.2f ms   (SQLite)\n", median(queryFills));
    std::printf("  query + model reload      %8.2f ms   (SQLite)\n", median(queryReloads));
    std::printf("  model first fill          %8.2f ms\n", median(fills));
    std::printf("  model reload in place     %8.2f ms\n", median(reloads));
    std::printf("  grid layout               %8.2f ms\n", median(layouts));
    std::printf("  full repaint 1280x800     %8.2f ms\n", median(repaints));
    std::printf("  full repaint, all selected %7.2f ms\n", median(selectedRepaints));
    return 0;
}
