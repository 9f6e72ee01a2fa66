// The data module: lookup lists, the shared change flag, worker connections
// and moving the program to another database.

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "support/DbTestSupport.h"

#include <QThread>

#include <optional>

// Checks the data module Tdm against fresh databases that each test builds in a temporary program
// folder: its lookup lists, the shared change counter, connections opened on worker threads,
// moving to another database, and the row checks made before storing. Most tests create the schema
// with CreateLockDatabase and connect a Tdm through connectNewDatabase. Tests with engine rows run
// the same body on SQLite and, where a server is available, PostgreSQL. The one test that sets the
// global LockSystemInfo resets it at its end. The macro registers TSwitchKind so it can serve as a
// data-table column read by QFETCH.
Q_DECLARE_METATYPE(TSwitchKind)

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void lookupLists_data();
    void lookupLists();
    void lookupListOfUnknownKindLeavesTheList();
    void changeFlagCountsAcrossWorkstations_data() { addEngineRows(); }
    void changeFlagCountsAcrossWorkstations();
    void changeFlagThatIsNoCounterIsRepaired_data();
    void changeFlagThatIsNoCounterIsRepaired();
    void workerThreadOpensItsOwnConnection();
    void switchMovesConnectionAndDialectTogether();
    void failedSwitchKeepsTheConnection();
    void switchReadsTheOperatorAgain_data();
    void switchReadsTheOperatorAgain();
    void rowChecksBeforeStoring();
};

namespace {
// A new SQLite database in the current program folder, connected to dm.
void connectNewDatabase(Tdm &module, TestDatabase &database)
{
    // Creates the schema first, so the module connects to a finished lock database; the error text
    // from a refused connection becomes the failure message.
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    QString error;
    QVERIFY2(module.ConnectDatabase(database.settings(), &error), qPrintable(error));
}
}

// found is the 1-based position in list of the last entry equal to text, or -1 when none matches.
// In the card-type row, "14" is the thirteenth entry because the seeded types have no 13. In the
// room-type row the two inserted "Suite" titles sit at 5 and 6, and 6 is expected.
void TestDataModule::lookupLists_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("found");
    // clang-format off
    QTest::newRow("operators") << int(liUserList) << QStringLiteral("SYSTEM") << QStringList{QStringLiteral("SYSTEM")} << 1;
    QTest::newRow("room types, repeated title: the last") << int(liRoomType) << QStringLiteral("Suite")
                                                          << QStringList{"0", "1", "2", "3", "Suite", "Suite"} << 6;
    QTest::newRow("card types") << int(liCardType) << QStringLiteral("14") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "14", "15"} << 13;
    // The building inserted with id 9 is listed after the three seeded buildings, which appear by
    // number.
    QTest::newRow("buildings by number") << int(liBuidingType) << QStringLiteral("Annex") << QStringList{"1", "2", "3", "Annex"} << 4;
    // An empty text matches nothing, so a full list still gives -1.
    QTest::newRow("floors, no match") << int(liFloorType) << QString() << QStringList{"1", "2", "3"} << -1;
    // Two rooms share district 7, yet it is listed once.
    QTest::newRow("districts") << int(liDistrictType) << QStringLiteral("7") << QStringList{"7"} << 1;
    QTest::newRow("staff") << int(liStaffer) << QStringLiteral("Lin") << QStringList{"Lin"} << 1;
    // clang-format on
}

// Every row runs on a new SQLite database holding the seed rows plus the inserts below, so each
// expected list is the seed data of its kind with these rows added.
void TestDataModule::lookupLists()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, list);
    QFETCH(int, found);
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    connectNewDatabase(module, database);
    QSqlDatabase db = module.conn();
    EXEC_OK(db, QStringLiteral("INSERT INTO roomtype (title) VALUES ('Suite')"));
    EXEC_OK(db, QStringLiteral("INSERT INTO roomtype (title) VALUES ('Suite')"));
    EXEC_OK(db, QStringLiteral("INSERT INTO building (building_id, building_name) VALUES (9, 'Annex')"));
    EXEC_OK(db, QStringLiteral("INSERT INTO roominfo (room, district) VALUES (101, 7)"));
    EXEC_OK(db, QStringLiteral("INSERT INTO roominfo (room, district) VALUES (102, 7)"));
    EXEC_OK(db, QStringLiteral("INSERT INTO staffer (staffername) VALUES ('Lin')"));

    // Starting from a non-empty list proves that GetDataTypeItems replaces the caller's list
    // rather than appending to it.
    QStringList actual{QStringLiteral("stale")};
    QCOMPARE(module.GetDataTypeItems(kind, actual, text), found);
    QCOMPARE(actual, list);
}

