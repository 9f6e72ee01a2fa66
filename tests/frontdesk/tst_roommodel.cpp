/*
 * Tests TRoomModel on its own, feeding it hand-made room rows through applyRooms or a TRoomLoad
 * through applyRoomLoad. It then checks the rows shown, the room objects the model keeps, the
 * signals it emits, lookups, and the lock and switch objects. room builds a plain vacant row, and
 * tcpRoom gives one a TCP lock. The tests cover sorting, in-place updates, and hiding rooms left
 * out of a fill while still keeping them. They also check that locks and switches are rebuilt only
 * when their own columns change, and that a whole load matches applyRooms. Device setters called
 * on another thread must take effect only once the model's thread handles its events. The last
 * tests map rooms and Windows colour values to colours.
 */
#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"
#include "support/ShownRooms.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

// Floor is derived from the number: room 305 is on floor 3. The name is the number as text, which
// roomsStayPutAsRoomsAreAdded checks for every row.
TRoomRow room(int no, TRoomState state = FstNormal, int guests = 0, int expired = 0)
{
    TRoomRow row;
    row.RoomNo = no;
    row.RoomName = QString::number(no);
    row.RoomType = QStringLiteral("STD");
    row.RoomState = state;
    row.GuestCount = guests;
    row.ExpiryCount = expired;
    row.Building = 1;
    row.Floor = no / 100;
    return row;
}

TRoomRow tcpRoom(int no, const QString &mac, const QString &ip)
{
    TRoomRow row = room(no);
    row.Devices.LockType = lkTCPNetworkLock;
    row.Devices.Mac = mac;
    row.Devices.IpAddress = ip;
    return row;
}

}

class TestRoomModel : public QObject {
    Q_OBJECT
private slots:
    void sortsRows_data();
    void sortsRows();
    void reloadUpdatesInPlace();
    void reloadHidesMissingRoomsAndKeepsThem();
    void persistentIndexesFollowRooms();
    void duplicateRoomNumberGivesOneRoom();
    void roomsStayPutAsRoomsAreAdded();
    void lockByLockType_data();
    void lockByLockType();
    void lockRebuiltWhenItsColumnsChange();
    void switchFollowsSwitchColumn();
    void wholeLoadTakenOverAsApplyRoomsWould_data();
    void wholeLoadTakenOverAsApplyRoomsWould();
    void singleRoomSettersSignalOnlyChanges();
    void deviceEventsFromAnotherThreadApplyOnOwnThread();
    void networkLookups();
    void cellColour_data();
    void cellColour();
    void windowsColours_data();
    void windowsColours();
};

void TestRoomModel::sortsRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("expected");
    // 305 dirty, 101 vacant, 210 expired, 102 occupied, 104 dirty
    QTest::newRow("by room number") << TRoomModel::SortByRoomNo << QList<int>{101, 102, 104, 210, 305};
    // By state: the expired 210 comes first, then the occupied 102, then the two dirty rooms by
    // number, 104 before 305, and the vacant 101 last.
    QTest::newRow("by state, highest first") << TRoomModel::SortByState << QList<int>{210, 102, 104, 305, 101};
    // Kind 7 is neither named kind, and the model orders such a kind by state.
    QTest::newRow("any other kind sorts by state") << 7 << QList<int>{210, 102, 104, 305, 101};
}

void TestRoomModel::sortsRows()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, expected);
    TRoomModel model;
    // Sorting before the fill must give the same order as sorting after it, as the second model
    // checks.
    model.Sort(kind);
    model.applyRooms({room(305, Dirty), room(101), room(210, Expiry, 2, 1), room(102, Occupied, 1), room(104, Dirty)});
    QCOMPARE(shownRooms(model), expected);

    // Sorting again afterwards gives the same order as sorting at the fill.
    TRoomModel other;
    other.applyRooms({room(305, Dirty), room(101), room(210, Expiry, 2, 1), room(102, Occupied, 1), room(104, Dirty)});
    other.Sort(kind);
    QCOMPARE(shownRooms(other), expected);
}

