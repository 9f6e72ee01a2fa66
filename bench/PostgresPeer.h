// The bare engine beside the program, for the benchmarks on PostgreSQL: the
// statements a call of the program sent are recorded from its own
// connection (libpq's trace of the messages, as Qt's driver sent them:
// PREPARE, EXECUTE with the values, DEALLOCATE), and a peer sends the same
// texts with libpq alone on the program's own connection and reads every
// value of every row: the same server process and session, so that a
// comparison of calls of a fraction of a millisecond measures the program's
// side rather than where two server processes happen to run.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace PostgresPeer {

// One statement the frontend sent: a simple query (Qt's driver sends its
// PREPARE, EXECUTE with the values and DEALLOCATE so), or a statement with
// its parameters apart (Parse and Bind, as libpq's PQexecParams sends it:
// the program's own reads). A null parameter is a null QByteArray.
struct Statement {
    QByteArray sql;
    bool extended = false;
    QList<QByteArray> parameters;
};
using Recording = QList<Statement>;

inline PGconn *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Qt's driver names the type by libpq's struct (pg_conn*), PGconn* elsewhere.
    const QByteArray type = QByteArray(handle.typeName()).replace(' ', "");
    if (!handle.isValid() || (type != "PGconn*" && type != "pg_conn*"))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// A string of the trace: non-printable bytes are written as \xNN.
inline QByteArray traceString(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\\' && i + 3 < text.size() && text.at(i + 1) == 'x') {
            bool ok = false;
            const int byte = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The fields of a traced message after its name: ` "text"`, ` 12`, or a
// value ` 'bytes'` that its length in the field before measures.
class TraceFields {
public:
    explicit TraceFields(const QByteArray &text) : FText(text) {}
    // A name (of a portal or a prepared statement), which holds no quote.
    QByteArray string()
    {
        const qsizetype open = FText.indexOf('"', FAt);
        const qsizetype close = FText.indexOf('"', open + 1);
        FAt = close + 1;
        return FText.mid(open + 1, close - open - 1);
    }
    // A statement's text, written as it is, quotes and all: the message's
    // last quoted string.
    QByteArray statement()
    {
        const qsizetype open = FText.indexOf('"', FAt);
        const qsizetype close = FText.lastIndexOf('"');
        FAt = close + 1;
        return FText.mid(open + 1, close - open - 1);
    }
    int number()
    {
        while (FAt < FText.size() && FText.at(FAt) == ' ')
            ++FAt;
        const qsizetype start = FAt;
        while (FAt < FText.size() && (FText.at(FAt) == '-' || std::isdigit(uchar(FText.at(FAt)))))
            ++FAt;
        return FText.mid(start, FAt - start).toInt();
    }
    QByteArray value(int bytes)
    {
        FAt = FText.indexOf('\'', FAt) + 1;
        QByteArray out;
        while (out.size() < bytes && FAt < FText.size()) {
            if (FText.at(FAt) == '\\' && FAt + 3 < FText.size() && FText.at(FAt + 1) == 'x') {
                out += char(FText.mid(FAt + 2, 2).toInt(nullptr, 16));
                FAt += 4;
            } else {
                out += FText.at(FAt++);
            }
        }
        ++FAt;   // the closing quote
        return out;
    }

private:
    const QByteArray &FText;
    qsizetype FAt = 0;
};

// The statements the frontend sent during the call.
inline Recording record(PGconn *programHandle, const std::function<void()> &call)
{
    FILE *trace = std::tmpfile();
    PQtrace(programHandle, trace);
    PQsetTraceFlags(programHandle, PQTRACE_SUPPRESS_TIMESTAMPS);
    call();
    PQuntrace(programHandle);
    std::fflush(trace);
    std::rewind(trace);
    Recording recording;
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, trace)) > 0) {
        const QByteArray text = QByteArray(line, length).chopped(1);
        const QList<QByteArray> fields = text.split('\t');
        if (fields.size() < 4 || fields.at(0) != "F")
            continue;
        const QByteArray rest = text.mid(text.indexOf('\t', text.indexOf(fields.at(2))) + 1);
        TraceFields read(rest);
        if (fields.at(2) == "Query") {
            recording.append({traceString(read.statement()), false, {}});
        } else if (fields.at(2) == "Parse") {
            read.string();   // the statement's name
            recording.append({traceString(read.statement()), true, {}});
        } else if (fields.at(2) == "Bind" && !recording.isEmpty() && recording.last().extended) {
            read.string();   // portal
            read.string();   // statement
            for (int formats = read.number(); formats > 0; --formats)
                read.number();
            for (int count = read.number(); count > 0; --count) {
                const int bytes = read.number();
                recording.last().parameters.append(bytes < 0 ? QByteArray() : read.value(bytes));
            }
        }
    }
    std::free(line);
    std::fclose(trace);
    return recording;
}

class Peer {
public:
    // The peer on the program's own connection, which it does not close.
    explicit Peer(PGconn *programConnection) : FConn(programConnection) {}
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    void replay(const Recording &recording)
    {
        for (const Statement &statement : recording) {
            PGresult *result;
            if (statement.extended) {
                QList<const char *> values;
                for (const QByteArray &value : statement.parameters)
                    values.append(value.isNull() ? nullptr : value.constData());
                result = PQexecParams(FConn, statement.sql.constData(), int(values.size()), nullptr, values.constData(),
                                      nullptr, nullptr, 0);
            } else {
                result = PQexec(FConn, statement.sql.constData());
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "peer: %s\n  %s\n", PQresultErrorMessage(result), statement.sql.constData());
                std::exit(1);
            }
            const int rows = PQntuples(result), columns = PQnfields(result);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    FSink += *PQgetvalue(result, r, c) + PQgetlength(result, r, c);
            PQclear(result);
        }
    }

    qint64 sink() const { return FSink; }

private:
    PGconn *FConn = nullptr;
    qint64 FSink = 0;
};

}
