// Operators, permission groups, room limits and password changes on SQLite
// and PostgreSQL: who may change what, what a refused or failed change
// leaves behind, and that no password is ever stored as typed.

#include "support/Engines.h"
#include "support/HotelCache.h"
#include "support/LookupFixture.h"
#include "hotel/GroupRights.h"
#include "hotel/RoomPermission.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/PasswordHash.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "records/Operators.h"
#include "records/PermissionGroups.h"

#include <QtTest>

namespace {

namespace G = Db::Groups;

// Groups: 1 administrators (seeded), 2 "Desk" (a row gives it rights),
// 3 "Night" without rights, 4 "Spare" without members. Operators: SYSTEM
// and "boss" (group 1), "clerk" (2), "night" (3). The fixture hotel's rooms.
void stockPersonnel(LookupFixture &f)
{
    // Numbered by the engine (2, 3, 4), so a group added later takes the next number.
    for (const char *name : {"Desk", "Night", "Spare"})
        f.exec(QStringLiteral("INSERT INTO groups (groupname) VALUES (?)"), {QLatin1String(name)});
    // The query returns the ID of 'Spare', not a row count; comparing it to 4 checks that the
    // engine numbered the three inserts 2, 3 and 4 after the seeded administrators' group, since
    // every test below names groups by these numbers.
    QCOMPARE(f.count(QStringLiteral("SELECT ID FROM groups WHERE groupname = 'Spare'")), 4);
    // One hash serves all three operators, so boss, clerk and night all start with the password
    // "pw"; later checks that night's stored hash still matches "pw" prove his row was not
    // touched.
    const QString hash = PasswordHash::hash(QStringLiteral("pw"));
    // Putting boss in group 1 makes a second administrator beside SYSTEM, which is why the refusal
    // checks expect two operators in group 1 and four operator rows in all.
    for (const auto &[id, group] : {std::pair{"boss", 1}, std::pair{"clerk", 2}, std::pair{"night", 3}})
        f.exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid) VALUES (?, ?, ?)"),
               {QLatin1String(id), hash, group});
}

// From here on the operator works: the services read his rights themselves.
void logOnAs(LookupFixture &f, const QString &id)
{
    // Writes the global logon state in place, so every service built after this call acts as this
    // operator; init and cleanup set it back to SYSTEM so no test inherits another's operator.
    LockSystemInfo.MakeUser = id;
    // The group comes from the operator row itself, so a test cannot log on with a group its
    // operator lacks; an unknown ID gives a null scalar, which toInt turns into 0.
    LockSystemInfo.GroupID = f.scalar(QStringLiteral("SELECT groupid FROM operator WHERE ID = ?"), {id}).toInt();
}

// One tick per right the service offers, all set, so the list has the length that the networked
// and the standalone services each expect.
QList<bool> allRights(const PermissionGroupService &groups) { return QList<bool>(groups.offeredRights().size(), true); }

// A missing operator yields a default row with an empty ID and a null group rather than failing
// here, so callers see the absence in their own comparisons.
TOperatorRow stored(LookupFixture &f, const QString &id)
{
    return OperatorService(f.db()).find(id).value_or(TOperatorRow());
}

// Reads the raw pass column past OperatorService, so tests see exactly what was stored, whether a
// hash or text as typed.
QString storedPass(LookupFixture &f, const QString &id)
{
    return f.scalar(QStringLiteral("SELECT pass FROM operator WHERE ID = ?"), {id}).toString();
}

}

// Most tests run once per engine on one stocked hotel per engine kept in FHotels; the SHARED_HOTEL
// transaction that is never committed undoes each test's writes, so every test starts from the
// state stockPersonnel leaves.
class TestPersonnel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterLanguageResources();
        // Throwaway databases: hashes at the cheapest cost.
        PasswordHash::setHashCost(TPasswordHashCost::lowest());
    }
    // Resetting before and after each run means a test that fails between logOnAs and its end
    // still leaves the next one logged on as SYSTEM.
    void init() { logOnAsSystem(); }
    void cleanup() { logOnAsSystem(); }
    // Each test with a _data partner runs once per row that partner adds, and init and cleanup
    // wrap every one of those runs; rightsTableNamesEveryRightOnce has no data function and
    // touches no database.
    void rightsDecideWhoMayChangeWhat_data();
    void rightsDecideWhoMayChangeWhat();
    void rightsTableNamesEveryRightOnce();
    void nobodyGivesWhatHeLacks_data();
    void nobodyGivesWhatHeLacks();
    void groupInUseIsNotDeleted_data() { addEngineRows(); }
    void groupInUseIsNotDeleted();
    void roomLimitsAreReplacedWhole_data() { addEngineRows(); }
    void roomLimitsAreReplacedWhole();
    void passwordChange_data();
    void passwordChange();
    void editorStoresOnlyHashes_data() { addEngineRows(); }
    void editorStoresOnlyHashes();
    void networkLockRightOnlyWithNetworkLocks_data() { addEngineRows(); }
    void networkLockRightOnlyWithNetworkLocks();

