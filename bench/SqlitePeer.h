// The bare engine beside the program, for the benchmarks on SQLite: the
// statements a call of the program ran are recorded from its own connection
// with their bound values (sqlite3_trace_v2), and a peer with its own handle
// on the same file prepares, binds, steps every row reading every column and
// finalizes them as the program does. The peer's connection has the
// program's own upper(), as every connection of the program has.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include "core/SqlDialect.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <variant>

namespace SqlitePeer {

// ---- What a call ran, recorded on the program's own connection ----------

struct Null {};
using Bound = std::variant<Null, qint64, double, QByteArray>;   // QByteArray: UTF-8 text

struct Parameter {
    QByteArray name;   // "?" or the name Qt's driver gave it (":0", ":1", ...)
    Bound value;
};

struct Statement {
    QByteArray sql;                // with its placeholders
    QByteArray expanded;           // with the bound values in their place
    QList<Parameter> parameters;   // in the order they stand in the text
};
using Recording = QList<Statement>;

// A literal of sqlite3_expanded_sql() at `at`: NULL, an integer, a real or a
// quoted text ('' for a quote). Blobs do not occur in these lookups.
inline Bound readLiteral(const QByteArray &expanded, qsizetype &at)
{
    if (expanded.mid(at, 4) == "NULL") {
        at += 4;
        return Null{};
    }
    if (expanded.at(at) == '\'') {
        QByteArray text;
        for (++at; at < expanded.size(); ++at) {
            if (expanded.at(at) == '\'') {
                if (at + 1 < expanded.size() && expanded.at(at + 1) == '\'') {
                    text += '\'';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            text += expanded.at(at);
        }
        return text;
    }
    const qsizetype start = at;
    while (at < expanded.size() && (std::isdigit(uchar(expanded.at(at))) || std::strchr("+-.eE", expanded.at(at))))
        ++at;
    const QByteArray number = expanded.mid(start, at - start);
    if (number.contains('.') || number.contains('e') || number.contains('E'))
        return number.toDouble();
    return number.toLongLong();
}

inline bool isNameChar(char c) { return std::isalnum(uchar(c)) || c == '_'; }

// Reads the bound values back by walking the statement's text and its
// expanded text side by side: they differ only where a placeholder ("?",
// ":name", "@name", "$name") stands outside quotes.
inline Statement recordStatement(sqlite3_stmt *stmt)
{
    Statement statement;
    statement.sql = sqlite3_sql(stmt);
    char *expandedText = sqlite3_expanded_sql(stmt);
    statement.expanded = expandedText;
    sqlite3_free(expandedText);
    const QByteArray &expanded = statement.expanded;
    const QByteArray &sql = statement.sql;
    qsizetype e = 0;
    char quote = 0;
    for (qsizetype s = 0; s < sql.size();) {
        const char c = sql.at(s);
        const bool placeholder =
            !quote && (c == '?' || (std::strchr(":@$", c) && s + 1 < sql.size() && isNameChar(sql.at(s + 1))));
        if (placeholder) {
            qsizetype end = s + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            statement.parameters.append({sql.mid(s, end - s), readLiteral(expanded, e)});
            s = end;
            continue;
        }
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '\'' || c == '"')
            quote = c;
        ++s;
        ++e;
    }
    return statement;
}

inline int traceStatement(unsigned, void *context, void *stmt, void *)
{
    static_cast<Recording *>(context)->append(recordStatement(static_cast<sqlite3_stmt *>(stmt)));
    return 0;
}

inline sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

inline Recording record(sqlite3 *programHandle, const std::function<void()> &call)
{
    Recording recording;
    sqlite3_trace_v2(programHandle, SQLITE_TRACE_STMT, traceStatement, &recording);
    call();
    sqlite3_trace_v2(programHandle, 0, nullptr, nullptr);
    return recording;
}

// ---- The peer: the same statements through the bare engine ----------------

class Peer {
public:
    explicit Peer(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || UseUnicodeUpper(FDb) != SQLITE_OK) {
            sqlite3_close(FDb);
            FDb = nullptr;
        }
    }
    ~Peer() { sqlite3_close(FDb); }
    bool isOpen() const { return FDb != nullptr; }

    // Stops the benchmark when the peer would not run exactly what the
    // program ran: the same text with the same values of the same types.
    void check(const Recording &recording)
    {
        FCheck = true;
        replay(recording);
        FCheck = false;
    }

    void replay(const Recording &recording)
    {
        for (const Statement &statement : recording) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(FDb, statement.sql.constData(), int(statement.sql.size()), &stmt, nullptr)
                != SQLITE_OK)
                fail();
            int position = 0;
            for (const Parameter &parameter : statement.parameters) {
                const int index =
                    parameter.name == "?" ? ++position : sqlite3_bind_parameter_index(stmt, parameter.name.constData());
                position = std::max(position, index);
                bind(stmt, index, parameter.value);
            }
            if (FCheck) {
                char *expanded = sqlite3_expanded_sql(stmt);
                const bool same = statement.expanded == expanded;
                sqlite3_free(expanded);
                if (!same) {
                    std::fprintf(stderr, "peer: bound differently:\n  %s\n", statement.expanded.constData());
                    std::exit(1);
                }
            }
            int step;
            while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
                readRow(stmt);
            if (step != SQLITE_DONE)
                fail();
            sqlite3_finalize(stmt);
        }
    }

    qint64 sink() const { return FSink; }

private:
    static void bind(sqlite3_stmt *stmt, int index, const Bound &value)
    {
        if (const auto *n = std::get_if<qint64>(&value))
            sqlite3_bind_int64(stmt, index, *n);
        else if (const auto *d = std::get_if<double>(&value))
            sqlite3_bind_double(stmt, index, *d);
        else if (const auto *t = std::get_if<QByteArray>(&value))
            sqlite3_bind_text(stmt, index, t->constData(), int(t->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, index);
    }

    void readRow(sqlite3_stmt *stmt)
    {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: FSink += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: FSink += qint64(sqlite3_column_double(stmt, c)); break;
            case SQLITE_TEXT: FSink += *sqlite3_column_text(stmt, c) + sqlite3_column_bytes(stmt, c); break;
            case SQLITE_BLOB:
                FSink +=
                    qint64(reinterpret_cast<quintptr>(sqlite3_column_blob(stmt, c))) + sqlite3_column_bytes(stmt, c);
                break;
            default: break;
            }
        }
    }

    [[noreturn]] void fail() const
    {
        std::fprintf(stderr, "peer: %s\n", sqlite3_errmsg(FDb));
        std::exit(1);
    }

    sqlite3 *FDb = nullptr;
    qint64 FSink = 0;
    bool FCheck = false;
};

}
