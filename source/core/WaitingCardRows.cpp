/*
 * Writes and withdraws rows of the waiting-card table through LookupSupport, with column names
 * from the schema namespace W. Adding is one insert, with dates converted by SqlDate and the
 * deadbolt flag by the dialect. Withdrawing deletes the matching waiting deletes of every device
 * inside one transaction and moves the shared change flag before the commit, so both happen or
 * neither.
 */
#include "core/WaitingCardRows.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"

namespace W = Db::WaitMakeCard;

namespace {
constexpr int WaitingDelete = 1;   // cardstatus of a waiting delete
}

int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info)
{
    // Nine columns and nine placeholders; the values passed below must keep the same order.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(W::table, W::room, W::starttime, W::endtime, W::rom, W::cardtype,
                                 W::Deadboltoverride, W::cardstatus, W::ipaddress, W::mac);
    LookupSupport::run(db, sql,
                       {info.RoomNo, SqlDate::toSql(info.StartTime), SqlDate::toSql(info.EndTime), info.Rom,
                        info.CardType, SqlDialect::bit(info.Deadbolt), info.cardstatus, info.IpAddress, info.Mac});
    return 1;
}

int WithdrawWaitingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices)
{
    // A device without a code was recorded with an empty or NULL one.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ? AND COALESCE(%4, '') = ?")
                            .arg(W::table, W::cardstatus, W::rom, W::mac);
    LookupSupport::Transaction transaction(db);
    int withdrawn = 0;
    for (const TNetworkLockInfo &device : devices) {
        // A null code is sent as empty text, matching the COALESCE that turns a stored NULL into
        // empty text.
        const QString mac = device.Mac.isNull() ? QStringLiteral("") : device.Mac;
        withdrawn += LookupSupport::run(db, sql, {WaitingDelete, device.CardNumber, mac}).numRowsAffected();
    }
    // An empty result from SetMultiUserUpdateFlag counts as failure; the throw leaves the
    // transaction uncommitted, so the deleted rows come back.
    if (withdrawn > 0 && Tdm::SetMultiUserUpdateFlag(db).isEmpty())
        throw LookupSupport::DbError(QStringLiteral("The shared change flag could not be moved."));
    transaction.commit();
    return withdrawn;
}