private:
    // The whole struct is replaced first, so no field an earlier test set besides MakeUser and
    // GroupID carries over.
    static void logOnAsSystem()
    {
        LockSystemInfo = TLockSystemInfo();
        LockSystemInfo.MakeUser = SystemOperator;
        LockSystemInfo.GroupID = AdministratorGroup;
    }

    // The lambda builds and stocks a hotel; FHotels.hotel(engine) hands one out per engine, and a
    // null result stops the test at the QVERIFY in SHARED_HOTEL.
    HotelCache FHotels{[](LookupFixture &f) {
        f.buildHotel();
        stockPersonnel(f);
    }};
};

// The hotel of the engine, shared by the test functions; each works inside
// one transaction that is never committed, so what it stores goes when it
// ends (the changes under test join that transaction).
#define SHARED_HOTEL(f)                             \
    QFETCH(Engine, engine);                         \
    REQUIRE_ENGINE(engine);                         \
    LookupFixture *shared_ = FHotels.hotel(engine); \
    QVERIFY(shared_);                               \
    LookupFixture &f = *shared_;                    \
    Sql::Transaction rolledBack(f.db())

// A hotel of its own, for a test whose failing statement would spoil a
// shared transaction.
#define FRESH_HOTEL(f)       \
    QFETCH(Engine, engine);  \
    LookupFixture f;         \
    OPEN_FIXTURE(f, engine); \
    f.buildHotel();          \
    stockPersonnel(f)

// Each row pairs an actor with the rights columns set on Desk, clerk's group 2, a change handled
// by name in the test, and whether it must go through; the administrators boss and SYSTEM need no
// Desk rights.
void TestPersonnel::rightsDecideWhoMayChangeWhat_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QStringList>("deskRights");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("allowed");

    // These are column names of the groups table, written to 1 on group 2 before the change is
    // tried.
    const QStringList operators{QStringLiteral("operatormanage")};
    const QStringList groups{QStringLiteral("Groups")};
    const QStringList none;
    struct Row {
        const char *name, *actor;
        QStringList rights;
        const char *change;
        bool allowed;
    };
    // The change strings must match the branches in rightsDecideWhoMayChangeWhat exactly; an
    // unmatched one ends the run with "unknown change".
    const Row rows[] = {
        {"clerk with the operator right adds an operator", "clerk", operators, "add operator", true},
        {"clerk without it adds none", "clerk", none, "add operator", false},
        {"clerk puts nobody into the administrators", "clerk", operators, "add administrator", false},
        {"clerk sets no other operator's password", "clerk", operators, "password of night", false},
        {"clerk sets his own password only where the old one is asked", "clerk", operators, "own password", false},
        {"clerk leaves an administrator's row alone", "clerk", operators, "rename boss", false},
        {"clerk promotes himself to no administrator", "clerk", operators, "own group 1", false},
        {"clerk moves himself into no other group", "clerk", operators, "own group 3", false},
        {"clerk moves another operator into another group", "clerk", operators, "night to group 4", true},
        {"clerk deletes no administrator", "clerk", operators, "delete boss", false},
        {"clerk deletes another operator", "clerk", operators, "delete night", true},
        {"clerk with only the group right gives no other right", "clerk", groups, "rights of 3", false},
        {"clerk gives no room his group lacks", "clerk", groups, "rooms of 3", false},
        {"clerk never edits his own group's rights", "clerk", groups, "rights of 2", false},
        {"clerk never edits his own group's rooms", "clerk", groups, "rooms of 2", false},
        {"clerk without the group right edits no rights", "clerk", operators, "rights of 3", false},
        {"clerk without the group right edits no rooms", "clerk", operators, "rooms of 3", false},
        {"clerk adds no group", "clerk", groups, "add group", false},
        {"clerk deletes no group", "clerk", groups, "delete group 4", false},
        {"administrator puts an operator into the administrators", "boss", none, "add administrator", true},
        {"administrator sets another operator's password", "boss", none, "password of night", true},
        {"administrator edits a group's rooms", "boss", none, "rooms of 3", true},
        {"administrator other than SYSTEM adds no group", "boss", none, "add group", false},
        {"SYSTEM adds a group", "SYSTEM", none, "add group", true},
        {"SYSTEM deletes an unused group", "SYSTEM", none, "delete group 4", true},
        {"nobody changes the administrators' rights", "SYSTEM", none, "rights of 1", false},
        {"nobody deletes the administrators", "SYSTEM", none, "delete group 1", false},
        {"SYSTEM keeps his group", "SYSTEM", none, "SYSTEM to group 3", false},
    };
    // Every row runs on every engine; the engine name leads the row name so the rows stay
    // distinct.
    for (Engine e : AllEngines)
        for (const Row &row : rows)
            QTest::newRow(
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engineName(e)), QLatin1String(row.name))))
                << e << QString::fromLatin1(row.actor) << row.rights << QString::fromLatin1(row.change) << row.allowed;
}

