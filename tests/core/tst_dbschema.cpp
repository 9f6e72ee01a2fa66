// The schema created on both engines against its declaration, the seed rows,
// foreign keys, atomic creation and what creation refuses to touch.

#include "support/DbTestSupport.h"
#include "core/DbUpgrade.h"
#include "core/LockSystemInfo.h"

#include <QFile>

#include <sodium.h>

// Tests the declared lock schema and the creation and version check built on it. Db::LockSchema()
// holds the current declaration and asOf(v) its shape as of version v. CreateLockDatabase builds a
// database from the declaration, and CheckDatabaseVersion then checks the stored DbVersion. Engine
// rows run on SQLite and, where a server is available, PostgreSQL, each in a temporary program
// folder. The tests check that a built database matches the declaration and its seed rows, that
// creation is all or nothing, and that foreign files and databases, newer versions, and bad paths
// or names are refused without being changed.
class TestDbSchema : public QObject {
    Q_OBJECT
private slots:
    void declarationHasTheSystemsTables();
    void createsSchemaAsDeclared_data() { addEngineRows(); }
    void createsSchemaAsDeclared();
    void seedsANewDatabase_data() { addEngineRows(); }
    void seedsANewDatabase();
    void foreignKeysRefuseUnknownRows_data() { addEngineRows(); }
    void foreignKeysRefuseUnknownRows();
    void interruptedCreationLeavesNothing_data() { addEngineRows(); }
    void interruptedCreationLeavesNothing();
    void staleUnfinishedFileIsReplaced();
    void nonDatabaseFileIsNeverOverwritten_data();
    void nonDatabaseFileIsNeverOverwritten();
    void foreignDatabaseIsLeftAlone_data() { addEngineRows(); }
    void foreignDatabaseIsLeftAlone();
    void newerVersionIsRefused_data() { addEngineRows(); }
    void newerVersionIsRefused();
    void pathsResolveAgainstTheProgramFolder_data();
    void pathsResolveAgainstTheProgramFolder();
    void invalidDatabaseNameIsRefused();
};

