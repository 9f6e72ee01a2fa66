// The database part of one guest check-in on SQLite: the checks before the
// card is touched (rooms, quotas, room limit, network locks) and the
// transaction that records it (issued-card row, stay row, room state,
// change flag), for two-room check-ins into a hotel of 1,000 rooms that
// already holds 20,000 issued-card rows. Prints the median and the slowest
// time in milliseconds. Goal: a median under 10 ms.

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/LockSystemInfo.h"
#include "core/LookupIndexes.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "frontdesk/CheckInService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rooms = 1000;
constexpr int HistoryRows = 20000;
constexpr int CheckIns = 400;

int roomNumber(int i) { return (i / 50 + 1) * 100 + i % 50 + 1; }

QString cardNumber(int i) { return QStringLiteral("%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper(); }

void fill(const QSqlDatabase &db)
{
    QSqlDatabase(db).transaction();
    QSqlQuery room(db);
    room.prepare(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, room_str) "
                                "VALUES (?, 1, 1, 1, 0, 0, ?)"));
    for (int i = 0; i < Rooms; ++i) {
        room.addBindValue(roomNumber(i));
        room.addBindValue(QString::number(roomNumber(i)));
        room.exec();
    }
    QSqlQuery card(db);
    card.prepare(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, "
                                "holder, makeuser, inputtime) VALUES (?, 4, ?, ?, ?, 1, 'Guest', 'SYSTEM', ?)"));
    const QDateTime past = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < HistoryRows; ++i) {
        card.addBindValue(cardNumber(i + CheckIns));
        card.addBindValue(roomNumber(i % Rooms));
        card.addBindValue(SqlDate::toSql(past));
        card.addBindValue(SqlDate::toSql(past.addDays(2)));
        card.addBindValue(SqlDate::toSql(past));
        card.exec();
    }
    QSqlDatabase(db).commit();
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
    qputenv("TESSARYN_HOME", home.path().toLocal8Bit());
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;

    DbSettings settings;
    settings.connType = 0;
    settings.dbPath = home.filePath(QStringLiteral("lock.db"));
    if (CreateLockDatabase(settings).status != DbCreateResult::Created) {
        std::fprintf(stderr, "cannot create the database\n");
        return 1;
    }
    QString error;
    const QSqlDatabase db = DbConnection::open(settings, QStringLiteral("bench"), &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    CreateLookupIndexes(db);
    fill(db);

    TNoNetworkCommands network;
    CheckInService service(db, LibraryCardEncoder(), network, TCheckInPrompts{});
    std::vector<double> plans, records, totals;
    QElapsedTimer timer;
    for (int i = 0; i < CheckIns; ++i) {
        TCheckInRequest request;
        request.Rooms[0] = roomNumber((2 * i) % Rooms);
        request.Rooms[1] = roomNumber((2 * i + 1) % Rooms);
        request.MoreRooms = true;
        request.CheckInDate = QDate::currentDate();
        request.CheckInTime = QTime(14, 0);
        request.CheckOutDate = request.CheckInDate.addDays(2);
        request.CheckOutTime = QTime(12, 0);
        request.GuestName = QStringLiteral("Guest %1").arg(i);
        request.GuestId = QStringLiteral("P%1").arg(i);

        TCheckInPlan plan;
        timer.start();
        if (!service.Plan(request, plan).ok()) {
            std::fprintf(stderr, "check-in %d refused\n", i);
            return 1;
        }
        const double planned = timer.nsecsElapsed() / 1e6;
        timer.start();
        try {
            service.RecordCheckIn(plan, cardNumber(i), QDateTime::currentDateTime());
        } catch (const LookupSupport::DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
        const double recorded = timer.nsecsElapsed() / 1e6;
        plans.push_back(planned);
        records.push_back(recorded);
        totals.push_back(planned + recorded);
    }
    std::printf("check-in database step (SQLite, %d two-room check-ins, %d rooms, %d older rows)\n", CheckIns, Rooms,
                HistoryRows);
    std::printf("  checks before the card   median %7.3f ms\n", median(plans));
    std::printf("  recording transaction    median %7.3f ms\n", median(records));
    std::printf("  together                 median %7.3f ms   slowest %7.3f ms   (goal: median < 10 ms)\n",
                median(totals), *std::max_element(totals.begin(), totals.end()));
    return 0;
}