void TestDataModule::lookupListOfUnknownKindLeavesTheList()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    connectNewDatabase(module, database);
    QStringList list{QStringLiteral("kept")};
    // Kind 8 has no list: the call returns -1 and leaves the list untouched, even though its text
    // matches.
    QCOMPARE(module.GetDataTypeItems(8, list, QStringLiteral("kept")), -1);
    QCOMPARE(list, QStringList{QStringLiteral("kept")});
}

// Two connections to one database stand for two workstations. Each write must be visible to the
// other at once, so every Read has to reach the table.
void TestDataModule::changeFlagCountsAcrossWorkstations()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection first(database.settings()), second(database.settings());
    QSqlDatabase a = first.database(), b = second.database();

    // A new database starts the counter at "0" from its seeded row.
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(a), QStringLiteral("0"));
    // Two workstations writing in turn never write the same stamp.
    QStringList stamps;
    for (int i = 0; i < 3; ++i) {
        // Set returns the value it stored, one above what the table held, whichever connection
        // wrote last.
        stamps << Tdm::SetMultiUserUpdateFlag(a);
        QCOMPARE(Tdm::ReadMultiUserUpdateFlag(b), stamps.last());
        stamps << Tdm::SetMultiUserUpdateFlag(b);
        QCOMPARE(Tdm::ReadMultiUserUpdateFlag(a), stamps.last());
    }
    QCOMPARE(stamps, (QStringList{"1", "2", "3", "4", "5", "6"}));

    // A lost row is made again instead of leaving every workstation at "0".
    EXEC_OK(a, QStringLiteral("DELETE FROM MultiUserUpdated"));
    // With the row gone, Read falls back to "0" and Set inserts a row counting on from there.
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(b), QStringLiteral("0"));
    QCOMPARE(Tdm::SetMultiUserUpdateFlag(b), QStringLiteral("1"));
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(a), QStringLiteral("1"));

    // Errors are quiet: no table reads "0" and writes nothing.
    EXEC_OK(a, QStringLiteral("DROP TABLE MultiUserUpdated"));
    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(a), QStringLiteral("0"));
    // Set reports failure with a null string rather than a number.
    QCOMPARE(Tdm::SetMultiUserUpdateFlag(a), QString());
}

// Each engine gets three stored values that cannot be read as a counter: free text, 23 digits that
// overflow a 64-bit integer, and NULL.
void TestDataModule::changeFlagThatIsNoCounterIsRepaired_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("flag");
    for (Engine e : AllEngines) {
        const char *engine = engineName(e);
        QTest::addRow("%s: text", engine) << e << QStringLiteral("12:30 by hand");
        QTest::addRow("%s: too long", engine) << e << QStringLiteral("99999999999999999999999");
        QTest::addRow("%s: null", engine) << e << QString();
    }
}

// A flag that is no counter is reset and counted on, inside the caller's
// transaction, which still commits (PostgreSQL aborts a transaction at its
// first failed statement).
void TestDataModule::changeFlagThatIsNoCounterIsRepaired()
{
    QFETCH(Engine, engine);
    QFETCH(QString, flag);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase database(engine);
    QVERIFY(CreateLockDatabase(database.settings()).ok());
    ScopedDbConnection connection(database.settings());
    QSqlDatabase db = connection.database();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE MultiUserUpdated SET UpdateFlag = ?"));
        // A null QString must be bound as a typed null QVariant so that the column becomes NULL
        // rather than an empty string.
        q.addBindValue(flag.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(flag));
        QVERIFY(q.exec());
    }

    // The statements before and after Set run in one transaction. If the repair left that
    // transaction aborted, the later update or the commit would fail.
    DbTransaction transaction(db);
    EXEC_OK(db, QStringLiteral("UPDATE roominfo SET roomstate = 1 WHERE 1 = 0"));
    // The bad value counts as 0, so the repaired counter's first stamp is "1".
    QCOMPARE(Tdm::SetMultiUserUpdateFlag(db), QStringLiteral("1"));
    EXEC_OK(db, QStringLiteral("UPDATE building SET building_name = 'B1' WHERE building_id = 1"));
    QString error;
    QVERIFY2(transaction.commit(&error), qPrintable(error));

    QCOMPARE(Tdm::ReadMultiUserUpdateFlag(db), QStringLiteral("1"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT building_name FROM building WHERE building_id = 1")).toString(),
             QStringLiteral("B1"));
    // Once repaired, the column counts normally.
    QCOMPARE(Tdm::SetMultiUserUpdateFlag(db), QStringLiteral("2"));
    // The repair is recorded in today's debug log with the words "no counter".
    QFile log(DebugLog.fileForDate(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("no counter"));
}

// The thread does not use the module's connection. It opens its own ScopedDbConnection from a copy
// of the settings, and its writes land in the same database the module reads.
void TestDataModule::workerThreadOpensItsOwnConnection()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    connectNewDatabase(module, database);

    const DbSettings settings = module.settings();   // copied before the thread starts
    bool opened = false, refused = false, stored = false;
    // The lambda captures the flags by reference; they are read only after wait() returns, when
    // the thread has finished.
    QThread *worker = QThread::create([&] {
        ScopedDbConnection connection(settings);
        opened = connection.isOpen();
        QSqlQuery q(connection.database());
        refused = !q.exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES ('X', 'p', 99)"));
        stored = q.exec(QStringLiteral("INSERT INTO roominfo (room) VALUES (301)"));
    });
    worker->start();
    // Waits at most 30 seconds, and the thread object is deleted only after it has stopped.
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(opened);
    QVERIFY(refused);   // foreign keys are enforced on workers' connections too
    QVERIFY(stored);
    QCOMPARE(rowCount(module.conn(), QStringLiteral("roominfo")), 1);
}

