#include "core/DbCatalogue.h"

#include "core/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace DbCatalogue {

namespace {

bool isSqlite(const SqlDialect &dialect) { return dialect.kind() == SqlDialect::Sqlite; }

QSqlQuery run(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    query.exec();
    return query;
}

// "'empty'::character varying" -> "'empty'"
QString withoutCast(const QString &defaultSql)
{
    static const QRegularExpression cast(QStringLiteral("::[a-z ]+(\\([0-9,]+\\))?$"));
    QString text = defaultSql;
    text.remove(cast);
    return text;
}

QList<Column> sqliteColumns(QSqlDatabase db, const QString &table)
{
    QSqlQuery sql = run(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                        {table});
    const bool autoIncrement = sql.next() && sql.value(0).toString().contains(QLatin1String("AUTOINCREMENT"),
                                                                             Qt::CaseInsensitive);
    QList<Column> result;
    QSqlQuery query = run(db, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                          {table});
    while (query.next()) {
        Column c;
        c.name = query.value(0).toString();
        c.type = query.value(1).toString();
        c.primaryKey = query.value(4).toInt() > 0;
        c.identity = c.primaryKey && autoIncrement && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        c.notNull = query.value(2).toInt() != 0 || c.identity;
        c.defaultSql = query.value(3).toString();
        result << c;
    }
    return result;
}

QList<Column> postgresColumns(QSqlDatabase db, const QString &table)
{
    QList<Column> result;
    QSqlQuery query = run(db, QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid),"
        "       EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary"
        "               AND a.attnum = ANY(i.indkey)),"
        "       a.attidentity <> ''"
        "  FROM pg_attribute a"
        "  JOIN pg_class c ON c.oid = a.attrelid"
        "  JOIN pg_namespace n ON n.oid = c.relnamespace"
        "  LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
        " WHERE n.nspname = current_schema() AND c.relkind = 'r' AND lower(c.relname) = lower(?)"
        "   AND a.attnum > 0 AND NOT a.attisdropped"
        " ORDER BY a.attnum"), {table});
    while (query.next()) {
        Column c;
        c.name = query.value(0).toString();
        c.type = query.value(1).toString();
        c.notNull = query.value(2).toBool();
        c.defaultSql = withoutCast(query.value(3).toString());
        c.primaryKey = query.value(4).toBool();
        c.identity = query.value(5).toBool();
        result << c;
    }
    return result;
}

}

QStringList tables(QSqlDatabase db, const SqlDialect &dialect)
{
    QSqlQuery query = isSqlite(dialect)
        ? run(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))
        : run(db, QStringLiteral("SELECT table_name FROM information_schema.tables"
                                 " WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool tableExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table)
{
    return tables(db, dialect).contains(table, Qt::CaseInsensitive);
}

QList<Column> columns(QSqlDatabase db, const SqlDialect &dialect, const QString &table)
{
    return isSqlite(dialect) ? sqliteColumns(db, table) : postgresColumns(db, table);
}

bool columnExists(QSqlDatabase db, const SqlDialect &dialect, const QString &table, const QString &column)
{
    for (const Column &c : columns(db, dialect, table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<Index> indexes(QSqlDatabase db, const SqlDialect &dialect)
{
    QList<Index> result;
    if (isSqlite(dialect)) {
        QSqlQuery query = run(db, QStringLiteral(
            "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (query.next()) {
            Index index;
            index.name = query.value(0).toString();
            index.table = query.value(1).toString();
            QSqlQuery cols = run(db, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index.name});
            while (cols.next())
                index.columns << cols.value(0).toString();
            QSqlQuery list = run(db, QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"),
                                 {index.table, index.name});
            index.unique = list.next() && list.value(0).toInt() != 0;
            result << index;
        }
        return result;
    }
    // The columns in key order (their place in indkey), not table order.
    QSqlQuery query = run(db, QStringLiteral(
        "SELECT i.relname, t.relname, ix.indisunique, string_agg(a.attname, ',' ORDER BY k.position)"
        "  FROM pg_index ix"
        "  JOIN pg_class i ON i.oid = ix.indexrelid"
        "  JOIN pg_class t ON t.oid = ix.indrelid"
        "  JOIN pg_namespace n ON n.oid = t.relnamespace"
        "  CROSS JOIN LATERAL unnest(ix.indkey::int2[]) WITH ORDINALITY AS k(attnum, position)"
        "  JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum"
        " WHERE n.nspname = current_schema() AND NOT ix.indisprimary"
        " GROUP BY i.relname, t.relname, ix.indisunique"));
    while (query.next()) {
        Index index;
        index.name = query.value(0).toString();
        index.table = query.value(1).toString();
        index.unique = query.value(2).toBool();
        index.columns = query.value(3).toString().split(u',');
        result << index;
    }
    return result;
}

QList<ForeignKey> foreignKeys(QSqlDatabase db, const SqlDialect &dialect)
{
    QList<ForeignKey> result;
    if (isSqlite(dialect)) {
        for (const QString &table : tables(db, dialect)) {
            QSqlQuery query = run(db, QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"),
                                  {table});
            while (query.next())
                result << ForeignKey{QString(), table, query.value(0).toString(), query.value(1).toString(),
                                     query.value(2).toString()};
        }
        return result;
    }
    QSqlQuery query = run(db, QStringLiteral(
        "SELECT con.conname, t.relname, a.attname, rt.relname, ra.attname"
        "  FROM pg_constraint con"
        "  JOIN pg_class t ON t.oid = con.conrelid"
        "  JOIN pg_class rt ON rt.oid = con.confrelid"
        "  JOIN pg_namespace n ON n.oid = t.relnamespace"
        "  JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1]"
        "  JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = con.confkey[1]"
        " WHERE con.contype = 'f' AND n.nspname = current_schema()"));
    while (query.next())
        result << ForeignKey{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString(), query.value(4).toString()};
    return result;
}

}
