#pragma once

#include "core/ReportTypes.h"
#include "core/WindowMessages.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>

// The one writer of the door events (table brushcardlog). An opening is
// stored once, whichever road brings it first: reported live by the lock or
// collected from its memory, and again when the lock hands it out twice. It
// is the same opening when lock, room, second and event agree and so do the
// card numbers, where an event without one (a live key opening, no card
// read) agrees with any: openings on two locks in one second are both kept.
// Every value is bound.

// What became of one event.
enum class TDoorEventSave { Stored, AlreadyStored, Failed };

// Records a card or door event a network lock reported. False (and logged)
// when the row could not be written; the caller still shows the event.
bool SaveDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event);
// Several events, in one transaction where the connection can open one (a
// flood of reports then costs one commit); should that fail, each is
// recorded on its own as SaveDoorEvent does. The number recorded (or found
// recorded already).
int SaveDoorEvents(const QSqlDatabase &db, const QList<TNetworkLockRecords> &events);

// Stores a record collected from a lock's memory, as SaveDoorEvent does,
// saying whether it was stored already.
TDoorEventSave SaveCollectedDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event);

// The stored door events of whole days from `from` to `to` (both included:
// from its midnight up to the midnight after `to`), of those rooms (every
// room when empty), ordered by room and time. Columns: brushcardtime, Room,
// cardno, holder, cardtype, eventtype, mac. Raises DbError
// when the query fails.
TReportRows FindDoorEvents(const QSqlDatabase &db, const QDate &from, const QDate &to, const QList<int> &rooms);