// Pins the declaration without a database: table and key counts, column widths now and at earlier
// versions, and the index list with the version each index appears in.
void TestDbSchema::declarationHasTheSystemsTables()
{
    const Db::SchemaDef &schema = Db::LockSchema();
    QCOMPARE(schema.tables.size(), 29);
    QCOMPARE(schema.foreignKeys.size(), 6);
    QCOMPARE(schema.foreignKeysOf(QStringLiteral("roominfo")).size(), 4);
    QCOMPARE(schema.table(QStringLiteral("guestinrecord"))->column(QStringLiteral("guestname"))->width, 100);
    QCOMPARE(schema.table(QStringLiteral("operator"))->column(QStringLiteral("pass"))->width, 255);
    // groups has three columns plus 47 more, 50 in all.
    QCOMPARE(schema.table(QStringLiteral("groups"))->columns.size(), 3 + 47);
    // versionText pads the number to four digits, so 13 gives "0013".
    QCOMPARE(Db::versionText(Db::CurrentVersion), QStringLiteral("0013"));
    QVERIFY(schema.table(QStringLiteral("waitmakecard"))->column(QStringLiteral("cardrom")));
    // cardrom is newer than version 7: present now, absent in asOf(7).
    QVERIFY(!schema.asOf(7).table(QStringLiteral("waitmakecard"))->column(QStringLiteral("cardrom")));

    // The lookup indexes: plain, several columns in key order, from 0006 on.
    const Db::TableDef *cards = schema.table(QStringLiteral("makecardrecord"));
    // The indexes tested at positions 3, 4, 5 and 6 come from 0009, 0010, 0011 and 0011, which
    // matches the counts asOf gives: 3 at version 8, 4 at 9 and 5 at 10.
    QCOMPARE(cards->indexes.size(), 8);
    // The reported cards' lookup: the number's upper-cased end, from 0009 on.
    QCOMPARE(cards->indexes.at(3).keys().first(), QStringLiteral("UPPER(SUBSTR(rom, LENGTH(rom) - 5))"));
    QCOMPARE(schema.asOf(9).table(QStringLiteral("makecardrecord"))->indexes.size(), 4);
    const Db::IndexDef &byType = cards->indexes.at(2);
    QCOMPARE(QString(byType.name), QStringLiteral("ix_makecardrecord_type"));
    // columns keeps the key order: type, status, end time.
    QCOMPARE(byType.columns, (QList<Db::Name>{Db::MakeCardRecord::cardtype, Db::MakeCardRecord::cardstatus,
                                              Db::MakeCardRecord::endtime}));
    QVERIFY(!byType.unique);
    QCOMPARE(schema.table(QStringLiteral("guestinrecord"))->indexes.size(), 3);
    // The record queries' days, from 0010 on.
    QCOMPARE(cards->indexes.at(4).columns, QList<Db::Name>{Db::MakeCardRecord::inputtime});
    QCOMPARE(schema.asOf(8).table(QStringLiteral("makecardrecord"))->indexes.size(), 3);
    QCOMPARE(schema.asOf(9).table(QStringLiteral("guestinrecord"))->indexes.size(), 2);
    // The door records' and the statistics' indexes, from 0011 on: a room's
    // day keyed by room then time, guest cards by type then check-in, and
    // by holder for the ranking of regular guests.
    QCOMPARE(cards->indexes.at(5).columns,
             (QList<Db::Name>{Db::MakeCardRecord::cardtype, Db::MakeCardRecord::starttime}));
    QCOMPARE(cards->indexes.at(6).columns, (QList<Db::Name>{Db::MakeCardRecord::holder, Db::MakeCardRecord::cardtype}));
    QCOMPARE(schema.asOf(10).table(QStringLiteral("makecardrecord"))->indexes.size(), 5);
    const Db::TableDef *doorEvents = schema.table(QStringLiteral("brushcardlog"));
    QCOMPARE(doorEvents->indexes.size(), 2);
    QCOMPARE(doorEvents->indexes.at(0).columns,
             (QList<Db::Name>{Db::BrushCardLog::Room, Db::BrushCardLog::brushcardtime}));
    QCOMPARE(doorEvents->indexes.at(1).columns, QList<Db::Name>{Db::BrushCardLog::brushcardtime});
    // brushcardlog had no index up to version 10.
    QVERIFY(schema.asOf(10).table(QStringLiteral("brushcardlog"))->indexes.isEmpty());
    QVERIFY(schema.asOf(5).table(QStringLiteral("makecardrecord"))->indexes.isEmpty());
    // At version 5, roominfo has only its room index.
    QCOMPARE(schema.asOf(5).table(QStringLiteral("roominfo"))->indexes.size(), 1);

    // The device lookups' indexes, from 0007 on: a device code keyed
    // upper-cased, as the lookups compare it.
    const Db::TableDef *rooms = schema.table(QStringLiteral("roominfo"));
    QStringList roomKeys;
    // Each entry is rendered as the name followed by its keys joined by commas, so the list shows
    // both order and expression keys.
    for (const Db::IndexDef &i : rooms->indexes)
        roomKeys << QString(i.name) + u' ' + i.keys().join(u',');
    QCOMPARE(roomKeys,
             (QStringList{QStringLiteral("roomInfoindex room"), QStringLiteral("ix_roominfo_roomstate roomstate"),
                          QStringLiteral("ix_roominfo_mac UPPER(mac)"),
                          QStringLiteral("ix_roominfo_switchmac UPPER(switchmac)"),
                          QStringLiteral("ix_roominfo_roomtype roomtype")}));
    // value(0) gives a default IndexDef instead of failing when the list is empty.
    QCOMPARE(schema.table(QStringLiteral("commondoor"))->indexes.value(0).keys(),
             QStringList{QStringLiteral("UPPER(mac)")});
    QCOMPARE(schema.asOf(6).table(QStringLiteral("roominfo"))->indexes.size(), 1);
    QVERIFY(schema.asOf(6).table(QStringLiteral("commondoor"))->indexes.isEmpty());

    // The version-0002 shape: what an older database holds.
    const Db::SchemaDef old = schema.asOf(2);
    QCOMPARE(old.tables.size(), 28);   // no change flag yet
    QVERIFY(!old.table(QStringLiteral("Packet_Info"))->column(QStringLiteral("PacketType")));
    // guestname has grown from 20 to 100 since 0002, and pass from 50 to 255.
    QCOMPARE(old.table(QStringLiteral("guestinrecord"))->column(QStringLiteral("guestname"))->width, 20);
    QCOMPARE(old.table(QStringLiteral("operator"))->column(QStringLiteral("pass"))->width, 50);
    const Db::SchemaDef oldest = schema.asOf(0);
    QVERIFY(!oldest.table(QStringLiteral("floor")) && !oldest.table(QStringLiteral("systemInfos")));
    // Version 0 lacks floor and systemInfos and has one foreign key fewer than now.
    QCOMPARE(oldest.foreignKeys.size(), 5);
}

