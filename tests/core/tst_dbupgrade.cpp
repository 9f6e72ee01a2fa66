// Upgrading older databases on both engines: every row kept, the backup
// taken first, a failed backup or step leaving the database as it was.

#include "support/DbTestSupport.h"
#include "core/DbUpgrade.h"
#include "core/ProgramFolder.h"
#include "core/SqlDate.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace Db;

// Binds the values in order and runs the statement.
bool insert(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    // Any statement with "?" placeholders goes through here, the DELETE in buildOldDatabase
    // included; the values are bound by position in list order, so their count and order must
    // match the placeholders.
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    // On failure the driver's error and the statement are logged and false is returned, so the &&
    // chain in buildOldDatabase stops at the first statement that fails and the log names it.
    if (q.exec())
        return true;
    qWarning() << q.lastError().text() << sql;
    return false;
}

// Parses a timestamp written in SqlDate::Format and converts it with SqlDate::toSql, so fixture
// dates reach both engines the same way; snapshot reads them back through SqlDate::fromSql and
// toText, so they compare as the same text.
QVariant at(const char *text)
{
    return SqlDate::toSql(QDateTime::fromString(QLatin1String(text), QLatin1String(SqlDate::Format)));
}

// A database as an older version of the program left it: the declaration's
// shape at that version, the seed rows of that time, and rooms, cards, stays,
// packets, operators and staff in use.
bool buildOldDatabase(TestDatabase &database, int version)
{
    // The shape is built from the declaration as it stood at the given version, not the current
    // one, so the upgrade under test has real work to do.
    database.createEmpty();
    // The connection closes when this function returns, before the test runs its own connection or
    // the upgrade.
    ScopedDbConnection connection(database.settings());
    if (!connection.isOpen())
        return false;
    QSqlDatabase db = connection.database();
    // One shape serves both the tables and the seed rows, so the seed rows fit the old columns
    // exactly.
    const SchemaDef shape = LockSchema().asOf(version);
    QString error;
    // If either call fails, its error text is logged and false is returned, so the caller's
    // QVERIFY stops the test before any upgrade runs.
    if (!CreateSchema(db, database.dialect(), shape, &error)
        || !SeedNewDatabase(db, database.dialect(), shape, QStringLiteral("7"), &error)) {
        qWarning() << error;
        return false;
    }
    // The explicit length keeps the embedded zero byte, which a plain char pointer would end at.
    // The 14 bytes are the literal's 13 written bytes (4 escapes, " photo ", then 2 escapes) plus
    // its terminating zero.
    const QByteArray photo("\xFF\xD8\xFF\xE0 photo \x00\x01", 14);
    // Rooms 101, 1270 and 103 remain after 102 is deleted. At version 0, room 1270 sits on floor
    // 127, so the rooms use floors 1, 2 and 127; upgradesOldestSchemaWithFloorTable expects
    // exactly those three floor rows. At later versions it uses floor 3 instead.
    bool ok =
        insert(
            db,
            QStringLiteral(
                "INSERT INTO roominfo (room, building, floor, roomtype, roomstate, room_str, ipadder, switchmac) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {101, 1, 1, 1, 5, QStringLiteral("101 Sea view"), QStringLiteral("127.0.0.11"), QStringLiteral("00AABB")})
        && insert(db,
                  QStringLiteral(
                      "INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (?, ?, ?, ?, ?)"),
                  {102, 1, 2, 2, 0})
        && insert(db,
                  QStringLiteral(
                      "INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (?, ?, ?, ?, ?)"),
                  {1270, 2, version == 0 ? 127 : 3, 3, 4})
        && insert(db, QStringLiteral("DELETE FROM roominfo WHERE room = ?"), {102})   // a gap in the ids
        && insert(db,
                  QStringLiteral(
                      "INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (?, ?, ?, ?, ?)"),
                  {103, 1, 2, 2, 0})
        && insert(
            db,
            QStringLiteral(
                "INSERT INTO makecardrecord (room, rom, cardtype, makeuser, starttime, endtime, holder, inputtime, cardstatus, CommonDoors, GuestCode, override, Picture) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {101, QStringLiteral("0012ABCD"), 4, QStringLiteral("SYSTEM"), at("2024-03-05 14:00:00"),
             at("2024-03-07 12:00:00"), QStringLiteral("王小明 Twenty chars!"), at("2024-03-05 14:00:07"), 0,
             QStringLiteral("00000003"), QStringLiteral("ID-4711"), 1, photo})
        && insert(
            db,
            QStringLiteral(
                "INSERT INTO makecardrecord (rom, cardtype, makeuser, starttime, inputtime, cardstatus, explain) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("00FF0001"), 10, QStringLiteral("SYSTEM"), at("2024-01-01 00:00:00"),
             at("2024-01-01 00:00:00"), 1, QStringLiteral("Revoke time:2024-02-01 10:00:00")})
        && insert(
            db,
            QStringLiteral(
                "INSERT INTO guestinrecord (guestname, guestid, room, rom, guestintime, guestleaveTime, enoverride, inputuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("O'Brien"), QStringLiteral("X123"), 101, QStringLiteral("0012ABCD"),
             at("2024-03-05 14:00:00"), at("2024-03-07 12:00:00"), 0, QStringLiteral("SYSTEM"),
             at("2024-03-05 14:00:07")})
        && insert(db, QStringLiteral("INSERT INTO groups (groupname, checkin, checkout) VALUES (?, ?, ?)"),
                  {QStringLiteral("Front desk"), 1, 1})
        && insert(db, QStringLiteral("INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("ANN"), QStringLiteral("4"), 2, 1})
        && insert(db, QStringLiteral("INSERT INTO OperatorRoomLimit (GroupID, room) VALUES (?, ?)"), {2, 101})
        && insert(db, QStringLiteral("INSERT INTO dept (description) VALUES (?)"), {QStringLiteral("Housekeeping")})
        && insert(db,
                  QStringLiteral("INSERT INTO staffer (staffername, deptid, cardnumber, photo) VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("Lin"), 1, QStringLiteral("00AA0001"), photo})
        && insert(db,
                  QStringLiteral(
                      "INSERT INTO brushcardlog (brushcardtime, Room, cardno, eventtype) VALUES (?, ?, ?, ?)"),
                  {at("2024-03-06 08:00:00"), 101, QStringLiteral("0012ABCD"), QStringLiteral("open")})
        && insert(db, QStringLiteral("INSERT INTO group_info (group_name, add_dt) VALUES (?, ?)"),
                  {QStringLiteral("Tour 7"), at("2024-03-01 09:00:00")})
        && insert(db,
                  QStringLiteral("INSERT INTO group_checkin_rec (rec_id, group_id, room, deposit) VALUES (?, ?, ?, ?)"),
                  {1, 1, 101, 150.5});
    // Packet tables only exist in shapes that declare them, so their rows are added only when the
    // shape at this version has the table.
    if (ok && shape.table(PacketInfo::table))
        ok = insert(db, QStringLiteral("INSERT INTO Packet_Info (packet_id, packet_name) VALUES (?, ?)"),
                    {7, QStringLiteral("East wing")})
             && insert(db, QStringLiteral("INSERT INTO Packet_Rooms (packet_info_id, room) VALUES (?, ?)"), {1, 101});
    // False from any insert fails the whole fixture.
    return ok;
}

// The row step 0013 adds to a database whose room types stand as seeded.
const QString kNewDatabaseFlagRow = QStringLiteral("2|NewDatabaseFlag|1|room types not yet titled by a logon");

// Every row of every table, the columns of the old shape, as text.
QMap<QString, QStringList> snapshot(QSqlDatabase db, const SchemaDef &shape)
{
    // Maps a table name to its rows, each row written as its column values joined by '|'.
    QMap<QString, QStringList> tables;
    // Only the tables and columns of the given shape are read. Columns an upgrade adds are
    // therefore ignored, and the snapshots before and after the upgrade compare the same fields.
    for (const TableDef &t : shape.tables) {
        QStringList names;
        for (const ColumnDef &c : t.columns)
            names << c.name;
        QSqlQuery q(db);
        // Ordering by the first column gives a row order that does not depend on the engine. A
        // failed select, such as a table the upgrade lost, stores the error text as that table's
        // row, so the comparison reports it instead of stopping here.
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                        .arg(names.join(QStringLiteral(", ")), t.name, names.first()))) {
            tables[t.name] << q.lastError().text();
            continue;
        }
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < t.columns.size(); ++i) {
                const QVariant v = q.value(i);
                // Each value is written as text the same way on both engines. Dates round-trip
                // through SqlDate. Blobs become hex. Money goes through double, so a stored 150.5
                // reads "150.5" whether the driver returns a number or NUMERIC text. NULL becomes
                // "<null>" so it differs from an empty string.
                switch (t.columns[i].type) {
                case ColumnType::DateTime: row << SqlDate::toText(SqlDate::fromSql(v)); break;
                case ColumnType::Blob: row << QString::fromLatin1(v.toByteArray().toHex()); break;
                case ColumnType::Money: row << QString::number(v.toDouble()); break;
                default: row << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                }
            }
            // Joined rows look like "…|0002|…" for the version row, which is what the tests'
            // replaceInStrings targets.
            tables[t.name] << row.join(u'|');
        }
    }
    return tables;
}

// Table by table, naming the first row that differs.
void compareSnapshots(const QMap<QString, QStringList> &actual, const QMap<QString, QStringList> &expected)
{
    // Both snapshots must hold the same set of tables before rows are compared.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QStringList rows = actual.value(it.key());
        // The loop runs to the longer of the two lists. QStringList::value gives an empty string
        // past the end, so a missing or extra row shows as a mismatch against "". For example, 3
        // rows against 4 compares "" with the fourth row.
        for (int i = 0; i < qMax(rows.size(), it->size()); ++i) {
            const QString have = rows.value(i), want = it->value(i);
            // QVERIFY2 in this void helper returns only from the helper. Callers check
            // QTest::currentTestFailed() when they must stop.
            QVERIFY2(have == want, qPrintable(it.key() + QStringLiteral(": ") + have + QStringLiteral(" != ") + want));
        }
    }
}

// The version is stored as text, for example "0002", and is compared with versionText.
QString version(QSqlDatabase db)
{
    return scalar(db, QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'DbVersion'")).toString();
}

// The names of the database's plain (non-unique) indexes, in lower case.
QStringList lookupIndexes(QSqlDatabase db, const SqlDialect &dialect)
{
    // Unique indexes are left out. Names are lowered and sorted so the list does not depend on how
    // an engine stores the case of a name or the order of its catalogue.
    QStringList names;
    for (const DbCatalogue::Index &index : DbCatalogue::indexes(db, dialect))
        if (!index.unique)
            names << index.name.toLower();
    names.sort();
    return names;
}

// The pattern also matches temporaries such as "Backup_….db.part", so a stale temporary left
// behind would show here.
QStringList backups(const TempProgramFolder &folder)
{
    return QDir(folder.path()).entryList({QStringLiteral("Backup_*")}, QDir::Files);
}

// A folder with a pg_dump that reports the given major version and, asked
// to copy, writes "dump" to its --file.
void writeFakePgDump(const QString &folder, int major)
{
    // Asked for "--version", the script prints "pg_dump (PostgreSQL) <major>.2", so major 9
    // reports 9.2. Called any other way, it writes "dump" to every "--file=" target it is given.
    QFile file(folder + QStringLiteral("/pg_dump"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "[ \"$1\" = --version ] && { echo 'pg_dump (PostgreSQL) "
               + QByteArray::number(major)
               + ".2'; exit 0; }\n"
                 "for a in \"$@\"; do case \"$a\" in --file=*) echo dump > \"${a#--file=}\";; esac; done\n");
    file.close();
    // Without the owner's execute bit the script could not be run as a program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The server's major version, as the messages name it.
QString serverMajor(const DbSettings &settings)
{
    // The server reports its version as an integer; dividing by 10000 leaves the major, so 160002
    // gives "16".
    ScopedDbConnection connection(settings);
    return QString::number(scalar(connection.database(), QStringLiteral("SHOW server_version_num")).toInt() / 10000);
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    // The old value and whether the variable was set at all are read before qputenv overwrites
    // them. FName keeps the pointer it is given, so the name must outlive the object, as the
    // string literals used here do.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // A variable that was unset before is unset again, not left set to an empty value; one
        // that was set gets its old value back.
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

}

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows its test
// reads with QFETCH.
class TestDbUpgrade : public QObject {
    Q_OBJECT
private slots:
    void upgradesVersion0002KeepingEveryRow_data() { addEngineRows(); }
    void upgradesVersion0002KeepingEveryRow();
    void upgradesAddingLookupIndexes_data();
    void upgradesAddingLookupIndexes();
    void upgradesOldestSchemaWithFloorTable_data() { addEngineRows(); }
    void upgradesOldestSchemaWithFloorTable();
    void failedStepLeavesThePreviousVersion_data();
    void failedStepLeavesThePreviousVersion();
    void failedBackupStopsTheUpgrade();
    void backupNeverOverwrites();
    void missingDatabaseIsAnError_data() { addEngineRows(); }
    void missingDatabaseIsAnError();
    void staleBackupTemporaryIsRemoved();
    void unusablePgDumpAsksBeforeUpgrading_data();
    void unusablePgDumpAsksBeforeUpgrading();
    void olderPgDumpOnThePathIsPassedOver();
    void untitledRoomTypesAreMarkedForTheNextLogon_data();
    void untitledRoomTypesAreMarkedForTheNextLogon();
};

void TestDbUpgrade::upgradesVersion0002KeepingEveryRow()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    // Built at version 2, so the upgrade passes through every step from 0003 on.
    QVERIFY(buildOldDatabase(database, 2));
    const SchemaDef old = LockSchema().asOf(2);
    QMap<QString, QStringList> before;
    {
        ScopedDbConnection connection(database.settings());
        before = snapshot(connection.database(), old);
        QCOMPARE(version(connection.database()), QStringLiteral("0002"));
    }
    // These are rooms 101, 1270 and 103; room 102 was deleted while building the fixture.
    QCOMPARE(before.value(QStringLiteral("roominfo")).size(), 3);

    // Without a question callback, one call runs every step from the stored version up to
    // CurrentVersion.
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.fromVersion, 2);
    QCOMPARE(result.toVersion, CurrentVersion);
    QVERIFY(result.upgraded());
    // The backup is named after the first version the run upgrades to: from 0002 the name starts
    // "Backup_Ver0003_".
    QVERIFY(QFileInfo(result.backupPath).fileName().startsWith(QStringLiteral("Backup_Ver0003_")));
    // One backup is taken for the whole run of steps, not one per step.
    QCOMPARE(backups(folder), QStringList{QFileInfo(result.backupPath).fileName()});
    QVERIFY(result.message.contains(result.backupPath));

    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    QCOMPARE(version(db), versionText(CurrentVersion));
    QMap<QString, QStringList> expected = before;   // only the version row changes
    // The pipes on both sides make only the whole varValue field match, not a value that merely
    // contains "0002".
    expected[QStringLiteral("systemInfos")].replaceInStrings(QStringLiteral("|0002|"),
                                                             u'|' + versionText(CurrentVersion) + u'|');
    expected[QStringLiteral("systemInfos")] << kNewDatabaseFlagRow;   // its room types stand as seeded
    compareSnapshots(snapshot(db, old), expected);
    compareWithDeclaration(db, database.dialect(), LockSchema(), engine == Engine::Postgres);
    // A failed QCOMPARE inside a helper returns only from that helper, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // Group 1 comes from the seed rows and group 2 is the "Front desk" row the fixture added. The
    // upgrade gives them RecordInCard 1 and 0 respectively.
    QCOMPARE(scalar(db, QStringLiteral("SELECT RecordInCard FROM groups WHERE ID = 1")).toInt(), 1);
    QCOMPARE(scalar(db, QStringLiteral("SELECT RecordInCard FROM groups WHERE ID = 2")).toInt(), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT PacketType FROM Packet_Info WHERE packet_id = 7")).toInt(), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT UpdateFlag FROM MultiUserUpdated")).toString(), QStringLiteral("0"));
    // The widened columns take what the narrow ones refused.
    EXEC_OK(db, QStringLiteral("UPDATE guestinrecord SET guestname = '%1'").arg(QString(100, u'n')));
    // A password of 120 characters must now be stored without error.
    EXEC_OK(db, QStringLiteral("UPDATE operator SET pass = '%1' WHERE ID = 'ANN'").arg(QString(120, u'h')));

    // The backup holds the database as it was.
    if (engine == Engine::Sqlite) {
        // A SQLite backup is a database file. It is opened by pointing a copy of the settings at
        // it, and it must hold the fixture's rows at version 0002.
        QVERIFY(DbConnection::IsSqliteFile(result.backupPath));
        DbSettings copy = database.settings();
        copy.dbPath = result.backupPath;
        ScopedDbConnection backup(copy);
        QCOMPARE(version(backup.database()), QStringLiteral("0002"));
        compareSnapshots(snapshot(backup.database(), old), before);
    } else {
        // A PostgreSQL backup is a dump text. It must hold the table definitions and the fixture's
        // card number.
        QFile dump(result.backupPath);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        QVERIFY(text.contains("CREATE TABLE public.roominfo"));
        QVERIFY(text.contains("0012ABCD"));
    }

    // The next start finds nothing to do.
    const DbUpgradeResult again = CheckDatabaseVersion(database.settings());
    // Nothing is upgraded on the second call, so no second backup appears.
    QVERIFY(again.ok && !again.upgraded());
    QCOMPARE(backups(folder).size(), 1);
}

