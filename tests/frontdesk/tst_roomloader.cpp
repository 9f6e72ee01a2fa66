/*
 * Checks that the incremental room loader, feeding a TRoomModel the way the main window does,
 * leaves the grid showing exactly what a fresh model filled by a whole RoomReload shows. The check
 * runs for each database engine, both sort kinds and each kind of change made between two
 * refreshes. A Grid pairs one TRoomLoader with its model: each refresh puts the sort kind into the
 * request, re-sorts the model if its kind differs, then applies the answer. Edits the model made
 * itself go back to the loader through request.Force, taken with takeLocalChanges before the next
 * refresh. Other tests cover a failed read, which must leave the model as shown and make the next
 * answer whole, an unreachable database reported through the loader thread's signal, and a row
 * fingerprint that must differ whenever any column differs.
 */
#include "frontdesk/RoomLoader.h"
#include "frontdesk/RoomModel.h"

#include "support/LookupFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The filter of every request here. TreeChoiceChanged narrows its RoomTypes to 1 and 2, and the
// test puts this value back afterwards so that every room is shown again.
const TRoomFilter kEverything{{1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}};

// What another workstation (or this one) does between two refreshes.
enum class Change {
    None,
    StateChanged,
    EveryStateChanged,
    CardIssued,
    CardRevoked,
    CardExpired,
    WaitingAdded,
    WaitingClosed,
    RoomAdded,
    RoomDeleted,
    DevicesChanged,
    MovedToAnotherFloor,
    TreeChoiceChanged,
    SortChanged,
    LocalChangeReverted,
    LocalChangeOfAHiddenRoom,
};

// The fixture hotel with a guest in 101, a waiting operation for 201 and
// rooms in several states.
void stockHotel(LookupFixture &f)
{
    const QDateTime now = fixtureNow();
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Occupied), 101});
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Dirty), 102});
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Bad), 301});
    // The card runs from a day before fixtureNow to a day after it, so 101 starts with one live
    // guest card. CardRevoked and CardExpired later work on this same room.
    f.addCard(QStringLiteral("0000A001"), 4, 101, now.addDays(-1), now.addDays(1));
    // A row with cardstatus 0 is the open waiting operation for 201. WaitingClosed closes it by
    // setting the status to 2.
    f.exec(QStringLiteral("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) VALUES (?, ?, 4, 0)"),
           {201, QStringLiteral("1234")});
}

