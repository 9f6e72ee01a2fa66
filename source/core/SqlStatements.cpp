/*
 * Runs bound statements through QSqlQuery and turns their failures into DbError, checks values
 * before anything is sent, and converts driver values to int or bool with a fallback.
 */
#include "core/SqlStatements.h"

#include "core/DbSchema.h"
#include "core/Language.h"

#include <QSqlError>

namespace Sql {

void refuseNulCharacters(const QVariantList &values)
{
    // Only QString variants are checked; a byte array may hold zero bytes.
    for (const QVariant &value : values)
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            throw DbError(VelText("Database", "NulInText"));
}

const QString &checkTypedFilter(const QString &text, QLatin1String table, QLatin1String column)
{
    refuseNulCharacters({text});
    const Db::TableDef *tableDef = Db::LockSchema().table(table);
    const Db::ColumnDef *columnDef = tableDef ? tableDef->column(column) : nullptr;
    Q_ASSERT_X(columnDef && columnDef->width > 0, "checkTypedFilter", "a text column of the schema");
    // Length counts UTF-16 code units, as QString::size() gives; the Q_ASSERT is gone in release
    // builds, where an unknown or non-text column skips this check.
    if (columnDef && columnDef->width > 0 && text.size() > columnDef->width)
        throw DbError(VelText("Database", "FilterTooLong", {text.size(), columnDef->width}));
    return text;
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    refuseNulCharacters(values);
    QSqlQuery query(db);
    // Forward-only, as the rows are read once, in order.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text(), query.lastError().nativeErrorCode());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError(query.lastError().text(), query.lastError().nativeErrorCode());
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
    for (const QChar c : text) {
        // So 50%_off becomes 50\%\_off.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

int toInt(const QVariant &value, int fallback)
{
    if (value.isNull())
        return fallback;
    bool ok = false;
    // The fallback covers anything that does not convert, such as the text abc.
    const int n = value.toInt(&ok);
    return ok ? n : fallback;
}

bool toBool(const QVariant &value, bool fallback)
{
    if (value.isNull())
        return fallback;
    // Any nonzero number reads as true; a value that does not convert takes the fallback as 1 or
    // 0.
    return toInt(value, fallback ? 1 : 0) != 0;
}

}
