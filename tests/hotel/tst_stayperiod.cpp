// A stay's period: the period each window proposes, the hotel's default
// check-out time, the card's years, "the end lies after the start" and the
// time tolerance between what was entered and what the card holds.

#include "core/LockSystemInfo.h"
#include "hotel/StayPeriod.h"
#include "hotel/SystemSettings.h"

#include <QtTest>

// Registers TWindow so it can serve as a QTest data column.
Q_DECLARE_METATYPE(StayPeriod::TWindow)

class TestStayPeriod : public QObject {
    Q_OBJECT

private slots:
    // The settings are a global object. Resetting it after each case keeps the DayCount, LeaveTime
    // and TimeTolerance set by one case from reaching the next.
    void cleanup() { LockSystemInfo = TLockSystemInfo(); }

    void defaultPeriod_data();
    void defaultPeriod();
    void windowPeriod_data();
    void windowPeriod();
    void defaultLeaveTime();
    void daysAndEndDate_data();
    void daysAndEndDate();
    void proposedEnds();
    void cardYears_data();
    void cardYears();
    void endAfterStart_data();
    void endAfterStart();
    void toleranceWidensValidity_data();
    void toleranceWidensValidity();
    void toleranceBothWays();
};

// The start is always "now". The end is now's date plus the given days, at the given leave time,
// so 15:20:07 with one night ends the next day at 13:00 and the seconds of now play no part.
void TestStayPeriod::defaultPeriod_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QTime>("leave");
    QTest::addColumn<QDateTime>("end");
    const QDate day(2025, 3, 1);
    // clang-format off
    QTest::newRow("one night") << QDateTime(day, QTime(15, 20, 7)) << 1 << QTime(13, 0)
                               << QDateTime(day.addDays(1), QTime(13, 0));
    QTest::newRow("three nights, early leave") << QDateTime(day, QTime(9, 0)) << 3 << QTime(11, 30)
                                               << QDateTime(day.addDays(3), QTime(11, 30));
    // No day at all: the window proposes today's check-out time, which the
    // check-in refuses once that time has passed.
    QTest::newRow("no day, before leave time") << QDateTime(day, QTime(8, 0)) << 0 << QTime(13, 0)
                                               << QDateTime(day, QTime(13, 0));
    // With no days after the leave time, the end, 13:00, lies before the start, 18:00. The period
    // is not adjusted.
    QTest::newRow("no day, after leave time") << QDateTime(day, QTime(18, 0)) << 0 << QTime(13, 0)
                                              << QDateTime(day, QTime(13, 0));
    // A leave time of 0:00 puts the end at the very start of the next day.
    QTest::newRow("just before midnight") << QDateTime(day, QTime(23, 59, 59)) << 1 << QTime(0, 0)
                                          << QDateTime(day.addDays(1), QTime(0, 0));
    // 2024 is a leap year, so one night from 28 February ends on 29 February.
    QTest::newRow("into a leap day") << QDateTime(QDate(2024, 2, 28), QTime(12, 0)) << 1 << QTime(12, 0)
                                     << QDateTime(QDate(2024, 2, 29), QTime(12, 0));
    QTest::newRow("across the year") << QDateTime(QDate(2025, 12, 30), QTime(12, 0)) << 5 << QTime(12, 0)
                                     << QDateTime(QDate(2026, 1, 4), QTime(12, 0));
    // clang-format on
}

void TestStayPeriod::defaultPeriod()
{
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QFETCH(QTime, leave);
    QFETCH(QDateTime, end);
    const StayPeriod::TPeriod period = StayPeriod::defaultPeriod(now, days, leave);
    QCOMPARE(period.start, now);
    QCOMPARE(period.end, end);
}

void TestStayPeriod::windowPeriod_data()
{
    QTest::addColumn<StayPeriod::TWindow>("window");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("end");
    using W = StayPeriod::TWindow;
    const QDateTime now(QDate(2025, 3, 1), QTime(16, 45, 12));
    const QDateTime leapDay(QDate(2024, 2, 29), QTime(9, 5));
    // The settings of the test: two days, leaving at 11:00.
    // clang-format off
    QTest::newRow("stay") << W::Stay << now << QDateTime(QDate(2025, 3, 3), QTime(11, 0));
    QTest::newRow("set-up card") << W::SetUpCard << now << now.addDays(1);
    QTest::newRow("task card") << W::TaskCard << now << now;
    QTest::newRow("fail-safe card") << W::FailSafeCard << now << QDateTime(QDate(2027, 3, 1), now.time());
    QTest::newRow("special card") << W::SpecialCard << now << QDateTime(QDate(2026, 3, 1), now.time());
    QTest::newRow("set-up card, end of month") << W::SetUpCard << QDateTime(QDate(2025, 1, 31), QTime(23, 59))
                                               << QDateTime(QDate(2025, 2, 1), QTime(23, 59));
    // From 29 February both year-based ends land on 28 February, because the target years have no
    // 29 February.
    QTest::newRow("fail-safe card from a leap day") << W::FailSafeCard << leapDay
                                                    << QDateTime(QDate(2026, 2, 28), QTime(9, 5));
    QTest::newRow("special card from a leap day") << W::SpecialCard << leapDay
                                                  << QDateTime(QDate(2025, 2, 28), QTime(9, 5));
    QTest::newRow("renewal") << W::Renewal << now << QDateTime(QDate(2026, 3, 1), now.time());
    // clang-format on
}

