#pragma once

#include "hotel/GuestInfo.h"
#include "hotel/NetworkLockInfo.h"

#include <QList>
#include <QSqlDatabase>

// The card operations that a network lock did not take (table waitmakecard),
// and their one writer. A row is keyed on its card and its lock: the number
// the lock knows (rom), the room and the lock's device code. At most one
// operation per key is open; a later add or delete of the same card on the
// same lock supersedes the earlier one, whether it waits or succeeded.
//
// Works on the connection it is given (the command worker passes its own).
// Database failures raise DbError. Its rows are no card or stay: it writes
// them outside the card and stay lock order and moves the change flag last,
// as every write does (CardStayLocks.h).
namespace WaitingCardStatus {
constexpr int Add = 0;      // the lock still has to take the card
constexpr int Delete = 1;   // the lock still has to forget the card
constexpr int Done = 2;     // run again, superseded or dropped
}

// One open row as the waiting-card window lists it.
struct TWaitingCardOperation {
    int id = 0;
    // RoomNo (0 for a common door), Rom (the number the lock knows),
    // CardRom (the card's own number, empty for rows of older versions),
    // CardType, StartTime, EndTime, cardstatus, Deadbolt, IpAddress, Mac.
    TGuestInfo info;
};

// AddWaitMakeCard: records a card add (cardstatus 0) or delete (1) that a
// network lock did not take, so that it can be run again later: room
// (RoomNo), validity, the number the lock knows (Rom) and the card's own
// (CardRom), card type code, deadbolt flag, cardstatus, and the lock's
// address and device code. The open rows of the same card on the same lock
// are closed first. Returns 1; 0 (nothing written) for an operation without
// a device code, which could never reach a lock.
int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info);

// The row of a card operation (WaitingCardStatus::Add or Delete) on the lock
// of a device entry: its room, both card numbers, card type, validity,
// deadbolt flag, address and device code.
TGuestInfo WaitingRowOf(const TNetworkLockInfo &lock, int cardStatus);
// The same keyed on where the lock is: the room whose lock has the entry's
// device code, 0 for a common door's, the entry's own room when the code is
// found nowhere. The command thread and a take-back key their rows alike.
TGuestInfo WaitingRowAt(const TNetworkLockInfo &lock, int cardStatus, const TLockPlace &place);
// The device entry that runs a waiting row again: the same fields back, as
// a guest-style card entry for door 1.
TNetworkLockInfo WaitingDeviceOf(const TGuestInfo &row);

// The lock took an add or delete of the card: whatever still waited for
// that card on that lock is superseded and closed. Returns the rows closed.
int CloseWaitingFor(const QSqlDatabase &db, const TGuestInfo &info);

// A take-back stores the deletes it owes the devices with its own rows, in
// its own transaction (the caller's), so that a kill before they reach the
// devices leaves them waiting to run again: one open delete per entry with a
// device code (keyed as the command thread keys it), closing what waited for
// that card on that lock before. Returns the entries, each with its row
// (WaitingId); the command thread clears that row when the lock confirms
// the delete and leaves it open when the lock refuses.
TTCPIPLockInfos StorePendingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices);
// The lock confirmed a stored delete: its row goes, since the operation
// never waited. Returns whether an open row went.
bool ClearPendingDelete(const QSqlDatabase &db, int id);
// Whether the row of a stored delete is still open.
bool PendingDeleteOpen(const QSqlDatabase &db, int id);

// Withdraws the waiting deletes a delete command left for these device
// entries (the card number as the lock knows it and the device code of
// each), when the card must stay on its locks after all: a later run would
// take a valid card off them. Other rows stay. One transaction; the change
// flag moves when a row went, so every workstation drops the waiting mark.
// Returns the number of rows withdrawn.
int WithdrawWaitingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices);

// The open rows (cardstatus 0 or 1), in the order they were written.
QList<TWaitingCardOperation> LoadWaitMakeCardList(const QSqlDatabase &db);
// The rows of these IDs that are still open, in the order they were written.
QList<TWaitingCardOperation> LoadWaitingOperations(const QSqlDatabase &db, const QList<int> &ids);

// Marks the rows of these IDs done (the operator dropped them).
void FinishWaitMakeCard(const QSqlDatabase &db, const QList<int> &ids);

// Whether the card of a waiting operation is still a valid issued card: by
// its own number, or for rows of older versions by the number the lock knows.
bool HasValidIssuedCard(const QSqlDatabase &db, const TGuestInfo &operation);

// Whether a staff member whose card this is (by its own number, or by the
// number the lock knows) still holds a right on the operation's room.
bool HoldsStaffRight(const QSqlDatabase &db, const TGuestInfo &operation);

// Whether a waiting add may still go to its lock: a staff right's row while
// the right is held; any other while its card is a valid issued card (or,
// for rows written before staff rows had a kind of their own, while a staff
// member holds the right). Raises DbError.
bool WaitingAddStillValid(const QSqlDatabase &db, const TGuestInfo &operation);
