#include "hotel/DoorEventRecords.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "core/SqlRowReader.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

bool insertDoorEvent(QSqlQuery &query, const TNetworkLockRecords &event)
{
    using namespace Db::BrushCardLog;
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(table, brushcardtime, Room, cardno, mac, dooradder, eventtype, cardtype, holder));
    const QVariant noNumber(QMetaType::fromType<int>());
    // A common door's event belongs to no room: its row names the door's lock
    // by its device code only.
    const QVariant room = event.CommonDoor != 0 ? noNumber : QVariant(event.RoomNumber);
    const QVariant door = event.DoorNumber > 0 ? QVariant(event.DoorNumber) : noNumber;
    for (const QVariant &value :
         {QVariant(event.BrushCardTime), room, QVariant(event.CardNumber), QVariant(event.MACAddress), door,
          QVariant(event.EventType), QVariant(event.CardType), QVariant(event.CardHolder)})
        query.addBindValue(value);
    return query.exec();
}

// Whether the same record of the same lock is stored already; nullopt when
// the database could not say.
std::optional<bool> doorEventStored(const QSqlDatabase &db, const TNetworkLockRecords &event)
{
    using namespace Db::BrushCardLog;
    // Asked for every record a lock hands out: read with the engine's own
    // interface, the statement's text made once.
    static const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPPER(%2) = UPPER(?) AND %3 = ? AND %4 = ? AND %5 = ?")
            .arg(table, mac, brushcardtime, cardno, eventtype);
    // A lock's time comes in the stored form as a rule: then it is bound as
    // it is, without a format parse for every record a lock hands out.
    const QVariant time =
        SqlDate::isStoredText(event.BrushCardTime)
            ? QVariant(event.BrushCardTime)
            : SqlDate::toSql(QDateTime::fromString(event.BrushCardTime, QLatin1String(SqlDate::Format)));
    try {
        SqlRowReader query(db, sql,
                           {QVariant(event.MACAddress), time, QVariant(event.CardNumber), QVariant(event.EventType)});
        if (!query.next())
            throw LookupSupport::DbError(QStringLiteral("no count"));
        return query.toInt(0) > 0;
    } catch (const LookupSupport::DbError &e) {
        DebugLog.SaveError(QStringLiteral("Door record of %1 at %2 not checked: %3")
                               .arg(event.MACAddress, event.BrushCardTime, e.message()));
        return std::nullopt;
    }
}

}

TDoorEventSave SaveCollectedDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event)
{
    const std::optional<bool> stored = doorEventStored(db, event);
    if (!stored)
        return TDoorEventSave::Failed;
    if (*stored)
        return TDoorEventSave::AlreadyStored;
    return SaveDoorEvent(db, event) ? TDoorEventSave::Stored : TDoorEventSave::Failed;
}

namespace {

// The statement of FindDoorEvents for that many chosen rooms (0: every room).
QString doorEventsSql(const SqlDialect &dialect, qsizetype rooms)
{
    using namespace Db::BrushCardLog;
    // A day of every room is tens of thousands of rows: the times come as
    // their text, as the list and the report show them.
    const QString time = QStringLiteral("%1.%2").arg(table, brushcardtime);
    // Whole days: an opening at midnight of the first day and one in the
    // last second of the last day both belong to the range.
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7 FROM %8 WHERE %9 >= ? AND %9 < ?")
                      .arg(dialect.dateAsText(time), Room, cardno, holder, cardtype, eventtype, mac, table, time);
    if (rooms > 0)
        sql += QStringLiteral(" AND %1 IN (?%2)").arg(Room, QStringLiteral(",?").repeated(rooms - 1));
    // Every room's day: the rows come in time order straight from the time
    // index and are put in room order afterwards (stable, so by time within
    // a room), which costs less than the server sorting tens of thousands of
    // rows first. Chosen rooms: the room is ordered as an expression (the
    // same order), so the engine takes each room's rows from the room index
    // rather than walk the time index for its order.
    if (rooms == 0)
        sql += QStringLiteral(" ORDER BY %1").arg(time);
    else
        sql += QStringLiteral(" ORDER BY %1 + 0, %2").arg(Room, time);
    return sql;
}

}

TReportRows FindDoorEvents(const QSqlDatabase &db, const QDate &from, const QDate &to, const QList<int> &rooms)
{
    const SqlDialect &dialect = *SqlDialect::forDriver(db.driverName());
    // The texts of every room's and of one room's search, made once per
    // engine: a search of one room costs about as much as making its text.
    static const QString everyRoom[] = {doorEventsSql(SqlDialect::sqlite(), 0),
                                        doorEventsSql(SqlDialect::postgres(), 0)};
    static const QString oneRoom[] = {doorEventsSql(SqlDialect::sqlite(), 1), doorEventsSql(SqlDialect::postgres(), 1)};
    const int engine = dialect.kind() == SqlDialect::Sqlite ? 0 : 1;
    const QString sql = rooms.isEmpty()     ? everyRoom[engine]
                        : rooms.size() == 1 ? oneRoom[engine]
                                            : doorEventsSql(dialect, rooms.size());
    QVariantList values{SqlDate::toSql(from.startOfDay()), SqlDate::toSql(to.addDays(1).startOfDay())};
    for (int room : rooms)
        values << room;
    // Read with the engine's own interface.
    SqlRowReader query(db, sql, values);
    TReportRows found = TReportRows::fromReader(query);
    found.stableSortByNumber(Db::BrushCardLog::Room);
    return found;
}

int SaveDoorEvents(const QSqlDatabase &db, const QList<TNetworkLockRecords> &events)
{
    QSqlDatabase connection = db;
    if (events.size() > 1 && connection.transaction()) {
        QSqlQuery query(connection);
        bool ok = true;
        for (const TNetworkLockRecords &event : events)
            if (!(ok = insertDoorEvent(query, event)))
                break;
        if (ok && connection.commit())
            return int(events.size());
        connection.rollback();
    }
    int saved = 0;
    for (const TNetworkLockRecords &event : events)
        saved += SaveDoorEvent(db, event) ? 1 : 0;
    return saved;
}

bool SaveDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event)
{
    QSqlQuery query(db);
    if (insertDoorEvent(query, event))
        return true;
    DebugLog.SaveError(QStringLiteral("Door event of %1 %2 not recorded: %3")
                           .arg(event.CommonDoor != 0 ? QStringLiteral("common door") : QStringLiteral("room"))
                           .arg(event.CommonDoor != 0 ? event.CommonDoor : event.RoomNumber)
                           .arg(query.lastError().text()));
    return false;
}
