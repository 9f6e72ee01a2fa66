#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <array>

// A lock time: six words, year (four digits), month, day, hour, minute,
// second. All zeros is "no time" (a blank card, a card without an end).
using TLockTime = std::array<quint16, 6>;

// Year, month, day, hour, minute and second of dt; milliseconds dropped. An
// invalid date-time gives all zeros.
void DateTimeToLockTime(TLockTime &T, const QDateTime &DT);
TLockTime DateTimeToLockTime(const QDateTime &DT);

// The date and the hour and minute of a lock time; the seconds are ignored.
// All zeros, or words that are no date and time, give an invalid QDateTime
// (shown as an empty field), never an error.
QDateTime LockTimeToDateTime(const TLockTime &T);
// The same with the seconds, as readers of a time card show it.
QDateTime LockTimeToDateTimeWithSeconds(const TLockTime &T);