void TestPersonnel::rightsDecideWhoMayChangeWhat()
{
    QFETCH(QString, actor);
    QFETCH(QStringList, deskRights);
    QFETCH(QString, change);
    QFETCH(bool, allowed);
    SHARED_HOTEL(f);
    // Column names cannot be bound parameters, so the name is formatted into the statement;
    // checking it against the schema first makes a misspelt row fail here instead of as an SQL
    // error.
    for (const QString &column : deskRights) {
        QVERIFY(Db::LockSchema().table(QStringLiteral("groups"))->column(column));
        f.exec(QStringLiteral("UPDATE groups SET %1 = 1 WHERE ID = 2").arg(column));
    }

    // Logs on after Desk's rights are written and before the services are built, so both services
    // act as the actor with the rights this row gives.
    logOnAs(f, actor);
    OperatorService operators(f.db());
    // The false flag builds the standalone service, which offers one right fewer than the rights
    // table, as networkLockRightOnlyWithNetworkLocks shows.
    PermissionGroupService groups(f.db(), false);
    // A new row carries only its ID and group, everything else left default.
    auto newOperator = [](const char *id, int group) {
        TOperatorRow row;
        row.ID = QLatin1String(id);
        row.GroupId = group;
        return row;
    };
    // Starts from the stored row, so the group is the only field that differs from the table.
    auto withGroup = [&](const QString &id, int group) {
        TOperatorRow row = stored(f, id);
        row.GroupId = group;
        return row;
    };
    TPersonnelOutcome outcome;
    // In these calls save takes the ID of the row being edited, empty for a new operator, and a
    // password, empty to leave the stored one as it is.
    if (change == QLatin1String("add operator"))
        outcome = operators.save(newOperator("newbie", 3), QString(), QStringLiteral("pw"));
    else if (change == QLatin1String("add administrator"))
        outcome = operators.save(newOperator("newboss", 1), QString(), QStringLiteral("pw"));
    else if (change == QLatin1String("password of night"))
        outcome = operators.save(stored(f, QStringLiteral("night")), QStringLiteral("night"), QStringLiteral("new"));
    else if (change == QLatin1String("own password"))
        outcome = operators.save(stored(f, actor), actor, QStringLiteral("new"));
    else if (change == QLatin1String("rename boss")) {
        // Only the staffer name changes, yet a clerk must still be refused because the row belongs
        // to an administrator.
        TOperatorRow boss = stored(f, QStringLiteral("boss"));
        boss.Staffer = QStringLiteral("Renamed");
        outcome = operators.save(boss, QStringLiteral("boss"), QString());
    } else if (change.startsWith(QLatin1String("own group ")))
        outcome = operators.save(withGroup(actor, change.mid(10).toInt()), actor, QString());
    else if (change == QLatin1String("night to group 4"))
        outcome = operators.save(withGroup(QStringLiteral("night"), 4), QStringLiteral("night"), QString());
    else if (change == QLatin1String("SYSTEM to group 3"))
        outcome = operators.save(withGroup(QStringLiteral("SYSTEM"), 3), QStringLiteral("SYSTEM"), QString());
    else if (change == QLatin1String("delete boss"))
        outcome = operators.remove(QStringLiteral("boss"));
    else if (change == QLatin1String("delete night"))
        outcome = operators.remove(QStringLiteral("night"));
    else if (change.startsWith(QLatin1String("rights of ")))
        outcome = groups.storeRights(change.mid(10).toInt(), allRights(groups));
    else if (change.startsWith(QLatin1String("rooms of ")))
        outcome = groups.storeRoomLimits(change.mid(9).toInt(), {101, 102});
    else if (change == QLatin1String("add group"))
        outcome = groups.addGroup(QStringLiteral("Laundry"), QString());
    else if (change.startsWith(QLatin1String("delete group ")))
        outcome = groups.deleteGroup(change.mid(13).toInt());
    else
        QFAIL("unknown change");
    // detail carries a database error text, as roomLimitsAreReplacedWhole shows; a refusal has to
    // arrive as a key, never as a failed statement.
    QVERIFY2(outcome.detail.isEmpty(), qPrintable(outcome.detail));
    QCOMPARE(outcome.ok(), allowed);
    // Every refusal names its reason through a non-null key.
    if (!allowed)
        QVERIFY(outcome.key);

    // What was refused left the tables as they were.
    if (!allowed) {
        // The counts are the state stockPersonnel left: operators SYSTEM, boss, clerk and night,
        // groups 1 to 4, no room limits and two administrators; a change that slipped past its
        // refusal would move one of them before the transaction is undone.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM operator")), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM groups")), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM operator WHERE groupid = 1")), 2);
        QVERIFY(OperatorPassword::matches(storedPass(f, QStringLiteral("night")), QStringLiteral("pw")));
        QCOMPARE(stored(f, QStringLiteral("boss")).Staffer, QString());
        QCOMPARE(stored(f, QStringLiteral("SYSTEM")).GroupId.toInt(), 1);
        QCOMPARE(stored(f, QStringLiteral("clerk")).GroupId.toInt(), 2);
        // checkin is among the rights allRights ticks, so group 3 holding it would show that a
        // refused rights change was stored anyway.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE ID = 3 AND checkin = 1")), 0);
    }
}

