// The row reader steps rows with the SQLite C API on a SQLite file and runs
// them with libpq on PostgreSQL; what it reads and binds must be what Qt's
// driver reads and binds, awkward values included.

#include "core/SqlStatements.h"
#include "core/SqlRowReader.h"
#include "support/DbTestSupport.h"
#include "support/LookupFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// Checks that SqlRowReader reads and binds as Qt's own query does, over the same SQL and the same
// bound values. Each SQLite row stores one value through Qt in a fresh table and reads it back
// twice, once as stored and once as a bound value echoed by a SELECT; the PostgreSQL rows do the
// same through a LookupFixture. Before each row, init opens the named QSQLITE connection, and
// cleanup closes it and deletes the file, so every row starts with no table t. The failure tests
// expect the reader's constructor itself to throw DbError with a message.
class TestSqlRowReader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsAndBindsAsQtDoes_data();
    void readsAndBindsAsQtDoes();
    void failuresRaise_data();
    void failuresRaise();
    void postgresReadsAsQtDoes_data();
    void postgresReadsAsQtDoes();
    void postgresFailuresRaise();

private:
    // The SQLite connection named "reader", opened anew for every test row.
    QSqlDatabase FDb;
    // Lives as long as the test object; only values.db inside it is removed per row.
    QTemporaryDir FFolder;
};

void TestSqlRowReader::init()
{
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
    FDb.setDatabaseName(FFolder.filePath(QStringLiteral("values.db")));
    QVERIFY2(FDb.open(), qPrintable(FDb.lastError().text()));
}

void TestSqlRowReader::cleanup()
{
    FDb.close();
    // The handle is dropped before removeDatabase, because Qt warns about removing a connection
    // that a QSqlDatabase still refers to.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    // Without this, the next row's CREATE TABLE t would fail because t already exists.
    QFile::remove(FFolder.filePath(QStringLiteral("values.db")));
}

void TestSqlRowReader::readsAndBindsAsQtDoes_data()
{
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QVariant>("stored");
    // An empty column type declares no affinity, so SQLite keeps the bound value's own storage
    // class (as for the blob row too).
    QTest::newRow("null") << QString() << QVariant();
    QTest::newRow("null text") << QStringLiteral("TEXT") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("empty text") << QStringLiteral("TEXT") << QVariant(QString(QLatin1StringView("")));
    QTest::newRow("Chinese text") << QStringLiteral("TEXT") << QVariant(QStringLiteral("豪华套房 𠀀 1208"));
    // TEXT affinity stores 42 as the text '42', so the stored read sees text while the echoed
    // bound value is still an integer.
    QTest::newRow("number in a text column") << QStringLiteral("TEXT") << QVariant(42);
    QTest::newRow("number text with spaces") << QStringLiteral("TEXT") << QVariant(QStringLiteral(" 7 "));
    QTest::newRow("text that is no number") << QStringLiteral("TEXT") << QVariant(QStringLiteral("12abc"));
    QTest::newRow("small integer") << QStringLiteral("INTEGER") << QVariant(-5);
    QTest::newRow("integer beyond int") << QStringLiteral("INTEGER") << QVariant(qlonglong(1) << 40);
    // INTEGER affinity turns the well-formed text "301" into the integer 301 on storage.
    QTest::newRow("integer as text") << QStringLiteral("INTEGER") << QVariant(QStringLiteral("301"));
    QTest::newRow("real") << QStringLiteral("REAL") << QVariant(1.5);
    QTest::newRow("whole real") << QStringLiteral("REAL") << QVariant(2.0);
    QTest::newRow("blob") << QString() << QVariant(QByteArray("\x01\x02z", 3));
    QTest::newRow("bool") << QStringLiteral("INTEGER") << QVariant(true);
}

void TestSqlRowReader::readsAndBindsAsQtDoes()
{
    QFETCH(QString, columnType);
    QFETCH(QVariant, stored);
    EXEC_OK(FDb, QStringLiteral("CREATE TABLE t (v %1)").arg(columnType));
    QSqlQuery insert(FDb);
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)")));
    insert.addBindValue(stored);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

    // The stored value read back, and the value bound and handed back
    // unstored, with the type SQLite gave each.
    for (const QString &sql : {QStringLiteral("SELECT v, typeof(v) FROM t"), QStringLiteral("SELECT ?, typeof(?)")}) {
        // The echo statement has two placeholders, each bound to the same value; the table read
        // binds none.
        const QVariantList values = sql.contains(u'?') ? QVariantList{stored, stored} : QVariantList{};
        SqlRowReader reader(FDb, sql, values);
        // Without this, the comparison could end up checking Qt against itself rather than the
        // SQLite C API path.
        QVERIFY(reader.readsSqliteDirectly());
        QSqlQuery qt = Sql::run(FDb, sql, values);
        QVERIFY(reader.next());
        QVERIFY(qt.next());
        // Column 1 is typeof(v), so both sides must agree on the storage class SQLite reported.
        QCOMPARE(reader.text(1), qt.value(1).toString());
        QCOMPARE(reader.toInt(0), Sql::toInt(qt.value(0)));
        // Repeated with a fallback of -1, so a value neither side reads as a number (such as
        // "12abc") must give the same fallback on both.
        QCOMPARE(reader.toInt(0, -1), Sql::toInt(qt.value(0), -1));
        QCOMPARE(reader.text(0), qt.value(0).toString());
        // Checked apart, since QString equality treats a null string and an empty one as equal.
        QCOMPARE(reader.text(0).isNull(), qt.value(0).toString().isNull());
        QCOMPARE(reader.value(0).isNull(), qt.value(0).isNull());
        // For a NULL, only the null-ness above has to match.
        if (!qt.value(0).isNull())
            QCOMPARE(reader.value(0), qt.value(0));
        // Each statement yields exactly one row.
        QVERIFY(!reader.next());
    }
}

