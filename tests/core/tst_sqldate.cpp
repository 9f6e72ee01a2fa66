// The one date format and the DateDiff conditions as half-open ranges: their
// boundaries, and the same rows found on both engines.

#include "support/DbTestSupport.h"
#include "core/SqlDate.h"

#include <QTimeZone>

#include <ctime>

using SqlDate::Compare;
using SqlDate::Unit;

// These declarations let Unit and Compare be QTest data columns that QFETCH can read.
Q_DECLARE_METATYPE(SqlDate::Unit)
Q_DECLARE_METATYPE(SqlDate::Compare)

namespace {

// Reads text in the one stored format as local time; text that does not match gives an invalid
// QDateTime.
QDateTime dt(const char *text) { return QDateTime::fromString(QLatin1String(text), QLatin1String(SqlDate::Format)); }

// DateDiff as the old engines counted it: unit boundaries crossed from a to b.
qint64 referenceDateDiff(Unit unit, const QDateTime &a, const QDateTime &b)
{
    // Days count calendar dates whatever the time, so 23:59:59 to the next 00:00:00 is 1.
    if (unit == Unit::Days)
        return a.date().daysTo(b.date());
    const qint64 size = unit == Unit::Minutes ? 60 : 3600;
    auto index = [&](const QDateTime &t) {
        // Re-reading the wall clock as UTC counts units by the clock face, so the zone's offset
        // and its clock changes play no part.
        const qint64 secs = QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
        // This is floor division, so times before 1970 get their own index. For a size of 60, secs
        // -1 gives (-1 - 60 + 1) / 60 = -1 rather than 0, and secs -61 gives -2.
        return secs >= 0 ? secs / size : (secs - size + 1) / size;
    };
    // The difference of the two indexes is the number of boundaries crossed: 10:15:59 to 10:16:00
    // gives 1 although they are one second apart.
    return index(b) - index(a);
}

// Stored dates as they were read before the parser went by position: the
// format parse of the first 19 characters, else the first 10 as a date.
QDateTime referenceFromSql(const QString &stored)
{
    QString text = stored.trimmed();
    // The replacement lets the ISO form Qt's SQLite binding writes, "2024-03-05T07:08:09.654",
    // match the space-separated format.
    text.replace(u'T', u' ');
    // Taking 19 characters drops the milliseconds and any trailing text such as " am".
    QDateTime parsed = QDateTime::fromString(text.left(19), QLatin1String(SqlDate::Format));
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    // Any invalid result, including a midnight the local clock skips, becomes a default QDateTime.
    return parsed.isValid() ? parsed : QDateTime();
}

// Runs under another time zone and restores the test's own afterwards.
class LocalZone {
public:
    // tzset makes the C library re-read TZ, so local-time conversions follow the new zone at once.
    explicit LocalZone(const char *zone) : FSaved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", FSaved);
        // tzset again, so the tests that follow convert with the restored zone.
        tzset();
    }

private:
    QByteArray FSaved;
};

// The same instant and the same wall clock (an overlap's two readings differ
// in the offset only).
bool sameDate(const QDateTime &a, const QDateTime &b)
{
    // Two invalid dates count as the same, so a text that both readers reject passes.
    return a.isValid() == b.isValid() && (!a.isValid() || (a == b && a.offsetFromUtc() == b.offsetFromUtc()));
}

// Applies a SQL-style "DateDiff op n" comparison to an already counted difference, giving the
// answer a Range must agree with.
bool holds(qint64 diff, Compare op, int n)
{
    switch (op) {
    case Compare::Less: return diff < n;
    case Compare::LessOrEqual: return diff <= n;
    case Compare::Equal: return diff == n;
    case Compare::GreaterOrEqual: return diff >= n;
    case Compare::Greater: return diff > n;
    }
    // This line is reached only for a value outside the five listed cases.
    return false;
}

}

class TestSqlDate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsOneWay();
    void readsStoredTextAsBefore_data();
    void readsStoredTextAsBefore();
    void readsEveryTimeAroundClockChangesAsBefore();
    void rangeBoundaries_data();
    void rangeBoundaries();
    void rangesAgreeWithDateDiffAroundEveryBoundary();
    void storedDatesReadAlikeOnBothEngines_data() { addEngineRows(); }
    void storedDatesReadAlikeOnBothEngines();
    void enginesFindTheSameRows_data() { addEngineRows(); }
    void enginesFindTheSameRows();
    void postgresSessionUsesTheClientsZone();
};

