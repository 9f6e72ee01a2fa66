#include "core/SqlDate.h"

#include <QSqlQuery>

#include <algorithm>

#include <ctime>

namespace SqlDate {

namespace {
// The zero date of the engines' time-of-day values.
const QDate kZeroDate(1899, 12, 30);

// Wall-clock arithmetic: shift the fields, not the instant, so a DST change
// between the two times does not move the boundary.
QDateTime shiftedWallClock(const QDateTime &time, qint64 seconds)
{
    const QDateTime naive = QDateTime(time.date(), time.time(), Qt::UTC).addSecs(seconds);
    return QDateTime(naive.date(), naive.time());
}

// Any text the stored shapes do not cover, read as it always was: the first
// 19 characters by the format ("T" taken for the space), else the first 10
// as a date at midnight.
QDateTime parseAnyShape(QString text)
{
    text = text.trimmed();
    text.replace(u'T', u' ');
    QDateTime parsed = QDateTime::fromString(text.left(19), QLatin1String(Format));
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return parsed.isValid() ? parsed : QDateTime();
}

// The value of the `count` ASCII digits at `at`; -1 when one is not a digit.
int digitsAt(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The offset from UTC that the local zone has at an instant.
long offsetAt(qint64 secsSinceEpoch)
{
    const time_t at = time_t(secsSinceEpoch);
    tm fields{};
    return localtime_r(&at, &fields) ? fields.tm_gmtoff : 0;
}

// True when the local zone changes its offset within six hours of a
// wall-clock time: wide enough for the guessed instant, which a change can
// put two hours off, and for a change of two hours. Asks only the C library,
// which keeps the zone's rules in memory (no file is read).
bool nearClockChange(const QDate &date, const QTime &time)
{
    const qint64 wall =
        (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + time.msecsSinceStartOfDay() / 1000;
    const qint64 approximately = wall - offsetAt(wall);
    return offsetAt(approximately - 6 * 3600) != offsetAt(approximately + 6 * 3600);
}

// A wall-clock time that the clock passes twice (when summer time ends) is
// read as its first pass, with the offset in force before the change, as the
// format parse always read it: Qt leaves that choice to the C library, which
// picks whichever its previous conversion used.
QDateTime firstPass(const QDateTime &local)
{
    if (!nearClockChange(local.date(), local.time()))
        return local;
    const qint64 at = local.toSecsSinceEpoch();
    const qint64 offset = local.offsetFromUtc();
    // No zone turns its clock back by more than two hours.
    const time_t hoursBefore = time_t(at - 3 * 3600);
    tm before{};
    if (!localtime_r(&hoursBefore, &before) || before.tm_gmtoff <= offset)
        return local;
    const QDateTime first = QDateTime::fromSecsSinceEpoch(at + offset - before.tm_gmtoff);
    return first.date() == local.date() && first.time() == local.time() ? first : local;
}

// The shapes dates are stored in, read by position without a format parse:
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and Qt's own "yyyy-MM-ddTHH:mm:ss.zzz"
// (what follows the seconds is ignored). Nothing for any other text, and for
// a date or time that does not exist (Feb 30, 24:00, a time the clock skips
// at a change to summer time): parseAnyShape() decides those as before.
std::optional<QDateTime> parseStoredShape(const QString &stored)
{
    const QStringView text = QStringView(stored).trimmed();
    const bool dateOnly = text.size() == 10;
    if (!dateOnly
        && !(text.size() >= 19 && (text.at(10) == u' ' || text.at(10) == u'T') && text.at(13) == u':'
             && text.at(16) == u':'))
        return std::nullopt;
    if (text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = dateOnly ? 0 : digitsAt(text, 11, 2);
    const int minute = dateOnly ? 0 : digitsAt(text, 14, 2);
    const int second = dateOnly ? 0 : digitsAt(text, 17, 2);
    if (std::min({year, month, day, hour, minute, second}) < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time);
    if (!local.isValid())
        return std::nullopt;
    return firstPass(local);
}

QDateTime unitStart(Unit unit, const QDateTime &time, int unitsLater)
{
    switch (unit) {
    case Unit::Days: return QDateTime(time.date().addDays(unitsLater), QTime(0, 0));
    case Unit::Minutes: {
        const QDateTime start(time.date(), QTime(time.time().hour(), time.time().minute()));
        return shiftedWallClock(start, qint64(unitsLater) * 60);
    }
    case Unit::Hours: {
        const QDateTime start(time.date(), QTime(time.time().hour(), 0));
        return shiftedWallClock(start, qint64(unitsLater) * 3600);
    }
    }
    return QDateTime();
}
}

QString toText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    // Written digit by digit (every bound value and every shown date comes
    // here): a format parse costs more than the query of one row. Years
    // outside four digits keep Qt's own formatting.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    if (date.year() < 1000 || date.year() > 9999)
        return dateTime.toString(QLatin1String(Format));
    char16_t text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    text[10] = u' ';
    put(11, time.hour(), 2);
    text[13] = u':';
    put(14, time.minute(), 2);
    text[16] = u':';
    put(17, time.second(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QVariant toSql(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QVariant();
    return toText(dateTime);
}

bool isStoredText(const QString &text)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':'
        || text.at(16) != u':')
        return false;
    const QStringView view(text);
    const int year = digitsAt(view, 0, 4), month = digitsAt(view, 5, 2), day = digitsAt(view, 8, 2);
    const int hour = digitsAt(view, 11, 2), minute = digitsAt(view, 14, 2), second = digitsAt(view, 17, 2);
    if (std::min({year, month, day, hour, minute, second}) < 0)
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return false;
    // Every wall-clock time exists away from a change of the clock: asked
    // of every door event, which a local date costs more than the rest of.
    return !nearClockChange(date, time) || parseStoredShape(text).has_value();
}

QVariant dayStartToSql(const QDate &day)
{
    if (!day.isValid())
        return QVariant();
    // Midnight, unless a change of the clock skips it (then the day starts
    // when the clock resumes): a local date costs more than a short query.
    if (day.year() < 1000 || day.year() > 9999 || nearClockChange(day, QTime(0, 0)))
        return toSql(day.startOfDay());
    char16_t text[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0',
                         u' ', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, day.year(), 4);
    put(5, day.month(), 2);
    put(8, day.day(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QDateTime fromSql(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime stored = value.toDateTime();
        return QDateTime(stored.date(), stored.time());
    }
    const QString text = value.toString();
    if (const std::optional<QDateTime> parsed = parseStoredShape(text))
        return *parsed;
    return parseAnyShape(text);
}

QVariant timeToSql(const QTime &time)
{
    if (!time.isValid())
        return QVariant();
    return toSql(QDateTime(kZeroDate, QTime(time.hour(), time.minute(), time.second())));
}

QTime timeFromSql(const QVariant &value) { return fromSql(value).time(); }

bool Range::contains(const QDateTime &value) const
{
    if (!value.isValid())
        return false;
    const QString text = toText(value);
    if (from && text < toText(*from))
        return false;
    if (before && !(text < toText(*before)))
        return false;
    return true;
}

QString Range::condition(const QString &column, const QString &prefix) const
{
    QStringList parts;
    if (from)
        parts << column + QStringLiteral(" >= :") + prefix + QStringLiteral("_from");
    if (before)
        parts << column + QStringLiteral(" < :") + prefix + QStringLiteral("_before");
    if (parts.isEmpty())
        return QStringLiteral("(1=1)");
    return u'(' + parts.join(QStringLiteral(" AND ")) + u')';
}

void Range::bind(QSqlQuery &query, const QString &prefix) const
{
    if (from)
        query.bindValue(u':' + prefix + QStringLiteral("_from"), toSql(*from));
    if (before)
        query.bindValue(u':' + prefix + QStringLiteral("_before"), toSql(*before));
}

QDateTime startOfUnit(Unit unit, const QDateTime &time) { return unitStart(unit, time, 0); }

Range dateDiffRange(Unit unit, const QDateTime &reference, Compare op, int n)
{
    // DateDiff(unit, reference, column) = k(column) - k(reference), where k
    // numbers the units. k(column) < m exactly when column < start of unit m.
    const QDateTime atN = unitStart(unit, reference, n);
    const QDateTime afterN = unitStart(unit, reference, n + 1);
    Range range;
    switch (op) {
    case Compare::Less: range.before = atN; break;
    case Compare::LessOrEqual: range.before = afterN; break;
    case Compare::Equal:
        range.from = atN;
        range.before = afterN;
        break;
    case Compare::GreaterOrEqual: range.from = atN; break;
    case Compare::Greater: range.from = afterN; break;
    }
    return range;
}

int dayDiff(const QDateTime &from, const QDateTime &to) { return static_cast<int>(from.date().daysTo(to.date())); }

}