// Builds the schema on each engine and compares the catalogue read back from the live database
// with the declaration.
void TestDbSchema::createsSchemaAsDeclared()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);

    const DbCreateResult result = CreateLockDatabase(database.settings());
    QVERIFY2(result.status == DbCreateResult::Created, qPrintable(result.message));

    ScopedDbConnection connection(database.settings());
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    compareWithDeclaration(connection.database(), database.dialect(), Db::LockSchema());
    // Stops after a failed comparison, so the index lookups below do not run on a schema already
    // known to differ.
    if (QTest::currentTestFailed())
        return;
    // The catalogue reads a plain index's columns in key order, not in the
    // table's order (the comparison above relies on it).
    const QList<DbCatalogue::Index> indexes = DbCatalogue::indexes(connection.database(), database.dialect());
    // Names are compared without case and columns are lowered, since the engines may report
    // identifiers in different case.
    const auto byRoom = std::find_if(indexes.begin(), indexes.end(), [](const DbCatalogue::Index &i) {
        return i.name.compare(QStringLiteral("ix_makecardrecord_room"), Qt::CaseInsensitive) == 0;
    });
    QVERIFY(byRoom != indexes.end());
    QVERIFY(!byRoom->unique);
    QCOMPARE(byRoom->columns.join(u',').toLower(), QStringLiteral("room,cardstatus,cardtype"));
    // An expression key is read back on both engines in one form.
    const auto byMac = std::find_if(indexes.begin(), indexes.end(), [](const DbCatalogue::Index &i) {
        return i.name.compare(QStringLiteral("ix_roominfo_mac"), Qt::CaseInsensitive) == 0;
    });
    QVERIFY(byMac != indexes.end());
    // Both engines report the expression in lower case, as upper(mac).
    QCOMPARE(byMac->columns, QStringList{QStringLiteral("upper(mac)")});

    // A second start finds it and touches nothing.
    QCOMPARE(CreateLockDatabase(database.settings()).status, DbCreateResult::Existed);
    const DbUpgradeResult upgrade = CheckDatabaseVersion(database.settings());
    QVERIFY2(upgrade.ok && !upgrade.upgraded(), qPrintable(upgrade.message));
    QVERIFY(upgrade.backupPath.isEmpty());
}

