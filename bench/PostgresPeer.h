// The bare engine beside the program, for the benchmarks on PostgreSQL: the
// statements a call of the program sent are recorded from its own
// connection (libpq's trace of the messages, as Qt's driver sent them:
// PREPARE, EXECUTE with the values, DEALLOCATE), and a peer with its own
// libpq connection to the same database sends the same texts and reads
// every value of every row.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace PostgresPeer {

using Recording = QList<QByteArray>;   // the query texts, in the order sent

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

// The simple-query messages the frontend sent during the call.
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
        const QByteArray text(line, length);
        const QList<QByteArray> fields = text.trimmed().split('\t');
        if (fields.size() >= 4 && fields.at(0) == "F" && fields.at(2) == "Query") {
            const qsizetype first = text.indexOf('"'), last = text.lastIndexOf('"');
            if (first >= 0 && last > first)
                recording << traceString(text.mid(first + 1, last - first - 1));
        }
    }
    std::free(line);
    std::fclose(trace);
    return recording;
}

class Peer {
public:
    Peer(const QString &host, int port, const QString &user, const QString &password, const QString &database)
    {
        const QByteArray values[] = {host.toUtf8(), QByteArray::number(port), user.toUtf8(), password.toUtf8(),
                                     database.toUtf8()};
        const char *keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char *given[] = {values[0].constData(), values[1].constData(), values[2].constData(),
                               values[3].constData(), values[4].constData(), nullptr};
        FConn = PQconnectdbParams(keywords, given, 0);
        if (PQstatus(FConn) != CONNECTION_OK) {
            std::fprintf(stderr, "peer: %s\n", PQerrorMessage(FConn));
            PQfinish(FConn);
            FConn = nullptr;
        }
    }
    ~Peer() { PQfinish(FConn); }
    bool isOpen() const { return FConn != nullptr; }

    // Runs the program's session set-up that changes results (time zone).
    void exec(const char *sql) { replay({QByteArray(sql)}); }

    void replay(const Recording &recording)
    {
        for (const QByteArray &sql : recording) {
            PGresult *result = PQexec(FConn, sql.constData());
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "peer: %s\n  %s\n", PQresultErrorMessage(result), sql.constData());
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
