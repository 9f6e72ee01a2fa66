#pragma once

#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"
#include "hotel/WaitingCardRows.h"

#include <QList>
#include <QSqlDatabase>

#include <functional>

// What running waiting card operations again did.
struct TWaitingRerun {
    QList<int> sent;         // rows handed to the command thread
    QList<int> superseded;   // older rows of a card and lock that a later row replaces (closed)
    QList<int> notValid;     // adds whose card (or staff right) is no longer valid (not sent, kept)
    bool notSent = false;    // the command thread was not there: nothing sent, every row kept
};

// The waiting card operations (table waitmakecard) run again or dropped by
// the operator. Running again hands exactly the chosen rows that are still
// open to the command thread, each once: deletes as command 1041, adds as
// command 1040. An add whose card has been revoked since (or whose staff
// member no longer holds the right) is never sent, so a checked-out card
// never opens a door again. The window closes nothing
// itself: the command thread closes a row when its lock takes the
// operation, and a lock that refuses again leaves the one row it writes
// anew (WaitingCardRows).
class WaitingCardOperations : public TFollowedCommands {
public:
    WaitingCardOperations(const QSqlDatabase &db, INetworkCommands &network);

    // The open rows. Raises DbError.
    QList<TWaitingCardOperation> Load() const { return LoadWaitMakeCardList(FDb); }
    // Running rows again and dropping them need the waiting-card right
    // (TServiceRefused without it). Raises DbError.
    TWaitingRerun Rerun(const QList<int> &ids);
    // The operator drops the rows. Raises DbError.
    void Drop(const QList<int> &ids);

    // What kind of card a row is for: the card type's title, or a staff right.
    static QString KindTitle(const TGuestInfo &operation, const QSqlDatabase &db);

    QStringList refused(quint64 ticket) const { return FFollower.refused(ticket); }

private:
    QSqlDatabase FDb;
};
