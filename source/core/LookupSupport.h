#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

// Small helpers shared by the issued-card records and the card and room
// lookups: bound statements that raise on failure, and reading values that
// the two engines hand back in different shapes.
namespace LookupSupport {

// A database failure, with the engine's message and, where the engine gave
// one, its error code (PostgreSQL: the SQLSTATE, such as 40P01 for a deadlock).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &code = QString())
        : std::runtime_error(message.toStdString()), FCode(code)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    const QString &code() const { return FCode; }

private:
    QString FCode;
};

// Raises DbError, with a text for the operator, when a value is text holding
// a NUL character: no engine stores one, and PostgreSQL's driver would cut
// the statement there. Called before any statement is sent.
void refuseNulCharacters(const QVariantList &values);

// The one check of a text the operator typed to find rows by a text column
// (`table`.`column` of the schema): raises DbError, with a text for him,
// before any statement, when the text holds a NUL character or is longer
// than the column is wide (no row could match it, and SQLite refuses so long
// a LIKE pattern). Returns the text for the caller's statement.
const QString &checkTypedFilter(const QString &text, QLatin1String table, QLatin1String column);

// Prepares `sql`, binds `values` in order and runs it; raises DbError on
// failure (and refuses values with NUL characters first).
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// The first column of the first row, or `fallback` when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QVariant &fallback);

// A text to be found literally by LIKE ... ESCAPE '\': its backslashes,
// "%" and "_" escaped.
QString escapeLike(const QString &text);

int toInt(const QVariant &value, int fallback = 0);
bool toBool(const QVariant &value, bool fallback = false);

// One transaction, or a part of the transaction already open on this
// connection: the outermost scope begins and commits, an inner one joins it.
// Without commit() the whole transaction is rolled back when the outermost
// scope ends.
//
// A write transaction takes the engine's write lock at its start where the
// engine has one for the whole database (SQLite's BEGIN IMMEDIATE), so two
// connections never both read and then wait to write.
class Transaction {
public:
    enum Kind { Read, Write };
    explicit Transaction(const QSqlDatabase &db, Kind kind = Read);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    // Whether a transaction is open on the connection (in this thread).
    static bool isOpen(const QSqlDatabase &db);

private:
    QSqlDatabase FDb;
    bool FOuter = false;
    bool FDone = false;
};

}
