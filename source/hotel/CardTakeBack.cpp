/*
 * Takes cards back under the card and stay locks. TakeBackCardsLocked locks the valid rows of
 * every target number at once and sorts each number into closed, rewritten or taken back. It
 * writes only when all targets are still as shown, and it finds the devices each card reaches
 * before MakeCardRecords revokes the rows that lookup reads. TakeBackCards and RevokeBlankedCard
 * each run one such write through RunCardStayWrite and move the change flag last. The deletes the
 * devices are owed are stored as waiting rows in the same transaction, and SendTakeBackDeletes
 * sends them after the commit.
 */
#include "hotel/CardTakeBack.h"

#include "core/DbSchema.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/CardType.h"
#include "hotel/CommandFollower.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/NetworkCommands.h"
#include "hotel/Occupancy.h"
#include "hotel/WaitingCardRows.h"

#include <algorithm>

using namespace Db::Tables;

namespace {

// Keeps the locked rows of one normalized number in the order lockCards returned them, so
// own.last() is that card's last row in row order.
QList<TLockedCardRow> rowsOf(const QList<TLockedCardRow> &rows, const QString &rom)
{
    QList<TLockedCardRow> own;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(own),
                 [&](const TLockedCardRow &row) { return row.rom == rom; });
    return own;
}

// Written again for the stay that was shown (a renewal writes new rows): a
// guest row of the shown room, whose open stay is still the one shown. The
// room is locked with the card's rows.
bool sameStay(const QSqlDatabase &db, const TTakeBackTarget &target, const QList<TLockedCardRow> &own)
{
    // Zero means none in both fields, and without a stay and a room no renewal can match.
    if (target.stayId <= 0 || target.room <= 0)
        return false;
    const bool guestRow = std::any_of(own.begin(), own.end(), [&](const TLockedCardRow &row) {
        return row.cardType == ctGuest && row.room == target.room;
    });
    // Any result makes the scalar valid; the invalid default means the shown stay is no longer
    // open in that room. For example, if shown stay 57 of room 301 was closed and stay 58 opened
    // there, this gives false.
    return guestRow
           && Sql::scalar(db,
                          QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = ? AND %4")
                              .arg(G::table, G::ID, G::room, Occupancy::openStayCondition()),
                          {target.stayId, target.room}, QVariant())
                  .isValid();
}

bool asShown(const QSqlDatabase &db, const TTakeBackTarget &target, const QList<TLockedCardRow> &own)
{
    // An unpinned target, as OnEncoder builds it with rowId and stayId both 0, takes whatever
    // valid rows the number holds now.
    if (!target.pinned())
        return true;
    // The shown row counts only while it is still among the locked valid rows; otherwise a rewrite
    // for the same stay still counts as shown.
    const bool rowValid = target.rowId > 0 && std::any_of(own.begin(), own.end(), [&](const TLockedCardRow &row) {
                              return row.id == target.rowId;
                          });
    return rowValid || sameStay(db, target, own);
}

// Rooms are added in first-seen order without duplicates, and rows with no room or a room of 0 or
// below are skipped.
void addRooms(QList<int> &rooms, const QList<TLockedCardRow> &own)
{
    for (const TLockedCardRow &row : own)
        if (row.room && *row.room > 0 && !rooms.contains(*row.room))
            rooms << *row.room;
}

}