void TestSqlDate::initTestCase()
{
    // A zone away from UTC, so a date sent as UTC would show.
    qputenv("TZ", "Asia/Shanghai");
    // tzset before any conversion, so every test runs in this zone rather than the machine's.
    tzset();
}

void TestSqlDate::formatsOneWay()
{
    // The 654 milliseconds are set so the test can show that the text form drops them.
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 654));
    QCOMPARE(SqlDate::toText(t), QStringLiteral("2024-03-05 07:08:09"));
    QCOMPARE(SqlDate::toSql(t).toString(), QStringLiteral("2024-03-05 07:08:09"));
    QVERIFY(SqlDate::toSql(QDateTime()).isNull());
    QCOMPARE(SqlDate::fromSql(QStringLiteral("2024-03-05 07:08:09")), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // What Qt's own SQLite binding would have stored.
    QCOMPARE(SqlDate::fromSql(QStringLiteral("2024-03-05T07:08:09.654")), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    QVERIFY(!SqlDate::fromSql(QVariant()).isValid());
    QVERIFY(!SqlDate::fromSql(QStringLiteral("tomorrow")).isValid());
    // A time of day written with timeToSql must read back unchanged through timeFromSql.
    QCOMPARE(SqlDate::timeFromSql(SqlDate::timeToSql(QTime(22, 30))), QTime(22, 30));
    // Written as Qt's format writes it, in every kind of time and year.
    for (const QDateTime &time :
         {t, QDateTime(QDate(1899, 12, 30), QTime(22, 30)), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
          QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)), QDateTime(QDate(10000, 1, 1), QTime(0, 0)),
          QDateTime(QDate(2024, 10, 27), QTime(2, 30), Qt::UTC), QDateTime(QDate(2024, 6, 1), QTime(23, 0), Qt::UTC),
          QDateTime(QDate(2024, 6, 1), QTime(1, 0), Qt::OffsetFromUTC, -5 * 3600)})
        QCOMPARE(SqlDate::toText(time), time.toString(QLatin1String(SqlDate::Format)));
}

// Under a zone with summer time, so a time the clock skips or passes twice
// is among them. `expected` is the wall clock read, empty for no date.
void TestSqlDate::readsStoredTextAsBefore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("stored form") << "2024-03-05 07:08:09" << "2024-03-05 07:08:09";
    QTest::newRow("T and milliseconds") << "2024-03-05T07:08:09.654" << "2024-03-05 07:08:09";
    QTest::newRow("T without milliseconds") << "2024-03-05T07:08:09" << "2024-03-05 07:08:09";
    QTest::newRow("date only") << "2024-03-05" << "2024-03-05 00:00:00";
    QTest::newRow("surrounding spaces") << " \t2024-03-05 07:08:09 \n" << "2024-03-05 07:08:09";
    QTest::newRow("text after the seconds") << "2024-03-05 07:08:09 am" << "2024-03-05 07:08:09";
    QTest::newRow("time-of-day column") << "1899-12-30 22:30:00" << "1899-12-30 22:30:00";
    QTest::newRow("Feb 29 of a leap year") << "2024-02-29 10:00:00" << "2024-02-29 10:00:00";
    // 2023 has no 29 February, so both the full parse and the date fallback fail.
    QTest::newRow("Feb 29 of another year") << "2023-02-29 10:00:00" << "";
    QTest::newRow("month 13") << "2024-13-05 07:08:09" << "";
    QTest::newRow("year 0") << "0000-01-01 00:00:00" << "";
    // Hour 24 fails the full parse, but the first ten characters still give the date, at midnight.
    QTest::newRow("hour 24: the date alone") << "2024-03-05 24:00:00" << "2024-03-05 00:00:00";
    QTest::newRow("second 60: the date alone") << "2024-03-05 23:59:60" << "2024-03-05 00:00:00";
    QTest::newRow("one-digit hour: the date alone") << "2024-03-05 7:08:09" << "2024-03-05 00:00:00";
    QTest::newRow("minutes cut short: the date alone") << "2024-03-05 07:08" << "2024-03-05 00:00:00";
    QTest::newRow("letter in the seconds") << "2024-03-05 07:08:0a" << "2024-03-05 00:00:00";
    QTest::newRow("letter between date and time") << "2024-03-05x07:08:09" << "2024-03-05 00:00:00";
    // The first ten characters are "2024-3-05 ", which is not a date, so no fallback applies.
    QTest::newRow("one-digit month") << "2024-3-05 07:08:09" << "";
    QTest::newRow("slashes") << "2024/03/05 07:08:09" << "";
    QTest::newRow("letters") << "tomorrow" << "";
    QTest::newRow("short text") << "2024-03" << "";
    QTest::newRow("empty") << "" << "";
    // In Berlin the clock jumps from 02:00 to 03:00 on this day, so 02:30 does not exist; the row
    // expects the date at midnight, as the reference gives.
    QTest::newRow("in the spring gap") << "2024-03-31 02:30:00" << "2024-03-31 00:00:00";
    QTest::newRow("just after the spring gap") << "2024-03-31 03:00:00" << "2024-03-31 03:00:00";
    // 02:30 occurs twice on this day; the wall clock is kept, and sameDate also requires the same
    // offset as the reference.
    QTest::newRow("in the autumn overlap") << "2024-10-27 02:30:00" << "2024-10-27 02:30:00";
    // clang-format on
}