// Makes the change; may change what the grid asks for.
void makeChange(Change change, LookupFixture &f, TRoomModel &model, TRoomLoadRequest &request, int &sortKind)
{
    const QDateTime now = fixtureNow();
    const auto exec = [&f](const char *sql, const QVariantList &values = {}) { f.exec(QLatin1String(sql), values); };
    switch (change) {
    case Change::None: break;
    case Change::StateChanged: exec("UPDATE roominfo SET roomstate = ? WHERE room = ?", {int(Booked), 103}); break;
    // Shifts every room's state at once: state 2 becomes 5, and 5 becomes (5 + 3) % 7 = 1. Every
    // row changes, which is why the test skips its two-row bound for this case only.
    case Change::EveryStateChanged: exec("UPDATE roominfo SET roomstate = (roomstate + 3) % 7"); break;
    case Change::CardIssued: f.addCard(QStringLiteral("0000C001"), 4, 103, now.addDays(-1), now.addDays(2)); break;
    case Change::CardRevoked:
        exec("UPDATE makecardrecord SET cardstatus = 1 WHERE rom = ?", {QStringLiteral("0000A001")});
        break;
    // This second card for 101 ended two minutes before now, so 101 gains an expired card while
    // keeping its live one.
    case Change::CardExpired: f.addCard(QStringLiteral("0000A002"), 4, 101, now.addDays(-1), now.addSecs(-120)); break;
    case Change::WaitingAdded:
        exec("INSERT INTO waitmakecard (room, rom, cardtype, cardstatus) VALUES (?, ?, 4, 0)",
             {202, QStringLiteral("99")});
        break;
    case Change::WaitingClosed: exec("UPDATE waitmakecard SET cardstatus = 2 WHERE room = ?", {201}); break;
    case Change::RoomAdded: f.addRoom(106, 1, 2, 2, 1, QStringLiteral("0A0B0C"), QStringLiteral("SW6")); break;
    case Change::RoomDeleted: exec("DELETE FROM roominfo WHERE room = ?", {203}); break;
    case Change::DevicesChanged:
        // Two rooms change at once. 102 gets lock type 1 with a MAC, an IP address and a switch,
        // while 201 loses its lock type and MAC. That stays within the two-row bound.
        exec("UPDATE roominfo SET locktype = 1, mac = ?, ipadder = ?, switchmac = ? WHERE room = ?",
             {QStringLiteral("112233"), QStringLiteral("127.0.0.9"), QStringLiteral("SW2"), 102});
        exec("UPDATE roominfo SET locktype = 0, mac = NULL WHERE room = ?", {201});
        break;
    case Change::MovedToAnotherFloor: exec("UPDATE roominfo SET building = 2, floor = 3 WHERE room = ?", {101}); break;
    // This and SortChanged leave the database alone and change only what the next refresh asks
    // for.
    case Change::TreeChoiceChanged:
        request.Choice.Filter.RoomTypes = {1, 2};
        request.Choice.HiddenBuildings = {3};
        break;
    // sortKind is taken by reference, so Grid::refresh sees the new kind and re-sorts the model
    // before applying the answer.
    case Change::SortChanged: sortKind = TRoomModel::SortByState; break;
    case Change::LocalChangeReverted:
        // This workstation shows 103 booked; another puts it back before the refresh.
        model.setRoomState(103, Booked);
        break;
    case Change::LocalChangeOfAHiddenRoom:
        // Shown again later, 103 must show what the database holds.
        model.setGuestCount(103, 3);
        // Hides building 1 right after the local edit. The edit must not survive until the room is
        // shown again.
        request.Choice.HiddenBuildings = {1};
        break;
    }
}

// Gathers everything a row shows: DisplayRole and each role above Qt::UserRole up to
// ColorIndexRole, then whether the room has a lock, a network lock and a switch. For a TCP lock it
// also adds the MAC and IP address. Comparing two such lists compares the rows whole. The standard
// roles between DisplayRole and UserRole are left out.
QVariantList rowRoles(const TRoomModel &model, int row)
{
    const QModelIndex index = model.index(row, 0);
    QVariantList values;
    for (int role = Qt::DisplayRole; role <= TRoomModel::ColorIndexRole; ++role)
        if (role == Qt::DisplayRole || role > Qt::UserRole)
            values << model.data(index, role);
    const TRoom &room = model.roomAt(row);
    values << bool(room.Lock()) << bool(room.NetworkLock()) << bool(model.RoomSwitch(room.RoomNo()));
    if (room.TCPLock())
        values << room.Devices().Mac << room.Devices().IpAddress;
    return values;
}

// The model against a fresh one filled by a whole reload of the same database.
void compareWithFullReload(const TRoomModel &model, const QSqlDatabase &db, const TRoomLoadRequest &request,
                           int sortKind)
{
    TRoomModel fresh;
    // Switches are enabled as in Grid. Otherwise the switch flag that rowRoles collects would
    // differ for every room with a switch.
    fresh.setSwitchesEnabled(true);
    QString error;
    // QVERIFY2 inside this void helper only returns from the helper. The calling test stops at its
    // next check, because QTest has already recorded the failure.
    QVERIFY2(RoomReload(db).fill(fresh, request.Choice, sortKind, &error, request.Now), qPrintable(error));
    QCOMPARE(model.rowCount(), fresh.rowCount());
    for (int row = 0; row < fresh.rowCount(); ++row) {
        // Comparing room numbers row by row checks the order as well as the set of rooms.
        QCOMPARE(model.roomAt(row).RoomNo(), fresh.roomAt(row).RoomNo());
        QCOMPARE(rowRoles(model, row), rowRoles(fresh, row));
    }
}

