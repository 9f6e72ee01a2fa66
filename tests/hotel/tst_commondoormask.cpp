// The common-door mask: words, text and door IDs agree in both directions,
// texts that are no mask are refused, and only a door table with the IDs
// 1 to 32 can be read through masks.

#include "hotel/CommonDoorMask.h"

#include <QtTest>

Q_DECLARE_METATYPE(TCommonDoorMask)

class TestCommonDoorMask : public QObject {
    Q_OBJECT

private slots:
    // Each row ties a door list to its four mask words and its eight-digit text. Word n carries
    // doors 8n+1 to 8n+8 in its low byte, with door d at bit (d-1)%8. Door 10 is word 1, bit 1, so
    // that word is 2 and the text reads 01020000. Door 32 is word 3, bit 7, which gives 128 and
    // the digits 80.
    void roundTrip_data()
    {
        QTest::addColumn<QList<int>>("doors");
        QTest::addColumn<TCommonDoorMask>("words");
        QTest::addColumn<QString>("text");
        // The list is built in ascending order because QCOMPARE on a QList is order-sensitive, so
        // doorIds is expected to return IDs in ascending order.
        QList<int> every;
        for (int id = 1; id <= 32; ++id)
            every << id;
        QTest::newRow("none") << QList<int>{} << TCommonDoorMask{0, 0, 0, 0} << "00000000";
        QTest::newRow("doors 1 and 10") << QList<int>{1, 10} << TCommonDoorMask{1, 2, 0, 0} << "01020000";
        QTest::newRow("door 32") << QList<int>{32} << TCommonDoorMask{0, 0, 0, 128} << "00000080";
        QTest::newRow("doors 8 and 9") << QList<int>{8, 9} << TCommonDoorMask{128, 1, 0, 0} << "80010000";
        QTest::newRow("doors 17 and 25") << QList<int>{17, 25} << TCommonDoorMask{0, 0, 1, 1} << "00000101";
        QTest::newRow("every door") << every << TCommonDoorMask{255, 255, 255, 255} << "FFFFFFFF";
    }
    void roundTrip()
    {
        QFETCH(QList<int>, doors);
        QFETCH(TCommonDoorMask, words);
        QFETCH(QString, text);
        QCOMPARE(CommonDoorMask::fromDoorIds(doors), words);
        QCOMPARE(CommonDoorMask::doorIds(words), doors);
        QCOMPARE(CommonDoorMask::toText(words), text);
        QCOMPARE(CommonDoorMask::fromText(text), std::optional<TCommonDoorMask>(words));
        // Lower-case hex digits parse to the same words as upper-case ones, while toText is
        // expected to write upper case, as FFFFFFFF shows.
        QCOMPARE(CommonDoorMask::fromText(text.toLower()), std::optional<TCommonDoorMask>(words));
        // grants is checked against all 32 IDs, so a stray bit for a door that is not in the list
        // fails the test.
        for (int id = 1; id <= 32; ++id)
            QCOMPARE(CommonDoorMask::grants(words, id), doors.contains(id));
    }

    // Only texts of exactly eight hex digits parse; a blank inside the text or a leading sign
    // makes the text refused rather than skipped.
    void notAMask_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "junk";
        QTest::newRow("seven digits") << "0102000";
        QTest::newRow("nine digits") << "010200000";
        QTest::newRow("blank inside") << "0102 000";
        QTest::newRow("not hexadecimal") << "0102000G";
        QTest::newRow("sign") << "+1020000";
    }
    void notAMask()
    {
        QFETCH(QString, text);
        QVERIFY(!CommonDoorMask::fromText(text).has_value());
        // fromTextOrEmpty turns every refused text into the default-constructed mask.
        QCOMPARE(CommonDoorMask::fromTextOrEmpty(text), TCommonDoorMask{});
    }

    void highBitsAndStrayIds()
    {
        // Only the low byte of a word names doors; IDs outside 1..32 none.
        QCOMPARE(CommonDoorMask::toText({0x0101, 0, 0, 0}), QStringLiteral("01000000"));
        QCOMPARE(CommonDoorMask::doorIds({0x0100, 0, 0, 0}), QList<int>{});
        // IDs 0, 33 and -1 name no door and are dropped without error. Only door 5 is kept, at bit
        // 4 of word 0, which gives 16.
        QCOMPARE(CommonDoorMask::fromDoorIds({0, 33, -1, 5}), (TCommonDoorMask{16, 0, 0, 0}));
    }

    // A table is complete only when it holds each ID from 1 to 32 exactly once, in any order.
    // Lists that start at 0, are short, are long, repeat an ID or are empty all fail.
    void doorTable_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<bool>("complete");
        QList<int> seeded;
        for (int id = 1; id <= 32; ++id)
            seeded << id;
        QList<int> reversed(seeded.rbegin(), seeded.rend());
        QList<int> fromZero;
        for (int id = 0; id < 32; ++id)
            fromZero << id;
        QList<int> missingLast = seeded.mid(0, 31);
        QList<int> extra = seeded;
        extra << 33;
        // This list has 32 entries like a good table, so only a check for the duplicate or for the
        // missing ID 32 can refuse it.
        QList<int> repeated = missingLast;
        repeated << 31;
        QTest::newRow("seeded") << seeded << true;
        QTest::newRow("any order") << reversed << true;
        QTest::newRow("from 0") << fromZero << false;
        QTest::newRow("31 doors") << missingLast << false;
        QTest::newRow("33 doors") << extra << false;
        QTest::newRow("a door twice") << repeated << false;
        QTest::newRow("empty") << QList<int>{} << false;
    }
    void doorTable()
    {
        QFETCH(QList<int>, ids);
        QFETCH(bool, complete);
        QCOMPARE(CommonDoorMask::isCompleteDoorTable(ids), complete);
    }
};

QTEST_GUILESS_MAIN(TestCommonDoorMask)
#include "tst_commondoormask.moc"
