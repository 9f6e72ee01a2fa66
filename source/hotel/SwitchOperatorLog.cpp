/*
 * Writes one row of the switch-operation log per call. Room, card number, holder, the time as
 * converted by SqlDate and the mode are bound as parameters in the order the columns are named.
 */
#include "hotel/SwitchOperatorLog.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

using namespace Db::Tables;

void AddSwitchOperatorRecord(const QSqlDatabase &db, const QString &operatorMode, int room, const QString &holder,
                             const QString &rom, const QDateTime &when)
{
    Sql::run(db,
             QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                 .arg(N::table, N::Room, N::Rom, N::Holder, N::OperatorTime, N::OperatorMode),
             {room, rom, holder, SqlDate::toSql(when), operatorMode});
}
