#pragma once

#include "core/GuestInfo.h"
#include "core/NetworkLockInfo.h"

#include <QSqlDatabase>

// AddWaitMakeCard: records a card add (cardstatus 0) or delete (1) that a
// network lock did not take, as a row of waitmakecard, so that it can be run
// again later: room (RoomNo), validity, card number as the lock knows it
// (Rom), card type code, deadbolt flag, cardstatus, and the lock's address
// and device code. Returns 1; database failures raise LookupSupport::DbError.
int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info);

// Withdraws the waiting deletes a delete command left for these device
// entries (the card number as the lock knows it and the device code of
// each), when the card must stay on its locks after all: a later run would
// take a valid card off them. Other rows stay. One transaction; the change
// flag moves when a row went, so every workstation drops the waiting mark.
// Returns the number of rows withdrawn; raises LookupSupport::DbError.
int WithdrawWaitingDeletes(const QSqlDatabase &db, const TTCPIPLockInfos &devices);
