/*
 * Helpers for database tests on either engine. They build settings for a SQLite file or a uniquely
 * named PostgreSQL database. They reach the server's "postgres" database to create, check and drop
 * that database. They also run small queries and compare a live schema with its declaration.
 * TestDatabase's destructor drops through DropTestDatabase, which does nothing for SQLite, so a
 * SQLite file is left in place. Failures are reported with QVERIFY, so these functions belong
 * inside test functions.
 */
#include "support/DbTestSupport.h"

#include "core/DbConnection.h"

namespace {

// Runs `work` on a connection to the test server's "postgres" database.
bool withServerAdmin(const DbSettings &settings, const std::function<void(QSqlDatabase)> &work, QString *error)
{
    // A fresh connection name keeps repeated or nested admin connections from replacing each other
    // in Qt's connection registry.
    const QString name = DbConnection::uniqueName(QStringLiteral("test-admin"));
    bool opened = false;
    {
        QSqlDatabase admin = DbConnection::openServer(settings, QStringLiteral("postgres"), name, error);
        opened = admin.isOpen();
        if (opened)
            work(admin);
    }
    // Runs even when opening failed. The result reports only whether the connection opened, not
    // whether `work` succeeded.
    DbConnection::close(name);
    return opened;
}

QString lowered(const QString &s) { return s.toLower(); }

}

DbSettings TestDatabaseSettings(Engine engine, const QString &prefix, const QString &sqlitePath)
{
    DbSettings settings;
    settings.connType = connType(engine);
    if (engine == Engine::Sqlite) {
        // An empty path keeps the default file of DbSettings; no server fields are set for SQLite.
        if (!sqlitePath.isEmpty())
            settings.dbPath = sqlitePath;
        return settings;
    }
    const PgTestServer server = PgTestServer::fromEnvironment();
    // For example, host localhost and port 5432 give "localhost:5432".
    settings.serverName = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    settings.userName = server.user;
    settings.password = server.password;
    settings.databaseName = PgTestServer::uniqueDatabaseName(prefix);
    return settings;
}

bool DropTestDatabase(const DbSettings &settings, QString *error)
{
    // Returns true without doing anything for SQLite, or when no test server is running, so a
    // destructor does not fail a run that has no server.
    if (settings.connType != 1 || !PgTestServer::available())
        return true;
    return withServerAdmin(
        settings,
        [&](QSqlDatabase admin) {
            // WITH (FORCE) ends other sessions still on the database so the drop can go ahead. The
            // statement's own result is not checked.
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                      .arg(QuotedDatabaseName(settings.databaseName)));
        },
        error);
}

TestDatabase::TestDatabase(Engine engine) : FSettings(TestDatabaseSettings(engine, QStringLiteral("hl_test"))) {}

// Any ConnType other than 1 is taken as SQLite.
TestDatabase::TestDatabase(int connType) : TestDatabase(connType == 1 ? Engine::Postgres : Engine::Sqlite) {}

bool TestDatabase::exists()
{
    if (!isPostgres())
        return QFileInfo::exists(FSettings.sqlitePath());
    bool found = false;
    // When no admin connection opens, `found` stays false and withAdmin fails the test.
    withAdmin([&](QSqlDatabase admin) {
        QSqlQuery q(admin);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(FSettings.databaseName);
        found = q.exec() && q.next();
    });
    return found;
}

void TestDatabase::createEmpty()
{
    if (isPostgres()) {
        withAdmin([&](QSqlDatabase admin) {
            QSqlQuery q(admin);
            // A failing QVERIFY here returns only from the lambda. createEmpty itself goes on
            // after the failure is recorded.
            QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE %1").arg(QuotedDatabaseName(FSettings.databaseName))),
                     qPrintable(q.lastError().text()));
        });
    } else {
        QDir().mkpath(QFileInfo(FSettings.sqlitePath()).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-empty"));
        db.setDatabaseName(FSettings.sqlitePath());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 0"));
        db.close();
        // The handle is released before removeDatabase; otherwise the connection is still in use
        // when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("test-empty"));
    }
}

void TestDatabase::drop()
{
    QString error;
    // Called from the destructor too, so a failed drop is recorded against the test that was
    // running.
    QVERIFY2(DropTestDatabase(FSettings, &error), qPrintable(error));
}

void TestDatabase::withAdmin(const std::function<void(QSqlDatabase)> &work)
{
    QString error;
    QVERIFY2(withServerAdmin(FSettings, work, &error), qPrintable(error));
}