void TestSqlDate::readsStoredTextAsBefore()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const LocalZone zone("Europe/Berlin");
    const QDateTime read = SqlDate::fromSql(stored);
    const QDateTime reference = referenceFromSql(stored);
    // Rows with an empty expectation rely on toText of an invalid date being an empty string.
    QCOMPARE(SqlDate::toText(read), expected);
    QVERIFY2(sameDate(read, reference),
             qPrintable(read.toString(Qt::ISODate) + u'/' + reference.toString(Qt::ISODate)));
    QVERIFY(!SqlDate::fromSql(QVariant()).isValid());
    // A typed but null string variant must also read as no date.
    QVERIFY(!SqlDate::fromSql(QVariant(QMetaType(QMetaType::QString))).isValid());
    // Only a text in the stored form that reads as itself is its own stored
    // value, and then it is what the format parse gives back.
    QCOMPARE(SqlDate::isStoredText(stored), stored.size() == 19 && stored == expected);
    if (SqlDate::isStoredText(stored))
        QCOMPARE(SqlDate::toText(QDateTime::fromString(stored, QLatin1String(SqlDate::Format))), stored);
}

// Every quarter hour of the days around the clock changes of zones with
// whole-hour, half-hour and midnight changes.
void TestSqlDate::readsEveryTimeAroundClockChangesAsBefore()
{
    for (const char *name : {"Europe/Berlin", "Australia/Lord_Howe", "America/Santiago"}) {
        const LocalZone zone(name);
        const QTimeZone tz(name);
        QVERIFY(tz.isValid());
        // These are the zone's clock changes during 2024; the check below fails if none are found.
        const auto changes = tz.transitions(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC));
        QVERIFY(!changes.isEmpty());
        for (const QTimeZone::OffsetData &change : changes) {
            // The local date of each change; the scan covers the day before it through the day
            // after.
            const QDate day = change.atUtc.toTimeZone(tz).date();
            // t is built as UTC, so stepping by 15 minutes never skips or repeats a reading. Its
            // text is then read as local time, and that is what lands on gap and overlap times.
            for (QDateTime t(day.addDays(-1), QTime(0, 0), Qt::UTC); t.date() <= day.addDays(1);
                 t = t.addSecs(15 * 60)) {
                const QString stored = t.toString(QLatin1String(SqlDate::Format));
                // After a date of either season: the C library's choice in an
                // overlap depends on its previous conversion.
                for (const QDate &before : {QDate(2024, 1, 15), QDate(2024, 7, 15)}) {
                    (void)QDateTime(before, QTime(12, 0)).toSecsSinceEpoch();
                    // Both readers are run after the same earlier conversion, so they face the
                    // same overlap choice by the C library.
                    QVERIFY2(sameDate(SqlDate::fromSql(stored), referenceFromSql(stored)),
                             qPrintable(QLatin1String(name) + u' ' + stored));
                    // isStoredText must agree with a plain format round trip of the same text.
                    QCOMPARE(SqlDate::isStoredText(stored),
                             SqlDate::toText(QDateTime::fromString(stored, QLatin1String(SqlDate::Format))) == stored);
                }
            }
            // A day's start where the clock skips midnight too.
            for (QDate d = day.addDays(-1); d <= day.addDays(1); d = d.addDays(1))
                QCOMPARE(SqlDate::dayStartToSql(d), SqlDate::toSql(d.startOfDay()));
        }
    }
}

