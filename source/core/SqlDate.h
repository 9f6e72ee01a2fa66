#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class QSqlQuery;

// Dates as the database keeps them. Every date reaches SQL through these
// helpers, never through Qt's own QDateTime binding: QSQLITE would write
// "yyyy-MM-ddTHH:mm:ss.zzz" (which does not compare with the stored text) and
// QPSQL would send UTC. All times in the program are local wall-clock times.
namespace SqlDate {

// The one format of stored dates: "yyyy-MM-dd HH:mm:ss" (text in SQLite,
// timestamp in PostgreSQL, which accepts the same text).
inline constexpr const char *Format = "yyyy-MM-dd HH:mm:ss";

// The wall-clock fields of a date as the stored text; empty for an invalid date.
QString toText(const QDateTime &dateTime);

// The value to bind for a date column: the stored text, or NULL for an
// invalid date. Use it for every date parameter on either engine.
QVariant toSql(const QDateTime &dateTime);

// Whether the text is a date in the stored form ("yyyy-MM-dd HH:mm:ss",
// nothing around it) that names a wall-clock time the clock shows: then the
// text is its own stored value, and toSql() of its parse gives it back.
bool isStoredText(const QString &text);
// toSql() of the day's start (its midnight, as QDate::startOfDay() gives it).
QVariant dayStartToSql(const QDate &day);
// A date read back from a query: a QDateTime from PostgreSQL, the stored text
// from SQLite (also accepts "T" and milliseconds). Invalid for NULL or
// anything that is not a date.
QDateTime fromSql(const QVariant &value);

// Time-of-day columns (daily windows) hold a date on the engine's zero date
// with the time; this gives and takes the time alone.
QVariant timeToSql(const QTime &time);
QTime timeFromSql(const QVariant &value);

// The unit of a date comparison: calendar days, whole minutes, whole hours.
enum class Unit { Days, Minutes, Hours };

// How DateDiff(unit, reference, column) compares with a number.
enum class Compare { Less, LessOrEqual, Equal, GreaterOrEqual, Greater };

// The rows whose date column lies in [from, before): a half-open range in
// which either side may be open. It stands for a condition of the form
// DateDiff(unit, reference, column) <op> n, where DateDiff counts the unit
// boundaries crossed from reference to column (calendar days for Days, whole
// minutes for Minutes), so the boundary meaning is kept exactly.
struct Range {
    std::optional<QDateTime> from;     // column >= from
    std::optional<QDateTime> before;   // column < before

    bool contains(const QDateTime &value) const;

    // "(column >= :p_from AND column < :p_before)" with the sides that are set
    // ("1=1" when neither is). The column must be a schema constant; prefix is
    // a fixed word of the caller (letters, digits, '_'), used in the names.
    QString condition(const QString &column, const QString &prefix) const;
    // Binds the values that condition() names.
    void bind(QSqlQuery &query, const QString &prefix) const;
};

// The start of the unit that holds the time: midnight, the whole minute or
// the whole hour (wall clock).
QDateTime startOfUnit(Unit unit, const QDateTime &time);

// The range for DateDiff(unit, reference, column) <op> n.
Range dateDiffRange(Unit unit, const QDateTime &reference, Compare op, int n = 0);

// Whole days (calendar) from `from` to `to`, as DateDiff in days counts them.
int dayDiff(const QDateTime &from, const QDateTime &to);

}