QString textIn(int lcid, const char *section, const char *key, const QVariantList &args)
{
    TVelLanguage language;
    language.SetLanguageID(lcid);
    const QString text = language.ReadString(QLatin1String(section), QLatin1String(key));
    // Formatting happens only when arguments are given; otherwise the text comes back with any
    // placeholders still in it.
    return args.isEmpty() ? text : VelFormat(text, args);
}

QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    // A failed query and an empty result both give an invalid QVariant. rowCount turns that into
    // 0, so a missing table also counts as 0 rows.
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

int rowCount(QSqlDatabase db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// Every table, column (type, NOT NULL, default, key, counter), index (unique
// or not, columns in key order) and foreign key of the live database equals
// what the declaration renders.
// SQLite keeps the widths an older schema declared (it never enforces them).
void compareWithDeclaration(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, bool compareWidths)
{
    // Tables are compared as lower-cased sets, so order and case of names are ignored.
    QSet<QString> expectedTables, actualTables;
    for (const Db::TableDef &t : schema.tables)
        expectedTables << lowered(t.name);
    for (const QString &t : DbCatalogue::tables(db, dialect))
        actualTables << lowered(t);
    QCOMPARE(actualTables, expectedTables);

    for (const Db::TableDef &t : schema.tables) {
        const QList<DbCatalogue::Column> actual = DbCatalogue::columns(db, dialect, t.name);
        // Counts are compared first, so an extra live column fails the test even when every
        // declared column is found.
        QCOMPARE(actual.size(), t.columns.size());
        for (const Db::ColumnDef &c : t.columns) {
            const auto it = std::find_if(actual.begin(), actual.end(), [&](const DbCatalogue::Column &a) {
                return a.name.compare(Db::fieldName(c.name), Qt::CaseInsensitive) == 0;
            });
            const QString where = QString(t.name) + u'.' + Db::fieldName(c.name);
            QVERIFY2(it != actual.end(), qPrintable(where + QStringLiteral(" missing")));
            // With compareWidths false, VarChar columns skip the type check, since their declared
            // width may differ.
            if (compareWidths || c.type != Db::ColumnType::VarChar)
                QVERIFY2(it->type == dialect.columnType(c), qPrintable(where + u' ' + it->type));
            // A key or identity column must be NOT NULL even when the declaration does not say so.
            QVERIFY2(it->notNull == (c.notNull || c.primaryKey || c.identity), qPrintable(where));
            QVERIFY2(it->defaultSql == QString(c.defaultSql), qPrintable(where + u' ' + it->defaultSql));
            QVERIFY2(it->primaryKey == c.primaryKey, qPrintable(where));
            QVERIFY2(it->identity == c.identity, qPrintable(where));
        }
    }

    // Name, table, columns in key order and uniqueness of every index.
    QSet<QString> expectedIndexes, actualIndexes;
    // Each index becomes one lower-cased string, such as "ix_a rooms(floor,no) unique". A
    // non-unique index ends in a space, and both sides are built the same way.
    for (const Db::TableDef &t : schema.tables)
        for (const Db::IndexDef &i : t.indexes) {
            QStringList columns;
            for (const QString &key : i.keys())
                columns << Db::normalisedIndexKey(key);
            expectedIndexes << lowered(
                QStringLiteral("%1 %2(%3) %4")
                    .arg(i.name, t.name, columns.join(u','), i.unique ? QStringLiteral("unique") : QString()));
        }
    for (const DbCatalogue::Index &i : DbCatalogue::indexes(db, dialect))
        actualIndexes << lowered(
            QStringLiteral("%1 %2(%3) %4")
                .arg(i.name, i.table, i.columns.join(u','), i.unique ? QStringLiteral("unique") : QString()));
    QCOMPARE(actualIndexes, expectedIndexes);

    // On SQLite the expected key's name is empty, so the catalogue must report SQLite foreign keys
    // without a name for the sets to match.
    const bool named = dialect.kind() == SqlDialect::Postgres;
    QSet<QString> expectedKeys, actualKeys;
    for (const Db::ForeignKeyDef &k : schema.foreignKeys)
        expectedKeys << lowered(
            QStringLiteral("%1 %2.%3 -> %4.%5")
                .arg(named ? QString(k.name) : QString(), k.table, k.column, k.refTable, k.refColumn));
    for (const DbCatalogue::ForeignKey &k : DbCatalogue::foreignKeys(db, dialect))
        actualKeys << lowered(
            QStringLiteral("%1 %2.%3 -> %4.%5").arg(k.name, k.table, k.column, k.refTable, k.refColumn));
    QCOMPARE(actualKeys, expectedKeys);
}
