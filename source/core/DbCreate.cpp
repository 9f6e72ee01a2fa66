/*
 * Makes sure the configured lock database exists, and builds and seeds it when it is missing.
 * CreateLockDatabase checks the settings and then takes one of two paths by dialect. For SQLite,
 * recoverRestore first settles a restore that was cut short, and createSqliteFile then builds the
 * file under a ".creating" name and renames it into place. For PostgreSQL, createPostgres connects
 * to a maintenance database, creates the catalogue if it is absent, and fills it over a second
 * connection. Both paths fill through fill, which checks and hashes the initial SYSTEM password
 * and then runs CreateSchema and SeedNewDatabase in one transaction. Every outcome comes back as a
 * DbCreateResult built by failed, done or the creation helpers.
 */
#include "core/DbCreate.h"
#include "core/PrivateFiles.h"

#include "core/DataModule.h"
#include "core/DatabaseBackup.h"
#include "core/DbCatalogue.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/PasswordHash.h"
#include "core/ProgramFolder.h"
#include "core/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

using Column = QPair<Db::Name, QVariant>;

// Every helper passes its error pointer through here, so a caller may pass null to ignore the
// text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Shorthand that passes the "Database" group and the arguments to VelText, for every user-facing
// message in this file.
QString text(const char *key, const QVariantList &args = {}) { return VelText("Database", key, args); }

// Runs one statement without binding. On failure, the engine's message is followed by the
// statement itself, so the user can see which of the many schema statements stopped the build.
bool exec(QSqlDatabase db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    setError(error, query.lastError().text() + QStringLiteral("\n") + sql);
    return false;
}

