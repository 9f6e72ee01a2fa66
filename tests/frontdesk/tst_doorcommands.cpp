// The main window's door commands on the real lock server (127.0.0.1), on
// SQLite and PostgreSQL: remote open and long open reach the simulated lock;
// a lock shows its always-open mark only once it took the long open, and one
// that refused keeps its mark and is named to the operator; the all-doors
// command reaches the online TCP locks only.

#include "core/NoticeSink.h"
#include "frontdesk/DoorControl.h"
#include "frontdesk/RoomModel.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/NoticeStandIn.h"

#include <QtTest>

namespace {

const QString Lock101 = QStringLiteral("A1000101");
const QString Lock110 = QStringLiteral("A1000110");

TRoomRow row(int room, int lockType, const QString &ip, const QString &mac)
{
    TRoomRow r;
    r.RoomNo = room;
    r.RoomName = QString::number(room);
    r.Devices = {lockType, 0, mac, ip, QString()};
    return r;
}

TNLockOpenDoorMode openMode(const TRoomModel &rooms, int room)
{
    return rooms.FindRoomByNo(room)->NetworkLock()->NLockOpenDoor();
}

}

class TestDoorCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
        FNotices = std::make_unique<NoticeStandIn>(NoticeStandIn::Standing::ForMainWindow);
    }
    void cleanupTestCase() { FNotices.reset(); }
    void init()
    {
        FNotices->texts.clear();
        QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    }
    void openAndLongOpenReachTheLock_data() { addEngineRows(); }
    void openAndLongOpenReachTheLock();
    void refusingLockKeepsItsMark();
    void allDoorsReachOnlineLocksOnly();
    void popupOffersWhatTheLocksAllow();

private:
    // The hotel, its rooms 101, 110 (TCP locks) and 302 (no lock) in a model.
    bool open(Engine engine);

    std::unique_ptr<LockServerFixture> FServer;
    std::unique_ptr<NoticeStandIn> FNotices;
    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<TRoomModel> FRooms;
    std::unique_ptr<TOperateControl> FCommands;
    std::unique_ptr<TDoorCommands> FDoors;
};

bool TestDoorCommands::open(Engine engine)
{
    FDoors.reset();
    FCommands.reset();
    FHotel = std::make_unique<LookupFixture>();
    QString error;
    if (!FHotel->create(engine, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    NetworkLockHotel::build(*FHotel);
    FRooms = std::make_unique<TRoomModel>();
    FRooms->applyRooms({row(101, 1, "127.0.0.101", Lock101), row(110, 1, "127.0.0.110", Lock110), row(302, 0, {}, {})});
    FCommands = FServer->commandThread(FHotel->settings());
    FDoors = std::make_unique<TDoorCommands>(*FRooms, *FCommands, FHotel->db());
    return true;
}

void TestDoorCommands::openAndLongOpenReachTheLock()
{
    QFETCH(Engine, engine);
    REQUIRE_ENGINE(engine);
    QVERIFY(open(engine));
    const int opensBefore = FServer->device(Lock101).value("remoteOpens").toInt();

    // A room without a network lock is left out.
    QCOMPARE(FDoors->SendDoorCommand({101, 302}, CmdRmtOpenDoor, 1), QList<int>{101});
    QTRY_COMPARE(FServer->device(Lock101).value("remoteOpens").toInt(), opensBefore + 1);
    QCOMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::NoShow);

    QCOMPARE(FDoors->SendDoorCommand({101}, CmdLongOpenDoor, 1), QList<int>{101});
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::Always);
    QVERIFY(FServer->device(Lock101).value("longOpen").toBool());

    // The cancel takes the mark away once the lock took it.
    FDoors->SendDoorCommand({101}, CmdLongOpenDoor, 0);
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::NoShow);
    QVERIFY(!FServer->device(Lock101).value("longOpen").toBool());
    QVERIFY(FNotices->texts.isEmpty());
}