void TestRoomModel::reloadUpdatesInPlace()
{
    TRoomModel model;
    model.applyRooms({room(101), room(102), room(103)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    TRoomRow occupied = room(102, Occupied, 2);
    occupied.ExistfailedCard = 3;
    occupied.RoomName = QStringLiteral("Garden 2");
    // Only 102, at row 1, differs. The model updates it in place with a single dataChanged
    // covering row 1 only, and no inserts, removes or reset.
    model.applyRooms({room(101), occupied, room(103)});

    QCOMPARE(model.RoomCount(), 3);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    const TRoom *updated = model.FindRoomByNo(102);
    QCOMPARE(updated->RoomState(), Occupied);
    QCOMPARE(updated->GuestCount(), 2);
    QCOMPARE(updated->ExistfailedCard(), 3);
    QCOMPARE(updated->RoomName(), QStringLiteral("Garden 2"));
    // DisplayRole shows the room name, not the number.
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("Garden 2"));
}

void TestRoomModel::reloadHidesMissingRoomsAndKeepsThem()
{
    TRoomModel model;
    model.applyRooms({room(101), tcpRoom(102, "A1", "127.0.0.2"), room(103)});
    // Sets a live lock state that must survive while 102 is hidden.
    model.setLockConnect(102, TNLockConnect::on);

    // A narrower filter: 102 leaves the rows but stays known.
    model.applyRooms({room(101), room(103)});
    QCOMPARE(shownRooms(model), (QList<int>{101, 103}));
    QCOMPARE(model.RoomCount(), 3);
    QCOMPARE(model.RefreshedCount(), 2);
    QVERIFY(model.FindRoomByNo(102));
    QVERIFY(!model.FindRoomByNo(102)->Refreshed());
    QCOMPARE(model.rowOfRoom(102), -1);

    // Back again: same room, same live lock state, in its sorted place.
    model.applyRooms({room(101), tcpRoom(102, "A1", "127.0.0.2"), room(103)});
    QCOMPARE(shownRooms(model), (QList<int>{101, 102, 103}));
    QCOMPARE(model.FindRoomByNo(102)->NetworkLock()->NLockConnect(), TNLockConnect::on);

    // An empty result (no room type ticked in the tree) shows nothing.
    model.applyRooms({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.RoomCount(), 3);
}

void TestRoomModel::persistentIndexesFollowRooms()
{
    TRoomModel model;
    model.Sort(TRoomModel::SortByState);
    // All four rooms are vacant, so the state order falls back to room numbers.
    model.applyRooms({room(101), room(102), room(103), room(104)});
    const QPersistentModelIndex room103 = model.indexOfRoom(103);
    const QPersistentModelIndex room104 = model.indexOfRoom(104);
    // 103 moves to the top, 101 leaves, 105 arrives.
    model.applyRooms({room(102), room(103, Expiry, 1, 1), room(104), room(105)});
    QCOMPARE(shownRooms(model), (QList<int>{103, 102, 104, 105}));
    QVERIFY(room103.isValid());
    QCOMPARE(room103.data(TRoomModel::RoomNoRole).toInt(), 103);
    QCOMPARE(room104.data(TRoomModel::RoomNoRole).toInt(), 104);
    // A room left out of the fill loses its row, so its persistent index becomes invalid.
    model.applyRooms({room(102), room(105)});
    QVERIFY(!room103.isValid());
}

void TestRoomModel::duplicateRoomNumberGivesOneRoom()
{
    TRoomModel model;
    // Both rows are 101. The model keeps one room, with the later row's Dirty state.
    model.applyRooms({room(101), room(101, Dirty)});
    QCOMPARE(model.RoomCount(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.roomAt(0).RoomState(), Dirty);
}

void TestRoomModel::roomsStayPutAsRoomsAreAdded()
{
    // Another workstation adds rooms one refresh at a time, past what the
    // first load made room for: the rooms already known keep their place
    // in memory (nothing moves them all, which in a large hotel held the
    // window up) and every room stays whole and found.
    TRoomModel model;
    model.Sort(TRoomModel::SortByState);
    model.applyRooms({room(101), tcpRoom(102, "A1", "127.0.0.2"), room(103, Dirty)});
    model.setLockConnect(102, TNLockConnect::on);
    const TRoom *first = model.FindRoomByNo(101);
    const TRoom *locked = model.FindRoomByNo(102);

    // Three storage blocks plus five rooms, more than the first fill made room for.
    const int added = 3 * int(TRoomStore::kBlockRooms) + 5;
    for (int batch = 0; batch < 4; ++batch) {
        TRoomLoad load;
        load.Ok = true;
        load.Shown = TShownChange();
        // Each batch takes every fourth k starting at its own offset, so the new numbers arrive
        // interleaved over four loads.
        for (int k = batch; k < added; k += 4) {
            const int no = 1000 + k;
            // Every seventh k gets a TCP lock with MAC "M" plus the room number; the others cycle
            // through the room states.
            load.Rows.append(k % 7 == 0 ? tcpRoom(no, QStringLiteral("M%1").arg(no), QStringLiteral("127.0.9.1"))
                                        : room(no, TRoomState(k % kRoomStateCount)));
            load.Shown->Appeared.append(no);
        }
        model.applyRoomLoad(load);
        // The pointers stay equal: rooms already known are not moved as the store grows.
        QCOMPARE(model.FindRoomByNo(101), first);
        QCOMPARE(model.FindRoomByNo(102), locked);
    }

    QCOMPARE(model.RoomCount(), 3 + added);
    QCOMPARE(model.rowCount(), 3 + added);
    QCOMPARE(model.FindRoomByNo(102)->NetworkLock()->NLockConnect(), TNLockConnect::on);
    // The highest k that is a multiple of 7 is (added - 1) - (added - 1) % 7. If added - 1 were
    // 100, that is 100 - 2 = 98. Its MAC must find its own room.
    QCOMPARE(model.roomNoByLockMac(QStringLiteral("M%1").arg(1000 + added - 1 - (added - 1) % 7)),
             1000 + added - 1 - (added - 1) % 7);
    // 102 plus one TCP room for each multiple of 7 below added, which is (added + 6) / 7. If added
    // were 20, k = 0, 7 and 14 gives 26 / 7 = 3.
    QCOMPARE(model.NetLockRoomCount(), 1 + (added + 6) / 7);
    // Rooms counts every room, TCP lock or not, while Locks holds only the TCP ones.
    QCOMPARE(model.onlineCheckTargets().Rooms, 3 + added);
    QCOMPARE(model.onlineCheckTargets().Locks.size(), model.NetLockRoomCount());
    // The rows are those of one whole load of the same rooms, in order.
    for (int row = 0; row < model.rowCount(); ++row) {
        const TRoom &shownRoom = model.roomAt(row);
        QCOMPARE(model.rowOfRoom(shownRoom.RoomNo()), row);
        QCOMPARE(shownRoom.RoomName(), QString::number(shownRoom.RoomNo()));
        if (row > 0) {
            const TRoom &above = model.roomAt(row - 1);
            // Each neighbouring pair of rows must be in the by-state order that RoomSortsBefore
            // defines.
            QVERIFY(RoomSortsBefore(TRoomModel::SortByState, above.RoomState(), above.RoomNo(), shownRoom.RoomState(),
                                    shownRoom.RoomNo()));
        }
    }
}

void TestRoomModel::lockByLockType_data()
{
    QTest::addColumn<int>("lockType");
    QTest::addColumn<int>("longOpen");
    QTest::addColumn<bool>("hasLock");
    QTest::addColumn<bool>("isTcp");
    QTest::addColumn<bool>("isNetwork");
    QTest::addColumn<int>("openMode");
    // Lock types 0 to 2 give a lock and 3 or 9 none. Only type 1 is TCP. Type 2 is a network lock
    // whose open mode follows longOpen.
    QTest::newRow("stand-alone") << 0 << 0 << true << false << false << 0;
    QTest::newRow("tcp") << 1 << 1 << true << true << true << int(TNLockOpenDoorMode::NoShow);
    QTest::newRow("rs-485 starts long open") << 2 << 1 << true << false << true << int(TNLockOpenDoorMode::Always);
    QTest::newRow("rs-485 not long open") << 2 << 0 << true << false << true << int(TNLockOpenDoorMode::NoShow);
    QTest::newRow("wireless: no lock") << 3 << 0 << false << false << false << 0;
    QTest::newRow("unknown: no lock") << 9 << 0 << false << false << false << 0;
}

void TestRoomModel::lockByLockType()
{
    QFETCH(int, lockType);
    QFETCH(int, longOpen);
    QFETCH(bool, hasLock);
    QFETCH(bool, isTcp);
    QFETCH(bool, isNetwork);
    QFETCH(int, openMode);
    TRoomRow row = room(101);
    row.Devices = {lockType, longOpen, "0A0B0C0D", "127.0.0.9", {}};
    TRoomModel model;
    model.applyRooms({row});
    const TRoom &r = model.roomAt(0);
    QCOMPARE(r.Lock() != nullptr, hasLock);
    QCOMPARE(r.TCPLock() != nullptr, isTcp);
    QCOMPARE(r.HasNetworkLock(), isNetwork);
    if (hasLock)
        QCOMPARE(int(r.Lock()->LockType()), lockType);
    if (isNetwork) {
        QCOMPARE(r.Devices().Mac, QStringLiteral("0A0B0C0D"));
        QCOMPARE(int(r.NetworkLock()->NLockOpenDoor()), openMode);
        // A new network lock starts with OFF for its connect state.
        QCOMPARE(r.NetworkLock()->NLockConnect(), TNLockConnect::OFF);
    }
    if (isTcp)
        QCOMPARE(r.Devices().IpAddress, QStringLiteral("127.0.0.9"));
    // Only the TCP row counts toward NetLockRoomCount; the RS-485 rows give 0.
    QCOMPARE(model.NetLockRoomCount(), isTcp ? 1 : 0);
}

void TestRoomModel::lockRebuiltWhenItsColumnsChange()
{
    TRoomModel model;
    QSignalSpy targetsChanged(&model, &TRoomModel::lockTargetsChanged);
    model.applyRooms({tcpRoom(101, "A1", "127.0.0.2"), room(102)});
    // The first fill builds 101's TCP lock and emits lockTargetsChanged once.
    QCOMPARE(targetsChanged.count(), 1);
    model.setLockConnect(101, TNLockConnect::on);
    model.setLockOpenMode(101, TNLockOpenDoorMode::Always);

    // Same columns: the live state stays.
    model.applyRooms({tcpRoom(101, "A1", "127.0.0.2"), room(102)});
    QCOMPARE(targetsChanged.count(), 1);
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockConnect(), TNLockConnect::on);
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockOpenDoor(), TNLockOpenDoorMode::Always);

    // The room editor gave the lock a new address: the old device's state goes.
    model.applyRooms({tcpRoom(101, "A1", "127.0.0.3")});
    QCOMPARE(targetsChanged.count(), 2);
    QVERIFY(model.roomAt(0).TCPLock());
    QCOMPARE(model.roomAt(0).Devices().IpAddress, QStringLiteral("127.0.0.3"));
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockConnect(), TNLockConnect::OFF);
    // The online check's round counts every room, the hidden one too; only
    // a TCP lock is asked, with its new address.
    QCOMPARE(model.onlineCheckTargets(), (TOnlineRound{{{101, 0, "127.0.0.3", "A1"}}, 2}));

    // A new lock type replaces the lock object.
    TRoomRow standAlone = room(101);
    // Lock type 0 becomes a stand-alone lock, so A1 no longer finds a room and the round asks no
    // lock.
    model.applyRooms({standAlone});
    QCOMPARE(targetsChanged.count(), 3);
    QVERIFY(model.roomAt(0).Lock());
    QVERIFY(!model.roomAt(0).HasNetworkLock());
    QCOMPARE(model.roomNoByLockMac("A1"), 0);
    QCOMPARE(model.onlineCheckTargets(), (TOnlineRound{{}, 2}));
}