// One bound INSERT of the given columns that the declared table has.
bool insertRow(QSqlDatabase db, const Db::TableDef &table, const QList<Column> &values, QString *error)
{
    QStringList names, marks;
    QVariantList bound;
    for (const Column &c : values) {
        // The lookup uses fieldName, so a column declared with quotes still matches, while names
        // keeps the quoted form for the SQL text.
        if (!table.column(Db::fieldName(c.first)))
            continue;
        names << c.first;
        marks << QStringLiteral("?");
        bound << c.second;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    // Values are bound by position, in the same order as the names that were kept.
    for (const QVariant &v : bound)
        query.addBindValue(v);
    if (query.exec())
        return true;
    setError(error, QStringLiteral("%1: %2").arg(table.name, query.lastError().text()));
    return false;
}

// The caption stays empty, which DbCreateResult treats as the common caption. Only creationFailed
// sets one.
DbCreateResult failed(DbCreateResult::Failure failure, const QString &message)
{
    DbCreateResult result;
    result.status = DbCreateResult::Failed;
    result.failure = failure;
    result.message = message;
    return result;
}

// Used for Existed and Created. The failure field stays NoFailure and the message stays empty.
DbCreateResult done(DbCreateResult::Status status)
{
    DbCreateResult result;
    result.status = status;
    return result;
}

// The remarks text of the NewDatabaseFlag row. SeedNewDatabase and MarkNewDatabase share it, so
// both write the same row.
const QLatin1String kNewDatabaseFlagRemark("room types not yet titled by a logon");

// The two failures of the creation itself, in the box captioned "Info".
DbCreateResult creationFailed(DbCreateResult::Failure failure, const QString &message)
{
    DbCreateResult result = failed(failure, message);
    result.caption = text("InfoCaption");
    return result;
}

// The localized CreateError heading, then the engine's or the file system's detail on its own
// line.
DbCreateResult creationError(const QString &detail)
{
    return creationFailed(DbCreateResult::CreationFailed, text("CreateError") + u'\n' + detail);
}

// Used when a connection or query fails after the server has first answered. Unlike the first
// unreachable case in createPostgres, it carries the Info caption.
DbCreateResult connError(const QString &detail)
{
    return creationFailed(DbCreateResult::ServerUnreachable, text("ConnError") + u'\n' + detail);
}

// The password is checked and hashed after the transaction opens but before any statement runs, so
// a bad InitialSystemPass writes nothing. A commit is reached only when the schema and every seed
// row succeed.
bool fill(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, QString *error)
{
    DbTransaction transaction(db);
    if (!transaction.isActive()) {
        setError(error, transaction.error());
        return false;
    }
    // The seeded operator passes the checks of every operator row.
    const QString initialPassword = InitialSystemPassword();
    // A nonzero result is a problem code, turned into text through VelLang. The message names the
    // ini section and key so the user knows where to change the value.
    if (const int problem = Tdm::OperatorRowProblem(QStringLiteral("SYSTEM"), initialPassword, 1)) {
        setError(error, QStringLiteral("[Client Config] InitialSystemPass: ") + VelLang.GetValue(problem));
        return false;
    }
    const QString hash = PasswordHash::hash(initialPassword);
    // An empty hash counts as failure, so no operator row without a usable password is ever
    // written.
    if (hash.isEmpty()) {
        setError(error, text("PasswordNotHashed"));
        return false;
    }
    // The && chain short-circuits: seeding runs only once the whole schema exists, and the commit
    // only after both.
    return CreateSchema(db, dialect, schema, error) && SeedNewDatabase(db, dialect, schema, hash, error)
           && transaction.commit(error);
}

void removeSqliteFiles(const QString &path)
{
    // Removes the database and SQLite's rollback journal, write-ahead log and shared-memory files.
    // A name that is absent just makes QFile::remove return false, which is ignored.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Why a file of a restore could not take the database's place.
QString restoreFault(const DatabaseBackup::RestoreLeftover &file)
{
    using DatabaseBackup::RestoreCheck;
    // Missing and Usable have no localized reason and fall back to file.detail. When that is
    // empty, restoreLeftover adds no fault line.
    switch (file.check) {
    case RestoreCheck::NotSqlite: return text("RestoreCheckNotSqlite");
    case RestoreCheck::NotThisSystem: return text("RestoreCheckForeign");
    case RestoreCheck::Newer: return text("RestoreCheckNewer", {file.detail});
    case RestoreCheck::Damaged: return text("RestoreCheckDamaged", {file.detail});
    case RestoreCheck::Missing:
    case RestoreCheck::Usable: break;
    }
    return file.detail;
}

// One line of what lies where, and why it was not put in place.
QString restoreLeftover(const DatabaseBackup::RestoreLeftover &file)
{
    using DatabaseBackup::RestoreLeftover;
    const QString shown = QDir::toNativeSeparators(file.path);
    QString line;
    switch (file.role) {
    case RestoreLeftover::Journal: line = text("RestoreLeftJournal", {shown}); break;
    // The Database role returns at once, so its line never gets a fault appended.
    case RestoreLeftover::Database: return text(file.there ? "RestoreLeftDatabase" : "RestoreLeftNoDatabase", {shown});
    case RestoreLeftover::Kept: line = text(file.there ? "RestoreLeftKept" : "RestoreLeftKeptMissing", {shown}); break;
    case RestoreLeftover::Copy: line = text("RestoreLeftCopy", {shown}); break;
    case RestoreLeftover::EarlierKept: line = text("RestoreLeftEarlierKept", {shown}); break;
    }
    // Only a file that is actually there is checked for why it was not used.
    const QString fault = file.there ? restoreFault(file) : QString();
    return fault.isEmpty() ? line : line + u'\n' + text("RestoreLeftFault", {fault});
}

// A restore the program did not live to confirm: finished or undone before
// anything looks at the database's place, or (unresolved) what lies where.
QString recoverRestore(const QString &path, QString *unresolved)
{
    const QString shown = QDir::toNativeSeparators(path);
    const DatabaseBackup::RestoreRecovery recovery = DatabaseBackup::finishInterruptedRestore(path);
    const QString kept = QDir::toNativeSeparators(recovery.keptAs);
    switch (recovery.status) {
    case DatabaseBackup::RestoreRecovery::Nothing: return QString();
    case DatabaseBackup::RestoreRecovery::Finished:
        return kept.isEmpty() ? text("RestoreFinished", {shown}) : text("RestoreFinishedKept", {shown, kept});
    case DatabaseBackup::RestoreRecovery::Undone: return text("RestoreUndone", {shown});
    case DatabaseBackup::RestoreRecovery::Unresolved: break;
    }
    // The text is a heading, then one line per leftover, then a closing line.
    QStringList lines{text("RestoreUnresolved")};
    for (const DatabaseBackup::RestoreLeftover &file : recovery.leftovers)
        lines << restoreLeftover(file);
    // The closing line names the journal only while that file still exists.
    const bool journal = QFileInfo::exists(recovery.journal);
    lines << (journal ? text("RestoreUnresolvedEnd", {shown, QDir::toNativeSeparators(recovery.journal)})
                      : text("RestoreUnresolvedEndNoJournal", {shown}));
    *unresolved = lines.join(u'\n');
    return QString();
}

DbCreateResult createSqliteFile(const QString &path, const Db::SchemaDef &schema)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // An existing path is never changed. A folder, or a file that is not SQLite, gives
    // NotADatabase. An SQLite file gives Existed, and its contents are not checked here.
    if (info.exists()) {
        if (!info.isFile())
            return failed(DbCreateResult::NotADatabase, text("IsAFolder", {shown}));
        if (!DbConnection::IsSqliteFile(path))
            return failed(DbCreateResult::NotADatabase, text("NotADatabase", {shown}));
        return done(DbCreateResult::Existed);
    }
    if (!PrivateFiles::makeFolder(info.absolutePath()))
        return creationError(text("FolderNotCreated", {QDir::toNativeSeparators(info.absolutePath())}));

    // Built under another name, so a database file only ever appears complete,
    // and in write-ahead logging from its first statement: the renamed file
    // needs no change of journal mode, which a kill could interrupt.
    const QString building = path + QStringLiteral(".creating");
    // Clears what an earlier build, killed midway, may have left under the temporary name.
    removeSqliteFiles(building);
    // Made private before SQLite opens it: its log files take its mode.
    QString error;
    if (!PrivateFiles::createEmpty(building, &error))
        return creationError(error);
    // A connection name of its own, so this open does not replace any connection the program
    // already holds.
    const QString connection = DbConnection::uniqueName(QStringLiteral("create"));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(SqlDialect::sqlite().driverName(), connection);
        db.setDatabaseName(building);
        if (!db.open())
            error = db.lastError().text();
        else
            ok = SqlDialect::sqlite().useWriteAheadLog(db, &error)
                 && exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), &error)
                 && fill(db, SqlDialect::sqlite(), schema, &error);
        // The last connection's close folds the log into the file and
        // removes it, so the file alone is the whole database.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // The rename happens only after a complete build. QFile::rename does not overwrite, so a file
    // that appeared at path meanwhile makes it fail instead of being replaced.
    if (ok && !QFile::rename(building, path)) {
        ok = false;
        error = text("RenameFailed", {QDir::toNativeSeparators(building), shown});
    }
    // On any failure the half-built file and its side files are removed, so nothing is left at
    // either name.
    if (!ok) {
        removeSqliteFiles(building);
        return creationError(error);
    }
    return done(DbCreateResult::Created);
}

