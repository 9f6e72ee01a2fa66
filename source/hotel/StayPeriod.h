#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The one home of a stay's (and a card's) period: the period a check-in
// window proposes, the years a card can hold, "the end lies after the start"
// and the time tolerance that widens what the guest entered into what the
// card holds.
namespace StayPeriod {

// The years a card's start and end can hold.
constexpr int FirstCardYear = 2000;
constexpr int LastCardYear = 2255;

struct TPeriod {
    QDateTime start;
    QDateTime end;
};

// The period a check-in window starts with: from `now` to the day `days`
// after it, at the hotel's check-out time `leaveTime`.
TPeriod defaultPeriod(const QDateTime &now, int days, const QTime &leaveTime);
// The same with the settings' DayCount and LeaveTime.
TPeriod defaultPeriod(const QDateTime &now);

// Whether the time lies in a year a card can hold (an invalid time does not).
bool withinCardYears(const QDateTime &time);

// Whether `end` is a time and lies after `start`; a start that is not known
// (invalid) sets no bound.
bool endsAfterStart(const QDateTime &start, const QDateTime &end);

// The tolerance in seconds: `minutes`, or the settings' TimeTolerance.
qint64 toleranceSeconds(int minutes);
qint64 toleranceSeconds();

// A card's validity from the date and time entered: the start moved earlier
// and the end later by the tolerance (minutes), on the wall clock; without
// `toleranceMinutes`, the settings' TimeTolerance.
QDateTime validityStart(const QDate &date, const QTime &time, int toleranceMinutes);
QDateTime validityEnd(const QDate &date, const QTime &time, int toleranceMinutes);
QDateTime validityStart(const QDate &date, const QTime &time);
QDateTime validityEnd(const QDate &date, const QTime &time);

// Back from a card's times to what was entered (settings' tolerance), and a
// newly entered end to the card's.
QDateTime enteredStart(const QDateTime &cardStart);
QDateTime enteredEnd(const QDateTime &cardEnd);
QDateTime cardEnd(const QDateTime &enteredEnd);

}