void TestPersonnel::nobodyGivesWhatHeLacks_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("change");
    // An empty refusal means the change must succeed; otherwise it is the key outcome.key has to
    // carry.
    QTest::addColumn<QString>("refusal");   // [Personnel] key; empty: done

    // "clerk" (group 2) holds the operator and group rights, check-in and
    // rooms 101 and 102. Group 3 ("Night", with the operator "night") and
    // group 4 ("Spare") start with nothing.
    const QString cards = QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, makeuser, inputtime) "
                                         "VALUES ('0A0B0C0D', 1, '%1', '2026-01-02 10:00:00')");
    // Each of these statements puts an operator name, the %1, into a record table without any
    // operator row of that name existing.
    const QString stays =
        QStringLiteral("INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, inputuser, "
                       "inputtime) VALUES (101, '0A0B0C0D', '2026-01-02 10:00:00', "
                       "'2026-01-03 12:00:00', '%1', '2026-01-02 10:00:00')");
    const QString bookings =
        QStringLiteral("INSERT INTO group_checkin_rec (rec_id, room, add_user) VALUES (1, 101, '%1')");
    // %1 is the Rom, formatted without quotes so NULL stays an SQL null while a card number brings
    // its own quotes; the rows expect the Holder of a row without a Rom to count as an operator's
    // name and one with a card number not to.
    const QString switched =
        QStringLiteral("INSERT INTO NetworkSwitchOperator (Room, Rom, Holder) VALUES (101, %1, '%2')");
    // mastercard is a right that Desk, clerk's group, is never given, so setting it on a group
    // gives that group a right clerk lacks.
    const QString mastercardTo = QStringLiteral("UPDATE groups SET mastercard = 1 WHERE ID = %1");
    // %1 is the room and %2 the group; room 103 is outside Desk's rooms 101 and 102.
    const QString roomTo = QStringLiteral("INSERT INTO OperatorRoomLimit (room, GroupID) VALUES (%1, %2)");
    // before holds SQL run while SYSTEM is still logged on, so its rows exist before the actor's
    // change is checked.
    struct Row {
        const char *name, *actor;
        QStringList before;
        const char *change, *refusal;
    };
    // clang-format off
    const Row rows[] = {
        // Rights of a group.
        {"a right he holds is given", "clerk", {}, "rights of 3: checkin", ""},
        {"a right he lacks is not", "clerk", {}, "rights of 3: checkin mastercard", "RightNotHeld"},
        {"every right is not", "clerk", {}, "every right of 3", "RightNotHeld"},
        {"a right he lacks is kept", "clerk", {mastercardTo.arg(3)}, "rights of 3: checkin mastercard", ""},
        {"a right he lacks is taken away", "clerk", {mastercardTo.arg(3)}, "rights of 3:", ""},
        {"the administrators give every right", "boss", {}, "every right of 3", ""},
        // Rooms of a group.
        {"a room of his group is given", "clerk", {}, "rooms of 3: 101", ""},
        {"a room his group lacks is not", "clerk", {}, "rooms of 3: 101 103", "RoomNotHeld"},
        {"a room his group lacks is kept", "clerk", {roomTo.arg(103).arg(3)}, "rooms of 3: 101 103", ""},
        {"a room his group lacks is taken away", "clerk", {roomTo.arg(103).arg(3)}, "rooms of 3:", ""},
        {"the administrators give any room", "boss", {}, "rooms of 3: 103 104", ""},
        // Operators into groups: a new one with a password of his choosing,
        // or one moved from another group.
        {"new operator into a group he holds", "clerk", {roomTo.arg(101).arg(3)}, "new op into 3", ""},
        {"new operator into a group with a right he lacks", "clerk", {mastercardTo.arg(3)}, "new op into 3", "GroupNotHeld"},
        {"new operator into a group with a room he lacks", "clerk", {roomTo.arg(103).arg(3)}, "new op into 3", "GroupNotHeld"},
        {"operator moved into a group with a right he lacks", "clerk", {mastercardTo.arg(4)}, "move night into 4", "GroupNotHeld"},
        {"operator moved out of a group with a right he lacks", "clerk", {mastercardTo.arg(3)}, "move night into 4", ""},
        {"the administrators put anyone anywhere", "boss", {mastercardTo.arg(4), roomTo.arg(103).arg(4)}, "move night into 4", ""},
        // Names the records carry.
        {"an operator without records is renamed", "clerk", {}, "rename night to nightly", ""},
        {"an operator with issued cards keeps his ID", "clerk", {cards.arg(QLatin1String("night"))}, "rename night to nightly", "NameKept"},
        {"an operator with stays keeps his ID", "clerk", {stays.arg(QLatin1String("night"))}, "rename night to nightly", "NameKept"},
        {"an administrator renames no operator with records", "SYSTEM", {cards.arg(QLatin1String("night"))}, "rename night to nightly", "NameKept"},
        {"the name of his cards is not taken by a new operator", "clerk", {cards.arg(QLatin1String("gone"))}, "new gone into 3", "NameInRecords"},
        {"nor of his stays", "clerk", {stays.arg(QLatin1String("gone"))}, "new gone into 3", "NameInRecords"},
        {"nor of his group bookings", "clerk", {bookings.arg(QLatin1String("gone"))}, "new gone into 3", "NameInRecords"},
        {"nor of his power switching", "clerk", {switched.arg(QLatin1String("NULL"), QLatin1String("gone"))}, "new gone into 3", "NameInRecords"},
        {"nor written otherwise", "clerk", {cards.arg(QLatin1String("Gone"))}, "new gone into 3", "NameInRecords"},
        {"nor by a renamed operator", "clerk", {cards.arg(QLatin1String("gone"))}, "rename night to gone", "NameInRecords"},
        {"nor by an administrator", "boss", {cards.arg(QLatin1String("gone"))}, "new gone into 3", "NameInRecords"},
        {"a card holder's name is free", "clerk", {switched.arg(QLatin1String("'0A0B0C0D'"), QLatin1String("gone"))}, "new gone into 3", ""},
    };
    // clang-format on
    for (Engine e : AllEngines)
        for (const Row &row : rows)
            QTest::newRow(
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engineName(e)), QLatin1String(row.name))))
                << e << QString::fromLatin1(row.actor) << row.before << QString::fromLatin1(row.change)
                << QString::fromLatin1(row.refusal);
}