void TestSqlDate::rangeBoundaries_data()
{
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<Compare>("op");
    QTest::addColumn<int>("n");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("inside");

    // now lies 42 seconds into a minute, so the same-minute and next-minute rows are not equally
    // far from it.
    const QDateTime now = dt("2024-03-05 10:15:42");
    // Valid cards: DateDiff(minute, now, endtime) > 0 means the end lies in a later minute.
    // clang-format off
    QTest::newRow("minute >0, same minute") << Unit::Minutes << now << Compare::Greater << 0 << dt("2024-03-05 10:15:59") << false;
    // The value is only 18 seconds later but lies in the next minute, so DateDiff is 1.
    QTest::newRow("minute >0, next minute") << Unit::Minutes << now << Compare::Greater << 0 << dt("2024-03-05 10:16:00") << true;
    QTest::newRow("minute <0, last second before") << Unit::Minutes << now << Compare::Less << 0 << dt("2024-03-05 10:14:59") << true;
    QTest::newRow("minute <0, same minute") << Unit::Minutes << now << Compare::Less << 0 << dt("2024-03-05 10:15:00") << false;
    QTest::newRow("minute =0, start") << Unit::Minutes << now << Compare::Equal << 0 << dt("2024-03-05 10:15:00") << true;
    QTest::newRow("minute =0, end") << Unit::Minutes << now << Compare::Equal << 0 << dt("2024-03-05 10:16:00") << false;
    // A stay query from 00:00:00 to 23:59:59 of the chosen days.
    QTest::newRow("minute >=0 from midnight") << Unit::Minutes << dt("2024-03-01 00:00:00") << Compare::GreaterOrEqual << 0 << dt("2024-03-01 00:00:00") << true;
    QTest::newRow("minute <=0 to 23:59:59, last second") << Unit::Minutes << dt("2024-03-31 23:59:59") << Compare::LessOrEqual << 0 << dt("2024-03-31 23:59:59") << true;
    // From 23:59:59 to the next midnight one minute boundary is crossed, so DateDiff is 1 and
    // fails <=0.
    QTest::newRow("minute <=0 to 23:59:59, next day") << Unit::Minutes << dt("2024-03-31 23:59:59") << Compare::LessOrEqual << 0 << dt("2024-04-01 00:00:00") << false;
    // Days are calendar days, whatever the time.
    QTest::newRow("day <=0, late same day") << Unit::Days << now << Compare::LessOrEqual << 0 << dt("2024-03-05 23:59:59") << true;
    QTest::newRow("day <=0, next midnight") << Unit::Days << now << Compare::LessOrEqual << 0 << dt("2024-03-06 00:00:00") << false;
    QTest::newRow("day >=0, early same day") << Unit::Days << now << Compare::GreaterOrEqual << 0 << dt("2024-03-05 00:00:00") << true;
    QTest::newRow("day >=0, day before") << Unit::Days << now << Compare::GreaterOrEqual << 0 << dt("2024-03-04 23:59:59") << false;
    // Cards ending within 60 days: DateDiff(minute, now + 60 days, endtime) < 0.
    QTest::newRow("minute <0 at +60 days") << Unit::Minutes << now.addDays(60) << Compare::Less << 0 << dt("2024-05-04 10:14:59") << true;
    // From 5 March to 3 May is 31 + 28 = 59 calendar days, inside <60.
    QTest::newRow("day <60 across a month") << Unit::Days << now << Compare::Less << 60 << dt("2024-05-03 23:59:59") << true;
    // 4 May is day 60, so <60 excludes it whatever the time.
    QTest::newRow("day <60, the 60th day") << Unit::Days << now << Compare::Less << 60 << dt("2024-05-04 00:00:00") << false;
    QTest::newRow("hour =0, next hour") << Unit::Hours << now << Compare::Equal << 0 << dt("2024-03-05 11:00:00") << false;
    QTest::newRow("hour =0, start of hour") << Unit::Hours << now << Compare::Equal << 0 << dt("2024-03-05 10:00:00") << true;
    // These two values are one second apart but lie on different calendar days, so DateDiff is 1.
    QTest::newRow("day =0 across new year") << Unit::Days << dt("2023-12-31 23:59:59") << Compare::Equal << 1 << dt("2024-01-01 00:00:00") << true;
    // clang-format on
}

