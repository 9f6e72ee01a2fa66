// Staff, their room rights and departments on SQLite and PostgreSQL, with
// the real command thread and the real lock server on 127.0.0.1: rights
// reach the locks by a download, and a deleted staff member, a deleted right
// or a replaced card number take the card off the locks that had it.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "network/unt_controls.h"
#include "records/Staff.h"

#include <QtTest>

namespace {

const QString Card = QStringLiteral("0A1B2C3D");
const QString NewCard = QStringLiteral("0A5E6F70");
const QString Lock101 = QStringLiteral("A1000101");
const QString Lock110 = QStringLiteral("A1000110");

// A staff member with the card, stored through the service; his ID.
int addStaffer(StaffService &staff, const QString &card, const QString &name = QStringLiteral("Wang"))
{
    TStafferRow row;
    row.staffername = name;
    row.cardnumber = card;
    row.InputDateTime = fixtureNow();
    const TPersonnelOutcome outcome = staff.save(row);
    if (!outcome.ok())
        qWarning("staff member not stored: %s", qPrintable(outcome.message()));
    return row.ID;
}

TStaffRightsRequest rightsTo(const QList<int> &rooms)
{
    return {rooms, fixtureNow().addDays(-1), fixtureNow().addYears(1), false};
}

}

class TestStaff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterLanguageResources();
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init()
    {
        resetSettings();
        LockSystemInfo.NetWorkLock = 1;
    }
    void cleanup() { resetSettings(); }

    void rightsReachTheLocksAndLeaveWithTheStaffer_data() { addEngineRows(); }
    void rightsReachTheLocksAndLeaveWithTheStaffer();
    void newCardNumberTakesTheOldCardOff_data() { addEngineRows(); }
    void newCardNumberTakesTheOldCardOff();
    void deletedRightsLeaveTheirLocks_data() { addEngineRows(); }
    void deletedRightsLeaveTheirLocks();
    void roomChoicesAndRefusals_data() { addEngineRows(); }
    void roomChoicesAndRefusals();
    void departments_data() { addEngineRows(); }
    void departments();

private:
    // Waits until the commands the service sent have ended.
    void settle(StaffService &staff) { QTRY_COMPARE_WITH_TIMEOUT(staff.commands().running(), 0, 30000); }

    std::unique_ptr<LockServerFixture> FServer;
};

void TestStaff::rightsReachTheLocksAndLeaveWithTheStaffer()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    StaffService staff(f.db(), *control);
    const int id = addStaffer(staff, Card);
    QVERIFY(id > 0);
    QVERIFY(staff.addRights(id, rightsTo({101, 110})).ok());
    // Rights stored are not yet on the locks.
    QVERIFY(!FServer->deviceHasCard(Lock101, Card));

    QVERIFY(staff.download(id));
    settle(staff);
    QVERIFY(FServer->deviceHasCard(Lock101, Card));
    QVERIFY(FServer->deviceHasCard(Lock110, Card));

    QVERIFY(staff.remove(id).ok());
    settle(staff);
    QVERIFY(!FServer->deviceHasCard(Lock101, Card));
    QVERIFY(!FServer->deviceHasCard(Lock110, Card));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM stafferroom")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM staffer")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
}

void TestStaff::newCardNumberTakesTheOldCardOff()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    StaffService staff(f.db(), *control);
    const int id = addStaffer(staff, Card);
    QVERIFY(staff.addRights(id, rightsTo({101})).ok());
    QVERIFY(staff.download(id));
    settle(staff);
    QVERIFY(FServer->deviceHasCard(Lock101, Card));

    TStafferRow row = staff.find(id).value();
    row.cardnumber = NewCard;
    QVERIFY(staff.save(row).ok());
    settle(staff);
    QVERIFY(!FServer->deviceHasCard(Lock101, Card));
    QCOMPARE(f.scalar(QStringLiteral("SELECT cardnumber FROM stafferroom WHERE stafferid = ?"), {id}).toString(),
             NewCard);

    // The next download and a deletion speak of the new card.
    QVERIFY(staff.download(id));
    settle(staff);
    QVERIFY(FServer->deviceHasCard(Lock101, NewCard));
    QVERIFY(staff.remove(id).ok());
    settle(staff);
    QVERIFY(!FServer->deviceHasCard(Lock101, NewCard));
}

