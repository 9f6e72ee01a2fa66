/*
 * Computes stay and card periods: the period each window proposes from now and the settings,
 * whole-day counts, and the tolerance shift between entered and card times. The validity functions
 * widen entered times through wallClock. enteredStart, enteredEnd and cardEnd move card times by
 * the settings' tolerance with plain addSecs.
 */
#include "hotel/StayPeriod.h"

#include "core/LockSystemInfo.h"

#include <algorithm>

namespace StayPeriod {

namespace {

// How long a fail-safe card works unless the operator says otherwise.
constexpr int FailSafeCardYears = 2;

// Date and time of day plus minutes, counted on the wall clock as the lock
// counts them (a daylight-saving change does not move the result).
QDateTime wallClock(const QDate &date, const QTime &time, int minutes)
{
    // An invalid date gives an invalid time. An invalid time is taken as midnight.
    if (!date.isValid())
        return QDateTime();
    // The minutes are added in UTC so that a daylight-saving change cannot shift them. The date
    // and time are then rebuilt as local, so 23:50 plus 15 minutes gives 00:05 on the next day.
    const QDateTime naive = QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC).addSecs(minutes * 60LL);
    return QDateTime(naive.date(), naive.time());
}

}

TPeriod defaultPeriod(const QDateTime &now, int days, const QTime &leaveTime)
{
    return {now, QDateTime(now.date().addDays(days), leaveTime)};
}

TPeriod defaultPeriod(TWindow window, const QDateTime &now)
{
    switch (window) {
    // A stay falls out of the switch to the settings' period. For example, now at 14:00 with
    // DayCount 1 and LeaveTime 12:00 ends at 12:00 the next day.
    case TWindow::Stay: break;
    case TWindow::SetUpCard: return {now, now.addDays(1)};
    case TWindow::TaskCard: return {now, now};
    case TWindow::FailSafeCard: return {now, now.addYears(FailSafeCardYears)};
    case TWindow::SpecialCard:
    case TWindow::Renewal: return {now, now.addYears(1)};
    }
    return defaultPeriod(now, LockSystemInfo.DayCount, LockSystemInfo.LeaveTime);
}

QDate endDate(const QDate &start, int days) { return start.addDays(days); }

// An end before the start counts as 0 days, not a negative number.
int days(const QDate &start, const QDate &end) { return int(std::max<qint64>(start.daysTo(end), 0)); }

QDateTime extendedEnd(const QDateTime &enteredEnd)
{
    return enteredEnd.isValid() ? enteredEnd.addDays(1) : QDateTime();
}

QDateTime shownEnd(const QDateTime &enteredEnd, const QDate &today)
{
    return enteredEnd.isValid() ? enteredEnd : QDateTime(today, LockSystemInfo.LeaveTime);
}

bool withinCardYears(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    const int year = time.date().year();
    return year >= FirstCardYear && year <= LastCardYear;
}

bool endsAfterStart(const QDateTime &start, const QDateTime &end)
{
    // An invalid start sets no bound, but an invalid end always fails.
    return end.isValid() && (!start.isValid() || end > start);
}

qint64 toleranceSeconds(int minutes) { return qint64(minutes) * 60; }

qint64 toleranceSeconds() { return toleranceSeconds(LockSystemInfo.TimeTolerance); }

QDateTime validityStart(const QDate &date, const QTime &time, int toleranceMinutes)
{
    return wallClock(date, time, -toleranceMinutes);
}

QDateTime validityEnd(const QDate &date, const QTime &time, int toleranceMinutes)
{
    return wallClock(date, time, toleranceMinutes);
}

QDateTime validityStart(const QDate &date, const QTime &time)
{
    return validityStart(date, time, LockSystemInfo.TimeTolerance);
}

QDateTime validityEnd(const QDate &date, const QTime &time)
{
    return validityEnd(date, time, LockSystemInfo.TimeTolerance);
}

// With a tolerance of 10 minutes, a card start of 13:50 gives an entered start of 14:00.
QDateTime enteredStart(const QDateTime &cardStart) { return cardStart.addSecs(toleranceSeconds()); }

QDateTime enteredEnd(const QDateTime &cardEnd) { return cardEnd.addSecs(-toleranceSeconds()); }

QDateTime cardEnd(const QDateTime &enteredEnd) { return enteredEnd.addSecs(toleranceSeconds()); }

}
