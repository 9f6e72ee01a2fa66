/*
 * Brings the configured lock database up to Db::CurrentVersion. CheckDatabaseVersion opens an
 * inspection connection and checks it in order: readProblem, then judgeDatabase, then
 * usageProblem. Only after those checks does upgrade switch on write-ahead logging, take the
 * backup and call runSteps. StepRunner runs each numbered step with its version write inside one
 * transaction and keeps the last failure's text in FError, which it hands out through an error
 * pointer. Backups are written under a ".part" name and renamed only when complete;
 * RemoveStaleBackupTemporaries clears leftovers of that naming before each check.
 */
#include "core/DbUpgrade.h"

#include "core/DbCatalogue.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/ProgramFolder.h"
#include "core/SqlDialect.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using namespace Db;

// A null pointer means the caller does not want the text, so the message is simply dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Every user message here is looked up under the "Database" context, with args filling its
// placeholders.
QString text(const char *key, const QVariantList &args = {}) { return VelText("Database", key, args); }

// One upgrade step's work on the open connection, inside its transaction.
class StepRunner {
public:
    // The dialect is held by reference, so it must outlive the runner; the QSqlDatabase copy is a
    // handle to the same open connection.
    StepRunner(QSqlDatabase db, const SqlDialect &dialect) : FDb(db), FDialect(dialect) {}

    // Runs one numbered step and its version write in one transaction; on failure, *error gets
    // FError.
    bool run(int version, QString *error);
    // The change flag's table, whatever the version says (in a transaction).
    bool ensureChangeFlagTable(QString *error);

private:
    // On failure FError gets the engine's message followed by the SQL itself, so the user sees
    // which statement failed.
    bool exec(const QString &sql);
    bool execAll(const QStringList &statements);
    bool tableExists(Name table) { return DbCatalogue::tableExists(FDb, FDialect, table); }
    bool columnExists(Name table, Name column)
    {
        return DbCatalogue::columnExists(FDb, FDialect, table, fieldName(column));
    }
    // False both when the query fails and when it returns nothing; callers cannot tell these
    // apart.
    bool hasRows(const QString &sql);

    // Tables the step adds, in their shape at that version; returns which it made.
    QStringList createMissingTables(int version);
    // Adds only the columns whose since equals version, on tables that already exist.
    bool addMissingColumns(int version);
    // Looks at the whole current schema, not its shape at version, and picks columns by widenedIn.
    bool widenColumns(int version);
    bool widen(Name table, Name column);
    bool addForeignKeys(int version);
    bool addIndexes(int version);
    // Recreates a table with its foreign keys declared, keeping rows and indexes.
    bool rebuildSqliteTable(const TableDef &shape, const SchemaDef &schema);
    // Stores the version in systemInfos, inserting the row when it is missing.
    bool writeVersion(int version);
    // Creates, seeds and fixes the counter of the change-flag table, using the given schema's
    // definition.
    bool createChangeFlagTableIfMissing(const SchemaDef &schema);

    bool step1();
    bool step2();
    bool step3();
    bool step4() { return widenColumns(4); }
    bool step5() { return widenColumns(5); }
    // 0006: the indexes behind the issued-card and stay lookups.
    bool step6() { return addIndexes(6); }
    // 0007: the indexes behind the device lookups (a lock or switch by its
    // code, compared upper-cased) and the room-state counts.
    bool step7() { return addIndexes(7); }
    // 0008: waiting card operations keep the card's own number.
    bool step8() { return addMissingColumns(8); }
    // 0009: the index behind looking a reported card up by its number's end.
    bool step9() { return addIndexes(9); }
    // 0010: the indexes behind the record queries by issue and check-in day.
    bool step10() { return addIndexes(10); }
    // 0011: the indexes behind the door-record search and duplicate check
    // and the statistics.
    bool step11() { return addIndexes(11); }
    // 0012: the index behind the regular-guest ranking.
    bool step12() { return addIndexes(12); }
    bool step13();