void TestDbUpgrade::upgradesAddingLookupIndexes_data()
{
    addEngineColumn();
    QTest::addColumn<int>("fromVersion");
    QTest::addColumn<QString>("adHocIndex");   // an earlier program made one of them ad hoc
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // Each row's name carries the engine name through "%s".
        QTest::addRow("%s: from 0005", engine) << e << 5 << QString();
        QTest::addRow("%s: from 0005, one index there", engine)
            << e << 5 << QStringLiteral("CREATE INDEX ix_makecardrecord_rom ON makecardrecord (rom, cardstatus)");
        QTest::addRow("%s: from 0006", engine) << e << 6 << QString();
        QTest::addRow("%s: from 0006, one index there", engine)
            << e << 6 << QStringLiteral("CREATE INDEX ix_roominfo_mac ON roominfo (upper(mac))");
        QTest::addRow("%s: from 0010", engine) << e << 10 << QString();
        QTest::addRow("%s: from 0010, one index there", engine)
            << e << 10 << QStringLiteral("CREATE INDEX ix_brushcardlog_room ON brushcardlog (Room, brushcardtime)");
        QTest::addRow("%s: from 0011", engine) << e << 11 << QString();
    }
}

void TestDbUpgrade::upgradesAddingLookupIndexes()
{
    QFETCH(Engine, engine);
    QFETCH(int, fromVersion);
    QFETCH(QString, adHocIndex);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(buildOldDatabase(database, fromVersion));
    const SchemaDef old = LockSchema().asOf(fromVersion);
    QMap<QString, QStringList> before;
    {
        ScopedDbConnection connection(database.settings());
        QSqlDatabase db = connection.database();
        // The fixture must match the old declaration before anything changes, or the upgrade's
        // result would mean nothing.
        compareWithDeclaration(db, database.dialect(), old);
        if (QTest::currentTestFailed())
            return;
        if (!adHocIndex.isEmpty())
            EXEC_OK(db, adHocIndex);
        before = snapshot(db, old);
    }

    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.fromVersion, fromVersion);
    QCOMPARE(result.toVersion, CurrentVersion);
    // The backup is named after the version that follows the stored one, so from 10 the name
    // starts "Backup_Ver0011_".
    QVERIFY(QFileInfo(result.backupPath)
                .fileName()
                .startsWith(QStringLiteral("Backup_Ver%1_").arg(versionText(fromVersion + 1))));

    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    QCOMPARE(version(db), versionText(CurrentVersion));
    QMap<QString, QStringList> expected = before;
    expected[QStringLiteral("systemInfos")].replaceInStrings(u'|' + versionText(fromVersion) + u'|',
                                                             u'|' + versionText(CurrentVersion) + u'|');
    expected[QStringLiteral("systemInfos")] << kNewDatabaseFlagRow;
    compareSnapshots(snapshot(db, old), expected);
    // The expected names must stay in sorted lower case, because lookupIndexes returns them that
    // way.
    QCOMPARE(lookupIndexes(db, database.dialect()),
             (QStringList{QStringLiteral("ix_brushcardlog_room"), QStringLiteral("ix_brushcardlog_time"),
                          QStringLiteral("ix_commondoor_mac"), QStringLiteral("ix_guestinrecord_guestintime"),
                          QStringLiteral("ix_guestinrecord_rom"), QStringLiteral("ix_guestinrecord_room"),
                          QStringLiteral("ix_makecardrecord_holder"), QStringLiteral("ix_makecardrecord_inputtime"),
                          QStringLiteral("ix_makecardrecord_rom"), QStringLiteral("ix_makecardrecord_romend"),
                          QStringLiteral("ix_makecardrecord_room"), QStringLiteral("ix_makecardrecord_start"),
                          QStringLiteral("ix_makecardrecord_type"), QStringLiteral("ix_makecardrecord_typeholder"),
                          QStringLiteral("ix_roominfo_mac"), QStringLiteral("ix_roominfo_roomstate"),
                          QStringLiteral("ix_roominfo_roomtype"), QStringLiteral("ix_roominfo_switchmac")}));
    // The same catalogue as a new database's, expression keys included.
    compareWithDeclaration(db, database.dialect(), LockSchema());
}