// An unresolved restore fails before creation is tried, leaving every file as it is. Otherwise the
// recovery notice rides on whatever result creation gives, even a failure.
DbCreateResult createSqlite(const DbSettings &settings, const Db::SchemaDef &schema)
{
    const QString path = settings.sqlitePath();
    QString unresolved;
    const QString notice = recoverRestore(path, &unresolved);
    if (!unresolved.isEmpty())
        return failed(DbCreateResult::RestoreUnfinished, unresolved);
    DbCreateResult result = createSqliteFile(path, schema);
    result.notice = notice;
    return result;
}

// A returned row means the catalogue exists. The function returns false only when the query itself
// fails, and *exists is then not written.
bool databaseExists(QSqlDatabase admin, const QString &name, bool *exists, QString *error)
{
    QSqlQuery query(admin);
    query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
    query.addBindValue(name);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return false;
    }
    *exists = query.next();
    return true;
}

// Tries the "postgres" maintenance database, then "template1". error holds the message of the last
// attempt.
QSqlDatabase openMaintenance(const DbSettings &settings, const QString &connection, QString *error)
{
    QSqlDatabase admin = DbConnection::openServer(settings, QStringLiteral("postgres"), connection, error);
    if (!admin.isOpen())
        admin = DbConnection::openServer(settings, QStringLiteral("template1"), connection, error);
    return admin;
}