// Counts every seeded table and spot-checks values. The counts are exact, so one extra or missing
// seed row fails the loop with its table's name.
void TestDbSchema::seedsANewDatabase()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();

    const QList<QPair<const char *, int>> counts = {{"commondoor", 32},     {"cardtype", 14},    {"roomstatetype", 7},
                                                    {"locktype", 4},        {"DataSaveMode", 2}, {"keykindtable", 9},
                                                    {"building", 3},        {"floor", 3},        {"roomtype", 4},
                                                    {"groups", 1},          {"operator", 1},     {"systemInfos", 2},
                                                    {"MultiUserUpdated", 1}};
    for (const auto &[table, count] : counts)
        QVERIFY2(rowCount(db, QLatin1String(table)) == count, table);
    // The 14 card types skip ID 13, the id the foreign-key test uses as unknown.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM cardtype WHERE ID = 13")).toInt(), 0);
    // DbVersion holds the current version in its four-digit text.
    QCOMPARE(scalar(db, QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'DbVersion'")).toString(),
             QStringLiteral("0013"));
    // The room types wait for the first logon on the database to be titled.
    QCOMPARE(scalar(db, QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'NewDatabaseFlag'"))
                 .toString(),
             QStringLiteral("1"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT cd_title FROM commondoor WHERE ID = 32")).toString(),
             QStringLiteral("Common door 32"));
    QCOMPARE(scalar(db, QStringLiteral(
                            "SELECT COUNT(*) FROM groups WHERE ID = 1 AND FailSafeCard = 1 AND RecordInCard = 1"))
                 .toInt(),
             1);

    // The built-in operator's password is stored as an Argon2id hash of "1".
    const QByteArray hash =
        scalar(db, QStringLiteral("SELECT pass FROM operator WHERE ID = 'SYSTEM'")).toString().toLatin1();
    QVERIFY(hash.startsWith("$argon2id$"));
    // crypto_pwhash_str_verify returns 0 when the password, here one byte long, matches the stored
    // hash.
    QCOMPARE(crypto_pwhash_str_verify(hash.constData(), "1", 1), 0);

    // The counters continue after the seeded ids.
    EXEC_OK(db, QStringLiteral("INSERT INTO commondoor (cd_title) VALUES ('new')"));
    // Rows inserted without an id continue after the highest seeded id, 32 giving 33. On
    // PostgreSQL, explicit ids do not advance a sequence, so creation must have moved it past
    // them.
    QCOMPARE(scalar(db, QStringLiteral("SELECT ID FROM commondoor WHERE cd_title = 'new'")).toInt(), 33);
    QSqlQuery insert(db);
    // returning() appends the dialect's clause that hands the new ID back as a result row, read
    // with next(); after the four seeded room types it is 5.
    QVERIFY(insert.exec(QStringLiteral("INSERT INTO roomtype (title) VALUES ('suite')")
                        + database.dialect().returning(Db::RoomType::ID)));
    QVERIFY(insert.next());
    QCOMPARE(insert.value(0).toInt(), 5);
}

// Each refused insert names one unknown reference: id 9 for building, floor, room type and room
// state in turn, group 9 for the operator, and card type 13, the gap in the seeded types.
void TestDbSchema::foreignKeysRefuseUnknownRows()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();

    const QStringList refused = {
        QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (101, 9, 1, 1, 0)"),
        QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (102, 1, 9, 1, 0)"),
        QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (103, 1, 1, 9, 0)"),
        QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (104, 1, 1, 1, 9)"),
        QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('ANN', 'x', 9)"),
        QStringLiteral(
            "INSERT INTO makecardrecord (rom, cardtype, inputtime) VALUES ('0000ABCD', 13, '2024-01-01 00:00:00')"),
    };
    for (const QString &sql : refused) {
        QSqlQuery q(db);
        QVERIFY2(!q.exec(sql), qPrintable(sql));
    }
    EXEC_OK(db, QStringLiteral(
                    "INSERT INTO roominfo (room, building, floor, roomtype, roomstate) VALUES (105, 1, 1, 1, 0)"));
    // Exactly one row proves that none of the refused inserts left a row behind.
    QCOMPARE(rowCount(db, QStringLiteral("roominfo")), 1);
    // Room numbers are unique.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (105)")));
}

// A creation that fails part way must leave neither the database nor any file in DB, so a later
// start is not misled by a half-built one.
void TestDbSchema::interruptedCreationLeavesNothing()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);

    // The last table repeats the first: creation fails after all else was made.
    Db::SchemaDef broken = Db::LockSchema();
    broken.tables << broken.tables.first();
    const DbCreateResult result = CreateLockDatabase(database.settings(), broken);
    // The failure carries its kind, a message that starts with the fixed creation-error line, and
    // the caption "Info".
    QCOMPARE(result.status, DbCreateResult::Failed);
    QCOMPARE(result.failure, DbCreateResult::CreationFailed);
    QVERIFY2(result.message.startsWith(QStringLiteral("Create lock database error!\n")), qPrintable(result.message));
    QCOMPARE(result.caption, QStringLiteral("Info"));
    QVERIFY(!database.exists());
    // No work file is left either: the DB folder holds no files.
    QCOMPARE(QDir(folder.file(QStringLiteral("DB"))).entryList(QDir::Files), QStringList());

    // The next start creates it whole.
    QCOMPARE(CreateLockDatabase(database.settings()).status, DbCreateResult::Created);
    QVERIFY(database.exists());
}