void TestPersonnel::nobodyGivesWhatHeLacks()
{
    QFETCH(QString, actor);
    QFETCH(QStringList, before);
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    SHARED_HOTEL(f);
    // Desk's rights and rooms are set here rather than in the rows, so every row starts from the
    // state the data function's comment describes.
    f.exec(QStringLiteral("UPDATE groups SET operatormanage = 1, Groups = 1, checkin = 1 WHERE ID = 2"));
    for (int room : {101, 102})
        f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (room, GroupID) VALUES (?, 2)"), {room});
    for (const QString &sql : before)
        f.exec(sql);
    // Both lambdas read afresh on each call, so the values after a refused change can be compared
    // to those taken just below.
    const auto rightsOf3 = [&] { return PermissionGroupService(f.db(), false).groupRights(3); };
    const auto roomsOf3 = [&] {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit WHERE GroupID = 3"));
    };
    const QList<bool> rightsBefore = rightsOf3();
    const int roomsBefore = roomsOf3();
    // Taken while SYSTEM is still logged on, before the actor's own services are built.
    const QList<TOperatorRow> operatorsBefore = OperatorService(f.db()).operators();

    logOnAs(f, actor);
    OperatorService operators(f.db());
    PermissionGroupService groups(f.db(), false);
    // "rights of 3: checkin mastercard" splits into rights, of, 3:, checkin and mastercard, so
    // words.mid(3) holds the column names and "rights of 3:" names none, clearing every tick; in
    // "new gone into 3" words[1] is the ID and words[3] the group.
    const QStringList words = change.split(u' ', Qt::SkipEmptyParts);
    TPersonnelOutcome outcome;
    if (change.startsWith(QLatin1String("rights of 3:"))) {
        QList<bool> ticks(groups.offeredRights().size(), false);
        // Names are matched case-insensitively against the field name of each offered right, so a
        // row may spell a column in any case.
        for (const QString &column : words.mid(3))
            for (int i = 0; i < ticks.size(); ++i)
                if (Db::fieldName(groups.offeredRights()[i].column).compare(column, Qt::CaseInsensitive) == 0)
                    ticks[i] = true;
        // Each named column must tick exactly one offered right: for checkin and mastercard two
        // ticks, else a right is missing from the offer or misspelt.
        QCOMPARE(ticks.count(true), words.size() - 3);
        outcome = groups.storeRights(3, ticks);
    } else if (change == QLatin1String("every right of 3")) {
        outcome = groups.storeRights(3, allRights(groups));
    } else if (change.startsWith(QLatin1String("rooms of 3:"))) {
        QList<int> rooms;
        for (const QString &room : words.mid(3))
            rooms << room.toInt();
        outcome = groups.storeRoomLimits(3, rooms);
    } else if (words.value(0) == QLatin1String("new")) {
        TOperatorRow row;
        row.ID = words[1];
        row.GroupId = words[3].toInt();
        outcome = operators.save(row, QString(), QStringLiteral("chosen"));
    } else if (words.value(0) == QLatin1String("move")) {
        TOperatorRow row = stored(f, words[1]);
        row.GroupId = words[3].toInt();
        outcome = operators.save(row, words[1], QString());
    } else if (words.value(0) == QLatin1String("rename")) {
        TOperatorRow row = stored(f, words[1]);
        row.ID = words[3];
        outcome = operators.save(row, words[1], QString());
    } else {
        QFAIL("unknown change");
    }
    QVERIFY2(outcome.detail.isEmpty(), qPrintable(outcome.detail));
    // A null key becomes an empty string, so a change that went through compares equal to the
    // empty refusal.
    QCOMPARE(QLatin1String(outcome.key ? outcome.key : ""), refusal);
    if (refusal.isEmpty())
        return;
    // A refusal names what it refuses in a text of its own and changes nothing.
    QVERIFY(!outcome.message().isEmpty());
    // A leftover %s would mean the refusal text was shown with its placeholder unfilled.
    QVERIFY(!outcome.message().contains(QLatin1String("%s")));
    // Rights and room count of group 3, and every operator's ID and group, must equal the
    // snapshot; this relies on operators() listing rows in the same order on both calls.
    QCOMPARE(rightsOf3(), rightsBefore);
    QCOMPARE(roomsOf3(), roomsBefore);
    const QList<TOperatorRow> operatorsAfter = OperatorService(f.db()).operators();
    QCOMPARE(operatorsAfter.size(), operatorsBefore.size());
    for (qsizetype i = 0; i < operatorsAfter.size(); ++i) {
        QCOMPARE(operatorsAfter[i].ID, operatorsBefore[i].ID);
        QCOMPARE(operatorsAfter[i].GroupId, operatorsBefore[i].GroupId);
    }
}

