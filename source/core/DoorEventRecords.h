#pragma once

#include "core/WindowMessages.h"

#include <QSqlDatabase>

// The one writer of the door events (table brushcardlog): records a card or
// door event a network lock reported, every value bound. False (and logged)
// when the row could not be written; the caller still shows the event.
bool SaveDoorEvent(const QSqlDatabase &db, const TDoorEvent &event);