void TestSqlDate::rangeBoundaries()
{
    QFETCH(Unit, unit);
    QFETCH(QDateTime, reference);
    QFETCH(Compare, op);
    QFETCH(int, n);
    QFETCH(QDateTime, value);
    QFETCH(bool, inside);
    // Both the Range and the reference count must match the row's expectation, so a wrong
    // expectation cannot pass both checks.
    QCOMPARE(SqlDate::dateDiffRange(unit, reference, op, n).contains(value), inside);
    QCOMPARE(holds(referenceDateDiff(unit, reference, value), op, n), inside);
}

void TestSqlDate::rangesAgreeWithDateDiffAroundEveryBoundary()
{
    // The references sit mid-minute, on a leap day's midnight and on the last second of a year, so
    // boundaries fall across month and year ends.
    const QList<QDateTime> references = {dt("2024-03-05 10:15:42"), dt("2024-02-29 00:00:00"),
                                         dt("2024-12-31 23:59:59")};
    for (const QDateTime &reference : references)
        for (Unit unit : {Unit::Minutes, Unit::Hours, Unit::Days})
            for (Compare op :
                 {Compare::Less, Compare::LessOrEqual, Compare::Equal, Compare::GreaterOrEqual, Compare::Greater})
                for (int n : {-1, 0, 2}) {
                    // Each combination of reference, unit, comparison and n gets its own range,
                    // checked second by second below.
                    const SqlDate::Range range = SqlDate::dateDiffRange(unit, reference, op, n);
                    // Every second around each unit boundary from two units before to three after.
                    const QDateTime start = SqlDate::startOfUnit(unit, reference);
                    // Boundaries are laid n + k units after the reference's unit start, with k
                    // from -2 to 3, and each is probed from two seconds before to one second
                    // after, so every place where the condition can switch is crossed.
                    for (int k = -2; k <= 3; ++k) {
                        // Days step by calendar days with addDays; minutes and hours step by a
                        // fixed 60 or 3600 seconds.
                        const QDateTime boundary =
                            unit == Unit::Days ? start.addDays(n + k)
                                               : start.addSecs(qint64(n + k) * (unit == Unit::Minutes ? 60 : 3600));
                        for (int s = -2; s <= 1; ++s) {
                            const QDateTime value = boundary.addSecs(s);
                            // The message gives the reference, the comparison as a number, n and
                            // the value, so a failing case can be rebuilt.
                            QVERIFY2(range.contains(value) == holds(referenceDateDiff(unit, reference, value), op, n),
                                     qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                    .arg(SqlDate::toText(reference))
                                                    .arg(int(op))
                                                    .arg(n)
                                                    .arg(SqlDate::toText(value))));
                        }
                    }
                }
}