void TestRoomModel::switchFollowsSwitchColumn()
{
    TRoomModel model;
    model.setSwitchesEnabled(true);
    TRoomRow withSwitch = room(101);
    withSwitch.Devices.SwitchMac = "5A5A0001";
    TRoomRow blank = room(102);
    // A switch code of only blanks counts as no switch.
    blank.Devices.SwitchMac = "   ";
    model.applyRooms({withSwitch, blank});

    QVERIFY(model.roomAt(0).SwitchVisible());
    TRoomSwitch *first = model.RoomSwitch(101);
    QVERIFY(first);
    QCOMPARE(first->Mac(), QStringLiteral("5A5A0001"));
    // A new switch starts disconnected and is also entered in the model's switch list.
    QCOMPARE(first->SwitchState(), ssDisconnect);
    QVERIFY(model.SwitchStateItems().FindSwitch("5A5A0001"));
    QVERIFY(!model.roomAt(1).SwitchVisible());
    QVERIFY(!model.RoomSwitch(102));

    // Same column: the same switch object stays.
    model.applyRooms({withSwitch, blank});
    QCOMPARE(model.RoomSwitch(101), first);

    // A new switch code: a new switch for the new device.
    withSwitch.Devices.SwitchMac = "5A5A0002";
    model.applyRooms({withSwitch, blank});
    QVERIFY(model.RoomSwitch(101));
    QCOMPARE(model.RoomSwitch(101)->Mac(), QStringLiteral("5A5A0002"));
    // The list now holds two devices: the old 5A5A0001 stays there after 101 moves to 5A5A0002.
    QCOMPARE(model.SwitchStateItems().DeviceCount(), 2);

    // Switch removed in the editor: no switch, no icon.
    withSwitch.Devices.SwitchMac.clear();
    model.applyRooms({withSwitch, blank});
    QVERIFY(!model.RoomSwitch(101));
    QVERIFY(!model.roomAt(0).SwitchVisible());

    // With switches off in the settings no room gets one.
    TRoomModel off;
    withSwitch.Devices.SwitchMac = "5A5A0001";
    off.applyRooms({withSwitch});
    QVERIFY(!off.RoomSwitch(101));
    QVERIFY(!off.roomAt(0).SwitchVisible());
}

