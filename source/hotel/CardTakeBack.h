#pragma once

#include "hotel/CardReach.h"
#include "hotel/GuestInfo.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class CardStayLocks;
class TCommandFollower;

// A card a take-back is asked for. A list shows a card as one of its
// issued-card rows and the stay of that row's room; the take-back is pinned
// to what was shown, never to whatever the number holds by the time it
// runs. A card lying on the encoder is taken as it is recorded now
// (OnEncoder): the card itself is what goes back.
struct TTakeBackTarget {
    QString rom;      // 8 hexadecimal digits
    int rowId = 0;    // the issued-card row shown; 0: none
    int room = 0;     // the room of that row, or of the stay
    int stayId = 0;   // the open stay of that room when shown; 0: none

    static TTakeBackTarget OnEncoder(const QString &rom) { return {rom}; }
    // Neither a row nor a stay: the card as it is recorded now.
    bool pinned() const { return rowId > 0 || stayId > 0; }
};

// A card number written again since it was shown (another guest checked in
// on it, or it became another kind of card): what it holds now.
struct TRewrittenCard {
    QString rom;
    int cardType = 0;   // the card type code of its latest valid row
    QList<int> rooms;   // the rooms of its valid rows
};

// What a take-back did, or why it did nothing.
struct TTakeBack {
    QStringList roms;                  // the cards taken back
    QStringList closed;                // no valid row any more: taken back already
    QList<TRewrittenCard> rewritten;   // written again since they were shown: left alone
    QList<int> rooms;                  // the rooms of the rows taken back
    // The network locks and common doors that must delete the cards taken
    // back, each stored as a waiting delete (its WaitingId) with the take-back.
    TCardReach deletes;
    bool complete() const { return closed.isEmpty() && rewritten.isEmpty(); }
};

// The scope by which a take-back finds the devices that know a card, from
// the card's valid row; empty: CardScopeOfRow. A caller holding the card
// adds what the card itself tells (the card on the encoder).
using TCardScopeOf = std::function<TCardScope(const TGuestInfo &row)>;

// Whether the devices are owed deletes by the take-back: a check-out with
// the card tells them first, and takes the card back only once they
// confirmed.
enum class TTakeBackDeletes { Owed, AlreadyDone };

// The one take-back of cards, inside a card and stay write holding `locks`
// (RunCardStayWrite). Every target is decided first, under the locks: a card
// still as shown (its row still valid, or written again for the same stay:
// a guest row of the same room whose open stay is still the one shown), or
// any card with valid rows when it is not pinned, is taken back; a card
// with no valid row is closed and a pinned card written again since is left
// alone. All or nothing: when any target is closed or rewritten nothing is
// changed. Otherwise, with network locks on and deletes owed, the devices
// each card reaches are found before its rows go, the cards are taken back
// (MakeCardRecords::TakeBackLocked: stays closed, rooms freed, rows
// revoked), and the deletes the devices are owed are stored as waiting rows
// in the same transaction, so that a kill before they are sent leaves them
// in the waiting-card list. The caller moves the change flag last, and
// sends the deletes once the write committed (SendTakeBackDeletes).
// Raises DbError.
TTakeBack TakeBackCardsLocked(const QSqlDatabase &db, CardStayLocks &locks, const QList<TTakeBackTarget> &targets,
                              const QDateTime &now, const TCardScopeOf &scopeOf = {},
                              TTakeBackDeletes deletes = TTakeBackDeletes::Owed);

// The same in one card and stay write of its own, the change flag moved
// when cards were taken back. Raises DbError.
TTakeBack TakeBackCards(const QSqlDatabase &db, const QList<TTakeBackTarget> &targets, const QDateTime &now,
                        const TCardScopeOf &scopeOf = {}, TTakeBackDeletes deletes = TTakeBackDeletes::Owed);

// Inside the transaction of a write that revoked a card's rows by a road of
// its own: stores the deletes its devices are owed as waiting rows, as
// TakeBackCardsLocked does; the entries come back with their rows. Raises
// DbError.
TCardReach StoreTakeBackDeletes(const QSqlDatabase &db, const TCardReach &reach);

// A card a failed write left blank: inside the write's own card and stay
// write, its valid rows are revoked under their locks and the deletes the
// devices of `reach` (what it opened before) are owed are stored with them,
// the change flag moved last. Returns the stored entries (none when no row
// was valid any more). Raises DbError.
TCardReach RevokeBlankedCard(const QSqlDatabase &db, const QString &rom, const TCardReach &reach, const QDateTime &now);

// Once the take-back committed: its deletes go to the command thread (1041).
// A delete a device confirms clears its waiting row; one refused, or not
// sent, keeps it. False when the command could not be handed over (the
// deletes wait in the waiting-card list); true when there was none.
bool SendTakeBackDeletes(TCommandFollower &follower, const TCardReach &deletes);