// The admin connection stays open to the end because the DROP needs it. createdHere limits
// dropping to a catalogue this call made, so an empty catalogue someone else made is filled but
// never dropped.
DbCreateResult createPostgres(const DbSettings &settings, const Db::SchemaDef &schema)
{
    const QString name = settings.databaseName;

    const QString adminName = DbConnection::uniqueName(QStringLiteral("create-admin"));
    QString error;
    QSqlDatabase admin = openMaintenance(settings, adminName, &error);
    if (!admin.isOpen())
        return failed(DbCreateResult::ServerUnreachable,
                      text("ServerUnreachable", {settings.serverName}) + u'\n' + error);

    bool exists = false;
    if (!databaseExists(admin, name, &exists, &error)) {
        // Releases this handle before the connection is closed by name.
        admin = QSqlDatabase();
        DbConnection::close(adminName);
        return connError(error);
    }
    const bool createdHere = !exists;
    if (createdHere
        && !exec(admin,
                 QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(QuotedDatabaseName(name)),
                 &error)) {
        admin = QSqlDatabase();
        DbConnection::close(adminName);
        return creationError(error);
    }

    // Every branch below replaces this starting value.
    DbCreateResult result = done(DbCreateResult::Existed);
    const QString fillName = DbConnection::uniqueName(QStringLiteral("create"));
    {
        QSqlDatabase db = DbConnection::open(settings, fillName, &error);
        if (!db.isOpen()) {
            result = connError(error);
        } else {
            // If an operator or systemInfos table is present, this is a lock database and is left
            // untouched. Other tables alone give NotADatabase. No tables at all lead to filling.
            // Names are compared case-insensitively because PostgreSQL folds unquoted names to
            // lower case.
            const QStringList present = DbCatalogue::tables(db, SqlDialect::postgres());
            if (present.contains(QString(Db::Operator::table), Qt::CaseInsensitive)
                || present.contains(QString(Db::SystemInfos::table), Qt::CaseInsensitive)) {
                result = done(DbCreateResult::Existed);
            } else if (!present.isEmpty()) {
                result = failed(DbCreateResult::NotADatabase, text("ForeignTables", {name}));
            } else if (fill(db, SqlDialect::postgres(), schema, &error)) {
                result = done(DbCreateResult::Created);
            } else {
                result = creationError(error);
            }
        }
    }
    // The fill connection is closed before the DROP, since PostgreSQL refuses to drop a database
    // that has open connections.
    DbConnection::close(fillName);
    // Only CreationFailed leads to a drop. When the fill connection fails (ServerUnreachable), a
    // catalogue made here stays.
    if (result.failure == DbCreateResult::CreationFailed && createdHere) {
        QString dropError;
        // A failed drop only adds to the message; the result stays CreationFailed.
        if (!exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuotedDatabaseName(name)), &dropError))
            result.message += u'\n' + text("UnfinishedNotRemoved", {name, dropError});
    }
    admin = QSqlDatabase();
    DbConnection::close(adminName);
    return result;
}

}

QString InitialSystemPassword()
{
    // Read from the ini file on every call, with "1" when the key is absent.
    return IniFile(ProgramFolder::iniPath())
        .readString(QStringLiteral("Client Config"), QStringLiteral("InitialSystemPass"), QStringLiteral("1"));
}