void TestDbUpgrade::upgradesOldestSchemaWithFloorTable()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(buildOldDatabase(database, 0));
    QMap<QString, QStringList> rooms;
    {
        ScopedDbConnection connection(database.settings());
        // The version 0 shape has no floor table; the upgrade must create it.
        QVERIFY(!DbCatalogue::tableExists(connection.database(), database.dialect(), QStringLiteral("floor")));
        rooms = snapshot(connection.database(), LockSchema().asOf(0));
    }

    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.fromVersion, 0);
    // From version 0, the first step and so the backup's name is 0001.
    QVERIFY(QFileInfo(result.backupPath).fileName().startsWith(QStringLiteral("Backup_Ver0001_")));

    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    QCOMPARE(version(db), versionText(CurrentVersion));
    // Rooms keep their ids (cards may carry them) and every other value.
    compareSnapshots(snapshot(db, LockSchema().asOf(0)), rooms);
    QSqlQuery floors(db);
    QVERIFY(floors.exec(QStringLiteral("SELECT floor_id, floor_name FROM floor ORDER BY floor_id")));
    QStringList names;
    while (floors.next())
        names << floors.value(0).toString() + u'=' + floors.value(1).toString();
    // One floor row is made for each floor the rooms used: 1, 2 and 127, the last one from room
    // 1270.
    QCOMPARE(names, (QStringList{QStringLiteral("1=F1"), QStringLiteral("2=F2"), QStringLiteral("127=G")}));
    // Seeded group 1 gets both FloorSetting and DataExport set by the upgrade.
    QCOMPARE(scalar(db,
                    QStringLiteral("SELECT COUNT(*) FROM groups WHERE ID = 1 AND FloorSetting = 1 AND DataExport = 1"))
                 .toInt(),
             1);
    // The floor key is now enforced.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("INSERT INTO roominfo (room, floor) VALUES (999, 55)")));
    // After the upgrade, the catalogue must match the current declaration like a new database's.
    compareWithDeclaration(db, database.dialect(), LockSchema(), engine == Engine::Postgres);
}

