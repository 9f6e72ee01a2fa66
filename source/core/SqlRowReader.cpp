/*
 * Runs one bound statement on one of three paths, chosen once in the constructor: a prepared
 * SQLite statement in FStatement, a complete libpq result in FResult with FRow as its cursor, or a
 * QSqlQuery in FQuery when neither native handle can be used. Every accessor tests FStatement
 * first and FResult second, and otherwise defers to FQuery, so one path serves each reader for its
 * whole life. next() advances the cursor, and the column accessors read the current row. Text
 * values pass through sharedText(), which reuses the string made for the same column in the
 * previous row when the bytes match. A libpq result can also be handed over whole by
 * takePostgresResult() before any row is read.
 */
#include "core/SqlRowReader.h"

#include "core/SqlStatements.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <limits>
#include <optional>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// The connection's latest SQLite message, decoded from UTF-8; used after a failed prepare, bind or
// step.
QString errorOf(sqlite3 *handle) { return QString::fromUtf8(sqlite3_errmsg(handle)); }

// Binds one value as Qt's SQLite driver binds it.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // Tested before the type switch so that a null variant binds as SQL NULL rather than as an
    // empty value of its type.
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because `bytes` is
        // a local that dies when this case returns, before the statement is stepped.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    // A bool binds as the integer 0 or 1.
    case QMetaType::Bool: return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double: return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    // UInt takes the 64-bit bind, so a value above INT_MAX such as 4000000000 stays positive
    // instead of wrapping in a 32-bit bind.
    case QMetaType::LongLong: return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QDateTime: {
        // A date-time becomes ISO 8601 text with milliseconds.
        const QByteArray text = value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    default: {
        // Every other type, including QString, QDate and QTime, binds as its QVariant::toString()
        // text in UTF-8.
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

// libpq's type numbers (pg_type.oid) of the types Qt's driver reads as
// something other than text.
enum PostgresType : Oid {
    BoolType = 16,
    ByteaType = 17,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    OidType = 26,
    Float4Type = 700,
    Float8Type = 701,
    DateType = 1082,
    TimeType = 1083,
    TimestampType = 1114,
    TimestampTzType = 1184,
    TimeTzType = 1266,
    NumericType = 1700,
};

// The Qt type Qt's PostgreSQL driver gives a column of that type.
QMetaType qtTypeOf(Oid type)
{
    // Any type not listed (text, varchar, uuid and so on) maps to QString, and storage() relies on
    // that default to classify a column as Text.
    switch (type) {
    case BoolType: return QMetaType::fromType<bool>();
    case ByteaType: return QMetaType::fromType<QByteArray>();
    case Int8Type: return QMetaType::fromType<qlonglong>();
    case Int2Type:
    case Int4Type: return QMetaType::fromType<int>();
    case OidType: return QMetaType::fromType<uint>();
    case Float4Type:
    case Float8Type:
    case NumericType: return QMetaType::fromType<double>();
    case DateType: return QMetaType::fromType<QDate>();
    case TimeType:
    case TimeTzType: return QMetaType::fromType<QTime>();
    case TimestampType:
    case TimestampTzType: return QMetaType::fromType<QDateTime>();
    default: return QMetaType::fromType<QString>();
    }
}

// A value as the text libpq sends for a parameter of unstated type, which
// the server then reads as the type the statement gives the place: what
// Qt's driver writes into its EXECUTE, without the quotes.
QByteArray postgresParameter(const QVariant &value)
{
    switch (value.typeId()) {
    // The server accepts these keywords as boolean input.
    case QMetaType::Bool: return value.toBool() ? "TRUE" : "FALSE";
    // bytea's hex input form: a backslash, an x, then two hex digits per byte, so the bytes 0x01
    // 0xFF go as \x01ff.
    case QMetaType::QByteArray: return "\\x" + value.toByteArray().toHex();
    case QMetaType::QDateTime: {
        // With its offset, as Qt's driver sends a time with time zone; a
        // column without one takes it in the session's zone.
        const QDateTime time = value.toDateTime();
        // Re-expressing the time at its own offset makes it an offset-from-UTC time, whose ISO
        // text ends in that offset (for example +02:00).
        return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
    }
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toUtf8();
    // An explicit pattern keeps the milliseconds, which the ISODate text of a QTime leaves out.
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    // Numbers and strings send their toString() text, which the server parses as the type the
    // statement gives that placeholder.
    default: return value.toString().toUtf8();
    }
}

// "?" placeholders outside quotes become $1, $2, ...; their number in `count`.
QByteArray numberedPlaceholders(const QByteArray &sql, int *count)
{
    QByteArray out;
    out.reserve(sql.size() + 16);
    // `quote` holds the opening quote character inside a quoted span and 0 outside it; a doubled
    // quote, as in 'it''s', closes and then reopens the span, so the scan still ends outside.
    char quote = 0;
    int n = 0;
    for (const char c : sql) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++n);
            // Skips appending the '?' itself.
            continue;
        }
        out += c;
    }
    *count = n;
    return out;
}