void TestRoomModel::wholeLoadTakenOverAsApplyRoomsWould_data()
{
    QTest::addColumn<int>("madeFor");         // the order the loader made the rooms in
    QTest::addColumn<int>("modelSort");       // the model's order when it takes them
    QTest::addColumn<bool>("known");          // the model already knows rooms
    QTest::addColumn<bool>("storedSwitch");   // the switch list knows a switch of the rooms
    QTest::newRow("same order") << int(TRoomModel::SortByState) << int(TRoomModel::SortByState) << false << false;
    QTest::newRow("made by number, shown by state")
        << int(TRoomModel::SortByRoomNo) << int(TRoomModel::SortByState) << false << false;
    QTest::newRow("made by state, shown by number")
        << int(TRoomModel::SortByState) << int(TRoomModel::SortByRoomNo) << false << false;
    QTest::newRow("switch timing kept from before")
        << int(TRoomModel::SortByRoomNo) << int(TRoomModel::SortByRoomNo) << false << true;
    QTest::newRow("model knows rooms already")
        << int(TRoomModel::SortByState) << int(TRoomModel::SortByState) << true << false;
}

void TestRoomModel::wholeLoadTakenOverAsApplyRoomsWould()
{
    QFETCH(int, madeFor);
    QFETCH(int, modelSort);
    QFETCH(bool, known);
    QFETCH(bool, storedSwitch);
    TRoomRow withSwitch = room(104, Dirty);
    withSwitch.Devices.SwitchMac = QStringLiteral("5A01");
    TRoomRow twice = room(102, Booked);
    // 102 appears twice, Booked then Reserved. The whole load must end with the same single room
    // that applyRooms keeps.
    const QList<TRoomRow> rows{room(101, Occupied, 1),
                               twice,
                               room(103, Bad),
                               tcpRoom(105, QStringLiteral("AB01"), QStringLiteral("127.0.0.5")),
                               withSwitch,
                               room(102, Reserved)};
    const auto prepare = [&](TRoomModel &model) {
        model.setSwitchesEnabled(true);
        // A switch already in the list with OperatorTime 30 must have that timing carried over to
        // room 104's switch.
        if (storedSwitch) {
            TSW_TimeInfo stored;
            stored.Mac = QStringLiteral("5A01");
            stored.OperatorTime = 30;
            model.SwitchStateItems().AddDevice(stored);
        }
        // Rooms known before the load include 106, which the load leaves out.
        if (known)
            model.applyRooms({room(103), room(106)});
        model.Sort(modelSort);
    };
    TRoomModel expected;
    prepare(expected);
    expected.applyRooms(rows);

    TRoomModel model;
    prepare(model);
    QSignalSpy targets(&model, &TRoomModel::lockTargetsChanged);
    TRoomLoad load;
    load.Ok = load.Full = true;
    load.Rows = rows;
    // The set is built in madeFor's order, which can differ from the model's sort. The model must
    // end in its own order either way.
    load.Rooms = std::make_shared<TRoomSet>(TRoomSet::build(rows, madeFor));
    model.applyRoomLoad(load);

    QCOMPARE(shownRooms(model), shownRooms(expected));
    QCOMPARE(model.RoomCount(), expected.RoomCount());
    for (int row = 0; row < expected.rowCount(); ++row) {
        const QModelIndex there = model.index(row, 0), here = expected.index(row, 0);
        for (int role = TRoomModel::RoomNoRole; role <= TRoomModel::ColorIndexRole; ++role)
            QCOMPARE(model.data(there, role), expected.data(here, role));
        QCOMPARE(model.rowOfRoom(model.roomAt(row).RoomNo()), row);
        QCOMPARE(bool(model.roomAt(row).TCPLock()), bool(expected.roomAt(row).TCPLock()));
        QCOMPARE(model.roomAt(row).SwitchVisible(), expected.roomAt(row).SwitchVisible());
    }
    QVERIFY(model.RoomSwitch(104));
    QCOMPARE(model.RoomSwitch(104)->OperatorTime(), expected.RoomSwitch(104)->OperatorTime());
    QCOMPARE(model.SwitchStateItems().DeviceCount(), expected.SwitchStateItems().DeviceCount());
    QCOMPARE(model.roomNoByLockMac(QStringLiteral("AB01")), 105);
    QCOMPARE(model.OnlineTCPLockRooms(), expected.OnlineTCPLockRooms());
    QVERIFY(targets.count() >= 1);
}