void TestDoorCommands::refusingLockKeepsItsMark()
{
    QVERIFY(open(Engine::Sqlite));
    QVERIFY(FServer->client()
                ->call("Fault", QJsonObject{{"method", "ExigLongOpenDoor"}, {"mac", Lock110}, {"action", "refuse"}})
                .done());
    QCOMPARE(FDoors->SendDoorCommand({101, 110}, CmdLongOpenDoor, 1), (QList<int>{101, 110}));
    QTRY_COMPARE(FNotices->texts.size(), 1);
    QVERIFY2(FNotices->texts.first().contains(QLatin1String("110: ")), qPrintable(FNotices->texts.first()));
    QVERIFY(!FNotices->texts.first().contains(QLatin1String("101: ")));
    QCOMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::Always);
    QCOMPARE(openMode(*FRooms, 110), TNLockOpenDoorMode::NoShow);
    QVERIFY(!FServer->device(Lock110).value("longOpen").toBool());
}

void TestDoorCommands::allDoorsReachOnlineLocksOnly()
{
    QVERIFY(open(Engine::Sqlite));
    // No lock online: nothing is sent.
    QVERIFY(FDoors->SendAllDoorsCommand(CmdLongOpenAllDoor, 1).isEmpty());
    FRooms->setLockConnect(110, TNLockConnect::on);
    QCOMPARE(FDoors->SendAllDoorsCommand(CmdLongOpenAllDoor, 1), QList<int>{110});
    QTRY_COMPARE(openMode(*FRooms, 110), TNLockOpenDoorMode::Always);
    QVERIFY(FServer->device(Lock110).value("longOpen").toBool());
    QCOMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::NoShow);

    // The room tree shows only room 302 (no lock): the command for every
    // door still reaches every online lock, shown or not.
    FRooms->setLockConnect(101, TNLockConnect::on);
    FRooms->applyRooms({row(302, 0, {}, {})});
    QCOMPARE(FRooms->rowCount(), 1);
    QCOMPARE(FDoors->SendAllDoorsCommand(CmdLongOpenAllDoor, 1), (QList<int>{101, 110}));
    QTRY_VERIFY(FServer->device(Lock101).value("longOpen").toBool());
    QTRY_COMPARE(openMode(*FRooms, 101), TNLockOpenDoorMode::Always);
    QCOMPARE(FDoors->SendAllDoorsCommand(CmdLongOpenAllDoor, 0), (QList<int>{101, 110}));
    QTRY_VERIFY(!FServer->device(Lock101).value("longOpen").toBool());
    QTRY_VERIFY(!FServer->device(Lock110).value("longOpen").toBool());
    QTRY_COMPARE(openMode(*FRooms, 110), TNLockOpenDoorMode::NoShow);
}

void TestDoorCommands::popupOffersWhatTheLocksAllow()
{
    QVERIFY(open(Engine::Sqlite));
    const auto state = [this](const QList<int> &rooms) {
        QList<const TRoom *> selected;
        for (int room : rooms)
            selected << FRooms->FindRoomByNo(room);
        const TDoorMenuState s = DoorMenuState(selected);
        return QList<bool>{s.remoteOpen, s.longOpen, s.closeDoor};
    };
    // Offline locks and rooms without one offer nothing.
    QCOMPARE(state({101, 302}), (QList<bool>{false, false, false}));
    FRooms->setLockConnect(101, TNLockConnect::on);
    FRooms->setLockConnect(110, TNLockConnect::on);
    QCOMPARE(state({101}), (QList<bool>{true, true, false}));
    FRooms->setLockOpenMode(101, TNLockOpenDoorMode::Always);
    QCOMPARE(state({101}), (QList<bool>{false, false, true}));
    // The last online lock in grid order decides.
    QCOMPARE(state({101, 110}), (QList<bool>{true, true, false}));
    QCOMPARE(state({110, 101}), (QList<bool>{false, false, true}));
}

QTEST_GUILESS_MAIN(TestDoorCommands)
#include "tst_doorcommands.moc"
