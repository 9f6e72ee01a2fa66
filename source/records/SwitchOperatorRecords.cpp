/*
 * Reads the power-switch operation log for whole days, of one room or of all rooms, into report
 * rows, and parses the typed room filter.
 */
#include "records/SwitchOperatorRecords.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <QSqlQuery>

using namespace Db::Tables;

TReportRows SwitchOperatorRecords(const QSqlDatabase &db, const QDate &from, const QDate &to, std::optional<int> room)
{
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %3 >= ? AND %3 < ?")
                      .arg(N::ID, N::Room, N::OperatorTime, N::Holder, N::OperatorMode, N::Rom, N::table);
    // The upper bound is the exclusive midnight after to, so the to day is included in full.
    QVariantList values{SqlDate::toSql(from.startOfDay()), SqlDate::toSql(to.addDays(1).startOfDay())};
    if (room) {
        sql += QStringLiteral(" AND %1 = ?").arg(N::Room);
        values << *room;
    }
    sql += QStringLiteral(" ORDER BY %1, %2, %3").arg(N::Room, N::OperatorTime, N::ID);
    QSqlQuery query = Sql::run(db, sql, values);
    return TReportRows::fromQuery(query);
}

bool ParseRoomFilter(const QString &typed, std::optional<int> &room)
{
    const QString text = typed.trimmed();
    // room is reset first, so blank text and text that is no number both leave no room; text like
    // "-3" still parses and is accepted.
    room.reset();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok)
        room = number;
    return ok;
}