QString resultError(const PGresult *result, pg_conn *handle)
{
    // With no result, the message comes from the connection instead; trimmed because libpq's
    // messages end in a newline.
    const char *message = result ? PQresultErrorMessage(result) : PQerrorMessage(handle);
    return QString::fromUtf8(message).trimmed();
}

}

// The deleters for the unique_ptr members: the statement is finalized and the result cleared when
// the reader dies or a pointer is reset.
void SqlRowReader::Finalize::operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }

void SqlRowReader::Clear::operator()(pg_result *result) const { PQclear(result); }

sqlite3 *SqlRowReader::sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    // Qt hands the handle over as "sqlite3*" only from its SQLite driver;
    // Debian's driver uses the same system library this program links.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The QVariant stores the pointer itself, so its data is read as a pointer to a sqlite3*.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

pg_conn *SqlRowReader::postgresHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    // Qt's driver names the type by libpq's struct.
    const QVariant handle = db.driver()->handle();
    // Either spelling of libpq's type name is accepted.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<pg_conn *const *>(handle.constData());
}

SqlRowReader::SqlRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // SQLite comes first; prepare() only compiles and binds, and the first next() runs the
    // statement.
    if (sqlite3 *handle = sqliteHandle(db)) {
        prepare(handle, sql, values);
        return;
    }
    // A result Qt's driver still streams holds the connection: Qt's own
    // query then finishes it first.
    if (pg_conn *handle = postgresHandle(db);
        handle && PQstatus(handle) == CONNECTION_OK && PQtransactionStatus(handle) != PQTRANS_ACTIVE) {
        // Only a connection in good state with no statement in flight takes the libpq path;
        // anything else falls through to QSqlQuery.
        execute(handle, sql, values);
        return;
    }

    // The fallback for other drivers, for foreign library handles and for busy PostgreSQL
    // connections.
    FQuery = QSqlQuery(db);
    // PostgreSQL streams a forward-only result, which any other statement on
    // the connection would discard: there the driver holds it whole.
    FQuery.setForwardOnly(!postgresHandle(db));
    if (!FQuery.prepare(sql))
        throw DbError(FQuery.lastError().text());
    for (const QVariant &value : values)
        FQuery.addBindValue(value);
    if (!FQuery.exec())
        throw DbError(FQuery.lastError().text());
}

SqlRowReader::~SqlRowReader() = default;

void SqlRowReader::prepare(sqlite3 *handle, const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // Without a tail pointer, only the first statement in `sql` is compiled.
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        throw DbError(errorOf(handle));
    // Owned before the count check, so a throw below still finalizes the statement through
    // Finalize.
    FStatement.reset(statement);
    // A mismatch is refused rather than leaving a parameter unbound.
    if (sqlite3_bind_parameter_count(statement) != values.size())
        throw DbError(QStringLiteral("Parameter count mismatch"));
    // SQLite numbers its parameters from 1.
    for (int k = 0; k < values.size(); ++k)
        if (bindValue(statement, k + 1, values.at(k)) != SQLITE_OK)
            throw DbError(errorOf(handle));
}

