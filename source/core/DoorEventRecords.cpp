/*
 * Inserts door events into the card-log table with bound parameters, one row per event.
 * SaveDoorEvents tries all rows in one transaction. If the transaction cannot start, or any insert
 * or the commit fails, it rolls back and records each event through SaveDoorEvent, which logs each
 * failure.
 */
#include "core/DoorEventRecords.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Prepared afresh on each call, so SaveDoorEvents can reuse one query object across its loop; the
// bind order must match the column list.
bool insertDoorEvent(QSqlQuery &query, const TDoorEvent &event)
{
    using namespace Db::BrushCardLog;
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                      .arg(table, brushcardtime, Room, cardno, mac, eventtype, cardtype, holder));
    // A common door's event belongs to no room: its row names the door's lock
    // by its device code only.
    const QVariant room = event.CommonDoor != 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(event.RoomNumber);
    for (const QVariant &value : {QVariant(event.BrushCardTime), room, QVariant(event.CardNumber),
                                  QVariant(event.MACAddress), QVariant(event.EventType), QVariant(event.CardType),
                                  QVariant(event.CardHolder)})
        query.addBindValue(value);
    return query.exec();
}

}

int SaveDoorEvents(const QSqlDatabase &db, const QList<TDoorEvent> &events)
{
    // transaction() and commit() are non-const; the copied handle refers to the same connection.
    QSqlDatabase connection = db;
    // A single event skips the transaction. The rollback undoes every batch insert, so the loop
    // below inserts each event once more without duplicates, and only failures there are logged.
    if (events.size() > 1 && connection.transaction()) {
        QSqlQuery query(connection);
        bool ok = true;
        for (const TDoorEvent &event : events)
            if (!(ok = insertDoorEvent(query, event)))
                break;
        if (ok && connection.commit())
            return int(events.size());
        connection.rollback();
    }
    int saved = 0;
    for (const TDoorEvent &event : events)
        saved += SaveDoorEvent(db, event) ? 1 : 0;
    return saved;
}

bool SaveDoorEvent(const QSqlDatabase &db, const TDoorEvent &event)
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

