#include "DbUpgrade.h"

#include "DbCatalogue.h"
#include "DbCreate.h"
#include "DbSchema.h"
#include "ProgramFolder.h"
#include "SqlDialect.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

using namespace Db;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// One upgrade step's work on the open connection, inside its transaction.
class StepRunner {
public:
    StepRunner(QSqlDatabase db, const SqlDialect &dialect) : FDb(db), FDialect(dialect) {}

    bool run(int version, QString *error);
    // The change flag's table, whatever the version says (in a transaction).
    bool ensureChangeFlagTable(QString *error);

private:
    bool exec(const QString &sql);
    bool execAll(const QStringList &statements);
    bool tableExists(Name table) { return DbCatalogue::tableExists(FDb, FDialect, table); }
    bool columnExists(Name table, Name column)
    {
        return DbCatalogue::columnExists(FDb, FDialect, table, fieldName(column));
    }
    bool hasRows(const QString &sql);

    // Tables the step adds, in their shape at that version; returns which it made.
    QStringList createMissingTables(int version);
    bool addMissingColumns(int version);
    bool widenColumns(int version);
    bool widen(Name table, Name column);
    bool addForeignKeys(int version);
    bool addIndexes(int version);
    bool rebuildSqliteTable(const TableDef &shape, const SchemaDef &schema);
    bool writeVersion(int version);
    bool createChangeFlagTableIfMissing(const SchemaDef &schema);

    bool step1();
    bool step2();
    bool step3();
    bool step4() { return widenColumns(4); }
    bool step5() { return widenColumns(5); }
    // 0006: the indexes behind the issued-card and stay lookups.
    bool step6() { return addIndexes(6); }

    QSqlDatabase FDb;
    const SqlDialect &FDialect;
    QString FError;
};

bool StepRunner::exec(const QString &sql)
{
    QSqlQuery query(FDb);
    if (query.exec(sql))
        return true;
    FError = query.lastError().text() + QStringLiteral("\n") + sql;
    return false;
}

bool StepRunner::execAll(const QStringList &statements)
{
    for (const QString &sql : statements)
        if (!exec(sql))
            return false;
    return true;
}

bool StepRunner::hasRows(const QString &sql)
{
    QSqlQuery query(FDb);
    return query.exec(sql) && query.next();
}

QStringList StepRunner::createMissingTables(int version)
{
    const SchemaDef shape = LockSchema().asOf(version);
    QStringList made;
    for (const TableDef &table : shape.tables) {
        if (table.since != version || tableExists(table.name))
            continue;
        if (!execAll(FDialect.createTable(table, shape)))
            return QStringList() << QString();  // marks the failure
        made << table.name;
    }
    return made;
}

bool StepRunner::addMissingColumns(int version)
{
    const SchemaDef shape = LockSchema().asOf(version);
    for (const TableDef &table : shape.tables) {
        if (!tableExists(table.name))
            continue;
        for (const ColumnDef &column : table.columns)
            if (column.since == version && !columnExists(table.name, column.name)
                && !exec(FDialect.addColumn(table, column)))
                return false;
    }
    return true;
}

bool StepRunner::widen(Name tableName, Name columnName)
{
    const TableDef *table = LockSchema().table(tableName);
    const ColumnDef *column = table ? table->column(fieldName(columnName)) : nullptr;
    return column && execAll(FDialect.widenColumn(*table, *column));
}

bool StepRunner::widenColumns(int version)
{
    for (const TableDef &table : LockSchema().tables)
        for (const ColumnDef &column : table.columns)
            if (column.widenedIn == version && !execAll(FDialect.widenColumn(table, column)))
                return false;
    return true;
}

bool StepRunner::addForeignKeys(int version)
{
    const SchemaDef shape = LockSchema().asOf(version);
    const QList<DbCatalogue::ForeignKey> present = DbCatalogue::foreignKeys(FDb, FDialect);
    for (const ForeignKeyDef &key : shape.foreignKeys) {
        if (key.since != version)
            continue;
        const bool exists = std::any_of(present.begin(), present.end(), [&](const DbCatalogue::ForeignKey &k) {
            return k.table.compare(key.table, Qt::CaseInsensitive) == 0
                && k.column.compare(key.column, Qt::CaseInsensitive) == 0;
        });
        if (exists)
            continue;
        if (FDialect.declaresForeignKeysInline()) {
            if (!rebuildSqliteTable(*shape.table(key.table), shape))
                return false;
        } else if (!execAll(FDialect.addForeignKey(key))) {
            return false;
        }
    }
    return true;
}