    // A handle to the connection given by the caller; the runner never opens or closes it.
    QSqlDatabase FDb;
    const SqlDialect &FDialect;
    // The last failure's text, set by whichever helper failed and read only by run and
    // ensureChangeFlagTable.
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

// Stops at the first failing statement; the ones before it stay in the open transaction until it
// ends.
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

// Only tables introduced at this version that are not yet present are created, in their shape as
// of that version. Step 1 uses the returned list to seed Floor only when the step made it. A
// failure returns a list holding one empty string instead of the names.
QStringList StepRunner::createMissingTables(int version)
{
    const SchemaDef shape = LockSchema().asOf(version);
    QStringList made;
    for (const TableDef &table : shape.tables) {
        if (table.since != version || tableExists(table.name))
            continue;
        if (!execAll(FDialect.createTable(table, shape)))
            return QStringList() << QString();   // marks the failure
        made << table.name;
    }
    return made;
}

// Absent tables are skipped, because createMissingTables builds them whole, in their shape as of
// that version.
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
    // The lookup uses the full current schema, so the column gets its current type. This returns
    // false when the schema has no such table or column.
    const TableDef *table = LockSchema().table(tableName);
    const ColumnDef *column = table ? table->column(fieldName(columnName)) : nullptr;
    return column && execAll(FDialect.widenColumn(*table, *column));
}

// For example, step 4 widens exactly the columns whose widenedIn is 4, in every table of the
// schema.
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
    // The present keys are read once, before the loop; a table rebuilt for one key is not re-read
    // for the next.
    const SchemaDef shape = LockSchema().asOf(version);
    const QList<DbCatalogue::ForeignKey> present = DbCatalogue::foreignKeys(FDb, FDialect);
    for (const ForeignKeyDef &key : shape.foreignKeys) {
        if (key.since != version)
            continue;
        // A key counts as present when some existing key has the same table and column, compared
        // case-insensitively; the referenced table is not compared.
        const bool exists = std::any_of(present.begin(), present.end(), [&](const DbCatalogue::ForeignKey &k) {
            return k.table.compare(key.table, Qt::CaseInsensitive) == 0
                   && k.column.compare(key.column, Qt::CaseInsensitive) == 0;
        });
        if (exists)
            continue;
        // Dialects that declare keys inline (SQLite) cannot add a key to an existing table, so the
        // whole table is rebuilt in its shape at this version.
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
    // The filter passes only indexes introduced at this version; CreateIndexes receives &FError so
    // its failure text reaches run.
    return CreateIndexes(
        FDb, FDialect, LockSchema().asOf(version), [version](const IndexDef &index) { return index.since == version; },
        &FError);
}

// SQLite adds a foreign key only by building the table anew: the rows are
// copied with their ids (rooms keep the numbers cards may carry), then the
// keys are checked.
bool StepRunner::rebuildSqliteTable(const TableDef &shape, const SchemaDef &schema)
{
    // A table named T is rebuilt as T__rebuild and then renamed back to T.
    const QByteArray tempName = QByteArray(shape.name.data(), shape.name.size()) + "__rebuild";
    TableDef temp = shape;
    temp.name = Name(tempName.constData(), tempName.size());
    // Index names are global in a SQLite database, so creating the same names on the copy while
    // the original still exists would clash; they are recreated after the rename.
    temp.indexes.clear();
    SchemaDef keys;
    // Each foreign key of the table is re-pointed at the temporary name so that createTable
    // declares it on the copy.
    for (ForeignKeyDef key : schema.foreignKeysOf(shape.name)) {
        key.table = temp.name;
        keys.foreignKeys << key;
    }
    // Only columns the old table already has are copied; columns new in this shape take their
    // defaults.
    QStringList common;
    for (const ColumnDef &column : shape.columns)
        if (columnExists(shape.name, column.name))
            common << column.name;
    const QString columns = common.join(QStringLiteral(", "));
    // The order matters: the original is dropped only after every row has been copied, and the
    // rename happens only after the drop frees the name.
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
        FError = text("OrphanRows", {QString(shape.name)});
        return false;
    }
    return true;
}

bool StepRunner::writeVersion(int version)
{
    QSqlQuery update(FDb);
    // An update comes first; zero affected rows means there is no DbVersion row yet, so one is
    // inserted instead.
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
    // The remark is a fixed text stored with the row.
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
    // The single row gets ID 1 and flag '0'. moveCounterPastRows then keeps the dialect's id
    // counter from later handing out 1 again.
    return execAll(FDialect.createTable(*schema.table(MultiUserUpdated::table), schema))
           && exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, '0')")
                       .arg(MultiUserUpdated::table, MultiUserUpdated::ID, MultiUserUpdated::UpdateFlag))
           && execAll(FDialect.moveCounterPastRows(*schema.table(MultiUserUpdated::table)));
}

