#pragma once

// Shared by the database tests: one throwaway database of either engine.

#include "core/DbCatalogue.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlDialect.h"
#include "support/Engines.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>

// Settings for a new test database of either engine: a SQLite file at
// `sqlitePath` (the program folder's DB/lock.db when empty) or a database on
// the test server whose name starts with `prefix` and is unique to this run.
DbSettings TestDatabaseSettings(Engine engine, const QString &prefix, const QString &sqlitePath = QString());
// Drops the server database of such settings (nothing for SQLite); false
// with the reason when the server cannot be reached.
bool DropTestDatabase(const DbSettings &settings, QString *error = nullptr);

// Settings for a fresh database in the current program folder (SQLite) or a
// uniquely named database on the test server, dropped when this goes.
class TestDatabase {
public:
    explicit TestDatabase(Engine engine);
    explicit TestDatabase(int connType);   // the settings' ConnType: 0 SQLite, 1 PostgreSQL
    ~TestDatabase() { drop(); }
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    DbSettings &settings() { return FSettings; }
    const SqlDialect &dialect() const { return *FSettings.dialect(); }
    bool isPostgres() const { return FSettings.connType == 1; }

    // Whether the database exists on the server (PostgreSQL) or as a file.
    bool exists();
    // An empty database (PostgreSQL) or an empty file (SQLite) to build an
    // old schema in from code.
    void createEmpty();
    void drop();

private:
    // Runs `work` on an administrative connection to the test server; fails
    // the test when there is none.
    void withAdmin(const std::function<void(QSqlDatabase)> &work);

    DbSettings FSettings;
};

// A named text as the program shows it in the given language.
QString textIn(int lcid, const char *section, const char *key, const QVariantList &args = {});

// Runs one statement, failing the test with the engine's message.
#define EXEC_OK(db, sql)                                                                          \
    do {                                                                                          \
        QSqlQuery q_(db);                                                                         \
        QVERIFY2(q_.exec(sql), qPrintable(q_.lastError().text() + QStringLiteral(": ") + (sql))); \
    } while (0)

QVariant scalar(QSqlDatabase db, const QString &sql);
int rowCount(QSqlDatabase db, const QString &table);

// Every table, column (type, NOT NULL, default, key, counter), index (unique
// or not, columns in key order) and foreign key of the live database equals
// what the declaration renders.
// SQLite keeps the widths an older schema declared (it never enforces them).
void compareWithDeclaration(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema,
                            bool compareWidths = true);
