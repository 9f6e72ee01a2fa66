/*
 * Keeps the table of card operations waiting for network locks, each keyed on the number the lock
 * knows, the room and the upper-cased device code. Every insert first closes open rows of its key
 * in the same transaction, which keeps at most one open row per key. StorePendingDeletes gives
 * entries with the same key one shared row and hands its ID to the command thread, which clears it
 * or leaves it open. keptFields is the single mapping between a row and a lock's device entry,
 * used both to build rows and to rebuild entries for a rerun. The validity checks look a card up
 * by its own number, or for older rows by the six hex digits the lock knows.
 */
#include "hotel/WaitingCardRows.h"

#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/NetworkLockLists.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

using namespace Db::Tables;
using Sql::run;
using Sql::toInt;

namespace {

// Device codes are compared trimmed and upper-cased to match UPPER(COALESCE(mac, '')) in
// CloseWaitingFor, so " aa:bb" and "AA:BB" name the same lock.
QString deviceKey(const QString &mac) { return mac.trimmed().toUpper(); }

// This column order is the index order operationOf reads by position; the two must change
// together.
QString columns()
{
    return QStringList{W::ID,        W::room,    W::rom,        W::cardrom,          W::cardtype,
                       W::starttime, W::endtime, W::cardstatus, W::Deadboltoverride, W::ipaddress,
                       W::mac}
        .join(QStringLiteral(", "));
}

TWaitingCardOperation operationOf(const QSqlQuery &q)
{
    TWaitingCardOperation row;
    // Indexes 0 to 10 follow the column list in columns().
    row.id = toInt(q.value(0));
    TGuestInfo &info = row.info;
    info.RoomNo = toInt(q.value(1));
    info.Rom = q.value(2).toString().trimmed();
    info.CardRom = q.value(3).toString().trimmed();
    info.CardType = toInt(q.value(4));
    info.StartTime = SqlDate::fromSql(q.value(5));
    info.EndTime = SqlDate::fromSql(q.value(6));
    info.cardstatus = toInt(q.value(7));
    info.Deadbolt = Sql::toBool(q.value(8));
    info.IpAddress = q.value(9).toString();
    info.Mac = q.value(10).toString();
    return row;
}

QList<TWaitingCardOperation> operations(QSqlQuery q)
{
    QList<TWaitingCardOperation> rows;
    while (q.next())
        rows << operationOf(q);
    return rows;
}

}

int CloseWaitingFor(const QSqlDatabase &db, const TGuestInfo &info)
{
    // Rows are closed by setting Done rather than deleted. Rows already Done are excluded, so the
    // count covers only rows newly closed. A NULL room counts as 0 and a NULL device code as
    // empty.
    return run(db,
               QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 <> ? AND %3 = ? AND COALESCE(%4, 0) = ? "
                              "AND UPPER(COALESCE(%5, '')) = ?")
                   .arg(W::table, W::cardstatus, W::rom, W::room, W::mac),
               {WaitingCardStatus::Done, WaitingCardStatus::Done, info.Rom.trimmed(), info.RoomNo, deviceKey(info.Mac)})
        .numRowsAffected();
}

namespace {

// Writes the row of an operation that names its device, after closing what
// waited for that card on that lock; returns its ID.
int insertWaiting(const QSqlDatabase &db, const TGuestInfo &info)
{
    // The close and the insert commit or roll back together.
    Sql::Transaction transaction(db);
    CloseWaitingFor(db, info);
    const QString cardRom = CardNumber::normalized(info.CardRom);
    // When the driver has a dialect, its returning(W::ID) text is appended so the insert yields
    // the new ID as a result row. Otherwise lastInsertId is read below.
    const SqlDialect *dialect = SqlDialect::forDriver(db.driverName());
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(W::table, W::room, W::starttime, W::endtime, W::rom, W::cardtype, W::Deadboltoverride,
                                 W::cardstatus, W::ipaddress, W::mac)
                            .arg(W::cardrom)
                        + (dialect ? dialect->returning(W::ID) : QString());
    // An empty card number is bound as a typed null string, not as ''.
    QSqlQuery query =
        run(db, sql,
            {info.RoomNo, SqlDate::toSql(info.StartTime), SqlDate::toSql(info.EndTime), info.Rom.trimmed(),
             info.CardType, SqlDialect::bit(info.Deadbolt), info.cardstatus, info.IpAddress, info.Mac,
             cardRom.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cardRom)});
    const int id = query.next() ? toInt(query.value(0)) : toInt(query.lastInsertId());
    query.finish();   // SQLite commits no statement still in progress
    transaction.commit();
    return id;
}

}

int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info)
{
    // An operation that names no device can never reach a lock: not queued.
    if (info.Mac.trimmed().isEmpty())
        return 0;
    // The new row's ID is not passed on; the caller only learns that a row was written.
    insertWaiting(db, info);
    return 1;
}

