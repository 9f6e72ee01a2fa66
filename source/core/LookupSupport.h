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

// A database failure, with the engine's message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Raises DbError, with a text for the operator, when a value is text holding
// a NUL character: no engine stores one, and PostgreSQL's driver would cut
// the statement there. Called before any statement is sent.
void refuseNulCharacters(const QVariantList &values);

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
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    QSqlDatabase FDb;
    bool FOuter = false;
    bool FDone = false;
};

}