bool CreateSchema(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, QString *error)
{
    // Every table is created before any foreign key, so key targets exist whatever the table
    // order. Each item may yield several statements, and the first failure stops the loop.
    for (const Db::TableDef &table : schema.tables)
        for (const QString &sql : dialect.createTable(table, schema))
            if (!exec(db, sql, error))
                return false;
    for (const Db::ForeignKeyDef &key : schema.foreignKeys)
        for (const QString &sql : dialect.addForeignKey(key))
            if (!exec(db, sql, error))
                return false;
    return true;
}

bool CreateIndexes(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema, const IndexFilter &wanted,
                   QString *error)
{
    // Names are compared in lower case because the catalogue may report a different case than the
    // declaration, as with "Packet_Rooms_index". Indexes made before a failure remain.
    QSet<QString> present;
    for (const DbCatalogue::Index &index : DbCatalogue::indexes(db, dialect))
        present << index.name.toLower();
    for (const Db::TableDef &table : schema.tables)
        for (const Db::IndexDef &index : table.indexes)
            if (wanted(index) && !present.contains(QString(index.name).toLower())
                && !exec(db, dialect.createIndex(table, index), error))
                return false;
    return true;
}

bool SeedNewDatabase(QSqlDatabase db, const SqlDialect &dialect, const Db::SchemaDef &schema,
                     const QString &operatorPass, QString *error)
{
    using namespace Db;
    // A table the declaration lacks is skipped as success. Within a table, the first failing row
    // stops the loop.
    auto rows = [&](Name tableName, const QList<QList<Column>> &list) {
        const TableDef *table = schema.table(tableName);
        if (!table)
            return true;
        for (const QList<Column> &row : list)
            if (!insertRow(db, *table, row, error))
                return false;
        return true;
    };
    // Builds rows for from..to inclusive, leaving out skip. For example, numbered(1, 15, make, 13)
    // gives 14 rows with ids 1–12, 14 and 15.
    auto numbered = [](int from, int to, const std::function<QList<Column>(int)> &make, int skip = -1) {
        QList<QList<Column>> list;
        for (int n = from; n <= to; ++n)
            if (n != skip)
                list << make(n);
        return list;
    };
    const QString one = QStringLiteral("1");

    // Group 1 gets every right set to 1. Rights an older declaration lacks are dropped by
    // insertRow.
    QList<Column> supervisor{{Groups::ID, 1}, {Groups::groupname, QStringLiteral("Supervisor ")}};
    for (Name right : groupRightColumns())
        supervisor << Column{right, 1};

    // clang-format off
    const bool ok =
        rows(Building::table, numbered(1, 3, [](int n) {
                 return QList<Column>{{Building::building_id, n}, {Building::building_name, QString::number(n)}};
             }))
        && rows(Floor::table, numbered(1, 3, [](int n) {
                    return QList<Column>{{Floor::floor_id, n}, {Floor::floor_name, QString::number(n)}};
                }))
        && rows(CardType::table, numbered(1, 15, [](int n) {
                    return QList<Column>{{CardType::ID, n}, {CardType::c_title, QString::number(n)}};
                }, 13))
        && rows(CommonDoor::table, numbered(1, 32, [](int n) {
                    return QList<Column>{{CommonDoor::ID, n}, {CommonDoor::cd_title, QStringLiteral("Common door %1").arg(n)}};
                }))
        && rows(Groups::table, {supervisor})
        && rows(KeyKindTable::table, numbered(2, 10, [](int n) {
                    return QList<Column>{{KeyKindTable::keyid, n}, {KeyKindTable::keykind, QString::number(n)}};
                }))
        && rows(Operator::table, {{{Operator::ID, QStringLiteral("SYSTEM")},
                                   {Operator::pass, operatorPass},
                                   {Operator::staffer, QStringLiteral("SYSTEM")},
                                   {Operator::groupid, 1}}})
        && rows(RoomStateType::table, numbered(0, 6, [&](int n) {
                    return QList<Column>{{RoomStateType::ID, n}, {RoomStateType::state_title, one}};
                }))
        && rows(RoomType::table, numbered(1, 4, [](int n) {
                    // Room types 1–4 are titled "0" to "3" (n - 1), each with two guests and a
                    // price of 1000.
                    return QList<Column>{{RoomType::ID, n}, {RoomType::title, QString::number(n - 1)},
                                         {RoomType::guest_count, 2}, {RoomType::price, 1000}};
                }))
        && rows(LockType::table, numbered(0, 3, [&](int n) {
                    return QList<Column>{{LockType::ID, n}, {LockType::Type_title, one}};
                }))
        && rows(DataSaveMode::table, numbered(0, 1, [&](int n) {
                    return QList<Column>{{DataSaveMode::ID, n}, {DataSaveMode::Mode_title, one}};
                }))
        && rows(SystemInfos::table, {{{SystemInfos::ID, 1},
                                      {SystemInfos::varName, QStringLiteral("DbVersion")},
                                      {SystemInfos::varValue, versionText(schema.version)},
                                      {SystemInfos::remarks, QStringLiteral("数据库版本号")}}})
        && (schema.version < SystemInfos::NewDatabaseFlagSince
            || rows(SystemInfos::table, {{{SystemInfos::ID, 2},
                                          {SystemInfos::varName, QString(SystemInfos::NewDatabaseFlag)},
                                          {SystemInfos::varValue, one},
                                          {SystemInfos::remarks, QString(kNewDatabaseFlagRemark)}}}))
        && rows(MultiUserUpdated::table, {{{MultiUserUpdated::ID, 1}, {MultiUserUpdated::UpdateFlag, QStringLiteral("0")}}});
    // clang-format on
    if (!ok)
        return false;
    // Moves each table's counter past the explicit ids, so a later insert into commonDoor, seeded
    // with 1–32, is numbered above 32.
    for (const TableDef &table : schema.tables)
        for (const QString &sql : dialect.moveCounterPastRows(table))
            if (!exec(db, sql, error))
                return false;
    return true;
}