void TestStayPeriod::windowPeriod()
{
    QFETCH(StayPeriod::TWindow, window);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, end);
    // These globals are what the window form of defaultPeriod reads. cleanup restores them
    // afterwards.
    LockSystemInfo.DayCount = 2;
    LockSystemInfo.LeaveTime = QTime(11, 0);
    const StayPeriod::TPeriod period = StayPeriod::defaultPeriod(window, now);
    QCOMPARE(period.start, now);
    QCOMPARE(period.end, end);
}

void TestStayPeriod::defaultLeaveTime()
{
    // Settings that name no check-out time leave at 13:00: a fresh record,
    // and the settings window's defaults whatever was entered before.
    QCOMPARE(StayPeriod::DefaultLeaveTime, QTime(13, 0));
    const QDateTime now(QDate(2025, 3, 1), QTime(8, 0));
    // With the settings that cleanup restores, a stay from 08:00 on 1 March ends the next day at
    // the default 13:00.
    QCOMPARE(StayPeriod::defaultPeriod(StayPeriod::TWindow::Stay, now).end, QDateTime(QDate(2025, 3, 2), QTime(13, 0)));
    TSystemSettings edited;
    edited.LeaveTime = QTime(11, 30);
    // The defaults are returned with 13:00 whatever leave time the edited settings held.
    QCOMPARE(DefaultSystemSettings(edited).LeaveTime, QTime(13, 0));
    QCOMPARE(TSystemSettings().LeaveTime, QTime(13, 0));
}

void TestStayPeriod::daysAndEndDate_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("end");
    // endDate adds the days and days() inverts it. 28 February plus 2 crosses the leap day to 1
    // March 2024.
    QTest::newRow("none") << QDate(2025, 3, 1) << 0 << QDate(2025, 3, 1);
    QTest::newRow("one") << QDate(2025, 3, 1) << 1 << QDate(2025, 3, 2);
    QTest::newRow("over a leap day") << QDate(2024, 2, 28) << 2 << QDate(2024, 3, 1);
    QTest::newRow("over the year") << QDate(2025, 12, 30) << 5 << QDate(2026, 1, 4);
}

void TestStayPeriod::daysAndEndDate()
{
    QFETCH(QDate, start);
    QFETCH(int, days);
    QFETCH(QDate, end);
    // Each row checks both directions, so endDate and days must stay inverse to each other.
    QCOMPARE(StayPeriod::endDate(start, days), end);
    QCOMPARE(StayPeriod::days(start, end), days);
    // An end before the start makes no days, not fewer than none.
    QCOMPARE(StayPeriod::days(end.addDays(1), start), 0);
}

void TestStayPeriod::proposedEnds()
{
    // The leave time set here is what shownEnd falls back to for a card without an end.
    LockSystemInfo.LeaveTime = QTime(11, 15);
    const QDate today(2025, 3, 1);
    const QDateTime end(QDate(2024, 5, 10), QTime(12, 0));
    // A stay extension proposes a day more; a card without an end, nothing.
    QCOMPARE(StayPeriod::extendedEnd(end), QDateTime(QDate(2024, 5, 11), QTime(12, 0)));
    // An invalid end stays invalid instead of becoming a date a day later.
    QVERIFY(!StayPeriod::extendedEnd(QDateTime()).isValid());
    // A card to be changed shows its own end; without one, today at the
    // hotel's check-out time.
    QCOMPARE(StayPeriod::shownEnd(end, today), end);
    // Without an end, the shown end is today at 11:15, the leave time set above.
    QCOMPARE(StayPeriod::shownEnd(QDateTime(), today), QDateTime(today, QTime(11, 15)));
}

void TestStayPeriod::cardYears_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("within");
    // The accepted range runs from 2000-01-01 00:00 to 2255-12-31 23:59:59 inclusive, which is 256
    // years. Both neighbouring seconds and an invalid time fall outside it.
    QTest::newRow("last moment before") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << false;
    QTest::newRow("first year") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << true;
    QTest::newRow("a year between") << QDateTime(QDate(2025, 6, 1), QTime(12, 0)) << true;
    QTest::newRow("last year") << QDateTime(QDate(2255, 12, 31), QTime(23, 59, 59)) << true;
    QTest::newRow("after the last") << QDateTime(QDate(2256, 1, 1), QTime(0, 0)) << false;
    QTest::newRow("no time") << QDateTime() << false;
}