TTakeBack TakeBackCardsLocked(const QSqlDatabase &db, CardStayLocks &locks, const QList<TTakeBackTarget> &targets,
                              const QDateTime &now, const TCardScopeOf &scopeOf, TTakeBackDeletes deletes)
{
    // Normalizing before the duplicate check makes two spellings of one card lock and count once;
    // targets with an empty number are skipped.
    QStringList roms;
    for (const TTakeBackTarget &target : targets)
        if (!target.rom.isEmpty() && !roms.contains(CardNumber::normalized(target.rom)))
            roms << CardNumber::normalized(target.rom);
    // Every number is locked in this one call before any decision, so each check below reads rows
    // that other writes have committed.
    const QList<TLockedCardRow> rows = locks.lockCards(roms);

    TTakeBack taken;
    QList<int> rooms;
    for (const QString &rom : std::as_const(roms)) {
        const QList<TLockedCardRow> own = rowsOf(rows, rom);
        if (own.isEmpty()) {
            taken.closed << rom;
            continue;
        }
        // A card shown on several rows (one per room) is as shown when any is.
        const bool shown = std::any_of(targets.begin(), targets.end(), [&](const TTakeBackTarget &target) {
            return CardNumber::normalized(target.rom) == rom && asShown(db, target, own);
        });
        // A rewritten card is reported with the type of its last valid row and the rooms of its
        // rows, and it is left untouched.
        if (!shown) {
            TRewrittenCard rewritten{rom, own.last().cardType, {}};
            addRooms(rewritten.rooms, own);
            taken.rewritten << rewritten;
            continue;
        }
        taken.roms << rom;
        addRooms(rooms, own);
    }
    // All or nothing: a single closed or rewritten target, or no card to take, returns with roms
    // emptied and nothing written, so callers test roms.
    if (!taken.complete() || taken.roms.isEmpty()) {
        taken.roms.clear();
        return taken;
    }

    // The devices are found while the rows still say what the cards opened.
    TCardReach reach;
    // With network locks off or deletes already done, reach stays empty and is stored as such.
    if (LockSystemInfo.NetWorkLock != 0 && deletes == TTakeBackDeletes::Owed) {
        CardLookup cards(db);
        for (const QString &rom : std::as_const(taken.roms)) {
            const std::optional<TGuestInfo> row = cards.LoadCardInfo(rom);
            if (!row)
                continue;
            // A caller's scopeOf can add what the card itself tells; without it the scope comes
            // from the row alone.
            const TCardReach card = GetCardReach(db, rom, scopeOf ? scopeOf(*row) : CardScopeOfRow(*row));
            reach.locks << card.locks;
            reach.doors << card.doors;
        }
    }
    MakeCardRecords(db).TakeBackLocked(locks, taken.roms, now);
    taken.rooms = rooms;
    taken.deletes = StoreTakeBackDeletes(db, reach);
    return taken;
}

TTakeBack TakeBackCards(const QSqlDatabase &db, const QList<TTakeBackTarget> &targets, const QDateTime &now,
                        const TCardScopeOf &scopeOf, TTakeBackDeletes deletes)
{
    TTakeBack taken;
    // The write may run twice after a deadlock, so taken is reassigned on each run. The lambda
    // always returns true, so no check rolls this write back.
    RunCardStayWrite(db, [&] {
        CardStayLocks locks(db);
        taken = TakeBackCardsLocked(db, locks, targets, now, scopeOf, deletes);
        // With no card taken back nothing was written: nothing to undo, and
        // a write this one joined goes on unharmed.
        if (!taken.roms.isEmpty())
            locks.moveChangeFlag();
        return true;
    });
    return taken;
}

TCardReach StoreTakeBackDeletes(const QSqlDatabase &db, const TCardReach &reach)
{
    return {StorePendingDeletes(db, reach.locks), StorePendingDeletes(db, reach.doors)};
}

TCardReach RevokeBlankedCard(const QSqlDatabase &db, const QString &rom, const TCardReach &reach, const QDateTime &now)
{
    TCardReach stored;
    RunCardStayWrite(db, [&] {
        CardStayLocks locks(db);
        // Reset on each run so that a retried run does not return entries from the undone one.
        stored = {};
        // With no valid row left nothing is written, the flag is not moved, and an empty reach is
        // returned.
        if (locks.lockCard(rom).isEmpty())
            return true;
        MakeCardRecords(db).RevokeCardRecord(rom, now);
        stored = StoreTakeBackDeletes(db, reach);
        locks.moveChangeFlag();
        return true;
    });
    return stored;
}

bool SendTakeBackDeletes(TCommandFollower &follower, const TCardReach &deletes)
{
    // No deletes counts as success. Otherwise lock and door entries go out in one CmdDeleteUser
    // command, and false means the follower could not hand it over.
    return deletes.isEmpty() || follower.send(CmdDeleteUser, deletes.locks + deletes.doors);
}
