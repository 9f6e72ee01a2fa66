/*
 * Takes row locks for card and stay writes in a fixed order, and runs those writes in a
 * transaction that is retried once on a conflict. lockBooking locks a booking's open rows;
 * lockRooms locks rooms and then their open stays in ascending room order. lockCards first locks
 * the rooms that a card's valid rows name and then the rows themselves. FRooms records every room
 * already locked, so later calls lock only new rooms.
 */
#include "hotel/CardStayLocks.h"

#include "hotel/Occupancy.h"
#include "hotel/CardNumber.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>

#include <algorithm>

using namespace Sql;
using namespace Db::Tables;

CardStayLocks::CardStayLocks(const QSqlDatabase &db) : FDb(db) {}

QString CardStayLocks::forUpdate() const
{
    // An unknown driver gives an empty suffix, so the selects then run without row locks.
    const SqlDialect *dialect = SqlDialect::forDriver(FDb.driverName());
    return dialect ? dialect->forUpdate() : QString();
}

TLockedBooking CardStayLocks::lockBooking(int recId)
{
    // This select only takes the locks; its rows are dropped.
    run(FDb,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 ORDER BY %1")
                .arg(GC::ID, GC::table, GC::rec_id, Occupancy::openBookingCondition())
            + forUpdate(),
        {recId});
    // A lock that waited returns only the rows that stood when it asked; a
    // new statement sees those added by the write it waited for.
    QSqlQuery query =
        run(FDb,
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %5 ORDER BY %2, %6")
                .arg(GC::group_id, GC::room, GC::table, GC::rec_id, Occupancy::openBookingCondition(), GC::ID),
            {recId});
    TLockedBooking booking;
    while (query.next()) {
        // Rows come ordered by group, so groupId is the smallest group_id among the open rows.
        if (booking.rooms.isEmpty())
            booking.groupId = toInt(query.value(0));
        const int room = toInt(query.value(1));
        // Rooms of 0 or below are left out, and each room is listed once in first-seen order.
        if (room > 0 && !booking.rooms.contains(room))
            booking.rooms << room;
    }
    return booking;
}

void CardStayLocks::lockRooms(const QList<int> &rooms)
{
    QList<int> added;
    // Non-positive rooms, rooms already in FRooms and duplicates are skipped, so no room is locked
    // twice.
    for (int room : rooms)
        if (room > 0 && !FRooms.contains(room) && !added.contains(room))
            added << room;
    if (added.isEmpty())
        return;
    // Locking in ascending room order on every call keeps two writers from taking the same rooms
    // in opposite orders.
    std::sort(added.begin(), added.end());
    const QString lock = forUpdate();
    // All room rows are locked before any stay rows, which keeps the order fixed across calls.
    for (int room : std::as_const(added))
        run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(R::room, R::table) + lock, {room});
    for (int room : std::as_const(added))
        run(FDb,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 ORDER BY %1")
                    .arg(G::ID, G::table, G::room, Occupancy::openStayCondition())
                + lock,
            {room});
    FRooms << added;
    std::sort(FRooms.begin(), FRooms.end());
}

QList<TLockedCardRow> CardStayLocks::lockCards(const QStringList &roms, const QList<int> &rooms)
{
    QStringList numbers;
    // Numbers are normalized and made unique, then sorted so that cards are also locked in a fixed
    // order.
    for (const QString &rom : roms)
        if (!rom.isEmpty() && !numbers.contains(CardNumber::normalized(rom)))
            numbers << CardNumber::normalized(rom);
    std::sort(numbers.begin(), numbers.end());

    // The rooms the rows name now, read without locks: they are locked
    // first, and the rows read again under their locks.
    QList<int> cardRooms = rooms;
    for (const QString &number : std::as_const(numbers)) {
        // Only valid rows that name a room are read here.
        QSqlQuery query = run(FDb,
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = 0 AND %1 IS NOT NULL")
                                  .arg(M::room, M::table, M::rom, M::cardstatus),
                              {number});
        while (query.next())
            cardRooms << toInt(query.value(0));
    }
    lockRooms(cardRooms);

    const QString lock = forUpdate();
    QList<TLockedCardRow> rows;
    for (const QString &number : std::as_const(numbers)) {
        QSqlQuery query = run(FDb,
                              QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = ? AND %6 = 0 ORDER BY %1")
                                      .arg(M::ID, M::cardtype, M::room, M::table, M::rom, M::cardstatus)
                                  + lock,
                              {number});
        while (query.next()) {
            TLockedCardRow row;
            row.id = toInt(query.value(0));
            row.rom = number;
            row.cardType = toInt(query.value(1));
            // A null room leaves row.room unset.
            if (!query.value(2).isNull())
                row.room = toInt(query.value(2));
            rows << row;
        }
    }
    // A row written for another room meanwhile (the card was issued again)
    // names a room not locked yet: it is locked now, out of order, which at
    // worst ends in a deadlock that the write's retry resolves.
    QList<int> late;
    for (const TLockedCardRow &row : std::as_const(rows))
        if (row.room && *row.room > 0 && !FRooms.contains(*row.room))
            late << *row.room;
    lockRooms(late);
    return rows;
}

void CardStayLocks::moveChangeFlag() { Tdm::MoveMultiUserUpdateFlag(FDb); }

// Joins an open transaction without retrying. Otherwise it opens its own Write transaction and
// runs it a second time when the first attempt meets a conflict the dialect recognises.
bool RunCardStayWrite(const QSqlDatabase &db, const std::function<bool()> &write)
{
    if (Transaction::isOpen(db)) {
        Transaction joined(db);
        if (!write())
            return false;   // the owner's commit fails: nothing is written
        joined.commit();
        return true;
    }
    const SqlDialect *dialect = SqlDialect::forDriver(db.driverName());
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(db, Transaction::Write);
            // A false result returns before the commit, so nothing is committed.
            if (!write())
                return false;
            transaction.commit();
            return true;
        } catch (const DbError &e) {
            // Only a conflict on the first attempt is retried. A second failure, an unknown driver
            // or any other error is rethrown.
            if (attempt > 1 || !dialect || !dialect->isTransactionConflict(e.code()))
                throw;
            DebugLog.SaveError(
                QStringLiteral("A card or stay write met another workstation's (%1); it runs once more: %2")
                    .arg(e.code(), e.message()));
        }
    }
}
