#pragma once

#include "core/WindowMessages.h"

#include <QSqlDatabase>

// The one writer of the door events (table brushcardlog): records a card or
// door event a network lock reported, every value bound. False (and logged)
// when the row could not be written; the caller still shows the event.
bool SaveDoorEvent(const QSqlDatabase &db, const TDoorEvent &event);
// Several events, in one transaction where the connection can open one (a
// flood of reports then costs one commit); should that fail, each is
// recorded on its own as SaveDoorEvent does. The number recorded.
int SaveDoorEvents(const QSqlDatabase &db, const QList<TDoorEvent> &events);