void TestStaff::deletedRightsLeaveTheirLocks()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    StaffService staff(f.db(), *control);
    const int id = addStaffer(staff, Card);
    QVERIFY(staff.addRights(id, rightsTo({101, 110, 111})).ok());
    QVERIFY(staff.download(id));
    settle(staff);
    // Room 111 is deleted meanwhile: its right has no lock to tell, and still goes.
    f.exec(QStringLiteral("DELETE FROM roominfo WHERE room = 111"));

    QVERIFY(staff.deleteRights(id, {101, 111}).ok());
    settle(staff);
    QVERIFY(!FServer->deviceHasCard(Lock101, Card));
    QVERIFY(FServer->deviceHasCard(Lock110, Card));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM stafferroom WHERE stafferid = ?"), {id}), 1);
    const QList<TStafferRight> left = staff.rightsOf(id);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().room, 110);
}

void TestStaff::roomChoicesAndRefusals()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    TNoNetworkCommands none;
    StaffService staff(f.db(), none);
    const int id = addStaffer(staff, QString());
    QVERIFY(staff.addRights(id, rightsTo({101})).ok());
    QList<int> offered;
    for (const TStaffRoomChoice &choice : staff.roomChoices(id))
        offered << choice.room;
    // TCP/IP-lock rooms only, never one he has.
    QCOMPARE(offered, (QList<int>{110, 111, 127, 201}));
    // No card number: nothing to download, and the rights are deleted all the same.
    QVERIFY(!staff.download(id));
    QVERIFY(staff.deleteRights(id, {101}).ok());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM stafferroom")), 0);

    TStafferRow nameless;
    nameless.staffername = QStringLiteral("  ");
    QCOMPARE(staff.save(nameless).text, 39);

    // Once a clerk without the staff right is logged on, the same service refuses him.
    LockSystemInfo.MakeUser = QStringLiteral("clerk");
    LockSystemInfo.GroupID = 2;
    TStafferRow row = staff.find(id).value();
    QCOMPARE(QString::fromLatin1(staff.save(row).key), QStringLiteral("NoRight"));
    QCOMPARE(QString::fromLatin1(staff.remove(id).key), QStringLiteral("NoRight"));
    QVERIFY(staff.find(id));
}

void TestStaff::departments()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    DepartmentService depts(f.db());
    int id = 0;
    QCOMPARE(depts.save(id, QStringLiteral(" ")).text, 38);
    QVERIFY(depts.save(id, QStringLiteral(" Housekeeping ")).ok());
    QVERIFY(id > 0);
    QVERIFY(depts.save(id, QStringLiteral("Security")).ok());
    QCOMPARE(depts.departments(), (QList<TLookupChoice>{{id, QStringLiteral("Security")}}));

    // A department its staff or operators still belong to stays, and the
    // refusal names them.
    f.exec(QStringLiteral("INSERT INTO staffer (staffername, deptid) VALUES ('Wang Li', ?)"), {id});
    f.exec(QStringLiteral("INSERT INTO operator (ID, pass, groupid, branch) VALUES ('desk2', 'x', 1, ?)"), {id});
    const TPersonnelOutcome inUse = depts.remove(id);
    QCOMPARE(inUse.key, "DepartmentInUse");
    QCOMPARE(inUse.args, (QVariantList{QStringLiteral("Wang Li, desk2")}));
    QCOMPARE(depts.departments().size(), 1);
    f.exec(QStringLiteral("DELETE FROM staffer"));
    f.exec(QStringLiteral("DELETE FROM operator WHERE ID = 'desk2'"));

    QVERIFY(depts.remove(id).ok());
    QVERIFY(depts.departments().isEmpty());
}

QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
