#include "hotel/DoorEventRecords.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "core/SqlRowReader.h"

#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <optional>

namespace {

// Writes door events one by one, each unless the same opening is stored
// already: the insert is prepared once for a batch.
class TDoorEventStore {
public:
    explicit TDoorEventStore(const QSqlDatabase &db) : FDb(db), FInsert(db) {}

    // Stored, AlreadyStored, or Failed with the reason in *error.
    TDoorEventSave store(const TNetworkLockRecords &event, QString *error)
    {
        const std::optional<bool> stored = isStored(event, error);
        if (!stored)
            return TDoorEventSave::Failed;
        if (*stored)
            return TDoorEventSave::AlreadyStored;
        if (!insert(event)) {
            *error = FInsert.lastError().text();
            return TDoorEventSave::Failed;
        }
        return TDoorEventSave::Stored;
    }

private:
    bool insert(const TNetworkLockRecords &event)
    {
        using namespace Db::BrushCardLog;
        if (!FInsertReady)
            FInsertReady = FInsert.prepare(
                QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(table, brushcardtime, Room, cardno, mac, dooradder, eventtype, cardtype, holder));
        if (!FInsertReady)
            return false;
        const QVariant noNumber(QMetaType::fromType<int>());
        // A common door's event belongs to no room: its row names the door's
        // lock by its device code only.
        const QVariant room = event.CommonDoor != 0 ? noNumber : QVariant(event.RoomNumber);
        const QVariant door = event.DoorNumber > 0 ? QVariant(event.DoorNumber) : noNumber;
        int i = 0;
        for (const QVariant &value :
             {QVariant(event.BrushCardTime), room, QVariant(event.CardNumber), QVariant(event.MACAddress), door,
              QVariant(event.EventType), QVariant(event.CardType), QVariant(event.CardHolder)})
            FInsert.bindValue(i++, value);
        return FInsert.exec();
    }

    // One opening reaches the program twice: reported live by the lock, and
    // collected later from its memory (or the other way round). Both name
    // the lock, the second and the event alike, but a live report of an
    // opening without a card (a key, or no card read) carries no card
    // number, while the lock's memory keeps whatever number it wrote. So an
    // opening is the same when lock, room, second and event agree and the
    // card numbers do, a missing number agreeing with any. The room and the
    // second come first: the room index finds the few rows of that room's
    // second. nullopt when the database could not say.
    std::optional<bool> isStored(const TNetworkLockRecords &event, QString *error)
    {
        const bool commonDoor = event.CommonDoor != 0;
        const bool withCard = !event.CardNumber.isEmpty();
        static const std::array<QString, 4> forms{checkSql(false, false), checkSql(false, true), checkSql(true, false),
                                                  checkSql(true, true)};
        // The time as its stored text where it is one already (as a lock's
        // report gives it); a format parse costs as much as the query.
        const QVariant time =
            SqlDate::isStoredText(event.BrushCardTime)
                ? QVariant(event.BrushCardTime)
                : SqlDate::toSql(QDateTime::fromString(event.BrushCardTime, QLatin1String(SqlDate::Format)));
        QVariantList values;
        values.reserve(5);
        if (!commonDoor)
            values << event.RoomNumber;
        values << time << event.MACAddress << event.EventType;
        if (withCard)
            values << event.CardNumber;
        // Asked for every record collected from a lock: read with the
        // engine's own interface, which costs a small part of what Qt's
        // driver adds to so short a query.
        try {
            SqlRowReader query(FDb, forms[(commonDoor ? 2 : 0) + (withCard ? 1 : 0)], values);
            if (!query.next()) {
                *error = QStringLiteral("No count of stored door events");
                return std::nullopt;
            }
            return query.toInt(0) > 0;
        } catch (const DbError &e) {
            *error = e.message();
            return std::nullopt;
        }
    }

    // The check of an event of a room or of a common door, with a card
    // number or without one.
    static QString checkSql(bool commonDoor, bool withCard)
    {
        using namespace Db::BrushCardLog;
        QString sql =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = ? AND UPPER(%4) = UPPER(?) AND %5 = ?")
                .arg(table, commonDoor ? QStringLiteral("%1 IS NULL").arg(Room) : QStringLiteral("%1 = ?").arg(Room),
                     brushcardtime, mac, eventtype);
        if (withCard)
            sql += QStringLiteral(" AND (%1 = ? OR %1 = '' OR %1 IS NULL)").arg(cardno);
        return sql;
    }

    QSqlDatabase FDb;
    QSqlQuery FInsert;
    bool FInsertReady = false;
};

void logNotRecorded(const TNetworkLockRecords &event, const QString &error)
{
    DebugLog.SaveError(QStringLiteral("Door event of %1 %2 not recorded (%3): %4")
                           .arg(event.CommonDoor != 0 ? QStringLiteral("common door") : QStringLiteral("room"))
                           .arg(event.CommonDoor != 0 ? event.CommonDoor : event.RoomNumber)
                           .arg(event.BrushCardTime, error));
}

}

TDoorEventSave SaveCollectedDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event)
{
    QString error;
    const TDoorEventSave saved = TDoorEventStore(db).store(event, &error);
    if (saved == TDoorEventSave::Failed)
        logNotRecorded(event, error);
    return saved;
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
    QVariantList values{SqlDate::dayStartToSql(from), SqlDate::dayStartToSql(to.addDays(1))};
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
        bool ok = true;
        {
            TDoorEventStore store(connection);
            QString error;
            for (const TNetworkLockRecords &event : events)
                if (!(ok = store.store(event, &error) != TDoorEventSave::Failed))
                    break;
        }
        if (ok && connection.commit())
            return int(events.size());
        connection.rollback();
    }
    int saved = 0;
    TDoorEventStore store(db);
    for (const TNetworkLockRecords &event : events) {
        QString error;
        if (store.store(event, &error) != TDoorEventSave::Failed)
            ++saved;
        else
            logNotRecorded(event, error);
    }
    return saved;
}

bool SaveDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event)
{
    return SaveCollectedDoorEvent(db, event) != TDoorEventSave::Failed;
}