// 0001: packets, floors as a table of their own, the rights of packets,
// floors, export and fail-safe cards.
bool StepRunner::step1()
{
    // These are read before any table is created, because they describe the database as the
    // earlier program left it.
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
        // Runs only when Groups has no DataExport column yet, and drops the identity only when
        // building_id still has one.
        const QList<DbCatalogue::Column> columns = DbCatalogue::columns(FDb, FDialect, Building::table);
        const bool counted = std::any_of(columns.begin(), columns.end(), [](const DbCatalogue::Column &c) {
            return c.identity && c.name.compare(Building::building_id, Qt::CaseInsensitive) == 0;
        });
        if (counted
            && !exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP IDENTITY")
                         .arg(Building::table, Building::building_id)))
            return false;
    }

    // Group ID 1 receives the four new rights. The three widen calls use the current schema's
    // column types.
    if (!addMissingColumns(1)
        || !exec(QStringLiteral("UPDATE %1 SET %2 = 1, %3 = 1, %4 = 1, %5 = 1 WHERE %6 = 1")
                     .arg(Groups::table, Groups::PacketSetting, Groups::PacketCard, Groups::DataExport,
                          Groups::FailSafeCard, Groups::ID))
        || !widen(Building::table, Building::building_name) || !widen(CardType::table, CardType::c_title)
        || !widen(DataSaveMode::table, DataSaveMode::Mode_title))
        return false;

    // For example, rooms on floors 1 and 3 give floors 1 "F1" and 3 "F3"; then the ground floor's
    // row takes GroundFloorName.
    if (made.contains(QString(Floor::table))) {
        // Every floor number in use becomes a floor named "F" + number.
        if (!exec(QStringLiteral(
                      "INSERT INTO %1 (%2, %3, %4) SELECT DISTINCT %5, 'F' || %5, '' FROM %6 WHERE %5 IS NOT NULL")
                      .arg(Floor::table, Floor::floor_id, Floor::floor_name, Floor::floor_desc, RoomInfo::floor,
                           RoomInfo::table))
            || !exec(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4 = %5")
                         .arg(Floor::table, Floor::floor_name, Floor::GroundFloorName, Floor::floor_id,
                              QString::number(Floor::GroundFloor)))
            || !exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = 1")
                         .arg(Groups::table, Groups::FloorSetting, Groups::ID)))
            return false;
    }
    // Keys come last, after the seeded floor rows are in place for the key check that follows a
    // SQLite rebuild.
    return addForeignKeys(1);
}

// 0002: the room state Expiry.
bool StepRunner::step2()
{
    // The step can run twice: an existing state 6 is left as it is, and the version is still
    // written.
    if (hasRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 6").arg(RoomStateType::table, RoomStateType::ID)))
        return true;
    return exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (6, '1')")
                    .arg(RoomStateType::table, RoomStateType::ID, RoomStateType::state_title));
}

// 0003: the change flag, packet card options and the record-in-card right.
bool StepRunner::step3()
{
    // The change-flag table is built in its shape as of version 3, not the current one.
    return createChangeFlagTableIfMissing(LockSchema().asOf(3)) && addMissingColumns(3)
           && exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = 1")
                       .arg(Groups::table, Groups::RecordInCard, Groups::ID));
}

// 0013: the mark of a new database lives in the database. One made by an
// earlier program whose room types never got their titles (no logon ran on
// it: they still stand as seeded, "0" to "3" without abbreviations) is
// marked, so the next logon gives them.
bool StepRunner::step13()
{
    // Four clauses match ID n with title n-1, so ID 1 must be "0" and ID 4 must be "3"; the bound
    // values fill them in that order.
    QStringList rows;
    for (int id = 1; id <= 4; ++id)
        rows << QStringLiteral("(%1 = %2 AND %3 = ?)").arg(RoomType::ID).arg(id).arg(RoomType::title);
    QSqlQuery seeded(FDb);
    seeded.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE (%2) AND (%3 IS NULL OR %3 = '')")
                       .arg(RoomType::table, rows.join(QStringLiteral(" OR ")), RoomType::logogram));
    for (int id = 1; id <= 4; ++id)
        seeded.addBindValue(QString::number(id - 1));
    if (!seeded.exec() || !seeded.next()) {
        FError = seeded.lastError().text();
        return false;
    }
    // Any count but 4 means the titles were changed, so nothing is marked and the step still
    // succeeds.
    if (seeded.value(0).toInt() != 4)
        return true;
    return MarkNewDatabase(FDb, &FError);
}

