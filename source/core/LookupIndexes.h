#pragma once

#include <QSqlDatabase>

// The indexes behind the issued-card and stay lookups (a card's rows by
// number, a room's valid cards and guest-card counts, a card's and a room's
// open stays, the valid cards of one type) and the device lookups (a network
// lock or switch by its code, rooms by state) are part of the schema: a new
// database gets them, upgrade steps 0006 and 0007 add them. This adds the schema's
// lookup (non-unique) indexes to a database that lacks them, for benchmarks
// that measure without them first; indexes already there are kept. Raises
// DbError on failure.
void CreateLookupIndexes(const QSqlDatabase &db);