void TestSqlRowReader::failuresRaise_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("no such table") << QStringLiteral("SELECT v FROM missing") << QVariantList{};
    QTest::newRow("bad statement") << QStringLiteral("SELEKT 1") << QVariantList{};
    // A placeholder count that differs from the value count in either direction must raise, not
    // bind silently.
    QTest::newRow("too few values") << QStringLiteral("SELECT ?, ?") << QVariantList{1};
    QTest::newRow("too many values") << QStringLiteral("SELECT ?") << QVariantList{1, 2};
}

void TestSqlRowReader::failuresRaise()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    try {
        SqlRowReader reader(FDb, sql, values);
        // Reached only if construction succeeded, so errors must surface in the constructor,
        // before any next().
        QFAIL("no error raised");
    } catch (const DbError &e) {
        QVERIFY(!e.message().isEmpty());
    }
}

void TestSqlRowReader::postgresReadsAsQtDoes_data()
{
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("null text") << QStringLiteral("text") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("empty text") << QStringLiteral("varchar(20)") << QVariant(QString(QLatin1StringView("")));
    QTest::newRow("Chinese text") << QStringLiteral("varchar(40)") << QVariant(QStringLiteral("豪华套房 𠀀 1208"));
    QTest::newRow("quotes and question marks") << QStringLiteral("text") << QVariant(QStringLiteral("it's \"1?\""));
    QTest::newRow("smallint") << QStringLiteral("smallint") << QVariant(-5);
    QTest::newRow("integer") << QStringLiteral("integer") << QVariant(301);
    QTest::newRow("null integer") << QStringLiteral("integer") << QVariant(QMetaType::fromType<int>());
    QTest::newRow("bigint") << QStringLiteral("bigint") << QVariant(qlonglong(1) << 40);
    QTest::newRow("double") << QStringLiteral("double precision") << QVariant(1.5);
    QTest::newRow("numeric") << QStringLiteral("numeric(10,2)") << QVariant(2.25);
    QTest::newRow("timestamp as text") << QStringLiteral("timestamp")
                                       << QVariant(QStringLiteral("2026-03-04 05:06:07"));
    QTest::newRow("bytea") << QStringLiteral("bytea") << QVariant(QByteArray("\x01\x02z\\'", 5));
}

void TestSqlRowReader::postgresReadsAsQtDoes()
{
    QFETCH(QString, columnType);
    QFETCH(QVariant, stored);
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    f.exec(QStringLiteral("CREATE TABLE t (v %1, k integer)").arg(columnType));
    f.exec(QStringLiteral("INSERT INTO t (v, k) VALUES (?, 1)"), {stored});
    // The stored value, chosen by a bound value in the condition, and a
    // bound value handed back unstored.
    for (const QString &sql : {QStringLiteral("SELECT v, k FROM t WHERE k = ? AND '?' <> v::text"),
                               QStringLiteral("SELECT v, CAST(? AS integer) FROM t")}) {
        // The one value picks the row through k = 1, or comes back cast to integer. The quoted '?'
        // is literal text, so a reader that counted it as a placeholder would raise for too few
        // values.
        const QVariantList values{1};
        SqlRowReader reader(f.db(), sql, values);
        QVERIFY(reader.readsPostgresDirectly());
        QSqlQuery qt = Sql::run(f.db(), sql, values);
        // For the null rows, v::text is NULL, so the first statement finds no row and both sides
        // must agree on that.
        QCOMPARE(reader.next(), qt.next());
        if (!qt.isValid())
            continue;   // a NULL is not unequal to '?' either
        QCOMPARE(reader.columnCount(), qt.record().count());
        // Both statements return exactly two columns.
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(reader.columnName(c), qt.record().fieldName(c));
            QCOMPARE(reader.value(c), qt.value(c));
            QCOMPARE(reader.value(c).isNull(), qt.value(c).isNull());
            // Compared apart from the values, so that the reader's values come out in the same Qt
            // types that Qt's PostgreSQL driver gives.
            QCOMPARE(reader.value(c).typeId(), qt.value(c).typeId());
            QCOMPARE(reader.text(c), qt.value(c).toString());
            QCOMPARE(reader.toInt(c, -1), Sql::toInt(qt.value(c), -1));
        }
        QVERIFY(!reader.next());
    }
}

void TestSqlRowReader::postgresFailuresRaise()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Postgres);
    // The second pair has a placeholder but no value; the third has one placeholder and two
    // values.
    for (const auto &[sql, values] : {std::pair{QStringLiteral("SELECT v FROM missing"), QVariantList{}},
                                      std::pair{QStringLiteral("SELECT CAST(? AS integer)"), QVariantList{}},
                                      std::pair{QStringLiteral("SELECT ?"), QVariantList{1, 2}}}) {
        try {
            SqlRowReader reader(f.db(), sql, values);
            QFAIL(qPrintable(QStringLiteral("no error raised: %1").arg(sql)));
        } catch (const DbError &e) {
            QVERIFY(!e.message().isEmpty());
        }
    }
    // The connection stays usable after a failure.
    SqlRowReader reader(f.db(), QStringLiteral("SELECT CAST(? AS integer)"), {7});
    QVERIFY(reader.next());
    // The bound 7 comes back through the cast as an integer.
    QCOMPARE(reader.toInt(0), 7);
}

QTEST_GUILESS_MAIN(TestSqlRowReader)
#include "tst_sqlrowreader.moc"