// The indexes the step adds; one an earlier program made is kept.
bool StepRunner::addIndexes(int version)
{
    return CreateIndexes(FDb, FDialect, LockSchema().asOf(version),
                         [version](const IndexDef &index) { return index.since == version; }, &FError);
}

// SQLite adds a foreign key only by building the table anew: the rows are
// copied with their ids (rooms keep the numbers cards may carry), then the
// keys are checked.
bool StepRunner::rebuildSqliteTable(const TableDef &shape, const SchemaDef &schema)
{
    const QByteArray tempName = QByteArray(shape.name.data(), shape.name.size()) + "__rebuild";
    TableDef temp = shape;
    temp.name = Name(tempName.constData(), tempName.size());
    temp.indexes.clear();
    SchemaDef keys;
    for (ForeignKeyDef key : schema.foreignKeysOf(shape.name)) {
        key.table = temp.name;
        keys.foreignKeys << key;
    }
    QStringList common;
    for (const ColumnDef &column : shape.columns)
        if (columnExists(shape.name, column.name))
            common << column.name;
    const QString columns = common.join(QStringLiteral(", "));
    if (!execAll(FDialect.createTable(temp, keys))
        || !exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(temp.name, columns, shape.name))
        || !exec(QStringLiteral("DROP TABLE %1").arg(shape.name))
        || !exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temp.name, shape.name)))
        return false;
    for (const IndexDef &index : shape.indexes)
        if (!exec(FDialect.createIndex(shape, index)))
            return false;
    QSqlQuery check(FDb);
    check.prepare(QStringLiteral("SELECT rowid FROM pragma_foreign_key_check(?)"));
    check.addBindValue(QString(shape.name));
    if (!check.exec()) {
        FError = check.lastError().text();
        return false;
    }
    if (check.next()) {
        FError = QStringLiteral("Rows of %1 refer to rows that do not exist.").arg(shape.name);
        return false;
    }
    return true;
}

bool StepRunner::writeVersion(int version)
{
    QSqlQuery update(FDb);
    update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                       .arg(SystemInfos::table, SystemInfos::varValue, SystemInfos::varName));
    update.addBindValue(versionText(version));
    update.addBindValue(QStringLiteral("DbVersion"));
    if (!update.exec()) {
        FError = update.lastError().text();
        return false;
    }
    if (update.numRowsAffected() > 0)
        return true;
    QSqlQuery insert(FDb);
    insert.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                       .arg(SystemInfos::table, SystemInfos::varName, SystemInfos::varValue, SystemInfos::remarks));
    insert.addBindValue(QStringLiteral("DbVersion"));
    insert.addBindValue(versionText(version));
    insert.addBindValue(QStringLiteral("数据库版本号"));
    if (insert.exec())
        return true;
    FError = insert.lastError().text();
    return false;
}

bool StepRunner::createChangeFlagTableIfMissing(const SchemaDef &schema)
{
    if (tableExists(MultiUserUpdated::table))
        return true;
    return execAll(FDialect.createTable(*schema.table(MultiUserUpdated::table), schema))
        && exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, '0')")
                    .arg(MultiUserUpdated::table, MultiUserUpdated::ID, MultiUserUpdated::UpdateFlag))
        && execAll(FDialect.moveCounterPastRows(*schema.table(MultiUserUpdated::table)));
}

// 0001: packets, floors as a table of their own, the rights of packets,
// floors, export and fail-safe cards.
bool StepRunner::step1()
{
    const bool hadDataExport = tableExists(Groups::table) && columnExists(Groups::table, Groups::DataExport);
    const bool hadFloorSetting = tableExists(Groups::table) && columnExists(Groups::table, Groups::FloorSetting);
    const bool hadPacketInfo = tableExists(PacketInfo::table);
    const QStringList made = createMissingTables(1);
    if (made.contains(QString()))
        return false;

    // A packet number is unique; an older packet table may lack the index.
    if (hadPacketInfo && !hadFloorSetting
        && !hasRows(QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1")
                        .arg(PacketInfo::packet_id, PacketInfo::table))
        && !exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS packet_id_index ON %1 (%2)")
                     .arg(PacketInfo::table, PacketInfo::packet_id)))
        return false;

    // Building numbers are chosen by the user, not counted. (SQLite's
    // integer key takes a given number as it is.)
    if (!hadDataExport && FDialect.kind() == SqlDialect::Postgres) {
        const QList<DbCatalogue::Column> columns = DbCatalogue::columns(FDb, FDialect, Building::table);
        const bool counted = std::any_of(columns.begin(), columns.end(), [](const DbCatalogue::Column &c) {
            return c.identity && c.name.compare(Building::building_id, Qt::CaseInsensitive) == 0;
        });
        if (counted
            && !exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP IDENTITY").arg(Building::table, Building::building_id)))
            return false;
    }

    if (!addMissingColumns(1)
        || !exec(QStringLiteral("UPDATE %1 SET %2 = 1, %3 = 1, %4 = 1, %5 = 1 WHERE %6 = 1")
                     .arg(Groups::table, Groups::PacketSetting, Groups::PacketCard, Groups::DataExport,
                          Groups::FailSafeCard, Groups::ID))
        || !widen(Building::table, Building::building_name) || !widen(CardType::table, CardType::c_title)
        || !widen(DataSaveMode::table, DataSaveMode::Mode_title))
        return false;

    if (made.contains(QString(Floor::table))) {
        // Every floor number in use becomes a floor named "F" + number.
        if (!exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4) SELECT DISTINCT %5, 'F' || %5, '' FROM %6 WHERE %5 IS NOT NULL")
                      .arg(Floor::table, Floor::floor_id, Floor::floor_name, Floor::floor_desc, RoomInfo::floor,
                           RoomInfo::table))
            || !exec(QStringLiteral("UPDATE %1 SET %2 = 'G' WHERE %3 = 127").arg(Floor::table, Floor::floor_name, Floor::floor_id))
            || !exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = 1").arg(Groups::table, Groups::FloorSetting, Groups::ID)))
            return false;
    }
    return addForeignKeys(1);
}

