#include "cards/LockTime.h"

#include "core/LockSystemInfo.h"

#include <algorithm>

void DateTimeToLockTime(TLockTime &T, const QDateTime &DT)
{
    T = DateTimeToLockTime(DT);
}

TLockTime DateTimeToLockTime(const QDateTime &DT)
{
    if (!DT.isValid())
        return TLockTime{};
    const QDate d = DT.date();
    const QTime t = DT.time();
    return {static_cast<quint16>(d.year()), static_cast<quint16>(d.month()), static_cast<quint16>(d.day()),
            static_cast<quint16>(t.hour()), static_cast<quint16>(t.minute()), static_cast<quint16>(t.second())};
}

namespace {
QDateTime lockTimeToDateTime(const TLockTime &T, bool withSeconds)
{
    if (std::all_of(T.begin(), T.end(), [](quint16 w) { return w == 0; }))
        return QDateTime();
    const QDate date(T[0], T[1], T[2]);
    const QTime time(T[3], T[4], withSeconds ? T[5] : 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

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

QDateTime LockTimeToDateTime(const TLockTime &T) { return lockTimeToDateTime(T, false); }

QDateTime LockTimeToDateTimeWithSeconds(const TLockTime &T) { return lockTimeToDateTime(T, true); }

QDateTime ValidityStart(const QDate &date, const QTime &time, int toleranceMinutes)
{
    return wallClock(date, time, -toleranceMinutes);
}

QDateTime ValidityEnd(const QDate &date, const QTime &time, int toleranceMinutes)
{
    return wallClock(date, time, toleranceMinutes);
}

QDateTime ValidityStart(const QDate &date, const QTime &time)
{
    return ValidityStart(date, time, LockSystemInfo.TimeTolerance);
}

QDateTime ValidityEnd(const QDate &date, const QTime &time)
{
    return ValidityEnd(date, time, LockSystemInfo.TimeTolerance);
}