bool StepRunner::run(int version, QString *error)
{
    // A step and its version write share this transaction. If the transaction never starts, no
    // step runs and the transaction error is reported.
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
        case 7: ok = step7(); break;
        case 8: ok = step8(); break;
        case 9: ok = step9(); break;
        case 10: ok = step10(); break;
        case 11: ok = step11(); break;
        case 12: ok = step12(); break;
        case 13: ok = step13(); break;
        // A version with no step fails here, so CurrentVersion must not exceed the last case.
        default: FError = text("NoUpgradeStep", {versionText(version)}); ok = false;
        }
    }
    // The version is written only after a successful step, and the commit comes last, so a failed
    // step leaves nothing committed.
    ok = ok && writeVersion(version) && transaction.commit(&FError);
    if (!ok)
        setError(error, FError);
    return ok;
}

// Uses the current schema and its own transaction; runSteps calls it after the steps, even when
// none ran.
bool StepRunner::ensureChangeFlagTable(QString *error)
{
    DbTransaction transaction(FDb);
    if (createChangeFlagTableIfMissing(LockSchema()) && transaction.commit(&FError))
        return true;
    setError(error, FError);
    return false;
}

// Only ok and message change, so fromVersion, toVersion and backupPath stay set for the caller.
DbUpgradeResult failure(DbUpgradeResult result, const QString &message)
{
    result.ok = false;
    result.message = message;
    return result;
}

// Shared by BackupDatabase, which writes under it, and RemoveStaleBackupTemporaries, which deletes
// files with it.
const QString kBackupTemporarySuffix = QStringLiteral(".part");

