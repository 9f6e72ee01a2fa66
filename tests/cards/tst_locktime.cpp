// Lock times and card validity: what the encoder is given for a date, and
// what a card's words mean when read back.

#include "cards/LockMake.h"
#include "cards/LockTime.h"

#include <QtTest>

// Checks the conversion between a QDateTime and the TLockTime words in both directions, and that
// TLock_Make fields behave as values. toLockTime fills every word with 77 first, and no expected
// word is 77, so a word the converter leaves alone fails the comparison; a null QDateTime must
// give zeros. fromLockTime reads words back twice, once dropping seconds and once keeping them,
// and expects a null QDateTime for all zeros or an impossible date. The last test copies a record
// and checks that the copy and the original change independently.
class TestLockTime : public QObject {
    Q_OBJECT

private slots:
    void toLockTime_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QList<int>>("words");
        QTest::newRow("last second of a year")
            << QDateTime(QDate(2013, 12, 31), QTime(23, 59, 58)) << QList<int>{2013, 12, 31, 23, 59, 58};
        // 999 milliseconds are cut off, not rounded: 14:00:05.999 gives second 5, not 6.
        QTest::newRow("milliseconds dropped")
            << QDateTime(QDate(2025, 3, 1), QTime(14, 0, 5, 999)) << QList<int>{2025, 3, 1, 14, 0, 5};
        QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(0, 0)) << QList<int>{2024, 2, 29, 0, 0, 0};
        QTest::newRow("no date") << QDateTime() << QList<int>{0, 0, 0, 0, 0, 0};
    }
    void toLockTime()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QList<int>, words);
        TLockTime t;
        t.fill(77);
        DateTimeToLockTime(t, dateTime);
        QCOMPARE(QList<int>(t.begin(), t.end()), words);
    }

    void fromLockTime_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QDateTime>("withSeconds");
        const QDate d(2013, 12, 31);
        QTest::newRow("seconds ignored") << QList<int>{2013, 12, 31, 23, 59, 58} << QDateTime(d, QTime(23, 59))
                                         << QDateTime(d, QTime(23, 59, 58));
        // A blank card, or a card without an end: an empty field, never an error.
        QTest::newRow("all zeros") << QList<int>{0, 0, 0, 0, 0, 0} << QDateTime() << QDateTime();
        // February 30 and hour 24 do not roll over into March 2 or the next day; both readers give
        // a null QDateTime.
        QTest::newRow("no such day") << QList<int>{2025, 2, 30, 12, 0, 0} << QDateTime() << QDateTime();
        QTest::newRow("no such hour") << QList<int>{2025, 2, 3, 24, 0, 0} << QDateTime() << QDateTime();
    }
    void fromLockTime()
    {
        QFETCH(QList<int>, words);
        QFETCH(QDateTime, expected);
        QFETCH(QDateTime, withSeconds);
        TLockTime t{};
        // std::copy does no bounds check, so no row's list may be longer than TLockTime.
        std::copy(words.begin(), words.end(), t.begin());
        QCOMPARE(LockTimeToDateTime(t), expected);
        QCOMPARE(LockTimeToDateTimeWithSeconds(t), withSeconds);
    }

    void recordValuesTravelWithCopies()
    {
        TLock_Make first;
        QVERIFY(first.GuestCode.isEmpty());
        first.GuestCode = QStringLiteral("P1234567");
        first.Picture = QByteArray("\xFF\xD8 jpeg", 7);
        TLock_Make copy = first;
        first.GuestCode = QStringLiteral("changed");
        QCOMPARE(copy.GuestCode.value(), QStringLiteral("P1234567"));
        QCOMPARE(copy.Picture.value(), QByteArray("\xFF\xD8 jpeg", 7));
        // Clearing the copy leaves first with its own later value, so neither record follows the
        // other.
        copy = TLock_Make{};
        QVERIFY(copy.Picture.isEmpty());
        QCOMPARE(first.GuestCode.value(), QStringLiteral("changed"));
    }
};

QTEST_GUILESS_MAIN(TestLockTime)
#include "tst_locktime.moc"