void TestDbUpgrade::failedStepLeavesThePreviousVersion_data()
{
    addEngineColumn();
    QTest::addColumn<int>("fromVersion");
    QTest::addColumn<QString>("refusingTable");   // updates of this table fail
    // Step 0003 ends by updating group 1; every step ends by writing its
    // version, which must take the indexes of steps 0006 and 0007 back with it.
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // fromVersion is one below the failing step, so 2 makes step 0003 the one that fails.
        QTest::addRow("%s: step 0003", engine) << e << 2 << QStringLiteral("groups");
        QTest::addRow("%s: step 0006", engine) << e << 5 << QStringLiteral("systemInfos");
        QTest::addRow("%s: step 0007", engine) << e << 6 << QStringLiteral("systemInfos");
    }
}

void TestDbUpgrade::failedStepLeavesThePreviousVersion()
{
    QFETCH(Engine, engine);
    QFETCH(int, fromVersion);
    QFETCH(QString, refusingTable);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(buildOldDatabase(database, fromVersion));
    {
        ScopedDbConnection connection(database.settings());
        QSqlDatabase db = connection.database();
        // On both engines the trigger makes every UPDATE of the named table fail with "refused",
        // so the step fails at the statement that updates that table.
        if (engine == Engine::Sqlite) {
            EXEC_OK(db, QStringLiteral(
                            "CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(refusingTable));
        } else {
            EXEC_OK(db, QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
            EXEC_OK(db,
                    QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION refuse()")
                        .arg(refusingTable));
        }
    }
    // No question callback is passed, so the upgrade runs without asking.
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY(!result.ok);
    // toVersion reports where the database was left, which is the version it had.
    QCOMPARE(result.toVersion, fromVersion);
    QVERIFY2(result.message.contains(VelText("Database", "StepFailed", {versionText(fromVersion + 1)})),
             qPrintable(result.message));
    QVERIFY2(result.message.contains(VelText("Database", "LeftAtVersion", {versionText(fromVersion)})),
             qPrintable(result.message));
    // The backup taken before the failing step stays, and the message names it so the operator can
    // find it.
    QVERIFY(QFileInfo::exists(result.backupPath));
    QVERIFY2(result.message.contains(result.backupPath), qPrintable(result.message));

    // Nothing of the step stayed: the database is the older shape exactly.
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    QCOMPARE(version(db), versionText(fromVersion));
    // Comparing with the whole older declaration shows that the failed step left no indexes or
    // columns behind.
    compareWithDeclaration(db, database.dialect(), LockSchema().asOf(fromVersion));
}

void TestDbUpgrade::failedBackupStopsTheUpgrade()
{
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase database(1);
    QVERIFY(buildOldDatabase(database, 2));
    database.settings().password = QStringLiteral("s3cret;pw");   // the test server trusts any password

    // A pg_dump that writes half a file and fails, and tells how it was called.
    QTemporaryDir bin;
    const QString script = bin.filePath(QStringLiteral("pg_dump"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script reports version 99.1, so it counts as new enough for the server. It records its
    // arguments one per line and the PGPASSWORD it received, writes "partial" to its --file
    // target, prints an error and exits 1.
    file.write("#!/bin/sh\n"
               "[ \"$1\" = --version ] && { echo 'pg_dump (PostgreSQL) 99.1'; exit 0; }\n"
               "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
               "printf '%s' \"$PGPASSWORD\" > \"$(dirname \"$0\")/password\"\n"
               "for a in \"$@\"; do case \"$a\" in --file=*) echo partial > \"${a#--file=}\";; esac; done\n"
               "echo 'pg_dump: error: server closed the connection' >&2\n"
               "exit 1\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldBin = qgetenv("HOTELLOCK_PG_BIN");
    // The upgrade looks for pg_dump in the folder named by this variable; the old value is put
    // back right after the call.
    qputenv("HOTELLOCK_PG_BIN", bin.path().toUtf8());
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    qputenv("HOTELLOCK_PG_BIN", oldBin);

    // The upgrade stops, its message carries pg_dump's error output, and no backup name is given
    // or left in the folder.
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(QStringLiteral("server closed the connection")), qPrintable(result.message));
    QVERIFY(!result.message.contains(QStringLiteral("Backup_Ver")));
    QVERIFY(result.backupPath.isEmpty());
    QCOMPARE(backups(folder), QStringList());

    QFile password(bin.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::ReadOnly));
    // The password reached pg_dump through its environment unchanged, semicolon included.
    QCOMPARE(password.readAll(), QByteArray("s3cret;pw"));
    QFile args(bin.filePath(QStringLiteral("args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QByteArray arguments = args.readAll();
    // The password must not appear among the arguments.
    QVERIFY(!arguments.contains("s3cret"));
    // Written under a temporary name, which the failure removed again.
    QVERIFY2(arguments.contains(".sql.part\n"), arguments.constData());
    // The database is named with "--dbname=".
    QVERIFY(arguments.contains("--dbname=" + database.settings().databaseName.toUtf8()));

    ScopedDbConnection connection(database.settings());
    // The failed backup came before any step, so the database is still at 0002.
    QCOMPARE(version(connection.database()), QStringLiteral("0002"));
}

void TestDbUpgrade::backupNeverOverwrites()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QString error;

    // A file already at the target must make BackupDatabase fail and must keep its contents.
    folder.writeFile(QStringLiteral("Backup_Ver0003_taken.db"), "precious");
    QVERIFY(!BackupDatabase(database.settings(), connection.database(),
                            folder.file(QStringLiteral("Backup_Ver0003_taken.db")), &error));
    QFile kept(folder.file(QStringLiteral("Backup_Ver0003_taken.db")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious"));

    // A target whose folder does not exist fails with an error text and creates nothing.
    const QString unreachable = folder.file(QStringLiteral("no/such/folder/copy.db"));
    QVERIFY(!BackupDatabase(database.settings(), connection.database(), unreachable, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(unreachable));
}

void TestDbUpgrade::missingDatabaseIsAnError()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    // The database was never made, so the check fails with UpgradeNotOpened, naming the settings'
    // description.
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(VelText("Database", "UpgradeNotOpened", {database.settings().describe()})),
             qPrintable(result.message));
    // The failed check must not create the database either.
    QVERIFY(!database.exists());
}

// A kill during the copy before an upgrade leaves only a temporary, never a
// file that looks like a backup; the next start removes it.
void TestDbUpgrade::staleBackupTemporaryIsRemoved()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    // The file is named like a backup's temporary, so backups() would list it if it stayed.
    folder.writeFile(QStringLiteral("Backup_Ver0004_2024-03-05-141502.db.part"), QByteArray(8192, '\0'));
    // A .part file without the "Backup_" prefix must be left alone.
    folder.writeFile(QStringLiteral("notes.part"), "not ours");
    // The database is already current, yet the check still removes the stale temporary.
    QVERIFY(CheckDatabaseVersion(database.settings()).ok);
    QCOMPARE(backups(folder), QStringList());
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("notes.part"))));
}

void TestDbUpgrade::unusablePgDumpAsksBeforeUpgrading_data()
{
    QTest::addColumn<int>("pgDumpMajor");   // 0: none at all
    QTest::addColumn<bool>("answer");
    // Major 9 is expected to be older than the test server, so PgDumpTooOld is the problem raised.
    QTest::newRow("too old, upgrade anyway") << 9 << true;
    QTest::newRow("too old, keep the database") << 9 << false;
    QTest::newRow("missing, upgrade anyway") << 0 << true;
    QTest::newRow("missing, keep the database") << 0 << false;
}

// pg_dump must not be older than the server, or it refuses to copy it: the
// operator is told which version is needed and chooses.
void TestDbUpgrade::unusablePgDumpAsksBeforeUpgrading()
{
    QFETCH(int, pgDumpMajor);
    QFETCH(bool, answer);
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase database(1);
    QVERIFY(buildOldDatabase(database, 2));
    const QString needed = serverMajor(database.settings());
    QTemporaryDir bin;
    // With major 0 the folder stays empty, so no pg_dump can be found and PgDumpMissing is the
    // problem raised.
    if (pgDumpMajor > 0)
        writeFakePgDump(bin.path(), pgDumpMajor);
    // pg_dump is looked for in this folder only, for the rest of the test.
    const ScopedEnvironment onlyThis("HOTELLOCK_PG_BIN", bin.path().toUtf8());

    QStringList questions;
    // The callback records each question and gives the row's answer; exactly one question must be
    // asked.
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings(), [&](const QString &question) {
        questions << question;
        return answer;
    });
    QCOMPARE(questions.size(), 1);
    // PgDumpTooOld takes the program with its major and then the server's major three times. With
    // a server at 16 that is "<bin>/pg_dump (9)", "16", "16", "16".
    const QString problem =
        pgDumpMajor > 0
            ? VelText("Database", "PgDumpTooOld",
                      {QStringLiteral("%1/pg_dump (%2)").arg(bin.path()).arg(pgDumpMajor), needed, needed, needed})
            : VelText("Database", "PgDumpMissing", {needed, needed, needed});
    // The question is the problem, a blank line, and then the request to upgrade without a backup.
    QCOMPARE(questions.first(), problem + QStringLiteral("\n\n") + VelText("Database", "AskUpgradeWithoutBackup"));
    // Neither answer leaves a backup behind.
    QVERIFY(result.backupPath.isEmpty());
    QCOMPARE(backups(folder), QStringList());

    ScopedDbConnection connection(database.settings());
    // Yes upgrades and reports UpgradedWithoutBackup. No keeps version 0002 and reports the
    // problem followed by NotUpgraded.
    if (answer) {
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.upgradedWithoutBackup);
        QCOMPARE(version(connection.database()), versionText(CurrentVersion));
        QCOMPARE(result.message,
                 VelText("Database", "UpgradedWithoutBackup", {QStringLiteral("0002"), versionText(CurrentVersion)}));
    } else {
        QVERIFY(!result.ok);
        QCOMPARE(version(connection.database()), QStringLiteral("0002"));
        QCOMPARE(result.message, problem + u'\n' + VelText("Database", "NotUpgraded", {QStringLiteral("0002")}));
    }

    // Without anyone to ask (no screen), the answer is no: never a silent refusal.
    if (!answer) {
        // Without a callback, the check fails and names the problem.
        const DbUpgradeResult unasked = CheckDatabaseVersion(database.settings());
        QVERIFY(!unasked.ok);
        QVERIFY(unasked.message.startsWith(problem));
    }
}

// pg_dump stays the first choice: an old one first on the PATH gives way to
// a newer one of the installed PostgreSQL versions.
void TestDbUpgrade::olderPgDumpOnThePathIsPassedOver()
{
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase database(1);
    QVERIFY(buildOldDatabase(database, 2));
    QTemporaryDir bin;
    writeFakePgDump(bin.path(), 9);
    // The object records the override's earlier state so it is restored at the end of the scope.
    // qunsetenv then removes it, so the candidates come from PATH and the installed versions.
    const ScopedEnvironment noOverride("HOTELLOCK_PG_BIN", QByteArray());
    qunsetenv("HOTELLOCK_PG_BIN");
    // The fake folder goes first on PATH, so the fake pg_dump must be the first candidate.
    const ScopedEnvironment path("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    QCOMPARE(PgDumpCandidates().value(0), bin.path() + QStringLiteral("/pg_dump"));

    ScopedDbConnection connection(database.settings());
    const PgDumpChoice choice = ChoosePgDump(connection.database());
    // With the fake as the only candidate there is nothing newer to choose, so the test is
    // skipped.
    if (PgDumpCandidates().size() < 2)
        QSKIP("no installed pg_dump beside the fake one");
    QVERIFY2(choice.problem.isEmpty(), qPrintable(choice.problem));
    QVERIFY(choice.program.startsWith(QStringLiteral("/usr/lib/postgresql/")));
    // The chosen pg_dump's major must be at least the server's.
    QVERIFY(PgDumpMajorVersion(choice.program) >= serverMajor(database.settings()).toInt());
}

// A database an earlier program made and no logon ever ran on keeps its room
// types as seeded ("0" to "3", no abbreviations): the upgrade marks it, so
// the next logon titles them. Room types the hotel has touched are its own.
void TestDbUpgrade::untitledRoomTypesAreMarkedForTheNextLogon_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("change");   // made before the upgrade
    QTest::addColumn<bool>("marked");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        // Only the untouched seed rows get the mark; any one change below means the hotel has made
        // the room types its own.
        QTest::addRow("%s: as seeded", engine) << e << QString() << true;
        QTest::addRow("%s: one renamed", engine)
            << e << QStringLiteral("UPDATE roomtype SET title = 'Suite' WHERE ID = 3") << false;
        QTest::addRow("%s: one abbreviated", engine)
            << e << QStringLiteral("UPDATE roomtype SET logogram = 'S' WHERE ID = 1") << false;
        QTest::addRow("%s: one deleted", engine) << e << QStringLiteral("DELETE FROM roomtype WHERE ID = 4") << false;
    }
}

void TestDbUpgrade::untitledRoomTypesAreMarkedForTheNextLogon()
{
    QFETCH(Engine, engine);
    QFETCH(QString, change);
    QFETCH(bool, marked);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    // Version 12 is the last before step 0013, which adds the mark.
    QVERIFY(buildOldDatabase(database, 12));
    {
        ScopedDbConnection connection(database.settings());
        // Before the upgrade, systemInfos holds only the version row, so no mark exists yet.
        QCOMPARE(rowCount(connection.database(), QStringLiteral("systemInfos")), 1);
        if (!change.isEmpty())
            EXEC_OK(connection.database(), change);
    }
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.toVersion, CurrentVersion);
    ScopedDbConnection connection(database.settings());
    // The mark is one NewDatabaseFlag row, present only for the room types as seeded.
    QCOMPARE(scalar(connection.database(),
                    QStringLiteral("SELECT COUNT(*) FROM systemInfos WHERE varName = 'NewDatabaseFlag'"))
                 .toInt(),
             marked ? 1 : 0);
}

// Runs every slot of TestDbUpgrade under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDbUpgrade)
#include "tst_dbupgrade.moc"
