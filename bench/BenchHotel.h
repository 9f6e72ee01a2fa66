// A large hotel for the room benchmarks: its rooms as rows (for the model
// alone) and as a SQLite database (for the query), and every grid icon.
#pragma once

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/LookupIndexes.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "frontdesk/Room.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QPixmap>

namespace BenchHotel {

constexpr int kFirstRoom = 10000;

// Rooms in every state; a TCP network lock in every third room (some with
// a waiting operation), a power switch in every fifth. stateShift moves
// every room on by that many states.
inline QList<TRoomRow> rooms(int count, int stateShift)
{
    QList<TRoomRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        TRoomRow row;
        row.Building = 1 + i / 1000;
        row.Floor = 1 + (i / 40) % 25;
        row.RoomNo = kFirstRoom + i;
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

// A database of that many rooms in every state, a guest card in every third
// room (some expired), a waiting card operation in every tenth.
inline bool buildDatabase(const DbSettings &settings, int count, QString *error)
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
        Sql::Transaction transaction(db);
        for (int i = 0; i < count; ++i) {
            const int room = kFirstRoom + i;
            Sql::run(db,
                     QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, "
                                    "room_str, locktype, mac, ipadder, switchmac) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {room, 1 + i % 3, 1 + (i / 3) % 3, 1 + i % 4, i % kRoomStateCount, QString::number(room),
                      i % 3 == 0 ? 1 : 0, QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')),
                      QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
                      i % 5 == 0 ? QVariant(QStringLiteral("5A%1").arg(i, 6, 16, QLatin1Char('0'))) : QVariant()});
            if (i % 3 == 0)
                Sql::run(db,
                         QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, "
                                        "cardstatus, makeuser, inputtime) VALUES (?, 4, ?, ?, ?, 0, 'SYSTEM', ?)"),
                         {QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')), room, SqlDate::toSql(now.addDays(-1)),
                          SqlDate::toSql(now.addSecs(i % 2 ? 3600 : -3600)), SqlDate::toSql(now)});
            if (i % 10 == 0)
                Sql::run(db,
                         QStringLiteral("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) "
                                        "VALUES (?, '1', 4, 0)"),
                         {room});
        }
        transaction.commit();
        CreateLookupIndexes(db);
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

// The program folder `folder` as setUpProgramFolder leaves it, its database
// already built: for a benchmark's child process that times a fresh start.
inline void useProgramFolder(const QString &folder, bool networkLock, DbSettings *settings)
{
    qputenv("TESSARYN_HOME", folder.toUtf8());
    RegisterLanguageResources();
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.LanguageID = 1033;
    LockSystemInfo.NetWorkLock = networkLock ? 1 : 0;
    VelLang.Reload();
    settings->connType = 0;
    settings->dbPath = QDir(folder).filePath(QStringLiteral("lock.db"));
}

// A program folder in `folder` as the window benches need it: SYSTEM logged
// on in English, a database of `count` rooms in DB settings `settings`.
inline bool setUpProgramFolder(const QString &folder, int count, bool networkLock, DbSettings *settings, QString *error)
{
    QDir(folder).mkpath(QStringLiteral("DB"));
    useProgramFolder(folder, networkLock, settings);
    return buildDatabase(*settings, count, error);
}

// Every icon present, as a program folder with all icon files gives.
inline TRoomGridIcons solidIcons()
{
    QPixmap icon(TRoomGridIcons::Size, TRoomGridIcons::Size);
    icon.fill(Qt::darkBlue);
    TRoomGridIcons icons;
    for (QPixmap *each :
         {&icons.Guestbmp, &icons.stBookedbmp, &icons.stReservedbmp, &icons.stDirtybmp, &icons.stBadbmp,
          &icons.stNormalbmp, &icons.stExpirybmp, &icons.ntOfflinebmp, &icons.ntOnlinebmp, &icons.ntOpenDoorbmp,
          &icons.ntCloseDoorbmp, &icons.ntKeyOpenDoorbmp, &icons.ntCardOpenDoorbmp, &icons.ntAlwaysOpenDoorbmp,
          &icons.ssOnbmp, &icons.ssOffbmp, &icons.ssDisconnectbmp})
        *each = icon;
    return icons;
}

}
