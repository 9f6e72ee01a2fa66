#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One valid issued-card row, as a card write holds it locked.
struct TLockedCardRow {
    int id = 0;
    QString rom;
    int cardType = 0;
    std::optional<int> room;
};

// The open rows of a group booking, as a write holds them locked.
struct TLockedBooking {
    int groupId = 0;
    QList<int> rooms;   // ascending; empty: the booking is closed (or gone)
    bool open() const { return !rooms.isEmpty(); }
};

// The one lock order of every write to cards and stays, so that workstations
// writing at once on one server wait for each other instead of deadlocking,
// and every check that decides a write sees what the others committed:
//  0. a group booking's open rows (group_checkin_rec), before any room: its
//     card-making, check-out and changes of its rooms take it, so that a
//     booking is never closed while one of its cards is being recorded;
//  1. the rooms, in ascending order (their roominfo rows);
//  2. the open stays of those rooms (guestinrecord);
//  3. the valid rows of the card numbers (makecardrecord);
//  4. the shared change flag, last of all (moveChangeFlag()).
// Every card and stay write takes its locks through this object, inside its
// write transaction (RunCardStayWrite), and makes its checks afterwards; a
// write changes only the stays of rooms it locked and the rows of cards it
// locked. On SQLite the write transaction already holds the whole database
// (BEGIN IMMEDIATE), so the lock statements are plain reads there.
//
// Two writers stand outside it, and neither can deadlock with a card and
// stay write nor leave the records at odds:
//  - WaitingCardRows writes only waiting-card rows (waitmakecard), which
//    are no card or stay, and then moves the change flag: every write takes
//    the flag last, so holding it never waits for a card or stay lock.
//  - OldDataClearing deletes only closed stays and the cancelled rows of
//    cards no longer valid. No write locks or changes a closed stay, and the
//    only write that makes a cancelled row valid again (UndoCardWrite) does so
//    for a card that still has a valid row; the clearing's own transaction
//    waits for nothing a write holds.
//
// Raises DbError.
class CardStayLocks {
public:
    explicit CardStayLocks(const QSqlDatabase &db);

    // Locks the open rows of the group booking, before any room (step 0),
    // and reads them again under those locks: rows added meanwhile count
    // too, rows closed meanwhile do not.
    TLockedBooking lockBooking(int recId);

    // Locks the rooms not locked yet (ascending), then their open stays.
    void lockRooms(const QList<int> &rooms);
    // Locks the valid rows of the card numbers, after the rooms those rows
    // name together with `rooms` (ascending) and those rooms' stays. Returns
    // the valid rows, in card-number order and each card's row order.
    QList<TLockedCardRow> lockCards(const QStringList &roms, const QList<int> &rooms = {});
    QList<TLockedCardRow> lockCard(const QString &rom, const QList<int> &rooms = {})
    {
        return lockCards(QStringList{rom}, rooms);
    }
    // The rooms locked so far, ascending.
    const QList<int> &lockedRooms() const { return FRooms; }

    // Moves the shared change flag on: the last step of a write. A failure
    // raises DbError with the engine's cause (the transaction is then
    // rolled back by its owner, never continued).
    void moveChangeFlag();

private:
    QString forUpdate() const;

    QSqlDatabase FDb;
    QList<int> FRooms;
};

// Runs `write` as one write transaction: it takes its locks through
// CardStayLocks, makes its checks, writes, and returns true to commit or
// false to roll back everything (a check no longer held). When the server
// undid the transaction to resolve a deadlock or a serialization failure,
// `write` runs once more from the start (so it must begin from scratch each
// time); a second such failure, like any other, raises DbError with the
// engine's own message. Inside a transaction already open on the connection
// it joins that one, whose owner retries.
bool RunCardStayWrite(const QSqlDatabase &db, const std::function<bool()> &write);