// Needs a PostgreSQL server. The module starts on SQLite and must end on PostgreSQL, with driver,
// dialect and settings all changed by one switch that emits connectionChanged once.
void TestDataModule::switchMovesConnectionAndDialectTogether()
{
    REQUIRE_POSTGRES();
    TempProgramFolder folder;
    TestDatabase local(0), server(1);
    Tdm module;
    // Constructing a Tdm makes it the global dm.
    QCOMPARE(dm, &module);
    connectNewDatabase(module, local);
    QCOMPARE(module.dialect().kind(), SqlDialect::Sqlite);
    int changes = 0;
    connect(&module, &Tdm::connectionChanged, this, [&] { ++changes; });

    QString message;
    QVERIFY2(module.SwitchDatabase(server.settings(), TSwitchKind::OtherDatabase, &message), qPrintable(message));
    QCOMPARE(changes, 1);
    QCOMPARE(module.dialect().kind(), SqlDialect::Postgres);
    QCOMPARE(module.conn().driverName(), QStringLiteral("QPSQL"));
    QCOMPARE(module.settings().databaseName, server.settings().databaseName);
    QVERIFY(server.exists());   // made on the way
    // The counter on the new database starts fresh, so the first Set gives "1".
    QCOMPARE(module.SetMultiUserUpdateFlag(), QStringLiteral("1"));
}

// The operator who logged on to one database is nobody on another the
// connection dialog moves the program to, whoever that database knows by his
// name: a logon there must come first. On a restored copy of the database he
// is who the copy says he is: his group there (its number may mean other
// rights) and card rule, or nobody. The window that re-reads on
// connectionChanged() already sees it.
void TestDataModule::switchReadsTheOperatorAgain_data()
{
    addEngineColumn();
    QTest::addColumn<TSwitchKind>("kind");
    QTest::addColumn<int>("groupThere");   // 0: no operator of that name there
    QTest::addColumn<bool>("kept");
    for (Engine e : AllEngines) {
        QTest::addRow("%s: another database where he is an administrator", engineName(e))
            << e << TSwitchKind::OtherDatabase << 1 << false;
        QTest::addRow("%s: another database without him", engineName(e))
            << e << TSwitchKind::OtherDatabase << 0 << false;
        // Only a restored file that knows the same operator keeps him, now with group 3 taken from
        // that file.
        QTest::addRow("%s: restored, in another group", engineName(e)) << e << TSwitchKind::RestoredFile << 3 << true;
        QTest::addRow("%s: restored, not an operator there", engineName(e))
            << e << TSwitchKind::RestoredFile << 0 << false;
    }
}