// 0002: the room state Expiry.
bool StepRunner::step2()
{
    if (hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 6").arg(RoomStateType::table, RoomStateType::ID)))
        return true;
    return exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (6, '1')")
                    .arg(RoomStateType::table, RoomStateType::ID, RoomStateType::state_title));
}

// 0003: the change flag, packet card options and the record-in-card right.
bool StepRunner::step3()
{
    return createChangeFlagTableIfMissing(LockSchema().asOf(3)) && addMissingColumns(3)
        && exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = 1").arg(Groups::table, Groups::RecordInCard, Groups::ID));
}

bool StepRunner::run(int version, QString *error)
{
    DbTransaction transaction(FDb);
    bool ok = transaction.isActive();
    if (!ok)
        FError = transaction.error();
    if (ok) {
        switch (version) {
        case 1: ok = step1(); break;
        case 2: ok = step2(); break;
        case 3: ok = step3(); break;
        case 4: ok = step4(); break;
        case 5: ok = step5(); break;
        case 6: ok = step6(); break;
        default: FError = QStringLiteral("No upgrade step %1.").arg(versionText(version)); ok = false;
        }
    }
    ok = ok && writeVersion(version) && transaction.commit(&FError);
    if (!ok)
        setError(error, FError);
    return ok;
}

bool StepRunner::ensureChangeFlagTable(QString *error)
{
    DbTransaction transaction(FDb);
    if (createChangeFlagTableIfMissing(LockSchema()) && transaction.commit(&FError))
        return true;
    setError(error, FError);
    return false;
}

bool backupSqlite(QSqlDatabase db, const QString &target, QString *error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("VACUUM INTO ?"));
    query.addBindValue(target);
    if (query.exec())
        return true;
    setError(error, query.lastError().text());
    return false;
}

bool backupPostgres(const DbSettings &settings, const QString &target, QString *error)
{
    const QString pgDump = FindPgDump();
    if (pgDump.isEmpty()) {
        setError(error, QStringLiteral("pg_dump was not found (PATH, /usr/lib/postgresql/*/bin)."));
        return false;
    }
    QStringList arguments;
    if (!settings.pgHost().isEmpty())
        arguments << QStringLiteral("--host=") + settings.pgHost();
    if (settings.pgPort() > 0)
        arguments << QStringLiteral("--port=%1").arg(settings.pgPort());
    if (!settings.userName.isEmpty())
        arguments << QStringLiteral("--username=") + settings.userName;
    arguments << QStringLiteral("--no-password") << QStringLiteral("--format=plain")
              << QStringLiteral("--file=") + target << QStringLiteral("--dbname=") + settings.databaseName;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), settings.password);
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(pgDump, arguments);
    const bool finished = process.waitForStarted() && process.waitForFinished(60 * 60 * 1000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!finished)
        process.kill();
    const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    setError(error, QStringLiteral("pg_dump failed: %1").arg(output.isEmpty() ? process.errorString() : output));
    return false;
}

DbUpgradeResult failure(DbUpgradeResult result, const QString &message)
{
    result.ok = false;
    result.message = message;
    return result;
}

}