bool isWritable(const QString &path)
{
    const QFileInfo file(path);
    // The folder must be writable as well, because SQLite writes its journal beside the file.
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

QString notWritable(const DbSettings &settings, const QString &engineError)
{
    // For SQLite an unwritable file gets its own message; in every other case the engine's error
    // is shown.
    if (settings.connType == SqlDialect::Sqlite && !isWritable(settings.sqlitePath()))
        return text("NotWritableFile", {QDir::toNativeSeparators(settings.describe())});
    return text("NotWritable", {settings.describe(), engineError});
}

// Why the database cannot be read, or empty. The first read lets SQLite roll
// back a journal that an interrupted write left, which needs the right to
// write too.
QString readProblem(const DbSettings &settings, QSqlDatabase db, const SqlDialect &dialect)
{
    const bool sqlite = dialect.kind() == SqlDialect::Sqlite;
    QSqlQuery read(db);
    // Counting sqlite_master makes SQLite read the file header and schema; for a server, a plain
    // SELECT 1 shows the connection works.
    if (read.exec(sqlite ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master") : QStringLiteral("SELECT 1")))
        return QString();
    const QSqlError error = read.lastError();
    constexpr int kSqliteCorrupt = 11, kSqliteNotADatabase = 26;
    // Damage is checked before the write right, so a corrupt file that is also read-only is
    // reported as damaged.
    if (sqlite
        && (error.nativeErrorCode() == QString::number(kSqliteCorrupt)
            || error.nativeErrorCode() == QString::number(kSqliteNotADatabase)))
        return text("Damaged", {QDir::toNativeSeparators(settings.describe()), error.text()});
    if (sqlite && !isWritable(settings.sqlitePath()))
        return text("NotWritableFile", {QDir::toNativeSeparators(settings.describe())});
    return text("UpgradeNotOpened", {settings.describe()}) + u'\n' + error.text();
}

// Why the program's database cannot be used, or empty: a write that is
// rolled back shows that the file, its folder (for the journal) or the
// server login may be written; SQLite's quick check finds a damaged file.
QString usageProblem(const DbSettings &settings, QSqlDatabase db, const SqlDialect &dialect)
{
    {
        // The inner block ends this transaction without a commit before the quick check runs, so
        // the probe write is not kept.
        DbTransaction transaction(db);
        if (!transaction.isActive())
            return notWritable(settings, transaction.error());
        QSqlQuery probe(db);
        if (!probe.exec(dialect.writeProbe()))
            return notWritable(settings, probe.lastError().text());
    }
    if (dialect.kind() != SqlDialect::Sqlite)
        return QString();
    const QString file = QDir::toNativeSeparators(settings.describe());
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return text("Damaged", {file, check.lastError().text()});
    QStringList findings;
    // At most five findings are kept, to keep the message short.
    while (check.next() && findings.size() < 5)
        findings << check.value(0).toString();
    // A healthy file answers with exactly one row, "ok"; anything else is reported as damage.
    if (findings == QStringList{QStringLiteral("ok")})
        return QString();
    return text("Damaged", {file, findings.join(u'\n')});
}

// The lock database's version, or a refusal that leaves it untouched.
bool judgeDatabase(const DbSettings &settings, QSqlDatabase db, const SqlDialect &dialect, DbUpgradeResult &result)
{
    QString error;
    // The Operator table serves as the mark of a lock database; without it the database is refused
    // untouched.
    if (!DbCatalogue::tableExists(db, dialect, Operator::table)) {
        result = failure(result, text("NotALockDatabase", {settings.describe()}));
        return false;
    }
    // Both versions start equal, so upgraded() stays false until a step finishes.
    result.fromVersion = result.toVersion = ReadDatabaseVersion(db, dialect, &error);
    // A negative version means a read failure or unknown text, and error already holds the reason.
    if (result.fromVersion < 0) {
        result = failure(result, error);
        return false;
    }
    if (result.fromVersion > CurrentVersion) {
        result = failure(result, text("NewerVersion", {settings.describe(), versionText(result.fromVersion),
                                                       versionText(CurrentVersion)}));
        return false;
    }
    return true;
}

// The copy before the first step. False (result set) when the upgrade must
// not go on.
bool backUpBeforeUpgrade(const DbSettings &settings, QSqlDatabase db, const SqlDialect &dialect,
                         const UpgradeConsent &consent, DbUpgradeResult &result)
{
    // A non-empty problem means no backup is possible. With no consent callback, or a "no" answer,
    // the upgrade is refused.
    const QString problem = dialect.backupProblem(db);
    if (!problem.isEmpty()) {
        if (consent && consent(problem + QStringLiteral("\n\n") + text("AskUpgradeWithoutBackup"))) {
            result.upgradedWithoutBackup = true;
            return true;
        }
        result = failure(result, problem + u'\n' + text("NotUpgraded", {versionText(result.fromVersion)}));
        return false;
    }
    // The name carries the first step to run; for example, a database at version 5 is backed up
    // under version 6's name.
    const QString target = GetBackupFileName(result.fromVersion + 1, dialect);
    QString error;
    if (!BackupDatabase(settings, db, target, &error)) {
        result = failure(result, text("BackupFailed") + u'\n' + error + u'\n'
                                     + text("NotUpgraded", {versionText(result.fromVersion)}));
        return false;
    }
    result.backupPath = target;
    return true;
}

void runSteps(QSqlDatabase db, const SqlDialect &dialect, DbUpgradeResult &result)
{
    QString error;
    StepRunner runner(db, dialect);
    // The loop ends either at CurrentVersion or as soon as failure clears result.ok, so toVersion
    // is the last committed step.
    for (int step = result.fromVersion + 1; result.ok && step <= CurrentVersion; ++step) {
        if (runner.run(step, &error)) {
            result.toVersion = step;
            continue;
        }
        QString message = text("StepFailed", {versionText(step)}) + u'\n' + error + u'\n'
                          + text("LeftAtVersion", {versionText(result.toVersion)});
        // The backup is mentioned only when its file exists; backupPath is empty when the upgrade
        // went on without one.
        if (QFileInfo::exists(result.backupPath))
            message += u'\n' + text("StepFailedBackup", {QDir::toNativeSeparators(result.backupPath)});
        result = failure(result, message);
    }
    if (result.ok && !runner.ensureChangeFlagTable(&error))
        result = failure(result, error);
    // When no step ran, message stays empty; ok alone tells the caller the database is current.
    if (result.upgraded())
        result.message =
            result.upgradedWithoutBackup
                ? text("UpgradedWithoutBackup", {versionText(result.fromVersion), versionText(result.toVersion)})
                : text("Upgraded", {versionText(result.fromVersion), versionText(result.toVersion),
                                    QDir::toNativeSeparators(result.backupPath)});
}

// The database is the program's and usable: into write-ahead logging, the
// copy, the steps.
void upgrade(const DbSettings &settings, QSqlDatabase db, const SqlDialect &dialect, const UpgradeConsent &consent,
             DbUpgradeResult &result)
{
    QString error;
    // Write-ahead logging is switched on only now, after every check has passed, because it
    // changes the file.
    if (!dialect.useWriteAheadLog(db, &error)) {
        result = failure(result, text("UpgradeNotOpened", {settings.describe()}) + u'\n' + error);
        return;
    }
    // The default result is a failure, so ok is set here for runSteps' loop. The backup is taken
    // only when there are steps to run.
    result.ok = true;
    if (result.fromVersion < CurrentVersion && !backUpBeforeUpgrade(settings, db, dialect, consent, result))
        return;
    runSteps(db, dialect, result);
}

}

QString GetBackupFileName(int version, const SqlDialect &dialect)
{
    // The timestamp is to the second, so a second backup for the same step within one second is
    // refused by BackupDatabase as an existing target.
    return ProgramFolder::path()
           + QStringLiteral("Backup_Ver%1_%2%3")
                 .arg(versionText(version), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                      dialect.backupSuffix());
}

void RemoveStaleBackupTemporaries()
{
    const QDir folder(ProgramFolder::path());
    // Only files matching Backup_Ver*.part are removed, and a failed removal is ignored.
    for (const QString &name : folder.entryList({QStringLiteral("Backup_Ver*") + kBackupTemporarySuffix}, QDir::Files))
        QFile::remove(folder.filePath(name));
}

bool BackupDatabase(const DbSettings &settings, QSqlDatabase db, const QString &target, QString *error)
{
    // An existing target is refused before any copying starts.
    if (QFileInfo::exists(target)) {
        setError(error, text("BackupExists", {QDir::toNativeSeparators(target)}));
        return false;
    }
    const SqlDialect *dialect = settings.dialect();
    if (!dialect) {
        setError(error, settings.problem());
        return false;
    }
    // Whole or not at all under the final name; a temporary of that naming
    // is our own, left by an interrupted copy.
    const QString partial = target + kBackupTemporarySuffix;
    // A leftover partial from an earlier attempt is removed so the backup starts from nothing.
    QFile::remove(partial);
    bool ok = dialect->backup(db, settings, partial, error);
    if (ok && !QFile::rename(partial, target)) {
        setError(error, text("RenameFailed", {QDir::toNativeSeparators(partial), QDir::toNativeSeparators(target)}));
        ok = false;
    }
    // After a failed copy or rename, the partial is removed so no incomplete file remains.
    if (!ok)
        QFile::remove(partial);
    return ok;
}

int ReadDatabaseVersion(QSqlDatabase db, const SqlDialect &dialect, QString *error)
{
    // A database without systemInfos, or without a DbVersion row, counts as version 0.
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
    const QString value = query.value(0).toString();
    // Unknown text yields a negative version; the caller gets it together with the message.
    const int version = versionFromText(value);
    if (version < 0)
        setError(error, text("UnknownVersion", {value}));
    return version;
}

DbUpgradeResult CheckDatabaseVersion(const DbSettings &settings, const UpgradeConsent &consent)
{
    DbUpgradeResult result;
    // A non-empty problem ends the check before any connection opens; otherwise dialect() is used
    // without a null check.
    const QString problem = settings.problem();
    if (!problem.isEmpty())
        return failure(result, problem);
    const SqlDialect &dialect = *settings.dialect();
    RemoveStaleBackupTemporaries();

    // A name of its own keeps this inspection connection apart from any the program already has
    // open.
    const QString connection = DbConnection::uniqueName(QStringLiteral("upgrade"));
    QString error;
    {
        // Opened to be looked at: nothing on disk changes before the
        // database is known to be ours and usable.
        QSqlDatabase db = DbConnection::open(settings, connection, &error, DbConnection::Purpose::Inspect);
        // The connection is closed even when opening failed, so the name is not left registered.
        if (!db.isOpen()) {
            DbConnection::close(connection);
            return failure(result, text("UpgradeNotOpened", {settings.describe()}) + u'\n' + error);
        }
        const QString unreadable = readProblem(settings, db, dialect);
        if (!unreadable.isEmpty()) {
            result = failure(result, unreadable);
        } else if (judgeDatabase(settings, db, dialect, result)) {
            const QString unusable = usageProblem(settings, db, dialect);
            if (unusable.isEmpty())
                upgrade(settings, db, dialect, consent, result);
            else
                result = failure(result, unusable);
        }
    }
    // The block has already ended, so no QSqlDatabase handle to this connection is still alive
    // when it is closed.
    DbConnection::close(connection);
    return result;
}