TTCPIPLockInfos StorePendingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices)
{
    TTCPIPLockInfos stored = devices;
    NetworkLockLists lists(db);
    QHash<QString, int> rows;   // devices sharing a device code share the row of their card on it
    for (TNetworkLockInfo &entry : stored) {
        // An entry without a device code is never sent, so nothing waits for it.
        if (entry.Mac.trimmed().isEmpty())
            continue;
        const TGuestInfo row = WaitingRowAt(entry, WaitingCardStatus::Delete, lists.GetRoomByLockMac(entry.Mac));
        // The key mirrors CloseWaitingFor's match. For example, Rom "123456", room 101 and device
        // "aa:bb" give "123456|101|AA:BB". A second entry with that key reuses the first ID,
        // because inserting again would close the row just written.
        const QString key = row.Rom.trimmed() + u'|' + QString::number(row.RoomNo) + u'|' + deviceKey(row.Mac);
        if (!rows.contains(key))
            rows.insert(key, insertWaiting(db, row));
        entry.WaitingId = rows.value(key);
        // An ID of zero or less means neither the returned row nor lastInsertId supplied one, and
        // the command thread could not clear such a row.
        if (entry.WaitingId <= 0)
            throw DbError(QStringLiteral("The waiting delete of card %1 was stored without an ID.").arg(row.Rom));
    }
    return stored;
}

bool ClearPendingDelete(const QSqlDatabase &db, int id)
{
    // The row is deleted rather than marked Done, and only while it is still open, so a row
    // already closed by a later operation stays.
    return run(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 <> ?").arg(W::table, W::ID, W::cardstatus),
               {id, WaitingCardStatus::Done})
               .numRowsAffected()
           > 0;
}

bool PendingDeleteOpen(const QSqlDatabase &db, int id)
{
    // QVariant() is the value when no row matches, so isValid separates an open row from one that
    // is closed or gone.
    return Sql::scalar(db,
                       QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?").arg(W::table, W::ID, W::cardstatus),
                       {id, WaitingCardStatus::Done}, QVariant())
        .isValid();
}

namespace {

// Which field of a waiting row keeps which of the lock's device entry, for
// recording an operation and for running it again:
// visit(&TGuestInfo::x, &TNetworkLockInfo::y).
template <typename Visit>
void keptFields(Visit &&visit)
{
    // These seven pairs are copied one way in WaitingRowOf and back the other way in
    // WaitingDeviceOf.
    visit(&TGuestInfo::RoomNo, &TNetworkLockInfo::Room);
    visit(&TGuestInfo::CardRom, &TNetworkLockInfo::CardRom);
    visit(&TGuestInfo::CardType, &TNetworkLockInfo::UserCardType);
    visit(&TGuestInfo::StartTime, &TNetworkLockInfo::BegDateTime);
    visit(&TGuestInfo::EndTime, &TNetworkLockInfo::EndDateTime);
    visit(&TGuestInfo::IpAddress, &TNetworkLockInfo::IpAdder);
    visit(&TGuestInfo::Mac, &TNetworkLockInfo::Mac);
}

}

TGuestInfo WaitingRowOf(const TNetworkLockInfo &lock, int cardStatus)
{
    TGuestInfo row;
    // Rom is set separately from the lock's CardNumber, which is the number the lock knows.
    keptFields([&](auto kept, auto device) { row.*kept = lock.*device; });
    row.Rom = lock.CardNumber;
    row.cardstatus = cardStatus;
    // Any non-zero DeadboltId becomes true.
    row.Deadbolt = lock.DeadboltId != 0;
    return row;
}

TGuestInfo WaitingRowAt(const TNetworkLockInfo &lock, int cardStatus, const TLockPlace &place)
{
    TGuestInfo row = WaitingRowOf(lock, cardStatus);
    // A room place replaces the entry's room and a common door gives 0; any other kind keeps the
    // entry's own room.
    if (place.kind == TLockPlace::Room)
        row.RoomNo = place.id;
    else if (place.kind == TLockPlace::CommonDoor)
        row.RoomNo = 0;
    return row;
}

TNetworkLockInfo WaitingDeviceOf(const TGuestInfo &row)
{
    TNetworkLockInfo entry;
    keptFields([&](auto kept, auto device) { entry.*device = row.*kept; });
    entry.CardNumber = row.Rom.trimmed();
    // The rerun entry is a list-type card on door 1. A set deadbolt flag comes back as id 1,
    // whatever id the original entry had.
    entry.CardType = LockListCardType;
    entry.DoorNumber = 1;
    entry.DeadboltId = row.Deadbolt ? 1 : 0;
    return entry;
}

int WithdrawWaitingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices)
{
    // A device without a code was recorded with an empty or NULL one.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ? AND COALESCE(%4, '') = ?")
                            .arg(W::table, W::cardstatus, W::rom, W::mac);
    Sql::Transaction transaction(db);
    int withdrawn = 0;
    for (const TNetworkLockInfo &device : devices) {
        // A null code is bound as an empty string so that it can equal COALESCE(mac, '').
        const QString mac = device.Mac.isNull() ? QStringLiteral("") : device.Mac;
        withdrawn += run(db, sql, {WaitingCardStatus::Delete, device.CardNumber, mac}).numRowsAffected();
    }
    // The change flag moves inside the same transaction, and only when a row was withdrawn.
    if (withdrawn > 0)
        Tdm::MoveMultiUserUpdateFlag(db);
    transaction.commit();
    return withdrawn;
}

