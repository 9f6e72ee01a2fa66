#include "core/DoorEventRecords.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"

#include <QSqlError>
#include <QSqlQuery>

bool SaveDoorEvent(const QSqlDatabase &db, const TDoorEvent &event)
{
    using namespace Db::BrushCardLog;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                      .arg(table, brushcardtime, Room, cardno, mac, eventtype, cardtype, holder));
    // A common door's event belongs to no room: its row names the door's lock
    // by its device code only.
    const QVariant room = event.CommonDoor != 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(event.RoomNumber);
    for (const QVariant &value : {QVariant(event.BrushCardTime), room, QVariant(event.CardNumber),
                                  QVariant(event.MACAddress), QVariant(event.EventType), QVariant(event.CardType),
                                  QVariant(event.CardHolder)})
        query.addBindValue(value);
    if (query.exec())
        return true;
    DebugLog.SaveError(QStringLiteral("Door event of %1 %2 not recorded: %3")
                           .arg(event.CommonDoor != 0 ? QStringLiteral("common door") : QStringLiteral("room"))
                           .arg(event.CommonDoor != 0 ? event.CommonDoor : event.RoomNumber)
                           .arg(query.lastError().text()));
    return false;
}