void TestPersonnel::rightsTableNamesEveryRightOnce()
{
    // The editor's list and the schema's right columns are one set, and the
    // language list names each entry.
    const std::span<const TGroupRight> table = GroupRightTable();
    // Both sides are lower-cased, so only differences of spelling, not of case, make the sets
    // differ.
    QSet<QString> columns;
    for (const TGroupRight &right : table)
        columns << Db::fieldName(right.column).toLower();
    QSet<QString> declared;
    for (Db::Name column : Db::groupRightColumns())
        declared << Db::fieldName(column).toLower();
    QCOMPARE(columns, declared);
    // Equal sizes show no column appears twice in the table, since a duplicate would make the set
    // smaller than the span.
    QCOMPARE(qsizetype(table.size()), qsizetype(columns.size()));
    // Each language must name one menu entry per right in the table.
    for (int lcid : {2052, 1033}) {
        TVelLanguage language;
        language.SetLanguageID(lcid);
        QCOMPARE(language.SystemMenu().size(), qsizetype(table.size()));
    }
    // Without network locks one right fewer is offered; networkLockRightOnlyWithNetworkLocks shows
    // it is NetworkLockParameterset.
    QCOMPARE(OfferedGroupRights(false).size() + 1, qsizetype(table.size()));
    // RightOfAction maps an action name to the right column that guards it; A_ChangPass is guarded
    // by none, so the result tests false.
    QVERIFY(RightOfAction(QStringLiteral("mi_GuestLeave")) == G::checkout);
    QVERIFY(RightOfAction(QStringLiteral("A_Groups")) == G::Groups);
    QVERIFY(!RightOfAction(QStringLiteral("A_ChangPass")));
}

void TestPersonnel::groupInUseIsNotDeleted()
{
    SHARED_HOTEL(f);
    PermissionGroupService groups(f.db(), false);
    // Group 3 gets two room limits so the later delete has rows of its own to take with it.
    QVERIFY(groups.storeRoomLimits(3, {101, 103}).ok());

    // night is still in group 3, so the delete must be refused as a key with no database error.
    const TPersonnelOutcome inUse = groups.deleteGroup(3);
    QVERIFY(!inUse.ok());
    QCOMPARE(QLatin1String(inUse.key), QLatin1String("GroupInUse"));
    QVERIFY(inUse.detail.isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE ID = 3")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit WHERE GroupID = 3")), 2);

    // Once nobody is in it, the group goes with its room limits.
    f.exec(QStringLiteral("UPDATE operator SET groupid = 4 WHERE groupid = 3"));
    QVERIFY(groups.deleteGroup(3).ok());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE ID = 3")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit WHERE GroupID = 3")), 0);
}