void TestRoomModel::singleRoomSettersSignalOnlyChanges()
{
    TRoomModel model;
    model.applyRooms({room(101, Dirty), tcpRoom(102, "A1", "127.0.0.2")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Values equal to the current ones, and an unknown room, emit no dataChanged.
    model.setRoomState(101, Dirty);
    model.setGuestCount(101, 0);
    model.setLockConnect(102, TNLockConnect::OFF);
    model.setRoomState(999, Bad);
    QCOMPARE(changed.count(), 0);
    model.setRoomState(101, Occupied);
    model.setGuestCount(101, 1);
    model.setLockConnect(102, TNLockConnect::on);
    QCOMPARE(changed.count(), 3);
    // The third signal is the lock change of 102, shown at row 1.
    QCOMPARE(changed.at(2).at(0).toModelIndex().row(), 1);
}

void TestRoomModel::deviceEventsFromAnotherThreadApplyOnOwnThread()
{
    TRoomModel model;
    model.setSwitchesEnabled(true);
    TRoomRow row = tcpRoom(102, "A1", "127.0.0.2");
    row.Devices.SwitchMac = "5A5A0001";
    model.applyRooms({row});

    // Each call from this thread must be applied later on the model's own thread, not here.
    std::thread network([&model] {
        model.setLockConnect(102, TNLockConnect::on);
        model.setLockOpenMode(102, TNLockOpenDoorMode::omOpen);
        TSwitchUpdate update;
        update.SwitchState = ssON;
        update.CardNumber = QStringLiteral("0012AB34");
        update.MCState = 1;
        model.updateSwitch(102, update);
        // An unknown room number is ignored.
        model.setLockConnect(4711, TNLockConnect::on);   // unknown room: ignored
    });
    network.join();

    // Nothing changed behind the user-interface thread's back ...
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockConnect(), TNLockConnect::OFF);
    QCOMPARE(model.RoomSwitch(102)->SwitchState(), ssDisconnect);
    // ... until it handles its events.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Handling the pending events applies the three device updates, each with its own dataChanged.
    QCoreApplication::processEvents();
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockConnect(), TNLockConnect::on);
    QCOMPARE(model.roomAt(0).NetworkLock()->NLockOpenDoor(), TNLockOpenDoorMode::omOpen);
    // roomSwitch returns a snapshot of the switch's fields, unlike the RoomSwitch pointer used
    // elsewhere.
    const auto snapshot = model.roomSwitch(102);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->SwitchState, ssON);
    QCOMPARE(snapshot->CardNumber, QStringLiteral("0012AB34"));
    QCOMPARE(snapshot->MCState, 1);
    QVERIFY(changed.count() >= 3);
}