// A file named lock.db.creating left by an earlier run neither blocks creation nor survives it:
// afterwards DB holds only lock.db.
void TestDbSchema::staleUnfinishedFileIsReplaced()
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("DB/lock.db.creating"), "left over from a crash");
    TestDatabase database(0);
    QCOMPARE(CreateLockDatabase(database.settings()).status, DbCreateResult::Created);
    QCOMPARE(QDir(folder.file(QStringLiteral("DB"))).entryList(QDir::Files), QStringList{QStringLiteral("lock.db")});
}

// Three files that are not SQLite databases: INI text, an empty file, and 20 bytes that start like
// an Access database. The explicit size keeps the embedded NUL bytes.
void TestDbSchema::nonDatabaseFileIsNeverOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("[Client Config]\nConnType=0\n");
    // An empty file counts as no database here, although SQLite would open it as an empty one.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("access file") << QByteArray("\0\1\0\0Standard Jet DB\0", 20);
}

// Both creation and the version check must refuse the file, leave its bytes as they were and write
// no Backup_ file. The creation message must name the file's path.
void TestDbSchema::nonDatabaseFileIsNeverOverwritten()
{
    QFETCH(QByteArray, content);
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("DB/lock.db"), content);
    TestDatabase database(0);

    const DbCreateResult created = CreateLockDatabase(database.settings());
    QCOMPARE(created.failure, DbCreateResult::NotADatabase);
    QVERIFY2(created.message.contains(database.settings().sqlitePath()), qPrintable(created.message));
    const DbUpgradeResult upgraded = CheckDatabaseVersion(database.settings());
    QVERIFY(!upgraded.ok);

    QFile file(folder.file(QStringLiteral("DB/lock.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Backup_*")}, QDir::Files), QStringList());
}

// A database holding only a table of its own must be refused without being changed. Which step
// refuses differs by engine, so the message comes from creation when creation fails and from the
// version check otherwise.
void TestDbSchema::foreignDatabaseIsLeftAlone()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    database.createEmpty();
    {
        ScopedDbConnection connection(database.settings());
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        EXEC_OK(connection.database(), QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY)"));
    }
    const DbCreateResult created = CreateLockDatabase(database.settings());
    // The version check runs only after creation reported success.
    const DbUpgradeResult upgraded = created.ok() ? CheckDatabaseVersion(database.settings()) : DbUpgradeResult();
    QVERIFY(!created.ok() || !upgraded.ok);
    const QString message = created.ok() ? upgraded.message : created.message;
    // SQLite expects NotALockDatabase with the settings' description; PostgreSQL expects
    // ForeignTables with the database name.
    QVERIFY2(message
                 == VelText("Database", engine == Engine::Sqlite ? "NotALockDatabase" : "ForeignTables",
                            {engine == Engine::Sqlite ? database.settings().describe()
                                                      : database.settings().databaseName}),
             qPrintable(message));

    ScopedDbConnection connection(database.settings());
    // Afterwards the only table is still invoices, so nothing was created beside it.
    QCOMPARE(DbCatalogue::tables(connection.database(), database.dialect()), QStringList{QStringLiteral("invoices")});
}