void TestPersonnel::roomLimitsAreReplacedWhole()
{
    FRESH_HOTEL(f);
    PermissionGroupService groups(f.db(), false);
    // Stored through the service, the limits read back as a set of the rooms given.
    QVERIFY(groups.storeRoomLimits(3, {101, 102}).ok());
    QCOMPARE(groups.limitedRooms(3), (QSet<int>{101, 102}));
    // A room twice over counts as not ticked in the editor, yet passes the check.
    f.exec(QStringLiteral("INSERT INTO OperatorRoomLimit (room, GroupID) VALUES (102, 3)"));
    // With 102 now present twice, limitedRooms leaves it out while 101 stays.
    QCOMPARE(groups.limitedRooms(3), (QSet<int>{101}));
    const std::vector<int> room102{102};
    QVERIFY(CheckOperatorRoomLimit(f.db(), QStringLiteral("night"), 3, room102));

    // The database refuses one of the new rooms: the old rooms stay.
    if (f.engine() == Engine::Sqlite) {
        // RAISE(ABORT) makes SQLite fail any insert of room 104 into the room limits.
        f.exec(QStringLiteral("CREATE TRIGGER refuse_room BEFORE INSERT ON OperatorRoomLimit WHEN NEW.room = 104 "
                              "BEGIN SELECT RAISE(ABORT, 'room refused'); END"));
    } else {
        // PostgreSQL needs a plpgsql function for the trigger to call on each row; it raises for
        // room 104 and passes every other row through.
        f.exec(QStringLiteral("CREATE FUNCTION refuse_room() RETURNS trigger AS $$ BEGIN IF NEW.room = 104 THEN "
                              "RAISE EXCEPTION 'room refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        f.exec(QStringLiteral("CREATE TRIGGER refuse_room BEFORE INSERT ON OperatorRoomLimit FOR EACH ROW "
                              "EXECUTE FUNCTION refuse_room()"));
    }
    // Whichever of 103 and 104 is written first, the failure on 104 must take the whole
    // replacement back: three old rows (101 and 102 twice) remain and 103 never appears.
    const TPersonnelOutcome failed = groups.storeRoomLimits(3, {103, 104});
    QVERIFY(!failed.ok());
    QVERIFY(failed.detail.contains(QLatin1String("room refused")));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit WHERE GroupID = 3")), 3);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM OperatorRoomLimit WHERE room = 103")), 0);
}

// legacyPlain replaces clerk's hash with "pw" as typed, so the change must also accept a password
// stored in plain text.
void TestPersonnel::passwordChange_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("legacyPlain");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<int>("outcome");
    for (Engine e : AllEngines) {
        const QString n = QString::fromLatin1(engineName(e)) + QStringLiteral(": ");
        // clang-format off
        QTest::newRow(qPrintable(n + "changed")) << e << false << "pw" << "n3w'pass" << "n3w'pass" << int(TPasswordChange::Changed);
        // " new" and "new" count as the same password, so blanks are trimmed before the two are
        // compared and before the hash is made.
        QTest::newRow(qPrintable(n + "typed with blanks around")) << e << false << " pw " << " new " << "new" << int(TPasswordChange::Changed);
        QTest::newRow(qPrintable(n + "wrong old password")) << e << false << "wrong" << "new" << "new" << int(TPasswordChange::WrongOldPassword);
        // A quote-laden old password is simply a wrong one: the result is WrongOldPassword and the
        // stored pass stays as it was.
        QTest::newRow(qPrintable(n + "quote as old password")) << e << false << "' OR '1'='1" << "new" << "new" << int(TPasswordChange::WrongOldPassword);
        QTest::newRow(qPrintable(n + "repeat differs")) << e << false << "pw" << "new" << "neu" << int(TPasswordChange::Mismatch);
        QTest::newRow(qPrintable(n + "legacy plain password")) << e << true << "pw" << "new" << "new" << int(TPasswordChange::Changed);
        // clang-format on
    }
}