// The grid's side of the refresh: a loader on the hotel's database and the
// model its answers go to, as the main window applies them.
struct Grid {
    // Switches are on so that this model can match the fresh one in compareWithFullReload.
    explicit Grid(const LookupFixture &f) : loader(f.settings()) { model.setSwitchesEnabled(true); }

    TRoomLoad refresh(TRoomLoadRequest request, int sortKind)
    {
        // The loader builds its answer for the sort kind carried in the request.
        request.SortKind = sortKind;
        const TRoomLoad load = loader.load(request);
        // Re-sorting before applying keeps the model's order in step with the order the answer was
        // made for.
        if (model.sortKind() != sortKind)
            model.Sort(sortKind);
        model.applyRoomLoad(load);
        return load;
    }

    TRoomLoader loader;
    TRoomModel model;
};

}

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(std::function<void(TRoomRow &)>)

// The room loader answers with what changed since its last answer; the grid
// it feeds must show exactly what a whole reload shows.
class TestRoomLoader : public QObject {
    Q_OBJECT
private slots:
    void changesShowAsAWholeReloadWould_data();
    void changesShowAsAWholeReloadWould();
    void failureAnswersInFullOnceItPasses_data();
    void failureAnswersInFullOnceItPasses();
    void unreachableDatabaseLeavesTheModel();
    void fingerprintTellsEveryColumn_data();
    void fingerprintTellsEveryColumn();
};

// Makes one row for each engine, sort kind and change. The row name treats any nonzero sortKind as
// by state.
void TestRoomLoader::changesShowAsAWholeReloadWould_data()
{
    addEngineColumn();
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("sortKind");
    const QList<QPair<const char *, Change>> changes{
        {"nothing", Change::None},
        {"state changed", Change::StateChanged},
        {"every state changed", Change::EveryStateChanged},
        {"card issued", Change::CardIssued},
        {"card revoked", Change::CardRevoked},
        {"card expired", Change::CardExpired},
        {"waiting operation added", Change::WaitingAdded},
        {"waiting operation closed", Change::WaitingClosed},
        {"room added", Change::RoomAdded},
        {"room deleted", Change::RoomDeleted},
        {"lock and switch changed", Change::DevicesChanged},
        {"room moved to another floor", Change::MovedToAnotherFloor},
        {"tree choice changed", Change::TreeChoiceChanged},
        {"sort changed", Change::SortChanged},
        {"local change reverted by another workstation", Change::LocalChangeReverted},
        {"local change of a room then hidden", Change::LocalChangeOfAHiddenRoom},
    };
    for (Engine engine : AllEngines)
        for (int sortKind : {TRoomModel::SortByRoomNo, TRoomModel::SortByState})
            for (const auto &[name, change] : changes)
                QTest::newRow(QByteArray(engineName(engine)) + (sortKind ? " by state " : " by number ") + name)
                    << engine << change << sortKind;
}