// The local database gets group 2 ('Desk', after the seeded group 1) and operator desk in it
// without the card rule. The other database gives desk group groupThere with MustHaveCard 1, so a
// kept operator must show both values from there.
void TestDataModule::switchReadsTheOperatorAgain()
{
    QFETCH(Engine, engine);
    QFETCH(TSwitchKind, kind);
    QFETCH(int, groupThere);
    QFETCH(bool, kept);
    REQUIRE_ENGINE(engine);
    TempProgramFolder folder;
    TestDatabase local(0);
    Tdm module;
    connectNewDatabase(module, local);
    EXEC_OK(module.conn(), QStringLiteral("INSERT INTO groups (groupname) VALUES ('Desk')"));
    EXEC_OK(module.conn(),
            QStringLiteral("INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES ('desk', 'x', 2, 0)"));
    // On SQLite the other database is a second file, DB/branch.db, in the same folder; on
    // PostgreSQL a separate server database replaces those settings.
    std::optional<TestDatabase> server;
    DbSettings other = local.settings();
    other.dbPath = QStringLiteral("DB/branch.db");
    if (engine == Engine::Postgres)
        other = server.emplace(engine).settings();
    QVERIFY(CreateLockDatabase(other).ok());
    {
        ScopedDbConnection connection(other);
        // Night and Manager follow the seeded group, so groupThere 1 or 3 names an existing group
        // for the operator row's foreign key.
        for (const char *group : {"Night", "Manager"})
            EXEC_OK(connection.database(), QStringLiteral("INSERT INTO groups (groupname) VALUES ('%1')").arg(group));
        if (groupThere)
            EXEC_OK(connection.database(),
                    QStringLiteral("INSERT INTO operator (ID, pass, groupid, MustHaveCard) VALUES ('desk', 'x', %1, 1)")
                        .arg(groupThere));
    }
    // These values play the logon on the local database.
    LockSystemInfo.MakeUser = QStringLiteral("desk");
    LockSystemInfo.GroupID = 2;
    LockSystemInfo.MustHaveCardOut = false;
    QStringList seenBySignal;
    // The handler records the logon state at the moment the signal fires, which proves the
    // operator is rechecked before connectionChanged is emitted.
    connect(&module, &Tdm::connectionChanged, this,
            [&] { seenBySignal << LockSystemInfo.MakeUser + u'/' + QString::number(LockSystemInfo.GroupID); });

    QString message;
    TOperatorRecheck check;
    QVERIFY2(module.SwitchDatabase(other, kind, &message, {}, &check), qPrintable(message));
    // A kept operator gives, for example, "desk/3"; a lost one has the name cleared and group 0,
    // giving "/0".
    const QString expected = kept ? QStringLiteral("desk/%1").arg(groupThere) : QStringLiteral("/0");
    QCOMPARE(seenBySignal, QStringList{expected});
    QCOMPARE(LockSystemInfo.MakeUser + u'/' + QString::number(LockSystemInfo.GroupID), expected);
    QCOMPARE(LockSystemInfo.MustHaveCardOut, kept);
    // The recheck names the operator it looked for, whether or not he was kept.
    QCOMPARE(check.operatorId, QStringLiteral("desk"));
    QCOMPARE(check.kept, kept);
    QVERIFY(check.lost() != kept);
    // Resets the global logon so that later tests start logged off.
    LockSystemInfo = TLockSystemInfo();
}

// A file at the target path that is no database makes the switch fail with the NotADatabase text,
// naming that path in native separators. The module stays on its old connection and settings, and
// the counter read shows it still answers queries.
void TestDataModule::failedSwitchKeepsTheConnection()
{
    TempProgramFolder folder;
    TestDatabase database(0);
    Tdm module;
    connectNewDatabase(module, database);
    folder.writeFile(QStringLiteral("DB/other.db"), "not a database");
    DbSettings other = database.settings();
    other.dbPath = QStringLiteral("DB/other.db");

    QString message;
    QVERIFY(!module.SwitchDatabase(other, TSwitchKind::OtherDatabase, &message));
    QCOMPARE(message, VelText("Database", "NotADatabase",
                              {QDir::toNativeSeparators(folder.file(QStringLiteral("DB/other.db")))}));
    QVERIFY(module.isConnected());
    QCOMPARE(module.settings().dbPath, database.settings().dbPath);
    QCOMPARE(module.ReadMultiUserUpdateFlag(), QStringLiteral("0"));
}

// Each call leaves exactly one required value empty or null and expects its own nonzero message
// number, while a complete row gives 0. These static checks need no database.
void TestDataModule::rowChecksBeforeStoring()
{
    QCOMPARE(Tdm::OperatorRowProblem(QString(), QStringLiteral("p"), 1), 169);
    QCOMPARE(Tdm::OperatorRowProblem(QStringLiteral("ANN"), QString(), 1), 170);
    QCOMPARE(Tdm::OperatorRowProblem(QStringLiteral("ANN"), QStringLiteral("p"), QVariant()), 171);
    QCOMPARE(Tdm::OperatorRowProblem(QStringLiteral("ANN"), QStringLiteral("p"), 2), 0);
    QCOMPARE(Tdm::PacketInfoRowProblem(QVariant()), 156);
    QCOMPARE(Tdm::PacketInfoRowProblem(7), 0);
    QVERIFY(Tdm::RoomTypeTitleMissing(QString()));
    QVERIFY(!Tdm::RoomTypeTitleMissing(QStringLiteral("Suite")));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
