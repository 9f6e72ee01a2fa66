#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

// Reads the rows of one bound SELECT forward, for the reads whose rows are
// many or that run often (the room grid's, the door records', the export's).
// It runs the statement with the engine's own C API on the handle the
// connection's Qt driver owns: Qt's drivers turn every value into a QVariant
// through a copy of its own (UTF-16 text in SQLite, a result per row of a
// forward-only PostgreSQL query), which costs more than the rest of such a
// read. On SQLite it steps the statement with the SQLite C API; on
// PostgreSQL it runs it with libpq (one result of every row, placeholders
// "?" sent as $1, $2, ...), unless the connection is busy with a result Qt
// still reads; elsewhere (another driver, or a handle of another library)
// it reads through QSqlQuery. Values read the same either way: value()
// gives what Qt's driver gives, toInt() and text() what
// Sql::toInt() and QVariant::toString() give for it.
class SqlRowReader {
public:
    // Prepares `sql`, binds `values` in order (only bound values: no value
    // ever goes into the text; placeholders are "?") and runs it; raises
    // DbError on failure.
    SqlRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
    ~SqlRowReader();
    SqlRowReader(const SqlRowReader &) = delete;
    SqlRowReader &operator=(const SqlRowReader &) = delete;

    // The next row; false after the last. Raises DbError on failure.
    bool next();

    int columnCount() const;
    // How many rows the statement gave, where that is known before they are
    // read (PostgreSQL through libpq); -1 elsewhere.
    int knownRowCount() const { return FResult ? FRows : -1; }
    // The column's name as Qt's driver gives it in the query's record.
    QString columnName(int column) const;

    int toInt(int column, int fallback = 0) const;
    QString text(int column) const;
    // The value as Qt's driver gives it.
    QVariant value(int column) const;
    // Whether the value is NULL.
    bool isNull(int column) const;
    // The value's text as the engine holds it (UTF-8), valid until next();
    // empty for NULL. Only where the reader runs on the engine's C API.
    QByteArrayView utf8(int column) const;

    // How the engine holds a value, where the reader runs on the engine's
    // own interface: a whole number, a real number, a text that Qt's driver
    // gives as the same string (utf8() then holds it), NULL, or anything
    // else (a date, a blob, or any value read through QSqlQuery).
    enum class Storage { Null, Integer, Real, Text, Other };
    Storage storage(int column) const;
    // An Integer's or Real's value.
    double number(int column) const;

    // The whole result where the rows come from libpq and none was read
    // yet: the reader hands it over and gives no row itself after that.
    // nullptr elsewhere. A list of tens of thousands of rows is then kept
    // as libpq gave it, without a copy of every value.
    std::shared_ptr<const pg_result> takePostgresResult();
    // A value of such a result, as value() gives it.
    static QVariant postgresValue(const pg_result *result, int row, int column);
    static int postgresRowCount(const pg_result *result);

    // Whether the rows come straight from SQLite (not through QSqlQuery).
    bool readsSqliteDirectly() const { return FStatement != nullptr; }
    // Whether the rows come straight from libpq.
    bool readsPostgresDirectly() const { return FResult != nullptr; }
    // Whether the rows come from the engine's own API (either of the above).
    bool readsDirectly() const { return FStatement || FResult; }

    // The SQLite handle behind an open SQLite connection of this process's
    // SQLite library, or nullptr.
    static sqlite3 *sqliteHandle(const QSqlDatabase &db);
    // The libpq connection behind an open PostgreSQL connection, or nullptr.
    static pg_conn *postgresHandle(const QSqlDatabase &db);

private:
    void prepare(sqlite3 *handle, const QString &sql, const QVariantList &values);
    void execute(pg_conn *handle, const QString &sql, const QVariantList &values);
    QVariant postgresValue(int column) const;
    QString sharedText(int column, const char *utf8, int bytes) const;

    struct Finalize {
        void operator()(sqlite3_stmt *statement) const;
    };
    struct Clear {
        void operator()(pg_result *result) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> FStatement;
    std::unique_ptr<pg_result, Clear> FResult;
    int FRow = -1;
    int FRows = 0;
    QSqlQuery FQuery;
    // Per column, the last text read.
    mutable std::vector<QString> FTexts;
};