void TestRoomLoader::changesShowAsAWholeReloadWould()
{
    QFETCH(Engine, engine);
    QFETCH(Change, change);
    QFETCH(int, sortKind);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    Grid grid(f);
    TRoomModel &model = grid.model;
    // The first refresh is whole; this fixes the state the loader compares against later.
    TRoomLoadRequest request{{kEverything, {}, {}}, fixtureNow(), {}};
    const TRoomLoad first = grid.refresh(request, sortKind);
    QVERIFY2(first.Ok, qPrintable(first.Error));
    QVERIFY(first.Full);
    compareWithFullReload(model, f.db(), request, sortKind);

    makeChange(change, f, model, request, sortKind);
    // Hands the loader the rooms this model changed itself, so its next answer covers them as
    // well.
    request.Force = model.takeLocalChanges();
    const TRoomLoad next = grid.refresh(request, sortKind);
    QVERIFY2(next.Ok, qPrintable(next.Error));
    QVERIFY(!next.Full);
    // Rows holds the rooms sent again. Each change other than EveryStateChanged must send at most
    // two; for example, DevicesChanged sends 102 and 201.
    if (change != Change::EveryStateChanged)
        QVERIFY(next.Rows.size() <= 2);
    compareWithFullReload(model, f.db(), request, sortKind);
    // The legend sent with a partial answer must still equal a whole reload's legend.
    QCOMPARE(next.Legend, *RoomReload(f.db()).legend());

    // Back to every room; then nothing changed: nothing to send, and still the same.
    request.Force = model.takeLocalChanges();
    request.Choice.HiddenBuildings.clear();
    request.Choice.Filter = kEverything;
    QVERIFY(grid.refresh(request, sortKind).Ok);
    compareWithFullReload(model, f.db(), request, sortKind);
    // With nothing changed since the last answer, the loader sends no rows and leaves Shown unset.
    const TRoomLoad quiet = grid.refresh(request, sortKind);
    QVERIFY(quiet.Rows.isEmpty());
    QVERIFY(!quiet.Shown);
}

void TestRoomLoader::failureAnswersInFullOnceItPasses_data() { addEngineRows(); }

void TestRoomLoader::failureAnswersInFullOnceItPasses()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);
    Grid grid(f);
    const int sortKind = TRoomModel::SortByRoomNo;
    TRoomLoadRequest request{{kEverything, {}, {}}, fixtureNow(), {}};
    QVERIFY(grid.refresh(request, sortKind).Ok);

    // 101 changes, then the read fails: the grid keeps what it showed.
    const int shownBefore = grid.model.rowCount();
    // 101 changes in the database first, so a partly applied failed answer would show up as
    // FstNormal.
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(FstNormal), 101});
    // With the waiting-operation table renamed, the loader's read fails.
    f.exec(QStringLiteral("ALTER TABLE waitmakecard RENAME TO waitmakecard_away"));
    const TRoomLoad failed = grid.refresh(request, sortKind);
    QVERIFY(!failed.Ok);
    QVERIFY(!failed.Error.isEmpty());
    QVERIFY(failed.Rows.isEmpty());
    const int row101 = grid.model.rowOfRoom(101);
    QVERIFY(row101 >= 0);
    // The model still shows 101 as Occupied and keeps its row count: the failed answer changed
    // nothing.
    QCOMPARE(grid.model.roomAt(row101).RoomState(), Occupied);
    QCOMPARE(grid.model.rowCount(), shownBefore);

    // Meanwhile 102 changed; the answer after the failure is whole.
    f.exec(QStringLiteral("ALTER TABLE waitmakecard_away RENAME TO waitmakecard"));
    // 102 changes while the loader is recovering. The whole answer must carry both this and the
    // earlier 101 change.
    f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {int(Reserved), 102});
    const TRoomLoad recovered = grid.refresh(request, sortKind);
    QVERIFY2(recovered.Ok, qPrintable(recovered.Error));
    // After a failure the loader answers whole rather than partly, and the result matches a full
    // reload.
    QVERIFY(recovered.Full);
    compareWithFullReload(grid.model, f.db(), request, sortKind);
}

void TestRoomLoader::unreachableDatabaseLeavesTheModel()
{
    QTemporaryDir folder;
    DbSettings missing;
    missing.connType = 0;
    // The path points at a file inside an empty temporary folder, so the loader has no database to
    // open.
    missing.dbPath = folder.filePath(QStringLiteral("gone.db"));
    TRoomLoadThread thread(missing);
    QSignalSpy loaded(&thread, &TRoomLoadThread::loaded);
    thread.request({{kEverything, {}, {}}, fixtureNow(), {}});
    // Waits for the loaded signal, using QSignalSpy's default timeout.
    QVERIFY(loaded.wait());
    // The TRoomLoad is the first argument of the first emission.
    const auto load = loaded.first().first().value<TRoomLoad>();
    QVERIFY(!load.Ok);
    QVERIFY(!load.Error.isEmpty());
    QVERIFY(load.Rows.isEmpty());
    thread.stop();
}