// Dates written by older installations or by hand, in every shape either
// engine keeps, read back as the same wall clock (SQLite hands the text over,
// PostgreSQL a date).
void TestSqlDate::storedDatesReadAlikeOnBothEngines()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    const LocalZone zone("Europe/Berlin");
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();

    // clang-format off
    const QList<QPair<QString, QString>> dates = {
        {"2024-03-05 07:08:09", "2024-03-05 07:08:09"},
        {"2024-03-05T07:08:09.654", "2024-03-05 07:08:09"},
        {"2024-03-05", "2024-03-05 00:00:00"},
        {" 2024-03-05 07:08:09 ", "2024-03-05 07:08:09"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {"1899-12-30 22:30:00", "1899-12-30 22:30:00"},
        {"2024-10-27 02:30:00", "2024-10-27 02:30:00"},   // passed twice when summer time ends
    };
    // clang-format on
    for (const auto &[stored, expected] : dates) {
        QSqlQuery insert(db);
        // The dates are bound as text, not QDateTime, so each shape reaches the column as written.
        insert.prepare(QStringLiteral(
            "INSERT INTO makecardrecord (rom, cardtype, endtime, inputtime) VALUES ('00000001', 4, ?, ?)"));
        insert.addBindValue(stored);
        insert.addBindValue(stored);
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QSqlQuery read(db);
    // ORDER BY ID pairs each row read back with the list entry it was inserted from.
    QVERIFY(read.exec(QStringLiteral("SELECT endtime FROM makecardrecord ORDER BY ID")));
    for (const auto &[stored, expected] : dates) {
        QVERIFY(read.next());
        // fromSql must handle what each driver hands back: text from SQLite, a date from
        // PostgreSQL.
        const QDateTime value = SqlDate::fromSql(read.value(0));
        QCOMPARE(SqlDate::toText(value), expected);
        // Only SQLite hands back the stored text that referenceFromSql parses, so only there is
        // the reference compared.
        if (engine == Engine::Sqlite)
            QVERIFY2(sameDate(value, referenceFromSql(stored)), qPrintable(stored));
    }
}

void TestSqlDate::enginesFindTheSameRows()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();

    // The ends sit on either side of now's minute boundaries and of the day's end, where the
    // conditions below switch.
    const QList<QDateTime> ends = {dt("2024-03-05 10:14:59"), dt("2024-03-05 10:15:00"), dt("2024-03-05 10:15:59"),
                                   dt("2024-03-05 10:16:00"), dt("2024-03-05 23:59:59"), dt("2024-03-06 00:00:00")};
    for (int i = 0; i < ends.size(); ++i) {
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, endtime, inputtime) VALUES (?, 4, ?, ?)"));
        // The room is the index, zero-padded to eight digits (3 gives "00000003"), so ORDER BY rom
        // sorts like the index.
        insert.addBindValue(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
        insert.addBindValue(SqlDate::toSql(ends[i]));
        insert.addBindValue(SqlDate::toSql(ends[i]));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    // Dates come back as they went in.
    QSqlQuery read(db);
    QVERIFY(read.exec(QStringLiteral("SELECT endtime FROM makecardrecord ORDER BY ID")));
    for (const QDateTime &end : ends) {
        QVERIFY(read.next());
        // Written with toSql and read with fromSql, each end must come back equal on either
        // engine.
        QCOMPARE(SqlDate::fromSql(read.value(0)), end);
    }

    const QDateTime now = dt("2024-03-05 10:15:42");
    for (auto [unit, op] : QList<QPair<Unit, Compare>>{{Unit::Minutes, Compare::Greater},
                                                       {Unit::Minutes, Compare::Less},
                                                       {Unit::Minutes, Compare::Equal},
                                                       {Unit::Days, Compare::LessOrEqual}}) {
        const SqlDate::Range range = SqlDate::dateDiffRange(unit, now, op);
        QSqlQuery q(db);
        // condition writes the WHERE text for the endtime column and bind fills its values, so
        // both calls must use the same name, "e".
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1")
                      .arg(Db::MakeCardRecord::rom, Db::MakeCardRecord::table,
                           range.condition(Db::MakeCardRecord::endtime, QStringLiteral("e"))));
        range.bind(q, QStringLiteral("e"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList found, expected;
        while (q.next())
            found << q.value(0).toString();
        // The expected rooms come from Range::contains in memory, so each engine's SQL must select
        // exactly what the C++ check selects.
        for (int i = 0; i < ends.size(); ++i)
            if (range.contains(ends[i]))
                expected << QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        QCOMPARE(found, expected);
    }
}

void TestSqlDate::postgresSessionUsesTheClientsZone()
{
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase database(1);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    // The session zone must be the one initTestCase set, so the server reads times in the client's
    // zone.
    QCOMPARE(scalar(db, QStringLiteral("SHOW TimeZone")).toString(), QStringLiteral("Asia/Shanghai"));

    // Even a QDateTime bound the driver's way (sent as UTC) lands as the wall-clock time.
    const QDateTime local(QDate(2024, 3, 5), QTime(10, 15, 42));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO brushcardlog (brushcardtime) VALUES (?)"));
    // The value is bound as a plain QDateTime, not through SqlDate, to cover values sent the
    // driver's own way.
    insert.addBindValue(local);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    // to_char shows the stored wall clock, which must equal the local time rather than be shifted
    // by Shanghai's eight-hour offset.
    QCOMPARE(scalar(db, QStringLiteral("SELECT to_char(brushcardtime, 'YYYY-MM-DD HH24:MI:SS') FROM brushcardlog"))
                 .toString(),
             QStringLiteral("2024-03-05 10:15:42"));
}

QTEST_GUILESS_MAIN(TestSqlDate)
#include "tst_sqldate.moc"
