/*
 * Converts between QDateTime and the six-word lock time in both directions, with all zeros
 * standing for an invalid date-time.
 */
#include "cards/LockTime.h"

#include <algorithm>

void DateTimeToLockTime(TLockTime &T, const QDateTime &DT) { T = DateTimeToLockTime(DT); }

TLockTime DateTimeToLockTime(const QDateTime &DT)
{
    if (!DT.isValid())
        return TLockTime{};
    const QDate d = DT.date();
    const QTime t = DT.time();
    // An invalid QDateTime returns before this point, so no negative or out-of-range value reaches
    // these casts.
    return {static_cast<quint16>(d.year()), static_cast<quint16>(d.month()),  static_cast<quint16>(d.day()),
            static_cast<quint16>(t.hour()), static_cast<quint16>(t.minute()), static_cast<quint16>(t.second())};
}

namespace {
QDateTime lockTimeToDateTime(const TLockTime &T, bool withSeconds)
{
    // All zeros means "no time" and gives an invalid QDateTime before any date is built.
    if (std::all_of(T.begin(), T.end(), [](quint16 w) { return w == 0; }))
        return QDateTime();
    const QDate date(T[0], T[1], T[2]);
    // Without seconds the time is cut to the minute, so 12:30:45 becomes 12:30:00.
    const QTime time(T[3], T[4], withSeconds ? T[5] : 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}
}

QDateTime LockTimeToDateTime(const TLockTime &T) { return lockTimeToDateTime(T, false); }

QDateTime LockTimeToDateTimeWithSeconds(const TLockTime &T) { return lockTimeToDateTime(T, true); }