// The loader keeps a fingerprint of each room it sent, not the row: a
// change to any column must change it, or the grid would miss it.
void TestRoomLoader::fingerprintTellsEveryColumn_data()
{
    // Each row is a change applied to a copy of one fixed room row.
    QTest::addColumn<std::function<void(TRoomRow &)>>("change");
    const QList<QPair<const char *, std::function<void(TRoomRow &)>>> changes{
        {"nothing", [](TRoomRow &) {}},
        {"room number", [](TRoomRow &r) { r.RoomNo = 102; }},
        {"guest cards", [](TRoomRow &r) { r.GuestCount = 2; }},
        {"expired cards", [](TRoomRow &r) { r.ExpiryCount = 0; }},
        {"waiting operations", [](TRoomRow &r) { r.ExistfailedCard = 1; }},
        {"building", [](TRoomRow &r) { r.Building = 3; }},
        {"floor", [](TRoomRow &r) { r.Floor = 4; }},
        {"state", [](TRoomRow &r) { r.RoomState = Dirty; }},
        {"name", [](TRoomRow &r) { r.RoomName = QStringLiteral("101A"); }},
        {"name moved into the type",
         [](TRoomRow &r) {
             // "101" + "DB" and "10" + "1DB" read the same once joined. A fingerprint that joined
             // these fields without a boundary would miss this change.
             r.RoomName = QStringLiteral("10");
             r.RoomType = QStringLiteral("1DB");
         }},
        {"room type", [](TRoomRow &r) { r.RoomType = QStringLiteral("SB"); }},
        {"lock type", [](TRoomRow &r) { r.Devices.LockType = lkRS485NetworkLock; }},
        {"long open mode", [](TRoomRow &r) { r.Devices.LongOpenDoor = 1; }},
        {"lock MAC", [](TRoomRow &r) { r.Devices.Mac = QStringLiteral("0A0B0C0E"); }},
        {"lock IP address", [](TRoomRow &r) { r.Devices.IpAddress = QStringLiteral("127.0.0.10"); }},
        {"switch MAC", [](TRoomRow &r) { r.Devices.SwitchMac = QStringLiteral("SW1"); }},
        {"MAC moved to the switch",
         [](TRoomRow &r) {
             // The MAC "0A0B0C0D" moves from the lock to the switch field. Again, only the field
             // it sits in changes.
             r.Devices.SwitchMac = r.Devices.Mac;
             r.Devices.Mac.clear();
         }},
    };
    for (const auto &[name, change] : changes)
        QTest::newRow(name) << change;
}

void TestRoomLoader::fingerprintTellsEveryColumn()
{
    QFETCH(std::function<void(TRoomRow &)>, change);
    TRoomRow row;
    row.RoomNo = 101;
    row.GuestCount = 1;
    row.ExpiryCount = 1;
    row.Building = 1;
    row.Floor = 1;
    row.RoomState = Occupied;
    row.RoomName = QStringLiteral("101");
    row.RoomType = QStringLiteral("DB");
    row.Devices.LockType = lkTCPNetworkLock;
    row.Devices.Mac = QStringLiteral("0A0B0C0D");
    row.Devices.IpAddress = QStringLiteral("127.0.0.9");
    TRoomRow changed = row;
    change(changed);
    // A fresh random key for each row. The check then holds for whatever key the loader uses.
    const TRoomFingerprintKey key = TRoomFingerprintKey::random();
    // Fingerprints must be equal exactly when the rows are equal. The "nothing" row covers the
    // equal case, and every other row the unequal one.
    QCOMPARE(RoomRowFingerprint(changed, key) == RoomRowFingerprint(row, key), changed == row);
}

QTEST_GUILESS_MAIN(TestRoomLoader)
#include "tst_roomloader.moc"
