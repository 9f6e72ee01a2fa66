#pragma once

#include <QSqlDatabase>

// The indexes behind the issued-card and stay lookups: a card's rows by
// number, a room's valid cards and guest-card counts, a card's and a room's
// open stays, the valid cards of one type. Without them every lookup reads
// the whole issued-card table. Creating them again is harmless; raises
// LookupSupport::DbError on failure.
void CreateLookupIndexes(const QSqlDatabase &db);
