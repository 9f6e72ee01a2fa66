/*
 * Checks the shared helpers with Qt Test. Hex parsing and splitting on a separator are
 * table-driven: each _data slot fills named rows, and the slot of the same name fetches them and
 * compares. The buffer test checks both the span that is cleared and the first element past it.
 * The table lookup runs against a throwaway SQLite file.
 */
#include "core/SharedProcs.h"
#include "support/TestSupport.h"

#include <QSqlQuery>

class TestSharedProcs : public QObject {
    Q_OBJECT
private slots:
    void hexToInt_data();
    void hexToInt();
    void subStrings_data();
    void subStrings();
    void clearsBuffers();
    void tableExistsIgnoresCase();
};

void TestSharedProcs::hexToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("expected");
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("0x skips the x") << "0x1F" << 31u;
    QTest::newRow("mixed case") << "aBcD" << 0xABCDu;
    QTest::newRow("eight digits") << "FFFFFFFF" << 0xFFFFFFFFu;
    // The result holds 32 bits, so a ninth digit shifts the first one out: "123456789" keeps
    // 0x23456789.
    QTest::newRow("more than eight keep the last") << "123456789" << 0x23456789u;
    // The '-' is skipped rather than ending the number, so the digits read are 010A, which is
    // 0x10A.
    QTest::newRow("separators skipped") << "01-0A" << 0x10Au;
}

void TestSharedProcs::hexToInt()
{
    QFETCH(QString, text);
    QFETCH(uint, expected);
    QCOMPARE(HexToInt(text), expected);
}

void TestSharedProcs::subStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("piece");
    QTest::newRow("three pieces") << "a,b,c" << 3 << 1 << "b";
    QTest::newRow("last piece") << "a,b,c" << 3 << 2 << "c";
    // An index past the last piece gives an empty string rather than an error.
    QTest::newRow("beyond the pieces") << "a,b,c" << 3 << 3 << "";
    // A trailing separator adds no counted piece, so "a,b," counts 2, and index 2 reads as empty.
    QTest::newRow("trailing separator") << "a,b," << 2 << 2 << "";
    QTest::newRow("empty text") << "" << 0 << 0 << "";
    // An empty piece between two separators still counts, which keeps "c" at index 2.
    QTest::newRow("empty piece") << "a,,c" << 3 << 1 << "";
    QTest::newRow("no separator") << "abc" << 1 << 0 << "abc";
}

void TestSharedProcs::subStrings()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, piece);
    QCOMPARE(GetSubStrCount(text, ","), count);
    QCOMPARE(GetSubStr(text, ",", index), piece);
}

void TestSharedProcs::clearsBuffers()
{
    char16_t rooms[8];
    std::fill(std::begin(rooms), std::end(rooms), u'x');
    ClearWideCharArray(rooms, 5);   // five characters and the terminator
    // A length of 5 clears six elements, indexes 0 to 5, and index 6 must keep its 'x'.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(rooms[i], u'\0');
    QCOMPARE(rooms[6], u'x');

    uint16_t words[4] = {1, 2, 3, 4};
    // ZeroFill takes a byte count, so 3 * sizeof(uint16_t) clears three words and leaves the
    // fourth at 4.
    ZeroFill(words, 3 * sizeof(uint16_t));
    QCOMPARE(words[2], uint16_t(0));
    QCOMPARE(words[3], uint16_t(4));
}

void TestSharedProcs::tableExistsIgnoresCase()
{
    TempProgramFolder folder;
    {
        // The inner block ends this QSqlDatabase handle before removeDatabase, because Qt warns
        // when a connection is removed while a handle to it is still alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sharedprocs"));
        db.setDatabaseName(folder.file("t.db"));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("create table OpenDoorRecordResult (id integer)")));
        // A lower-case name finds the table that was created in mixed case.
        QVERIFY(DbTableExists(db, QStringLiteral("opendoorrecordresult")));
        // A prefix of an existing table name is not a match.
        QVERIFY(!DbTableExists(db, QStringLiteral("OpenDoorRecord")));
        // SQLite's own catalog does not count as a table.
        QVERIFY(!DbTableExists(db, QStringLiteral("sqlite_master")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sharedprocs"));
}

QTEST_GUILESS_MAIN(TestSharedProcs)
#include "tst_sharedprocs.moc"