void TestPersonnel::passwordChange()
{
    QFETCH(bool, legacyPlain);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeated);
    QFETCH(int, outcome);
    SHARED_HOTEL(f);
    if (legacyPlain)
        f.exec(QStringLiteral("UPDATE operator SET pass = ? WHERE ID = ?"),
               {QStringLiteral("pw"), QStringLiteral("clerk")});
    const QString before = storedPass(f, QStringLiteral("clerk"));

    QString error;
    const TPasswordChange result =
        ChangeOwnPassword(f.db(), QStringLiteral("clerk"), oldPassword, newPassword, repeated, &error);
    // error is filled only by a database failure, which no row here expects.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(int(result), outcome);
    const QString after = storedPass(f, QStringLiteral("clerk"));
    // Any result other than Changed must leave the stored text unchanged to the byte.
    if (result != TPasswordChange::Changed) {
        QCOMPARE(after, before);
        return;
    }
    // Compared with the trimmed password, the form in which it would have been stored had it been
    // kept as typed.
    QVERIFY(after != newPassword.trimmed());
    // The legacy row ends up holding a hash too, not the new text.
    QVERIFY(OperatorPassword::isHash(after));
    // Logon accepts the new password and no longer the old "pw".
    QVERIFY(OperatorLogon(f.db()).verify(QStringLiteral("clerk"), newPassword.trimmed()).accepted());
    QVERIFY(!OperatorLogon(f.db()).verify(QStringLiteral("clerk"), QStringLiteral("pw")).accepted());
    // Nobody else's password moved.
    QVERIFY(OperatorPassword::matches(storedPass(f, QStringLiteral("night")), QStringLiteral("pw")));
}

void TestPersonnel::editorStoresOnlyHashes()
{
    SHARED_HOTEL(f);
    // boss is an administrator, so the numbered refusals below come from the row's fields, not
    // from rights.
    logOnAs(f, QStringLiteral("boss"));
    OperatorService operators(f.db());
    TOperatorRow row;
    row.ID = QStringLiteral("maid");
    row.Staffer = QStringLiteral("Mary");
    row.GroupId = 3;
    // A new row needs its password, and every row needs its ID and group.
    QCOMPARE(operators.save(row, QString(), QString()).text, 170);
    TOperatorRow noId = row;
    noId.ID = QStringLiteral("  ");
    // Two spaces count as no ID at all.
    QCOMPARE(operators.save(noId, QString(), QStringLiteral("x")).text, 169);
    TOperatorRow noGroup = row;
    noGroup.GroupId = QVariant();
    QCOMPARE(operators.save(noGroup, QString(), QStringLiteral("x")).text, 171);

    QVERIFY(operators.save(row, QString(), QStringLiteral("s3cret")).ok());
    const QString hash = storedPass(f, QStringLiteral("maid"));
    QVERIFY(hash != QLatin1String("s3cret"));
    QVERIFY(OperatorPassword::isHash(hash));
    QVERIFY(OperatorLogon(f.db()).verify(QStringLiteral("maid"), QStringLiteral("s3cret")).accepted());

    // Saved again without a password: the hash stays; the ID in use twice is refused.
    row.Staffer = QStringLiteral("Mary Ann");
    QVERIFY(operators.save(row, QStringLiteral("maid"), QString()).ok());
    // A save with an empty password keeps the existing hash unchanged.
    QCOMPARE(storedPass(f, QStringLiteral("maid")), hash);
    QCOMPARE(stored(f, QStringLiteral("maid")).Staffer, QStringLiteral("Mary Ann"));
    // Saving with an empty old ID means adding a new row, so the taken ID maid is refused.
    QCOMPARE(operators.save(row, QString(), QStringLiteral("again")).text, 172);
}

void TestPersonnel::networkLockRightOnlyWithNetworkLocks()
{
    SHARED_HOTEL(f);
    // The network-lock right is set directly on group 3 to see which service clears it.
    f.exec(QStringLiteral("UPDATE groups SET NetworkLockParameterset = 1 WHERE ID = 3"));
    PermissionGroupService standalone(f.db(), false);
    QCOMPARE(standalone.offeredRights().size() + 1, qsizetype(GroupRightTable().size()));
    // The standalone service does not offer the right, so storing all-false ticks clears checkin
    // but leaves NetworkLockParameterset at 1.
    QVERIFY(standalone.storeRights(3, QList<bool>(standalone.offeredRights().size(), false)).ok());
    QCOMPARE(f.count(QStringLiteral("SELECT NetworkLockParameterset FROM groups WHERE ID = 3")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT checkin FROM groups WHERE ID = 3")), 0);

    PermissionGroupService networked(f.db(), true);
    QVERIFY(networked.storeRights(3, QList<bool>(networked.offeredRights().size(), false)).ok());
    // The networked service offers the right, so the same all-false store clears it.
    QCOMPARE(f.count(QStringLiteral("SELECT NetworkLockParameterset FROM groups WHERE ID = 3")), 0);
    // The administrators' group reads back with every offered right held.
    QVERIFY(networked.groupRights(1).count(false) == 0);
}

// Creates the application object, runs every private slot of TestPersonnel with its data rows, and
// returns the number of failures as the exit code.
QTEST_MAIN(TestPersonnel)
#include "tst_personnel.moc"