void TestRoomModel::networkLookups()
{
    TRoomModel model;
    TRoomRow rs485 = room(103);
    rs485.Devices = {lkRS485NetworkLock, 0, "C3", {}, {}};
    model.applyRooms({tcpRoom(101, "A1", "127.0.0.2"), tcpRoom(102, "B2", "127.0.0.3"), rs485});
    QCOMPARE(model.roomNoByLockMac("B2"), 102);
    // The MAC lookup is case-sensitive: "b2" finds nothing.
    QCOMPARE(model.roomNoByLockMac("b2"), 0);
    QCOMPARE(model.roomNoByLockMac("C3"), 0);   // only TCP locks report door states this way
    // The room editor gave a lock another code: reports find the room by the new one only.
    model.applyRooms({tcpRoom(101, "A1", "127.0.0.2"), tcpRoom(102, "D4", "127.0.0.3"), rs485});
    QCOMPARE(model.roomNoByLockMac("D4"), 102);
    QCOMPARE(model.roomNoByLockMac("B2"), 0);
    QVERIFY(model.hasRoom(103));
    QVERIFY(!model.hasRoom(104));
    QVERIFY(!model.roomSwitch(101));
    QCOMPARE(model.NetLockRoomCount(), 2);
    // The round's count of 3 includes the RS-485 room, which is not asked.
    QCOMPARE(model.onlineCheckTargets(), (TOnlineRound{{{101, 0, "127.0.0.2", "A1"}, {102, 1, "127.0.0.3", "D4"}}, 3}));
}

