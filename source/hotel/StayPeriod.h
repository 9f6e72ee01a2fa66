#pragma once

#include "core/LockSystemInfo.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// The one home of a stay's (and a card's) period: the period each window
// proposes, the hotel's default check-out time, the years a card can hold,
// "the end lies after the start" and the time tolerance that widens what the
// guest entered into what the card holds.
namespace StayPeriod {

// The check-out time when the settings name none. The settings record of
// the layer below starts from it, so it is defined there, once.
using ::DefaultLeaveTime;

// The years a card's start and end can hold.
constexpr int FirstCardYear = 2000;
constexpr int LastCardYear = 2255;

struct TPeriod {
    QDateTime start;
    QDateTime end;
};

// The windows that propose a period when they open.
enum class TWindow {
    Stay,           // check-in, group check-in, packet cards: a stay (below)
    SetUpCard,      // from now to the same time tomorrow
    TaskCard,       // from now to now: the operator sets the end
    FailSafeCard,   // from now to the same time two years on
    SpecialCard,    // the special cards and a loss report: a year on
    Renewal,        // card renewal: cards expiring up to now, renewed a year on
};

// The period a stay starts with: from `now` to the day `days` after it, at
// the hotel's check-out time `leaveTime`.
TPeriod defaultPeriod(const QDateTime &now, int days, const QTime &leaveTime);
// The period a window proposes when it opens at `now`; a stay with the
// settings' DayCount and LeaveTime.
TPeriod defaultPeriod(TWindow window, const QDateTime &now);

// A window's days and its end date, each kept from the other: the end date
// `days` after the start, and the whole days from start to end (none when
// the end lies before the start).
QDate endDate(const QDate &start, int days);
int days(const QDate &start, const QDate &end);

// The end a stay extension proposes for a card ending at `enteredEnd` (as
// entered): one day later; none for a card without an end.
QDateTime extendedEnd(const QDateTime &enteredEnd);

// The end a window shows for a card to be changed: the card's end as
// entered, or, for a card without one, `today` at the settings' LeaveTime.
QDateTime shownEnd(const QDateTime &enteredEnd, const QDate &today);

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
