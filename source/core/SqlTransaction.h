#pragma once

#include <QSqlDatabase>

namespace Sql {

// One transaction of the hotel's reads and writes, or a part of the
// transaction already open on this connection: the outermost scope begins
// and commits, an inner one joins it; a failure raises DbError.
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