// A database stamped one version above CurrentVersion is refused before any upgrade or backup.
void TestDbSchema::newerVersionIsRefused()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    const QString newer = Db::versionText(Db::CurrentVersion + 1);
    {
        ScopedDbConnection connection(database.settings());
        EXEC_OK(connection.database(),
                QStringLiteral("UPDATE systemInfos SET varValue = '%1' WHERE varName = 'DbVersion'").arg(newer));
    }
    const DbUpgradeResult result = CheckDatabaseVersion(database.settings());
    QVERIFY(!result.ok);
    // fromVersion reports the stored version, CurrentVersion + 1, which is 14 while the current
    // text is "0013".
    QCOMPARE(result.fromVersion, Db::CurrentVersion + 1);
    QCOMPARE(result.message, VelText("Database", "NewerVersion",
                                     {database.settings().describe(), newer, Db::versionText(Db::CurrentVersion)}));
    QVERIFY(result.backupPath.isEmpty());
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Backup_*")}, QDir::Files), QStringList());
    ScopedDbConnection connection(database.settings());
    // The stored version is still the newer one, so the refusal wrote nothing.
    QCOMPARE(scalar(connection.database(),
                    QStringLiteral("SELECT varValue FROM systemInfos WHERE varName = 'DbVersion'"))
                 .toString(),
             newer);
}

// dbPath is what the INI holds, and expected is where the database file must end up.
void TestDbSchema::pathsResolveAgainstTheProgramFolder_data()
{
    QTest::addColumn<QString>("dbPath");
    QTest::addColumn<QString>("expected");   // relative to the program folder; empty: refused
    QTest::newRow("default") << QString() << QStringLiteral("DB/lock.db");
    // A Windows-style relative path with backslashes is expected at DB/lock.db, the same file as
    // the default.
    QTest::newRow("windows relative") << QStringLiteral(".\\Db\\lock.db") << QStringLiteral("DB/lock.db");
    QTest::newRow("subfolder") << QStringLiteral("data/hotel.db") << QStringLiteral("data/hotel.db");
    // A path leading out of the program folder is refused as InvalidSettings.
    QTest::newRow("climbs out") << QStringLiteral("..\\..\\etc\\lock.db") << QString();
}

// Moves the working folder to an empty temporary one. Any path resolved against the working folder
// would leave files there, and it must stay empty.
void TestDbSchema::pathsResolveAgainstTheProgramFolder()
{
    QFETCH(QString, dbPath);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    // Another working folder must not matter.
    QTemporaryDir elsewhere;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    // A null dbPath writes no INI at all, so the default path applies.
    if (!dbPath.isNull())
        folder.writeFile(QStringLiteral("Tessaryn.ini"), "[Client Config]\nDbPath=" + dbPath.toUtf8() + "\n");
    // Reads the INI written into the program folder, not one in the working folder.
    const DbSettings settings = DbSettings::fromIni();
    const DbCreateResult created = CreateLockDatabase(settings);
    if (expected.isEmpty()) {
        QCOMPARE(created.failure, DbCreateResult::InvalidSettings);
    } else {
        QVERIFY2(created.status == DbCreateResult::Created, qPrintable(created.message));
        QVERIFY(QFileInfo::exists(folder.file(expected)));
        QVERIFY(CheckDatabaseVersion(settings).ok);
    }
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Restores the working folder for later tests.
    QDir::setCurrent(oldCwd);
}

// With connType 1 the name is used as databaseName. A name holding a semicolon and SQL must be
// refused as InvalidSettings by creation, and the version check must fail as well. The test asks
// for no server.
void TestDbSchema::invalidDatabaseNameIsRefused()
{
    DbSettings settings;
    settings.connType = 1;
    settings.databaseName = QStringLiteral("vorniklock; DROP DATABASE x");
    const DbCreateResult result = CreateLockDatabase(settings);
    QCOMPARE(result.failure, DbCreateResult::InvalidSettings);
    QVERIFY(!CheckDatabaseVersion(settings).ok);
}

QTEST_GUILESS_MAIN(TestDbSchema)
#include "tst_dbschema.moc"
