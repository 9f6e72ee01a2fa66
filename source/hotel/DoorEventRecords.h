#pragma once

#include "core/ReportTypes.h"
#include "core/WindowMessages.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>

// The one writer of the door events (table brushcardlog): records a card or
// door event a network lock reported, every value bound. False (and logged)
// when the row could not be written; the caller still shows the event.
bool SaveDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event);
// Several events, in one transaction where the connection can open one (a
// flood of reports then costs one commit); should that fail, each is
// recorded on its own as SaveDoorEvent does. The number recorded.
int SaveDoorEvents(const QSqlDatabase &db, const QList<TNetworkLockRecords> &events);

// What became of a record collected from a lock's memory.
enum class TDoorEventSave { Stored, AlreadyStored, Failed };

// Stores a collected record unless one with the same lock, second, card and
// event is stored already (the lock handed it out before, or it arrived as a
// live report): openings on two locks in one second are both kept.
TDoorEventSave SaveCollectedDoorEvent(const QSqlDatabase &db, const TNetworkLockRecords &event);

// The stored door events of whole days from `from` to `to` (both included:
// from its midnight up to the midnight after `to`), of those rooms (every
// room when empty), ordered by room and time. Columns: brushcardtime, Room,
// cardno, holder, cardtype, eventtype, mac. Raises LookupSupport::DbError
// when the query fails.
TReportRows FindDoorEvents(const QSqlDatabase &db, const QDate &from, const QDate &to, const QList<int> &rooms);
