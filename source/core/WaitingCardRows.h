#pragma once

#include "core/GuestInfo.h"

#include <QSqlDatabase>

// AddWaitMakeCard: records a card add (cardstatus 0) or delete (1) that a
// network lock did not take, as a row of waitmakecard, so that it can be run
// again later: room (RoomNo), validity, card number as the lock knows it
// (Rom), card type code, deadbolt flag, cardstatus, and the lock's address
// and device code. Returns 1; database failures raise LookupSupport::DbError.
int AddWaitMakeCard(const QSqlDatabase &db, const TGuestInfo &info);
