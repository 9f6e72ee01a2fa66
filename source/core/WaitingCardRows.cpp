#include "core/WaitingCardRows.h"

#include "core/DbSchema.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"

int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info)
{
    namespace W = Db::WaitMakeCard;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(W::table, W::room, W::starttime, W::endtime, W::rom, W::cardtype,
                                 W::Deadboltoverride, W::cardstatus, W::ipaddress, W::mac);
    LookupSupport::run(db, sql,
                       {info.RoomNo, SqlDate::toSql(info.StartTime), SqlDate::toSql(info.EndTime), info.Rom,
                        info.CardType, SqlDialect::bit(info.Deadbolt), info.cardstatus, info.IpAddress, info.Mac});
    return 1;
}
