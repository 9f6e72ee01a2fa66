/*
 * Nests transactions per connection name and thread. A per-thread table counts the live scopes on
 * each connection, and only the scope that found the count at zero begins, commits or rolls back.
 * An inner scope that ends without commit() marks the shared entry failed, so the outer commit()
 * rolls back and raises DbError instead of writing part of the work.
 */
#include "core/SqlTransaction.h"

#include "core/DbError.h"
#include "core/SqlDialect.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace Sql {

namespace {
// depth counts the live Transaction scopes on one connection; failed records that one of them
// ended uncommitted.
struct TransactionState {
    int depth = 0;
    bool failed = false;
};
// Each thread keeps its own table, so nesting and isOpen see only scopes of the calling thread.
thread_local QHash<QString, TransactionState> openTransactions;
}

Transaction::Transaction(const QSqlDatabase &db, Kind kind) : FDb(db)
{
    TransactionState &state = openTransactions[FDb.connectionName()];
    if (state.depth == 0) {
        const SqlDialect *dialect = SqlDialect::forDriver(FDb.driverName());
        // A Read kind, a missing dialect or an empty begin text all fall back to the driver's
        // transaction().
        const QString begin = kind == Write && dialect ? dialect->beginWriteTransaction() : QString();
        if (!begin.isEmpty()) {
            QSqlQuery query(FDb);
            if (!query.exec(begin))
                throw DbError(query.lastError().text(), query.lastError().nativeErrorCode());
        } else if (!FDb.transaction()) {
            throw DbError(FDb.lastError().text(), FDb.lastError().nativeErrorCode());
        }
        FOuter = true;
        state.failed = false;
    }
    // Counted only after the begin succeeded: a throw above leaves depth unchanged, and no
    // destructor runs for a constructor that threw.
    ++state.depth;
}

Transaction::~Transaction()
{
    TransactionState &state = openTransactions[FDb.connectionName()];
    // An inner scope left without commit, by an exception say, poisons the whole transaction.
    if (!FDone)
        state.failed = true;
    --state.depth;
    if (FOuter) {
        if (!FDone)
            FDb.rollback();
        // Dropping the entry resets depth and failed for the next outer scope.
        openTransactions.remove(FDb.connectionName());
    }
}

void Transaction::commit()
{
    TransactionState &state = openTransactions[FDb.connectionName()];
    if (FOuter) {
        if (state.failed) {
            FDb.rollback();
            FDone = true;
            throw DbError(QStringLiteral("A step of this transaction failed; nothing was written."));
        }
        if (!FDb.commit()) {
            const QSqlError error = FDb.lastError();
            // The error is copied before the rollback, which may replace lastError, and the
            // rollback keeps the connection from staying inside a half-ended transaction.
            FDb.rollback();
            FDone = true;
            throw DbError(error.text(), error.nativeErrorCode());
        }
    }
    // An inner commit only marks its own scope done; the write happens at the outer commit.
    FDone = true;
}

bool Transaction::isOpen(const QSqlDatabase &db)
{
    const auto found = openTransactions.constFind(db.connectionName());
    return found != openTransactions.constEnd() && found->depth > 0;
}

}
