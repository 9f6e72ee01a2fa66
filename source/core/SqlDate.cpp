#include "core/SqlDate.h"

#include <QSqlQuery>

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

QDateTime unitStart(Unit unit, const QDateTime &time, int unitsLater)
{
    switch (unit) {
    case Unit::Days:
        return QDateTime(time.date().addDays(unitsLater), QTime(0, 0));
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
    return dateTime.toString(QLatin1String(Format));
}

QVariant toSql(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QVariant();
    return toText(dateTime);
}

QDateTime fromSql(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime stored = value.toDateTime();
        return QDateTime(stored.date(), stored.time());
    }
    QString text = value.toString().trimmed();
    text.replace(u'T', u' ');
    QDateTime parsed = QDateTime::fromString(text.left(19), QLatin1String(Format));
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return parsed.isValid() ? parsed : QDateTime();
}

QVariant timeToSql(const QTime &time)
{
    if (!time.isValid())
        return QVariant();
    return toSql(QDateTime(kZeroDate, QTime(time.hour(), time.minute(), time.second())));
}

QTime timeFromSql(const QVariant &value)
{
    return fromSql(value).time();
}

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

QDateTime startOfUnit(Unit unit, const QDateTime &time)
{
    return unitStart(unit, time, 0);
}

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
    case Compare::Equal: range.from = atN; range.before = afterN; break;
    case Compare::GreaterOrEqual: range.from = atN; break;
    case Compare::Greater: range.from = afterN; break;
    }
    return range;
}

int dayDiff(const QDateTime &from, const QDateTime &to)
{
    return static_cast<int>(from.date().daysTo(to.date()));
}

}
