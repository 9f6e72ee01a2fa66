#include "hotel/StayPeriod.h"

#include "core/LockSystemInfo.h"

namespace StayPeriod {

namespace {

// Date and time of day plus minutes, counted on the wall clock as the lock
// counts them (a daylight-saving change does not move the result).
QDateTime wallClock(const QDate &date, const QTime &time, int minutes)
{
    if (!date.isValid())
        return QDateTime();
    const QDateTime naive = QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC).addSecs(minutes * 60LL);
    return QDateTime(naive.date(), naive.time());
}

}

TPeriod defaultPeriod(const QDateTime &now, int days, const QTime &leaveTime)
{
    return {now, QDateTime(now.date().addDays(days), leaveTime)};
}

TPeriod defaultPeriod(const QDateTime &now)
{
    return defaultPeriod(now, LockSystemInfo.DayCount, LockSystemInfo.LeaveTime);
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

QDateTime enteredStart(const QDateTime &cardStart) { return cardStart.addSecs(toleranceSeconds()); }

QDateTime enteredEnd(const QDateTime &cardEnd) { return cardEnd.addSecs(-toleranceSeconds()); }

QDateTime cardEnd(const QDateTime &enteredEnd) { return enteredEnd.addSecs(toleranceSeconds()); }

}
