#pragma once

// Shared by the database tests: one throwaway database of either engine.

#include "core/DbCatalogue.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlDialect.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The engines as rows of a data-driven test: add the column "connType".
inline void addEngineRows()
{
    QTest::addColumn<int>("connType");
    QTest::newRow("sqlite") << 0;
    QTest::newRow("postgres") << 1;
}

// Settings for a fresh database in the current program folder (SQLite) or a
// uniquely named database on the test server, dropped when this goes.
class TestDatabase {
public:
    explicit TestDatabase(int connType)
    {
        FSettings.connType = connType;
        if (connType == 1) {
            const PgTestServer server = PgTestServer::fromEnvironment();
            FSettings.serverName = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
            FSettings.userName = server.user;
            FSettings.password = server.password;
            FSettings.databaseName = PgTestServer::uniqueDatabaseName(QStringLiteral("hl_test"));
        }
    }
    ~TestDatabase() { drop(); }
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    DbSettings &settings() { return FSettings; }
    const SqlDialect &dialect() const { return *FSettings.dialect(); }
    bool isPostgres() const { return FSettings.connType == 1; }

    // Whether the database exists on the server (PostgreSQL) or as a file.
    bool exists()
    {
        if (!isPostgres())
            return QFileInfo::exists(FSettings.sqlitePath());
        bool found = false;
        withAdmin([&](QSqlDatabase admin) {
            QSqlQuery q(admin);
            q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
            q.addBindValue(FSettings.databaseName);
            found = q.exec() && q.next();
        });
        return found;
    }

    // An empty database (PostgreSQL) or an empty file (SQLite) to build an
    // old schema in from code.
    void createEmpty()
    {
        if (isPostgres()) {
            withAdmin([&](QSqlDatabase admin) {
                QSqlQuery q(admin);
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
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("test-empty"));
        }
    }

    void drop()
    {
        if (!isPostgres() || !PgTestServer::available())
            return;
        withAdmin([&](QSqlDatabase admin) {
            QSqlQuery(admin).exec(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuotedDatabaseName(FSettings.databaseName)));
        });
    }

private:
    template <typename F>
    void withAdmin(F work)
    {
        const QString name = DbConnection::uniqueName(QStringLiteral("test-admin"));
        {
            QString error;
            QSqlDatabase admin = DbConnection::openServer(FSettings, QStringLiteral("postgres"), name, &error);
            QVERIFY2(admin.isOpen(), qPrintable(error));
            work(admin);
        }
        DbConnection::close(name);
    }

    DbSettings FSettings;
};

// A named text as the program shows it in the given language.
inline QString textIn(int lcid, const char *section, const char *key, const QVariantList &args = {})
{
    TVelLanguage language;
    language.SetLanguageID(lcid);
    const QString text = language.ReadString(QLatin1String(section), QLatin1String(key));
    return args.isEmpty() ? text : VelFormat(text, args);
}

// Runs one statement, failing the test with the engine's message.
#define EXEC_OK(db, sql)                                                                      \
    do {                                                                                      \
        QSqlQuery q_(db);                                                                     \
        QVERIFY2(q_.exec(sql), qPrintable(q_.lastError().text() + QStringLiteral(": ") + (sql))); \
    } while (0)

inline QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

inline int rowCount(QSqlDatabase db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

inline QString lowered(const QString &s) { return s.toLower(); }

// Every table, column (type, NOT NULL, default, key, counter), index (unique
// or not, columns in key order) and foreign key of the live database equals
// what the declaration renders.
// SQLite keeps the widths an older schema declared (it never enforces them).
inline void compareWithDeclaration(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema,
                                   bool compareWidths = true)
{
    QSet<QString> expectedTables, actualTables;
    for (const Db::TableDef &t : schema.tables)
        expectedTables << lowered(t.name);
    for (const QString &t : DbCatalogue::tables(db, dialect))
        actualTables << lowered(t);
    QCOMPARE(actualTables, expectedTables);

    for (const Db::TableDef &t : schema.tables) {
        const QList<DbCatalogue::Column> actual = DbCatalogue::columns(db, dialect, t.name);
        QCOMPARE(actual.size(), t.columns.size());
        for (const Db::ColumnDef &c : t.columns) {
            const auto it = std::find_if(actual.begin(), actual.end(), [&](const DbCatalogue::Column &a) {
                return a.name.compare(Db::fieldName(c.name), Qt::CaseInsensitive) == 0;
            });
            const QString where = QString(t.name) + u'.' + Db::fieldName(c.name);
            QVERIFY2(it != actual.end(), qPrintable(where + QStringLiteral(" missing")));
            if (compareWidths || c.type != Db::ColumnType::VarChar)
                QVERIFY2(it->type == dialect.columnType(c), qPrintable(where + u' ' + it->type));
            QVERIFY2(it->notNull == (c.notNull || c.primaryKey || c.identity), qPrintable(where));
            QVERIFY2(it->defaultSql == QString(c.defaultSql), qPrintable(where + u' ' + it->defaultSql));
            QVERIFY2(it->primaryKey == c.primaryKey, qPrintable(where));
            QVERIFY2(it->identity == c.identity, qPrintable(where));
        }
    }

    // Name, table, columns in key order and uniqueness of every index.
    QSet<QString> expectedIndexes, actualIndexes;
    for (const Db::TableDef &t : schema.tables)
        for (const Db::IndexDef &i : t.indexes) {
            QStringList columns;
            for (Db::Name c : i.columns)
                columns << c;
            expectedIndexes << lowered(QStringLiteral("%1 %2(%3) %4").arg(i.name, t.name, columns.join(u','),
                                                                         i.unique ? QStringLiteral("unique") : QString()));
        }
    for (const DbCatalogue::Index &i : DbCatalogue::indexes(db, dialect))
        actualIndexes << lowered(QStringLiteral("%1 %2(%3) %4").arg(i.name, i.table, i.columns.join(u','),
                                                                   i.unique ? QStringLiteral("unique") : QString()));
    QCOMPARE(actualIndexes, expectedIndexes);

    const bool named = dialect.kind() == SqlDialect::Postgres;
    QSet<QString> expectedKeys, actualKeys;
    for (const Db::ForeignKeyDef &k : schema.foreignKeys)
        expectedKeys << lowered(QStringLiteral("%1 %2.%3 -> %4.%5")
                                  .arg(named ? QString(k.name) : QString(), k.table, k.column, k.refTable, k.refColumn));
    for (const DbCatalogue::ForeignKey &k : DbCatalogue::foreignKeys(db, dialect))
        actualKeys << lowered(QStringLiteral("%1 %2.%3 -> %4.%5").arg(k.name, k.table, k.column, k.refTable, k.refColumn));
    QCOMPARE(actualKeys, expectedKeys);
}
