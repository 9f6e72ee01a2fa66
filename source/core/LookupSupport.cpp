/*
 * Provides shared helpers for the lookup queries: run prepares, binds and executes a statement and
 * throws DbError on any failure, while scalar and the converters turn results into values with
 * fallbacks. Transaction nests on one connection through a per-thread depth count keyed by
 * connection name. Only the outermost one talks to the database, and an inner one left without
 * commit makes the outer commit roll back.
 */
#include "core/LookupSupport.h"

#include "core/Language.h"

#include <QHash>
#include <QSqlError>

namespace LookupSupport {

void refuseNulCharacters(const QVariantList &values)
{
    // A text holding a NUL character is refused before it reaches the driver, so no row stores
    // part of a string.
    for (const QVariant &value : values)
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            throw DbError(VelText("Database", "NulInText"));
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    refuseNulCharacters(values);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The query is forward-only and is returned already executed, ready for next().
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError(query.lastError().text());
    return query;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QVariant &fallback)
{
    QSqlQuery query = run(db, sql, values);
    return query.next() ? query.value(0) : fallback;
}

QString escapeLike(const QString &text)
{
    QString escaped;
    // Escapes with a backslash, for a LIKE pattern that uses backslash as its escape character.
    // For example "5%_a" becomes "5\%\_a".
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

int toInt(const QVariant &value, int fallback)
{
    // Null and non-numeric values both give the fallback. For example "abc" gives fallback, and
    // "7" gives 7.
    if (value.isNull())
        return fallback;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : fallback;
}

bool toBool(const QVariant &value, bool fallback)
{
    if (value.isNull())
        return fallback;
    // Any non-zero number counts as true. A value that cannot be read as a number keeps the
    // fallback.
    return toInt(value, fallback ? 1 : 0) != 0;
}

namespace {
struct TransactionState {
    int depth = 0;
    bool failed = false;
};
thread_local QHash<QString, TransactionState> openTransactions;
}

Transaction::Transaction(const QSqlDatabase &db) : FDb(db)
{
    // Only the first Transaction on a connection opens a database transaction and is marked outer;
    // the nested ones just raise the depth.
    TransactionState &state = openTransactions[FDb.connectionName()];
    if (state.depth == 0) {
        if (!FDb.transaction())
            throw DbError(FDb.lastError().text());
        FOuter = true;
        state.failed = false;
    }
    ++state.depth;
}

Transaction::~Transaction()
{
    TransactionState &state = openTransactions[FDb.connectionName()];
    // An inner Transaction destroyed without commit, for example through an exception, marks the
    // whole outer transaction failed.
    if (!FDone)
        state.failed = true;
    --state.depth;
    if (FOuter) {
        if (!FDone)
            FDb.rollback();
        // The outer one removes the state, so the next transaction on this connection starts with
        // depth 0 and no failure.
        openTransactions.remove(FDb.connectionName());
    }
}

void Transaction::commit()
{
    TransactionState &state = openTransactions[FDb.connectionName()];
    if (FOuter) {
        // An inner step that failed rolls everything back here, even though this outer commit was
        // reached.
        if (state.failed) {
            FDb.rollback();
            FDone = true;
            throw DbError(QStringLiteral("A step of this transaction failed; nothing was written."));
        }
        if (!FDb.commit()) {
            const QString error = FDb.lastError().text();
            // A failed commit is rolled back too, and FDone stops the destructor from rolling back
            // a second time.
            FDb.rollback();
            FDone = true;
            throw DbError(error);
        }
    }
    FDone = true;
}

}
