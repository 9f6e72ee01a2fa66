#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Reads the rows of one bound SELECT forward, for the few reads whose rows
// are many (the room grid's). On SQLite it steps the statement with the
// SQLite C API on the handle the connection's Qt driver owns: Qt's driver
// turns every text into UTF-16 in SQLite and every value into a QVariant,
// which costs more than the rest of such a read. Elsewhere (PostgreSQL, or a
// driver whose handle is not the system SQLite's) it reads through
// QSqlQuery. Values read the same either way: toInt() and text() give what
// LookupSupport::toInt() and QVariant::toString() give for Qt's value.
class SqlRowReader {
public:
    // Prepares `sql`, binds `values` in order (only bound values: no value
    // ever goes into the text) and runs it; raises LookupSupport::DbError
    // on failure.
    SqlRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
    ~SqlRowReader();
    SqlRowReader(const SqlRowReader &) = delete;
    SqlRowReader &operator=(const SqlRowReader &) = delete;

    // The next row; false after the last. Raises DbError on failure.
    bool next();

    int toInt(int column, int fallback = 0) const;
    QString text(int column) const;
    // The value as Qt's driver gives it.
    QVariant value(int column) const;

    // Whether the rows come straight from SQLite (not through QSqlQuery).
    bool readsSqliteDirectly() const { return FStatement != nullptr; }

    // The SQLite handle behind an open SQLite connection of this process's
    // SQLite library, or nullptr.
    static sqlite3 *sqliteHandle(const QSqlDatabase &db);

private:
    void prepare(sqlite3 *handle, const QString &sql, const QVariantList &values);

    struct Finalize {
        void operator()(sqlite3_stmt *statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> FStatement;
    QSqlQuery FQuery;
};