void TestRoomModel::cellColour_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("guests");
    QTest::addColumn<int>("expired");
    QTest::addColumn<int>("colour");
    QTest::newRow("vacant") << int(FstNormal) << 0 << 0 << int(rcNormal);
    QTest::newRow("out of service") << int(Bad) << 0 << 0 << int(rcService);
    QTest::newRow("booked") << int(Booked) << 0 << 0 << int(rcBooked);
    QTest::newRow("reserved") << int(Reserved) << 0 << 0 << int(rcReserved);
    QTest::newRow("dirty") << int(Dirty) << 0 << 0 << int(rcDirty);
    QTest::newRow("occupied without cards") << int(Occupied) << 0 << 0 << int(rcCheckedIn);
    // Guest cards make a dirty room show as checked in.
    QTest::newRow("guests win over dirty") << int(Dirty) << 2 << 0 << int(rcCheckedIn);
    // An Expiry state keeps its own colour despite the guests.
    QTest::newRow("expired card shows state") << int(Expiry) << 2 << 1 << int(rcExpiry);
}

void TestRoomModel::cellColour()
{
    QFETCH(int, state);
    QFETCH(int, guests);
    QFETCH(int, expired);
    QFETCH(int, colour);
    TRoomModel model;
    model.applyRooms({room(101, TRoomState(state), guests, expired)});
    QCOMPARE(model.index(0).data(TRoomModel::ColorIndexRole).toInt(), colour);
}

void TestRoomModel::windowsColours_data()
{
    QTest::addColumn<quint32>("colorRef");
    QTest::addColumn<quint32>("argb");
    // A plain value is laid out 0x00BBGGRR and comes back as 0xFFRRGGBB. For example, 0x0772E8 has
    // red E8, green 72 and blue 07, giving 0xFFE87207.
    QTest::newRow("vacant default") << quint32(0xE6FFFF) << quint32(0xFFFFFFE6);
    QTest::newRow("occupied default") << quint32(0x0772E8) << quint32(0xFFE87207);
    QTest::newRow("dirty grey") << quint32(0x808080) << quint32(0xFF808080);
    // A value with high byte 0xFF is read as a system colour by its low byte. An index with no
    // entry gives 0xFFF0F0F0.
    QTest::newRow("expiry: active caption gradient") << quint32(0xFF00001B) << quint32(0xFFB9D1EA);
    QTest::newRow("system window colour") << quint32(0xFF000005) << quint32(0xFFFFFFFF);
    QTest::newRow("unknown system colour") << quint32(0xFF0000C8) << quint32(0xFFF0F0F0);
}

void TestRoomModel::windowsColours()
{
    QFETCH(quint32, colorRef);
    QFETCH(quint32, argb);
    QCOMPARE(RgbFromTColor(colorRef), argb);
}

// The tests need no GUI, only an event loop; deviceEventsFromAnotherThreadApplyOnOwnThread relies
// on it.
QTEST_GUILESS_MAIN(TestRoomModel)
#include "tst_roommodel.moc"