bool MarkNewDatabase(QSqlDatabase db, QString *error)
{
    using namespace Db;
    QSqlQuery query(db);
    // A conditional insert, so running it again adds no second flag row. The name is bound twice
    // because the fourth placeholder sits in the subquery, and ID is left for the engine to
    // number.
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4) SELECT ?, ?, ? WHERE NOT EXISTS "
                                 "(SELECT 1 FROM %1 WHERE %2 = ?)")
                      .arg(SystemInfos::table, SystemInfos::varName, SystemInfos::varValue, SystemInfos::remarks));
    query.addBindValue(QString(SystemInfos::NewDatabaseFlag));
    query.addBindValue(QStringLiteral("1"));
    query.addBindValue(QString(kNewDatabaseFlagRemark));
    query.addBindValue(QString(SystemInfos::NewDatabaseFlag));
    if (query.exec())
        return true;
    setError(error, query.lastError().text());
    return false;
}

DbCreateResult CreateLockDatabase(const DbSettings &settings) { return CreateLockDatabase(settings, Db::LockSchema()); }

DbCreateResult CreateLockDatabase(const DbSettings &settings, const Db::SchemaDef &schema)
{
    // Unusable settings fail before anything on disk or on the server is touched.
    const QString problem = settings.problem();
    if (!problem.isEmpty())
        return failed(DbCreateResult::InvalidSettings, problem);
    const SqlDialect *dialect = settings.dialect();
    // Every dialect other than SQLite takes the PostgreSQL path.
    if (dialect->kind() != SqlDialect::Sqlite)
        return createPostgres(settings, schema);
    PrivateFiles::narrowDatabaseFiles(settings.sqlitePath());
    return createSqlite(settings, schema);
}
