#include "core/SqlRowReader.h"

#include "core/LookupSupport.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>

#include <limits>

#include <sqlite3.h>

namespace {

QString errorOf(sqlite3 *handle) { return QString::fromUtf8(sqlite3_errmsg(handle)); }

// Binds one value as Qt's SQLite driver binds it.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double: return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QDateTime: {
        const QByteArray text = value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

}

void SqlRowReader::Finalize::operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }

sqlite3 *SqlRowReader::sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    // Qt hands the handle over as "sqlite3*" only from its SQLite driver;
    // Debian's driver uses the same system library this program links.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqlRowReader::SqlRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    if (sqlite3 *handle = sqliteHandle(db)) {
        prepare(handle, sql, values);
        return;
    }
    FQuery = QSqlQuery(db);
    FQuery.setForwardOnly(true);
    if (!FQuery.prepare(sql))
        throw LookupSupport::DbError(FQuery.lastError().text());
    for (const QVariant &value : values)
        FQuery.addBindValue(value);
    if (!FQuery.exec())
        throw LookupSupport::DbError(FQuery.lastError().text());
}

SqlRowReader::~SqlRowReader() = default;

void SqlRowReader::prepare(sqlite3 *handle, const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        throw LookupSupport::DbError(errorOf(handle));
    FStatement.reset(statement);
    if (sqlite3_bind_parameter_count(statement) != values.size())
        throw LookupSupport::DbError(QStringLiteral("Parameter count mismatch"));
    for (int k = 0; k < values.size(); ++k)
        if (bindValue(statement, k + 1, values.at(k)) != SQLITE_OK)
            throw LookupSupport::DbError(errorOf(handle));
}

bool SqlRowReader::next()
{
    if (!FStatement) {
        if (FQuery.next())
            return true;
        if (FQuery.lastError().isValid())
            throw LookupSupport::DbError(FQuery.lastError().text());
        return false;
    }
    switch (sqlite3_step(FStatement.get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: throw LookupSupport::DbError(errorOf(sqlite3_db_handle(FStatement.get())));
    }
}

QVariant SqlRowReader::value(int column) const
{
    if (!FStatement)
        return FQuery.value(column);
    sqlite3_stmt *statement = FStatement.get();
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default: return text(column);
    }
}

int SqlRowReader::toInt(int column, int fallback) const
{
    if (FStatement && sqlite3_column_type(FStatement.get(), column) == SQLITE_INTEGER) {
        const sqlite3_int64 n = sqlite3_column_int64(FStatement.get(), column);
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    return LookupSupport::toInt(value(column), fallback);
}

QString SqlRowReader::text(int column) const
{
    if (!FStatement)
        return FQuery.value(column).toString();
    sqlite3_stmt *statement = FStatement.get();
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_TEXT: {
        // The pointer comes first, then its length (SQLite's documented order).
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const int bytes = sqlite3_column_bytes(statement, column);
        return bytes == 0 ? QString(QLatin1StringView("")) : QString::fromUtf8(utf8, bytes);
    }
    case SQLITE_NULL: return QString();
    default: return value(column).toString();
    }
}
