/*
 * Holds the SQLite and PostgreSQL dialects behind the SqlDialect interface. Each dialect renders
 * schema statements, reads its live catalogue into DbCatalogue records, sets up new sessions and
 * makes backups. Shared helpers turn a ColumnDef into type text from a per-engine name table, run
 * catalogue queries that read as no rows when they fail, and run statement lists that stop at the
 * first error. Each dialect is one function-local static, reached through sqlite(), postgres(),
 * forConnType() or forDriver(). The non-virtual createTable, createIndex and addColumn build on
 * the virtual columnDefinition and declaresForeignKeysInline.
 */
#include "core/SqlDialect.h"

#include "core/PgDump.h"
#include "core/PrivateFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>

namespace {

// SQLite's own upper() folds ASCII letters only; PostgreSQL's folds every
// script. The program's case-blind searches compare UPPER() on both sides,
// so on SQLite the connection's upper() is replaced by one that folds
// every script too. On ASCII it answers as the built-in one does, so the
// indexes on upper-cased card numbers stay as they were built.
void unicodeUpper(sqlite3_context *context, int, sqlite3_value **args)
{
    // SQL NULL stays NULL instead of becoming an empty string, as the built-in upper() answers.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const int bytes = sqlite3_value_bytes(args[0]);
    // The bytes are decoded as UTF-8 with the length from sqlite3_value_bytes, upper-cased with
    // Qt's Unicode tables and re-encoded. The result may differ in byte length from the input, as
    // with "é" becoming "É".
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `upper` is destroyed
    // when this function returns.
    sqlite3_result_text64(context, upper.constData(), sqlite3_uint64(upper.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool useUnicodeUpper(const QSqlDatabase &db, QString *error)
{
    // The driver hands out its native connection as a QVariant. It is read as sqlite3* only when
    // the type name matches; otherwise it is nullptr, which UseUnicodeUpper answers with
    // SQLITE_MISUSE so the error path below reports it.
    const QVariant handle = db.driver()->handle();
    sqlite3 *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3 *const *>(handle.constData())
                              : nullptr;
    const int result = UseUnicodeUpper(connection);
    if (result == SQLITE_OK)
        return true;
    if (error)
        *error = QStringLiteral("upper() could not be set up: %1").arg(QString::fromUtf8(sqlite3_errstr(result)));
    return false;
}

}

int UseUnicodeUpper(sqlite3 *connection)
{
    // A null connection is reported as misuse instead of being passed to SQLite.
    if (!connection)
        return SQLITE_MISUSE;
    // Registering a one-argument "upper" replaces the built-in one-argument upper() on this
    // connection only. SQLITE_DETERMINISTIC lets SQLite use it in index expressions. As a scalar
    // function it has no user data, no step or final callbacks and no destructor, hence the null
    // pointers.
    return sqlite3_create_function_v2(connection, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeUpper,
                                      nullptr, nullptr, nullptr);
}

namespace {

QString sqlError(const QSqlQuery &query) { return query.lastError().text(); }

// A catalogue query with bound values; a failed one reads as no rows.
QSqlQuery catalogueQuery(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    // Forward-only is enough because every caller walks a result once with next().
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    // The result of exec() goes unchecked: next() on a failed query returns false, which callers
    // take as an empty catalogue.
    query.exec();
    return query;
}

// "'empty'::character varying" -> "'empty'"
QString withoutCast(const QString &defaultSql)
{
    // Anchored at the end, the pattern strips one trailing cast made of lower-case type words with
    // an optional precision, such as "::numeric(19,4)". A cast inside a call, as in
    // "nextval('s'::regclass)", is left alone because that text ends in ")".
    static const QRegularExpression cast(QStringLiteral("::[a-z ]+(\\([0-9,]+\\))?$"));
    QString text = defaultSql;
    text.remove(cast);
    return text;
}

// The keys of "CREATE INDEX x ON t (a, UPPER(b)) ...", as written: the
// top-level list in the first parentheses.
QStringList keysOfCreateIndex(const QString &sql)
{
    QStringList keys;
    // The first '(' in the statement is taken as the start of the key list; with no '(' there are
    // no keys.
    const qsizetype open = sql.indexOf(u'(');
    if (open < 0)
        return keys;
    int depth = 0;
    qsizetype start = open + 1;
    // Starting at the opening parenthesis makes its own '(' raise the depth to 1, so only commas
    // at depth 1 split keys. Trace of "(a, UPPER(b))": the comma gives "a", depth goes to 2 and
    // back to 1 inside UPPER, and "UPPER(b)" is taken when the depth returns to 0.
    for (qsizetype i = open; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            // The list's closing parenthesis ends the scan, so text after it, such as a WHERE
            // clause, is ignored. If the parentheses never balance, the last key is not added.
            keys << sql.mid(start, i - start).trimmed();
            break;
        } else if (c == u',' && depth == 1) {
            keys << sql.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return keys;
}

bool execAll(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    // Statements run in order, each in its own query. The first failure stops the list with that
    // statement's error text and leaves the effects of earlier statements in place.
    for (const QString &sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            if (error)
                *error = sqlError(query);
            return false;
        }
    }
    return true;
}

// The names an engine gives the column types; the VarChar name takes the
// width as %1.
struct ColumnTypeNames {
    // The fields are filled by position in aggregate initialisation, so each dialect's list must
    // follow this order.
    const char *integer, *smallInt, *money, *dateTime, *varChar, *blob;
};

QString columnTypeOf(const Db::ColumnDef &c, const ColumnTypeNames &names)
{
    // TinyInt and Bit share the small-integer name. A value outside the enum falls through to an
    // empty type.
    switch (c.type) {
    case Db::ColumnType::Int: return QString::fromLatin1(names.integer);
    case Db::ColumnType::TinyInt:
    case Db::ColumnType::Bit: return QString::fromLatin1(names.smallInt);
    case Db::ColumnType::Money: return QString::fromLatin1(names.money);
    case Db::ColumnType::DateTime: return QString::fromLatin1(names.dateTime);
    case Db::ColumnType::VarChar: return QString::fromLatin1(names.varChar).arg(c.width);
    case Db::ColumnType::Blob: return QString::fromLatin1(names.blob);
    }
    return QString();
}

// A column that is not an identity: its name, type, NOT NULL when `notNull`,
// its default and its primary key.
QString plainColumnDefinition(const Db::ColumnDef &c, const QString &type, bool notNull)
{
    // Example on PostgreSQL: a VarChar column "Name" of width 40, not null, with default "''"
    // renders "Name character varying(40) NOT NULL DEFAULT ''".
    QString sql = c.name + u' ' + type;
    if (notNull)
        sql += QStringLiteral(" NOT NULL");
    if (!c.defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + c.defaultSql;
    if (c.primaryKey)
        sql += QStringLiteral(" PRIMARY KEY");
    return sql;
}

// The first column of every row the catalogue query answers.
QStringList firstColumnOf(QSqlQuery query)
{
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

class SqliteDialect final : public SqlDialect {
public:
    Kind kind() const override { return Sqlite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString displayName() const override { return QStringLiteral("SQLite"); }

    QString columnType(const Db::ColumnDef &c) const override
    {
        // Dates are text "yyyy-MM-dd HH:mm:ss", compared as text.
        return columnTypeOf(c, {"INTEGER", "SMALLINT", "NUMERIC(19,4)", "TEXT", "VARCHAR(%1)", "BLOB"});
    }

    QString columnDefinition(const Db::ColumnDef &c) const override
    {
        // An identity column is always INTEGER PRIMARY KEY AUTOINCREMENT, whatever its declared
        // type, default or notNull. AUTOINCREMENT is the word readColumns later looks for to
        // report it as an identity.
        if (c.identity)
            return c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        // SQLite lets a non-integer primary key hold NULL unless told not to.
        return plainColumnDefinition(c, columnType(c), c.notNull || c.primaryKey);
    }

    // SQLite needs no separate statements here: foreign keys go inline through createTable, text
    // widths are not enforced, and an AUTOINCREMENT counter already moves past explicitly inserted
    // ids.
    QStringList addForeignKey(const Db::ForeignKeyDef &) const override { return {}; }
    bool declaresForeignKeysInline() const override { return true; }
    QStringList widenColumn(const Db::TableDef &, const Db::ColumnDef &) const override { return {}; }
    QStringList moveCounterPastRows(const Db::TableDef &) const override { return {}; }
    QString forUpdate() const override { return QString(); }
    QString dateAsText(const QString &column) const override
    {
        // Example: "r.Arrival" gives "r.Arrival AS Arrival", so the result column keeps the bare
        // name. An unqualified "Arrival" is returned as it is.
        const QString name = column.section(u'.', -1);
        return name == column ? column : QStringLiteral("%1 AS %2").arg(column, name);
    }
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // Only PostgreSQL codes count as conflicts. SQLite waits out locks through the 5000 ms busy
    // timeout set on each connection.
    bool isTransactionConflict(const QString &) const override { return false; }
    QString lockTableWriters(Db::Name) const override { return QString(); }

    QStringList readTables(QSqlDatabase db) const override
    {
        // The ESCAPE makes '_' literal, so only names starting with "sqlite_" are left out.
        // Unescaped, the pattern would also drop a table such as "sqliteX".
        return firstColumnOf(catalogueQuery(
            db, QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")));
    }

    QList<DbCatalogue::Column> readColumns(QSqlDatabase db, const QString &table) const override
    {
        // The table's CREATE text is fetched first, with the name matched case-blind, to learn
        // whether AUTOINCREMENT appears in it. No row, or no such word, leaves autoIncrement
        // false.
        QSqlQuery sql =
            catalogueQuery(db,
                           QStringLiteral(
                               "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                           {table});
        const bool autoIncrement =
            sql.next() && sql.value(0).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        QList<DbCatalogue::Column> result;
        QSqlQuery query =
            catalogueQuery(db,
                           QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                           {table});
        while (query.next()) {
            DbCatalogue::Column c;
            c.name = query.value(0).toString();
            c.type = query.value(1).toString();
            // pk is the column's 1-based place in the primary key and 0 for every other column.
            c.primaryKey = query.value(4).toInt() > 0;
            // Only an INTEGER primary key in a table whose CREATE text holds AUTOINCREMENT counts
            // as an identity, mirroring what columnDefinition writes.
            c.identity =
                c.primaryKey && autoIncrement && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            // columnDefinition writes the identity column without NOT NULL, so notNull is forced
            // here for it.
            c.notNull = query.value(2).toInt() != 0 || c.identity;
            c.defaultSql = query.value(3).toString();
            result << c;
        }
        return result;
    }

    QList<DbCatalogue::Index> readIndexes(QSqlDatabase db) const override
    {
        QList<DbCatalogue::Index> result;
        QSqlQuery query = catalogueQuery(
            db,
            QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (query.next()) {
            DbCatalogue::Index index;
            index.name = query.value(0).toString();
            index.table = query.value(1).toString();
            // An expression key (cid -2) has no column name: its text comes
            // from the CREATE INDEX statement.
            QSqlQuery cols =
                catalogueQuery(db,
                               QStringLiteral(
                                   "SELECT name, cid FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
                               {index.name});
            // The CREATE statement is parsed once, at the first expression key, and reused for any
            // later ones.
            QStringList declared;
            while (cols.next()) {
                if (cols.value(1).toInt() != -2) {
                    index.columns << cols.value(0).toString();
                    continue;
                }
                if (declared.isEmpty())
                    declared = keysOfCreateIndex(query.value(2).toString());
                // index.columns.size() is this key's place in the index, because every earlier key
                // added one entry. For (A, UPPER(B)), the expression is the second key and takes
                // declared[1]. A missing entry gives empty text.
                index.columns << Db::normalisedIndexKey(declared.value(index.columns.size()));
            }
            QSqlQuery list =
                catalogueQuery(db, QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"),
                               {index.table, index.name});
            index.unique = list.next() && list.value(0).toInt() != 0;
            result << index;
        }
        return result;
    }

    QList<DbCatalogue::ForeignKey> readForeignKeys(QSqlDatabase db) const override
    {
        QList<DbCatalogue::ForeignKey> result;
        for (const QString &table : readTables(db)) {
            QSqlQuery query =
                catalogueQuery(db, QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"),
                               {table});
            while (query.next())
                result << DbCatalogue::ForeignKey{QString(), table, query.value(0).toString(),
                                                  query.value(1).toString(), query.value(2).toString()};
        }
        return result;
    }

    // The timeout is in milliseconds, so a locked database is retried for up to 5 s before an
    // error.
    QString connectOptions() const override { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"); }

    QString backupSuffix() const override { return QStringLiteral(".db"); }
    QString backupProblem(QSqlDatabase) const override { return QString(); }
    bool backup(QSqlDatabase db, const DbSettings &, const QString &target, QString *error) const override
    {
        // VACUUM INTO takes an empty file as its own and keeps its mode:
        // the copy is as private as the database from its first byte.
        if (!PrivateFiles::createEmpty(target, error))
            return false;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("VACUUM INTO ?"));
        query.addBindValue(target);
        if (query.exec())
            return true;
        if (error)
            *error = sqlError(query);
        // A failed copy deletes the target so that no partial or empty backup is left; the error
        // text was taken from the query first.
        QFile::remove(target);
        return false;
    }
    QString writeProbe() const override { return QStringLiteral("CREATE TABLE hl_write_probe (x INTEGER)"); }

    bool prepareSession(QSqlDatabase &db, QString *error) const override
    {
        return useUnicodeUpper(db, error)
               && execAll(db,
                          {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("PRAGMA busy_timeout = 5000")},
                          error);
    }

    bool useWriteAheadLog(QSqlDatabase &db, QString *error) const override
    {
        // Answers with a row; a database already in WAL is not written.
        return execAll(db, {QStringLiteral("PRAGMA journal_mode = WAL")}, error);
    }
    bool limitPageCache(QSqlDatabase &db, int kibibytes, QString *error) const override
    {
        // A negative size counts KiB, not pages.
        return execAll(db, {QStringLiteral("PRAGMA cache_size = -%1").arg(std::max(kibibytes, 1))}, error);
    }
    bool streamsBesideOtherStatements() const override { return true; }
};

class PostgresDialect final : public SqlDialect {
public:
    Kind kind() const override { return Postgres; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString displayName() const override { return QStringLiteral("PostgreSQL"); }

    QString columnType(const Db::ColumnDef &c) const override
    {
        return columnTypeOf(c, {"integer", "smallint", "numeric(19,4)", "timestamp without time zone",
                                "character varying(%1)", "bytea"});
    }

    QString columnDefinition(const Db::ColumnDef &c) const override
    {
        // BY DEFAULT, unlike ALWAYS, accepts explicit id values in INSERT; moveCounterPastRows
        // then moves the sequence past them.
        if (c.identity)
            return c.name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        // Unlike on SQLite, the primary key gets no forced NOT NULL, since PostgreSQL implies NOT
        // NULL for a PRIMARY KEY.
        return plainColumnDefinition(c, columnType(c), c.notNull);
    }

    QStringList addForeignKey(const Db::ForeignKeyDef &k) const override
    {
        // createTable leaves foreign keys out on this engine, so each key is added by this one
        // statement once the table exists.
        return {QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
                    .arg(k.table, k.name, k.column, k.refTable, k.refColumn)};
    }
    bool declaresForeignKeysInline() const override { return false; }
    QString forUpdate() const override { return QStringLiteral(" FOR UPDATE"); }
    QString dateAsText(const QString &column) const override
    {
        // Example: "r.Arrival" gives "CAST(r.Arrival AS text) AS Arrival". Unlike on SQLite, the
        // alias is always written.
        const QString name = column.section(u'.', -1);
        // The timestamp's own output, which the session's ISO date style
        // makes the stored text (to_char would cost the server more).
        return QStringLiteral("CAST(%1 AS text) AS %2").arg(column, name);
    }
    QString beginWriteTransaction() const override { return QString(); }
    bool isTransactionConflict(const QString &code) const override
    {
        return code == QLatin1String("40P01") || code == QLatin1String("40001");
    }
    QString lockTableWriters(Db::Name table) const override
    {
        // The mode that conflicts with itself and with every row change, but
        // not with reading.
        return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
    }

    QStringList readTables(QSqlDatabase db) const override
    {
        // Only base tables of current_schema() are listed, so views and tables of other schemas
        // are left out.
        return firstColumnOf(
            catalogueQuery(db, QStringLiteral("SELECT table_name FROM information_schema.tables"
                                              " WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")));
    }

    QList<DbCatalogue::Column> readColumns(QSqlDatabase db, const QString &table) const override
    {
        QList<DbCatalogue::Column> result;
        // Table names are matched case-blind through lower() on both sides. attnum > 0 drops
        // system columns and attisdropped drops removed ones. format_type renders the type in the
        // form columnType writes, e.g. "character varying(40)", and pg_get_expr gives the
        // default's source text.
        QSqlQuery query = catalogueQuery(
            db,
            QStringLiteral(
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
                " ORDER BY a.attnum"),
            {table});
        while (query.next()) {
            DbCatalogue::Column c;
            c.name = query.value(0).toString();
            c.type = query.value(1).toString();
            c.notNull = query.value(2).toBool();
            // The default comes back with its cast, e.g. "'empty'::character varying", and is
            // stripped to the form the schema declares.
            c.defaultSql = withoutCast(query.value(3).toString());
            // True when the column is among the keys of the table's primary-key index.
            c.primaryKey = query.value(4).toBool();
            // attidentity is empty for a column that is not an identity.
            c.identity = query.value(5).toBool();
            result << c;
        }
        return result;
    }

    // NOT ix.indisprimary drops primary-key indexes but keeps those behind UNIQUE constraints.
    // WITH ORDINALITY numbers keys from 1, the numbering pg_get_indexdef takes for a single key,
    // and the rows are grouped back into one per index.
    QList<DbCatalogue::Index> readIndexes(QSqlDatabase db) const override
    {
        // The columns in key order (their place in indkey), not table order.
        // An expression key (attnum 0) has no attribute: the engine renders
        // its text. Keys are joined by a control character, which no key
        // holds (an expression may hold commas).
        QSqlQuery query = catalogueQuery(
            db,
            QStringLiteral(
                "SELECT i.relname, t.relname, ix.indisunique,"
                "       string_agg(CASE WHEN k.attnum = 0 THEN pg_get_indexdef(ix.indexrelid, k.position::int, true)"
                "                       ELSE a.attname::text END, chr(31) ORDER BY k.position),"
                "       string_agg((k.attnum = 0)::text, chr(31) ORDER BY k.position)"
                "  FROM pg_index ix"
                "  JOIN pg_class i ON i.oid = ix.indexrelid"
                "  JOIN pg_class t ON t.oid = ix.indrelid"
                "  JOIN pg_namespace n ON n.oid = t.relnamespace"
                "  CROSS JOIN LATERAL unnest(ix.indkey::int2[]) WITH ORDINALITY AS k(attnum, position)"
                "  LEFT JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum"
                " WHERE n.nspname = current_schema() AND NOT ix.indisprimary"
                " GROUP BY i.relname, t.relname, ix.indisunique"));
        QList<DbCatalogue::Index> result;
        while (query.next()) {
            DbCatalogue::Index index;
            index.name = query.value(0).toString();
            index.table = query.value(1).toString();
            index.unique = query.value(2).toBool();
            // Example: keys "Name" and an expression give the flags "false" and "true", so only
            // the second key is normalised with Db::normalisedIndexKey, as SQLite's expression
            // keys are.
            index.columns = query.value(3).toString().split(QChar(31));
            const QStringList isExpression = query.value(4).toString().split(QChar(31));
            // isExpression.value(k) gives empty text past the end of the list, which counts as not
            // an expression.
            for (qsizetype k = 0; k < index.columns.size(); ++k)
                if (isExpression.value(k) == QLatin1String("true"))
                    index.columns[k] = Db::normalisedIndexKey(index.columns[k]);
            result << index;
        }
        return result;
    }

    QList<DbCatalogue::ForeignKey> readForeignKeys(QSqlDatabase db) const override
    {
        // conkey[1] and confkey[1] take the first column of each key, so every foreign key reads
        // as one column pair together with its constraint name.
        QSqlQuery query =
            catalogueQuery(db,
                           QStringLiteral(
                               "SELECT con.conname, t.relname, a.attname, rt.relname, ra.attname"
                               "  FROM pg_constraint con"
                               "  JOIN pg_class t ON t.oid = con.conrelid"
                               "  JOIN pg_class rt ON rt.oid = con.confrelid"
                               "  JOIN pg_namespace n ON n.oid = t.relnamespace"
                               "  JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1]"
                               "  JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = con.confkey[1]"
                               " WHERE con.contype = 'f' AND n.nspname = current_schema()"));
        QList<DbCatalogue::ForeignKey> result;
        while (query.next())
            result << DbCatalogue::ForeignKey{query.value(0).toString(), query.value(1).toString(),
                                              query.value(2).toString(), query.value(3).toString(),
                                              query.value(4).toString()};
        return result;
    }

    QStringList widenColumn(const Db::TableDef &t, const Db::ColumnDef &c) const override
    {
        // Example: "ALTER TABLE Guests ALTER COLUMN Name TYPE character varying(60)". The type
        // comes from the same columnType used when the table was made.
        return {QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(t.name, c.name, columnType(c))};
    }

    QStringList moveCounterPastRows(const Db::TableDef &t) const override
    {
        // A table without an identity column has no counter and needs no statement.
        const Db::ColumnDef *id = t.identityColumn();
        if (!id)
            return {};
        // The sequence name comes from the catalogue; the table and column
        // names are schema constants (PostgreSQL folds them to lower case).
        return {QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                               "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                    .arg(QString(t.name).toLower(), QString(id->name).toLower())};
    }

    // connect_timeout counts seconds, so an unreachable server fails after 10 s.
    QString connectOptions() const override { return QStringLiteral("connect_timeout=10"); }

    QString backupSuffix() const override { return QStringLiteral(".sql"); }
    QString backupProblem(QSqlDatabase db) const override { return ChoosePgDump(db).problem; }
    bool backup(QSqlDatabase db, const DbSettings &settings, const QString &target, QString *error) const override
    {
        // pg_dump is chosen before the file is made, so a missing or unsuitable program leaves no
        // empty file behind.
        const PgDumpChoice choice = ChoosePgDump(db);
        if (choice.program.isEmpty()) {
            if (error)
                *error = choice.problem;
            return false;
        }
        // pg_dump writes into the private empty file made here.
        if (!PrivateFiles::createEmpty(target, error))
            return false;
        if (RunPgDump(settings, choice.program, target, error))
            return true;
        // A failed dump deletes the partial file; error keeps what was passed back from RunPgDump.
        QFile::remove(target);
        return false;
    }

    // Both are no-ops that report success, so callers can run them on either engine.
    bool useWriteAheadLog(QSqlDatabase &, QString *) const override { return true; }
    bool limitPageCache(QSqlDatabase &, int, QString *) const override { return true; }
    bool streamsBesideOtherStatements() const override { return false; }
    QString writeProbe() const override
    {
        // WHERE 1 = 0 matches no row, so nothing changes, yet the server still checks the UPDATE
        // right on that table and refuses the statement in a read-only transaction.
        return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(Db::Operator::table, Db::Operator::ID);
    }

    bool prepareSession(QSqlDatabase &db, QString *error) const override
    {
        // Timestamps read as text (dateAsText) come in the stored form.
        QSqlQuery style(db);
        // A failure here returns at once with the server's text, before the time zone is touched.
        if (!style.exec(QStringLiteral("SET DateStyle TO ISO"))) {
            if (error)
                *error = style.lastError().text();
            return false;
        }
        // QPSQL sends QDateTime values as UTC and reads timestamps back as
        // local times; the server must think in the client's zone for that
        // and for now() to agree with the wall clock.
        QSqlQuery query(db);
        // false in set_config keeps the setting for the whole session, not only the current
        // transaction. The zone id, such as "Europe/Berlin", is bound as a value.
        query.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
        query.addBindValue(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        if (query.exec())
            return true;
        // A zone name the server does not know: fall back to the current
        // offset (POSIX form, whose sign is west-positive).
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        const int minutes = qAbs(offset) / 60;
        const QString posix = QStringLiteral("<%1%2%3>%4%5:%6")
                                  .arg(offset < 0 ? u'-' : u'+')
                                  .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                  .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                                  .arg(offset < 0 ? u'+' : u'-')
                                  .arg(minutes / 60)
                                  .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        QSqlQuery fallback(db);
        fallback.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
        fallback.addBindValue(posix);
        if (fallback.exec())
            return true;
        // Only the fallback's error is reported; the first attempt's error text is dropped.
        if (error)
            *error = fallback.lastError().text();
        return false;
    }
};

}

const SqlDialect &SqlDialect::sqlite()
{
    // The function-local static is built once, on first use, with thread-safe initialisation, and
    // lives until the program exits, so the returned reference stays valid.
    static const SqliteDialect dialect;
    return dialect;
}

const SqlDialect &SqlDialect::postgres()
{
    static const PostgresDialect dialect;
    return dialect;
}

const SqlDialect *SqlDialect::forConnType(int connType)
{
    // Kind values double as ConnType numbers: 0 is SQLite and 1 is PostgreSQL.
    switch (connType) {
    case Sqlite: return &sqlite();
    case Postgres: return &postgres();
    default: return nullptr;
    }
}

const SqlDialect *SqlDialect::forDriver(const QString &driverName)
{
    // The driver name must match exactly, case included. "QPSQL" gives the PostgreSQL dialect; any
    // other name, such as "QMYSQL", gives nullptr.
    for (const SqlDialect *dialect : {&sqlite(), &postgres()})
        if (dialect->driverName() == driverName)
            return dialect;
    return nullptr;
}

QStringList SqlDialect::createTable(const Db::TableDef &table, const Db::SchemaDef &schema) const
{
    QStringList lines;
    // Columns come in declared order, followed on SQLite by one CONSTRAINT line per foreign key of
    // the table. On PostgreSQL those keys come later through addForeignKey.
    for (const Db::ColumnDef &c : table.columns)
        lines << columnDefinition(c);
    if (declaresForeignKeysInline()) {
        for (const Db::ForeignKeyDef &k : schema.foreignKeysOf(table.name))
            lines << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                         .arg(k.name, k.column, k.refTable, k.refColumn);
    }
    QStringList statements;
    // The CREATE TABLE statement is returned first, followed by one CREATE INDEX per declared
    // index in declaration order, so the table exists before its indexes are made.
    statements << QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(table.name, lines.join(QStringLiteral(",\n  ")));
    for (const Db::IndexDef &index : table.indexes)
        statements << createIndex(table, index);
    return statements;
}

QString SqlDialect::createIndex(const Db::TableDef &table, const Db::IndexDef &index) const
{
    // Example: a unique index IX_Card on Guests with keys Card and UPPER(Name) gives "CREATE
    // UNIQUE INDEX IX_Card ON Guests (Card, UPPER(Name))".
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), index.name, table.name,
             index.keys().join(QStringLiteral(", ")));
}

QString SqlDialect::addColumn(const Db::TableDef &table, const Db::ColumnDef &column) const
{
    // The same columnDefinition as CREATE TABLE renders the new column, so both paths give one
    // column the same text.
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, columnDefinition(column));
}

// Example: returning("ID") gives " RETURNING ID", with the leading space for appending to an
// INSERT.
QString SqlDialect::returning(Db::Name idColumn) const { return QStringLiteral(" RETURNING ") + idColumn; }

bool IsValidDatabaseName(const QString &name)
{
    // Anchored at both ends, so the whole name must match: a leading letter or '_' plus up to 62
    // more characters, 63 in all. Upper-case letters and an empty name fail.
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return pattern.match(name).hasMatch();
}

QString QuotedDatabaseName(const QString &name)
{
    // The assert checks only in debug builds. A valid name holds no '"', so wrapping it in quotes
    // needs no escaping.
    Q_ASSERT(IsValidDatabaseName(name));
    return u'"' + name + u'"';
}