QString FindPgDump()
{
    const QString name = QStringLiteral("pg_dump");
    const QString fromEnvironment = qEnvironmentVariable("HOTELLOCK_PG_BIN");
    if (!fromEnvironment.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(name, {fromEnvironment});
        if (!found.isEmpty())
            return found;
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString found =
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version)});
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString GetBackupFileName(int version, const SqlDialect &dialect)
{
    return ProgramFolder::path()
        + QStringLiteral("Backup_Ver%1_%2%3")
              .arg(versionText(version), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                   dialect.kind() == SqlDialect::Sqlite ? QStringLiteral(".db") : QStringLiteral(".sql"));
}

bool BackupDatabase(const DbSettings &settings, QSqlDatabase db, const QString &target, QString *error)
{
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("The backup file %1 exists already.").arg(target));
        return false;
    }
    const SqlDialect *dialect = settings.dialect();
    const bool ok = dialect && (dialect->kind() == SqlDialect::Sqlite ? backupSqlite(db, target, error)
                                                                      : backupPostgres(settings, target, error));
    if (!ok)
        QFile::remove(target);
    return ok;
}

int ReadDatabaseVersion(QSqlDatabase db, const SqlDialect &dialect, QString *error)
{
    if (!DbCatalogue::tableExists(db, dialect, SystemInfos::table))
        return 0;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(SystemInfos::varValue, SystemInfos::table, SystemInfos::varName));
    query.addBindValue(QStringLiteral("DbVersion"));
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return -1;
    }
    if (!query.next())
        return 0;
    const QString text = query.value(0).toString();
    const int version = versionFromText(text);
    if (version < 0)
        setError(error, QStringLiteral("The database names its version \"%1\", which this program does not know.").arg(text));
    return version;
}

DbUpgradeResult CheckDatabaseVersion(const DbSettings &settings)
{
    DbUpgradeResult result;
    const SqlDialect *dialect = settings.dialect();
    if (!dialect)
        return failure(result, QStringLiteral("Unknown database kind %1 (ConnType must be 0 or 1).").arg(settings.connType));

    const QString connection = DbConnection::uniqueName(QStringLiteral("upgrade"));
    QString error;
    {
        QSqlDatabase db = DbConnection::open(settings, connection, &error);
        if (!db.isOpen()) {
            DbConnection::close(connection);
            return failure(result, QStringLiteral("The database %1 cannot be opened for its upgrade:\n%2")
                                       .arg(settings.describe(), error));
        }
        if (!DbCatalogue::tableExists(db, *dialect, Operator::table)) {
            db = QSqlDatabase();
            DbConnection::close(connection);
            return failure(result, QStringLiteral("%1 is not a hotel lock database; it was left untouched.")
                                       .arg(settings.describe()));
        }
        result.fromVersion = result.toVersion = ReadDatabaseVersion(db, *dialect, &error);
        if (result.fromVersion < 0) {
            result = failure(result, error);
        } else if (result.fromVersion > CurrentVersion) {
            result = failure(result, QStringLiteral("The database %1 is version %2, newer than this program (version %3). "
                                                    "It was not opened and was left untouched.")
                                         .arg(settings.describe(), versionText(result.fromVersion),
                                              versionText(CurrentVersion)));
        } else {
            result.ok = true;
            if (result.fromVersion < CurrentVersion) {
                const QString target = GetBackupFileName(result.fromVersion + 1, *dialect);
                if (!BackupDatabase(settings, db, target, &error)) {
                    result = failure(result, QStringLiteral("The backup before the upgrade failed:\n%1\n"
                                                            "The database was not changed (version %2).")
                                                 .arg(error, versionText(result.fromVersion)));
                } else {
                    result.backupPath = target;
                }
            }
            StepRunner runner(db, *dialect);
            for (int step = result.fromVersion + 1; result.ok && step <= CurrentVersion; ++step) {
                if (runner.run(step, &error)) {
                    result.toVersion = step;
                    continue;
                }
                QString text = QStringLiteral("The upgrade of the database to version %1 failed:\n%2\n"
                                              "The database was left at version %3.")
                                   .arg(versionText(step), error, versionText(result.toVersion));
                if (QFileInfo::exists(result.backupPath))
                    text += QStringLiteral("\nThe backup taken before the upgrade is %1.").arg(result.backupPath);
                result = failure(result, text);
            }
            if (result.ok && !runner.ensureChangeFlagTable(&error))
                result = failure(result, error);
            if (result.upgraded())
                result.message = QStringLiteral("The database was upgraded from version %1 to %2. "
                                                "A backup of the previous version is %3.")
                                     .arg(versionText(result.fromVersion), versionText(result.toVersion),
                                          result.backupPath);
        }
    }
    DbConnection::close(connection);
    return result;
}
