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
    for (const QVariant &value : {QVariant(event.BrushCardTime), QVariant(event.RoomNumber), QVariant(event.CardNumber),
                                  QVariant(event.MACAddress), QVariant(event.EventType), QVariant(event.CardType),
                                  QVariant(event.CardHolder)})
        query.addBindValue(value);
    if (query.exec())
        return true;
    DebugLog.SaveError(QStringLiteral("Door event of room %1 not recorded: %2")
                           .arg(event.RoomNumber)
                           .arg(query.lastError().text()));
    return false;
}