void TestStayPeriod::cardYears()
{
    QFETCH(QDateTime, time);
    QFETCH(bool, within);
    QCOMPARE(StayPeriod::withinCardYears(time), within);
}

void TestStayPeriod::endAfterStart_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("after");
    const QDateTime noon(QDate(2025, 3, 1), QTime(12, 0));
    // The end must lie strictly later: one second is enough, while the same moment fails.
    QTest::newRow("a day later") << noon << noon.addDays(1) << true;
    QTest::newRow("a second later") << noon << noon.addSecs(1) << true;
    QTest::newRow("the same moment") << noon << noon << false;
    QTest::newRow("earlier") << noon << noon.addSecs(-60) << false;
    // An invalid start sets no lower bound, so any valid end passes. An invalid end fails even
    // when the start is invalid too.
    QTest::newRow("no start sets no bound") << QDateTime() << noon << true;
    QTest::newRow("no end") << noon << QDateTime() << false;
    QTest::newRow("neither") << QDateTime() << QDateTime() << false;
}

void TestStayPeriod::endAfterStart()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, after);
    QCOMPARE(StayPeriod::endsAfterStart(start, end), after);
}

void TestStayPeriod::toleranceWidensValidity_data()
{
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const QDate day(2025, 3, 1);
    // The tolerance is in minutes. It moves the start earlier and the end later: 30 turns 14:00
    // into 13:30 and 12:00 into 12:30.
    QTest::newRow("none") << 0 << QDateTime(day, QTime(14, 0)) << QDateTime(day, QTime(12, 0));
    QTest::newRow("30 minutes") << 30 << QDateTime(day, QTime(13, 30)) << QDateTime(day, QTime(12, 30));
    // 900 minutes are 15 hours: the start becomes 23:00 of the previous day and the end 03:00 of
    // the next day.
    QTest::newRow("across midnight") << 900 << QDateTime(day, QTime(14, 0)).addSecs(-900 * 60)
                                     << QDateTime(day.addDays(1), QTime(3, 0));
    // 1440 minutes move both times by a whole day, in opposite directions.
    QTest::newRow("a day, the most the settings hold")
        << 1440 << QDateTime(day.addDays(-1), QTime(14, 0)) << QDateTime(day.addDays(1), QTime(12, 0));
}

void TestStayPeriod::toleranceWidensValidity()
{
    QFETCH(int, tolerance);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const QDate day(2025, 3, 1);
    // The explicit-tolerance form must match the form that reads LockSystemInfo.TimeTolerance.
    // toleranceSeconds is minutes × 60 as qint64, so 1440 gives 86400.
    QCOMPARE(StayPeriod::validityStart(day, QTime(14, 0, 0), tolerance), start);
    QCOMPARE(StayPeriod::validityEnd(day, QTime(12, 0, 0), tolerance), end);
    LockSystemInfo.TimeTolerance = tolerance;
    QCOMPARE(StayPeriod::validityStart(day, QTime(14, 0, 0)), start);
    QCOMPARE(StayPeriod::validityEnd(day, QTime(12, 0, 0)), end);
    QCOMPARE(StayPeriod::toleranceSeconds(), qint64(tolerance) * 60);
    // Back from the card to what was entered.
    QCOMPARE(StayPeriod::enteredStart(start), QDateTime(day, QTime(14, 0)));
    QCOMPARE(StayPeriod::enteredEnd(end), QDateTime(day, QTime(12, 0)));
    QCOMPARE(StayPeriod::cardEnd(QDateTime(day, QTime(12, 0))), end);
    // An invalid date gives an invalid start, whatever the time and tolerance.
    QVERIFY(!StayPeriod::validityStart(QDate(), QTime(14, 0), tolerance).isValid());
}

void TestStayPeriod::toleranceBothWays()
{
    // A card without a start or end keeps none.
    LockSystemInfo.TimeTolerance = 30;
    // Invalid times pass through these conversions unchanged, even with a 30-minute tolerance set.
    QVERIFY(!StayPeriod::enteredStart(QDateTime()).isValid());
    QVERIFY(!StayPeriod::enteredEnd(QDateTime()).isValid());
    QVERIFY(!StayPeriod::cardEnd(QDateTime()).isValid());
    // A time without a time of day counts from midnight.
    QCOMPARE(StayPeriod::validityEnd(QDate(2025, 3, 1), QTime()), QDateTime(QDate(2025, 3, 1), QTime(0, 30)));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStayPeriod)
#include "tst_stayperiod.moc"