QList<TWaitingCardOperation> LoadWaitMakeCardList(const QSqlDatabase &db)
{
    // Open means any status except Done, and ordering by ID gives write order.
    return operations(run(db,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 <> ? ORDER BY %4")
                              .arg(columns(), W::table, W::cardstatus, W::ID),
                          {WaitingCardStatus::Done}));
}

QList<TWaitingCardOperation> LoadWaitingOperations(const QSqlDatabase &db, const QList<int> &ids)
{
    QList<TWaitingCardOperation> rows;
    // The full open list is filtered in memory, so IDs that are closed or absent drop out. The
    // result keeps write order, not the order of `ids`.
    for (const TWaitingCardOperation &row : LoadWaitMakeCardList(db))
        if (ids.contains(row.id))
            rows << row;
    return rows;
}

void FinishWaitMakeCard(const QSqlDatabase &db, const QList<int> &ids)
{
    Sql::Transaction transaction(db);
    // An ID matching no row changes nothing, and all updates commit together.
    for (int id : ids)
        run(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(W::table, W::cardstatus, W::ID),
            {WaitingCardStatus::Done, id});
    transaction.commit();
}

bool HasValidIssuedCard(const QSqlDatabase &db, const TGuestInfo &operation)
{
    // A row with its own card number is valid while an issued card with that number has status 0.
    const QString own = CardNumber::normalized(operation.CardRom);
    if (!own.isEmpty())
        return toInt(Sql::scalar(db,
                                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 = 0")
                                     .arg(M::table, M::rom, M::cardstatus),
                                 {own}, 0))
               > 0;
    // A row of an older version knows only the lock's number: the last six
    // hexadecimal digits of the card's.
    bool ok = false;
    // Only numbers up to 0xFFFFFF fit six hex digits. For example, "255" becomes "0000FF", while
    // "16777216" or a non-number returns false.
    const qulonglong number = operation.Rom.trimmed().toULongLong(&ok);
    if (!ok || number > 0xFFFFFF)
        return false;
    const QString lowDigits = QStringLiteral("%1").arg(number, 6, 16, QLatin1Char('0')).toUpper();
    // SUBSTR(rom, 3, 6) takes characters 3 to 8 of the stored card number, which are compared with
    // the six digits.
    return toInt(Sql::scalar(db,
                             QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SUBSTR(%2, 3, 6) = ? AND %3 = 0")
                                 .arg(M::table, M::rom, M::cardstatus),
                             {lowDigits}, 0))
           > 0;
}

namespace {
// The last six hexadecimal digits of the number a lock knows (a decimal
// text), upper case; empty when it is none.
QString lockDigits(const QString &rom)
{
    bool ok = false;
    const qulonglong number = rom.trimmed().toULongLong(&ok);
    if (!ok || number > 0xFFFFFF)
        return {};
    return QStringLiteral("%1").arg(number, 6, 16, QLatin1Char('0')).toUpper();
}
}

bool HoldsStaffRight(const QSqlDatabase &db, const TGuestInfo &operation)
{
    const QString own = CardNumber::normalized(operation.CardRom);
    // digits is computed only when there is no own number; with neither number the card cannot be
    // looked up.
    const QString digits = own.isEmpty() ? lockDigits(operation.Rom) : QString();
    if (own.isEmpty() && digits.isEmpty())
        return false;
    // With its own number the whole upper-cased staff card number is compared; otherwise only its
    // characters 3 to 8.
    const QString card = own.isEmpty() ? QStringLiteral("SUBSTR(UPPER(S.%1), 3, 6)").arg(S::cardnumber)
                                       : QStringLiteral("UPPER(S.%1)").arg(S::cardnumber);
    // Staff rights are joined to their staff member by staffer ID and limited to the operation's
    // room.
    return toInt(Sql::scalar(db,
                             QStringLiteral("SELECT COUNT(*) FROM %1 B INNER JOIN %2 S ON S.%3 = B.%4 "
                                            "WHERE B.%5 = ? AND %6 = ?")
                                 .arg(SR::table, S::table, S::ID, SR::stafferid, SR::room, card),
                             {operation.RoomNo, own.isEmpty() ? digits : own}, 0))
           > 0;
}

bool WaitingAddStillValid(const QSqlDatabase &db, const TGuestInfo &operation)
{
    // A staff-right row is judged only by staff rights. Any other row is valid while its card is
    // an issued valid card or, failing that, while a staff right on the room matches.
    if (operation.CardType == StaffRightCardType)
        return HoldsStaffRight(db, operation);
    return HasValidIssuedCard(db, operation) || HoldsStaffRight(db, operation);
}