void SqlRowReader::execute(pg_conn *handle, const QString &sql, const QVariantList &values)
{
    int count = 0;
    const QByteArray text = numberedPlaceholders(sql.toUtf8(), &count);
    if (count != values.size())
        throw DbError(QStringLiteral("Parameter count mismatch"));
    // `texts` keeps each parameter's bytes alive until PQexecParams returns; a pointer left null
    // sends that parameter as SQL NULL.
    std::vector<QByteArray> texts(size_t(values.size()));
    std::vector<const char *> pointers(size_t(values.size()), nullptr);
    for (qsizetype k = 0; k < values.size(); ++k) {
        if (values.at(k).isNull())
            continue;
        texts[size_t(k)] = postgresParameter(values.at(k));
        pointers[size_t(k)] = texts[size_t(k)].constData();
    }
    // With no type array, the server infers each parameter's type; with null lengths and formats,
    // every parameter is text; the final 0 asks for text results, which postgresNonText parses.
    FResult.reset(PQexecParams(handle, text.constData(), count, nullptr, pointers.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(FResult.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const QString error = resultError(FResult.get(), handle);
        // Freed before the throw, so FResult never holds a failed result.
        FResult.reset();
        throw DbError(error);
    }
    // The whole result is already in memory, so the row count is known now, while FRow stays -1
    // until the first next().
    FRows = PQntuples(FResult.get());
}

int SqlRowReader::columnCount() const
{
    if (FStatement)
        return sqlite3_column_count(FStatement.get());
    if (FResult)
        return PQnfields(FResult.get());
    return FQuery.record().count();
}

QString SqlRowReader::columnName(int column) const
{
    if (FStatement) {
        // As Qt's driver names it: without quotes and a table before a dot.
        QString name = QString::fromUtf8(sqlite3_column_name(FStatement.get(), column)).remove(u'"');
        // lastIndexOf gives -1 when there is no dot, so mid(0) keeps the whole name; "t"."name"
        // becomes t.name and then name.
        return name.mid(name.lastIndexOf(u'.') + 1);
    }
    if (FResult)
        return QString::fromUtf8(PQfname(FResult.get(), column));
    return FQuery.record().fieldName(column);
}

bool SqlRowReader::isNull(int column) const
{
    if (FStatement)
        return sqlite3_column_type(FStatement.get(), column) == SQLITE_NULL;
    // FRow must be a row that next() reached.
    if (FResult)
        return PQgetisnull(FResult.get(), FRow, column);
    return FQuery.isNull(column);
}

QByteArrayView SqlRowReader::utf8(int column) const
{
    if (FStatement) {
        // The pointer comes first, then its length (SQLite's documented order).
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(FStatement.get(), column));
        return QByteArrayView(text, sqlite3_column_bytes(FStatement.get(), column));
    }
    if (FResult)
        return QByteArrayView(PQgetvalue(FResult.get(), FRow, column), PQgetlength(FResult.get(), FRow, column));
    // Through QSqlQuery there are no engine bytes to view.
    return {};
}

SqlRowReader::Storage SqlRowReader::storage(int column) const
{
    if (FStatement) {
        switch (sqlite3_column_type(FStatement.get(), column)) {
        case SQLITE_INTEGER: return Storage::Integer;
        case SQLITE_FLOAT: return Storage::Real;
        case SQLITE_TEXT: return Storage::Text;
        case SQLITE_NULL: return Storage::Null;
        default: return Storage::Other;
        }
    }
    // Through QSqlQuery no storage is known.
    if (!FResult)
        return Storage::Other;
    if (PQgetisnull(FResult.get(), FRow, column))
        return Storage::Null;
    switch (PQftype(FResult.get(), column)) {
    case Int2Type:
    case Int4Type:
    case Int8Type:
    case OidType: return Storage::Integer;
    case Float4Type:
    case Float8Type:
    case NumericType: return Storage::Real;
    default:
        // Types that qtTypeOf maps to QString count as Text, because the driver gives their bytes
        // as the string; bool, bytea, dates and times are Other.
        return qtTypeOf(PQftype(FResult.get(), column)) == QMetaType::fromType<QString>() ? Storage::Text
                                                                                          : Storage::Other;
    }
}

double SqlRowReader::number(int column) const
{
    if (FStatement)
        return sqlite3_column_double(FStatement.get(), column);
    // For libpq, value() has already parsed the text to an int, uint, qlonglong, qulonglong or
    // double.
    return value(column).toDouble();
}

namespace {

// A value of a libpq result as Qt's driver gives it; nothing for a text
// that is not NULL (the caller makes its string).
std::optional<QVariant> postgresNonText(const PGresult *result, int row, int column)
{
    const Oid type = PQftype(result, column);
    // A NULL gives a null QVariant of the type qtTypeOf names, so even a NULL text column is
    // answered here and never reaches the caller's string.
    if (PQgetisnull(result, row, column))
        return QVariant(qtTypeOf(type));
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    switch (type) {
    // A boolean arrives as t or f, so its first character decides.
    case BoolType: return QVariant(text[0] == 't');
    case Int2Type:
    case Int4Type: return QVariant(bytes.toInt());
    case OidType: return QVariant(bytes.toUInt());
    case Int8Type:
        // Qt's driver gives a bigint that is not negative as unsigned.
        if (text[0] == '-')
            return QVariant(bytes.toLongLong());
        return QVariant(bytes.toULongLong());
    case Float4Type:
    case Float8Type:
    case NumericType: {
        // The server spells these values as words; each is matched exactly before the numeric
        // parse.
        if (bytes == "NaN")
            return QVariant(qQNaN());
        if (bytes == "Infinity")
            return QVariant(qInf());
        if (bytes == "-Infinity")
            return QVariant(-qInf());
        return QVariant(bytes.toDouble());
    }
    case DateType: return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case TimeType:
    case TimeTzType: return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case TimestampType:
    case TimestampTzType: {
        // An offset of whole hours ("+01") is completed to ISO's "+01:00".
        QString time = QString::fromLatin1(bytes);
        // `sign` is the third character from the end: "...12:00:00+01" has '+' there and gains
        // ":00", while "+01:00" has ':' there and is left alone. The length guard keeps a bare
        // ten-character date, whose last hyphen sits at that spot, out of this case.
        if (const qsizetype sign = time.size() - 3;
            time.size() > 10 && (time.at(sign) == u'+' || time.at(sign) == u'-'))
            time += QLatin1String(":00");
        // Converted to local time; a timestamp without a zone already parses as local.
        return QVariant(QDateTime::fromString(time, Qt::ISODate).toLocalTime());
    }
    case ByteaType: {
        size_t size = 0;
        // PQunescapeBytea decodes the text form into memory that libpq allocates; the bytes are
        // copied into `blob` before PQfreemem releases it.
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray blob(reinterpret_cast<const char *>(raw), qsizetype(size));
        PQfreemem(raw);
        return QVariant(blob);
    }
    // Every other type is text, which the caller turns into its string.
    default: return std::nullopt;
    }
}

}

QVariant SqlRowReader::postgresValue(int column) const
{
    // Non-text types come from postgresNonText, while text goes through sharedText and so reuses
    // the previous row's string.
    if (std::optional<QVariant> value = postgresNonText(FResult.get(), FRow, column))
        return *std::move(value);
    return sharedText(column, PQgetvalue(FResult.get(), FRow, column), PQgetlength(FResult.get(), FRow, column));
}

QVariant SqlRowReader::postgresValue(const pg_result *result, int row, int column)
{
    if (std::optional<QVariant> value = postgresNonText(result, row, column))
        return *std::move(value);
    // The static form for a result taken by takePostgresResult has no per-column cache, so each
    // text is built afresh; an empty one is returned as an empty, non-null QString.
    const int bytes = PQgetlength(result, row, column);
    if (bytes == 0)
        return QString(QLatin1StringView(""));
    return QString::fromUtf8(PQgetvalue(result, row, column), bytes);
}

std::shared_ptr<const pg_result> SqlRowReader::takePostgresResult()
{
    // Refused once next() has moved FRow to 0 or beyond, so a reader that has already given rows
    // keeps its result.
    if (!FResult || FRow >= 0)
        return nullptr;
    // The shared_ptr takes ownership with the same PQclear deleter, and release() empties FResult,
    // so the reader's own accessors stop reading from libpq.
    std::shared_ptr<const pg_result> rows(FResult.release(), Clear());
    FRows = 0;
    return rows;
}

int SqlRowReader::postgresRowCount(const pg_result *result) { return PQntuples(result); }

QString SqlRowReader::sharedText(int column, const char *utf8, int bytes) const
{
    // An empty text returns a non-null empty string without touching the cache.
    if (bytes == 0)
        return QString(QLatin1StringView(""));
    // The cache grows on demand to cover the column's index.
    if (size_t(column) >= FTexts.size())
        FTexts.resize(size_t(column) + 1);
    // A text the column held in the row before (an event's kind, a card's
    // type, a room type's name) is shared rather than made again; compared
    // as it stands, with no copy of its bytes kept.
    QString &last = FTexts[size_t(column)];
    const QUtf8StringView now(utf8, bytes);
    // `last` is null only before the column's first non-empty text. Reading kinds open, open,
    // close builds two strings for three reads.
    if (!last.isNull() && QAnyStringView::equal(now, last))
        return last;
    last = QString::fromUtf8(utf8, bytes);
    return last;
}

bool SqlRowReader::next()
{
    // With FRows at 3, successive calls return true for rows 0, 1 and 2 and then false.
    if (FResult)
        return ++FRow < FRows;
    if (!FStatement) {
        if (FQuery.next())
            return true;
        // QSqlQuery::next() returns false both at the end and on error, and the last error tells
        // the two apart.
        if (FQuery.lastError().isValid())
            throw DbError(FQuery.lastError().text());
        return false;
    }
    switch (sqlite3_step(FStatement.get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // Any other step result, such as SQLITE_BUSY, raises DbError with the connection's message.
    default: throw DbError(errorOf(sqlite3_db_handle(FStatement.get())));
    }
}

QVariant SqlRowReader::value(int column) const
{
    if (FResult)
        return postgresValue(column);
    if (!FStatement)
        return FQuery.value(column);
    sqlite3_stmt *statement = FStatement.get();
    switch (sqlite3_column_type(statement, column)) {
    // Integers always come back as qlonglong and reals as double, whatever type the column
    // declares.
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    // Text goes through text(), so it shares strings with earlier rows.
    default: return text(column);
    }
}

int SqlRowReader::toInt(int column, int fallback) const
{
    // The fast path for a SQLite integer that fits in an int; a value outside that range, and
    // every other case, goes through Sql::toInt on value().
    if (FStatement && sqlite3_column_type(FStatement.get(), column) == SQLITE_INTEGER) {
        const sqlite3_int64 n = sqlite3_column_int64(FStatement.get(), column);
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    return Sql::toInt(value(column), fallback);
}

QString SqlRowReader::text(int column) const
{
    if (FResult) {
        switch (PQftype(FResult.get(), column)) {
        case BoolType:
        case ByteaType:
        case Float4Type:
        case Float8Type:
        case NumericType:
        case DateType:
        case TimeType:
        case TimeTzType:
        case TimestampType:
        // These types take QVariant::toString() of the converted value, so a bool column reads
        // true or false rather than t or f.
        case TimestampTzType: return value(column).toString();
        default:
            // Numbers' and texts' own characters are what toString() gives;
            // a null number reads as 0 as Qt's null value does.
            if (PQgetisnull(FResult.get(), FRow, column))
                return value(column).toString();
            return sharedText(column, PQgetvalue(FResult.get(), FRow, column),
                              PQgetlength(FResult.get(), FRow, column));
        }
    }
    if (!FStatement)
        return FQuery.value(column).toString();
    sqlite3_stmt *statement = FStatement.get();
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_TEXT: {
        // The pointer comes first, then its length (SQLite's documented order).
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return sharedText(column, utf8, sqlite3_column_bytes(statement, column));
    }
    // NULL gives a null QString.
    case SQLITE_NULL: return QString();
    // Integers, reals and blobs take toString() of value().
    default: return value(column).toString();
    }
}
