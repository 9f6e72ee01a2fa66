// Set-up cards and the room tables of the lock programmer: the alarm and
// motor bytes from the settings, the tables sent from the dialog and read
// back from the simulated device, and set-up cards read back through the
// real encoder library; a set-up card made on a card still registered as a
// guest card takes the registration back and has the real lock server's
// locks and common doors forget the card.

#include "cards/CardClearing.h"
#include "cards/CardEncoder.h"
#include "cards/SetupCards.h"
#include "cards/dialogs/MakeInstallCard_Unit.h"
#include "hotel/CardNumber.h"
#include "hotel/CommandFollower.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlTransaction.h"
#include "frontdesk/CheckInService.h"
#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/SimulatedEncoder.h"

#include "SimulatedHandheld.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

class RecordingSetupForm : public TMakeInstallCard_Form {
public:
    using TMakeInstallCard_Form::TMakeInstallCard_Form;
    QStringList shown;

protected:
    void inform(const QString &text, int, const QString &) override { shown << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        shown << text;
        return true;
    }
};

const TCardReusePrompts kAgree{[](const QString &) { return true; }, [](const QString &) { return true; }, {}};
const QString RoomLock = QStringLiteral("A1B2C3");   // room 201's lock
const QString DoorLock = QStringLiteral("CD0003");   // common door 3

template <typename T>
T *child(QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Makes the grid's row of that room the current one; false when it has none.
bool chooseRoom(QObject &form, int room)
{
    auto *grid = child<QTableView>(form, "RoomInfo_DBGrid");
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, 0).data().toInt() == room) {
            grid->setCurrentIndex(grid->model()->index(row, 0));
            return true;
        }
    return false;
}

}

class TestSetupCards : public QObject {
    Q_OBJECT
private slots:
    void init() { LockSystemInfo.MakeUser = QStringLiteral("SYSTEM"); }
    void settingBytes_data();
    void settingBytes();
    void roomTablesSentFromTheDialog_data() { addEngineRows(); }
    void roomTablesSentFromTheDialog();
    void moreRoomsThanTheDeviceHoldsSendsTheFirst();
    void noProgrammerSendsNothing();
    void setupCardsReadBack_data() { addEngineRows(); }
    void setupCardsReadBack();
    void roomDetailsAndPages();
    void roomRowColours();
    void clockButtonReachesTheLock_data();
    void clockButtonReachesTheLock();
    void reusedGuestCardLeavesItsDevices_data();
    void reusedGuestCardLeavesItsDevices();
    void windowShowsTheStayItClosed_data() { addEngineRows(); }
    void windowShowsTheStayItClosed();

private:
    bool startServer()
    {
        if (!FServer) {
            FServer = std::make_unique<LockServerFixture>();
            if (!FServer->start())
                return false;
        }
        return FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done();
    }

    std::unique_ptr<LockServerFixture> FServer;
};

void TestSetupCards::settingBytes_data()
{
    QTest::addColumn<QByteArray>("systemInfo");
    QTest::addColumn<int>("alarm");
    QTest::addColumn<int>("motor");
    QTest::newRow("every alarm bit") << QByteArray("DoorAlarmSound=32\nenOpeningMusic=1\nOpenRecordUnit=4\n"
                                                   "OpenRecordCounts=2\nLockEepType=8\nMotorInterval=69\n")
                                     << 0xE6 << 0x45;
    QTest::newRow("unknown sound, nothing else") << QByteArray("DoorAlarmSound=40\n") << 0 << 0x40;
    QTest::newRow("values out of their lists") << QByteArray("DoorAlarmSound=48\nOpenRecordUnit=5\nOpenRecordCounts=4\n"
                                                             "MotorInterval=127\n")
                                               << 0x30 << 0x7F;
    QTest::newRow("nothing set") << QByteArray() << 0 << 0x40;
}

void TestSetupCards::settingBytes()
{
    QFETCH(QByteArray, systemInfo);
    QFETCH(int, alarm);
    QFETCH(int, motor);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Tessaryn.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[SystemInfo]\n" + systemInfo);
    file.close();
    const IniFile ini(file.fileName());
    QCOMPARE(int(SetupCardBytes::AlarmByte(ini)), alarm);
    QCOMPARE(int(SetupCardBytes::MotorByte(ini)), motor);
}

void TestSetupCards::roomTablesSentFromTheDialog()
{
    QFETCH(Engine, engine);
    TempProgramFolder home;
    home.writeFile(QStringLiteral("Tessaryn.ini"), "[SystemInfo]\nDoorAlarmSound=16\nMotorInterval=5\n");
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    f.addStay(102, QStringLiteral("0A0B0C0D"));
    LockSystemInfo.DataExtension = 0;
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    RecordingSetupForm form(&tavik, nullptr, f.db());
    auto *bar = form.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar);
    form.SendRoomTablesClick();
    QCOMPARE(device.framingErrors, 0);
    // The window's bar followed the blocks written, to the end.
    QVERIFY(bar->maximum() > 1);
    QTRY_COMPARE(bar->value(), bar->maximum());

    TRoomList back;
    int state = -9;
    QVERIFY(tavik.ReadRoomTable(TRoomType::GuestRoom, back, state));
    const int rooms = f.count(QStringLiteral("SELECT COUNT(*) FROM roominfo"));
    QCOMPARE(back.size(), rooms);
    QCOMPARE(back[0].Roomnumber, 101);
    QCOMPARE(back[0].Roomparameter, 0x10);
    QCOMPARE(back[0].MotorInterval, 0x45);
    // Without the data extension the common-door table is only marked off.
    QCOMPARE(device.blockWrites.last(), qMakePair(0x0600, QByteArray(32, char(0xFF))));

    // Occupied rooms only: the table holds room 102 alone.
    device.blockWrites.clear();
    form.findChild<QRadioButton *>(QStringLiteral("OccupiedRooms_Radio"))->setChecked(true);
    form.SendRoomTablesClick();
    QVERIFY(tavik.ReadRoomTable(TRoomType::GuestRoom, back, state));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].Roomnumber, 102);

    // A device that stops answering: its state is shown, the common-door table not sent.
    device.silent = true;
    device.blockWrites.clear();
    form.shown.clear();
    form.SendRoomTablesClick();
    QCOMPARE(form.shown.size(), 1);
    for (const auto &write : device.blockWrites)
        QVERIFY(write.first >= 0x1000);
}

// The device holds 500 guest rooms: the operator is told so, and the first
// 500 rooms go out, followed by the common-door table.
void TestSetupCards::moreRoomsThanTheDeviceHoldsSendsTheFirst()
{
    TempProgramFolder home;
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();   // 10 rooms in buildings 1 and 2 and room 301
    {
        Sql::Transaction transaction(f.db(), Sql::Transaction::Write);
        for (int room = 1001; room <= 1495; ++room)
            f.addRoom(room, 3, 3, 1);
        transaction.commit();
    }
    LockSystemInfo.DataExtension = 0;
    SimulatedProgrammer device;
    TTavik tavik(device);
    tavik.WriteSettleMs = 0;
    RecordingSetupForm form(&tavik, nullptr, f.db());
    form.SendRoomTablesClick();

    QCOMPARE(form.shown, (QStringList{VelLang.GetValue(101), VelLang.HandsetEvtText(0)}));
    TRoomList back;
    int state = -9;
    QVERIFY(tavik.ReadRoomTable(TRoomType::GuestRoom, back, state));
    QCOMPARE(back.size(), TTavik::GuestRoomsMax);
    QCOMPARE(back.first().Roomnumber, 101);
    QCOMPARE(back.last().Roomnumber, 1490);
    QCOMPARE(device.blockWrites.last(), qMakePair(0x0600, QByteArray(32, char(0xFF))));
}

void TestSetupCards::noProgrammerSendsNothing()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    SimulatedProgrammer device;
    device.present = false;
    TTavik tavik(device);
    RecordingSetupForm form(&tavik, nullptr, f.db());
    form.SendRoomTablesClick();
    form.SendTimeClick();
    QCOMPARE(form.shown.size(), 2);
    QVERIFY(device.received.isEmpty());
}

void TestSetupCards::setupCardsReadBack()
{
    QFETCH(Engine, engine);
    OPEN_ENCODER_HOTEL(f, engine);
    QFile ini(encoder.iniPath());
    const QByteArray settings = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    encoder.writeIni(settings + "\n[SystemInfo]\nDoorAlarmSound=32\nMotorInterval=3\n");
    {
        // The lift block goes to sector 2 of the card.
        IniFile config(encoder.iniPath());
        config.writeInteger(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), 2);
        QVERIFY(config.save());
    }
    LockSystemInfo.Lift = 1;
    LockSystemInfo.EncodeDirectly = 0;
    LockSystemInfo.UseRoomID = false;
    const QDateTime now = fixtureNow();
    encoder.createCard();

    TSetupCardRequest request;
    TSetupRoom room;
    room.Room = 101;
    room.Building = 1;
    room.Floor = 1;
    room.District = 1;
    request.room = room;
    request.start = now;
    request.end = now.addDays(1);
    request.holder = QStringLiteral("Installer");
    TCommandFollower network;
    TSetupCardResult result = MakeSetupCard(f.db(), LibraryCardEncoder(), network, request, kAgree, now);
    QVERIFY2(result.ok(), qPrintable(result.error));
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QCOMPARE(int(card.Room[0]), 101);
    QCOMPARE(int(card.Building), 1);
    // With lifts in use the card carries the set-up card's lift block.
    TCardBlock lift{};
    lift[0] = 2;
    QCOMPARE(Encoder().M1ReadCommonData(lift), 1);
    const TCardBlock expected = SetupLiftBlock(101, 1, 1, card);
    // The card keeps a year as its last two digits.
    for (int word : {1, 2, 3, 4, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 32, 37})
        QCOMPARE(int(lift[size_t(word)]),
                 expected[size_t(word)] >= 2000 ? expected[size_t(word)] - 2000 : int(expected[size_t(word)]));
    QCOMPARE(int(lift[1]), 119);
    QCOMPARE(int(lift[26]), 11);
    QCOMPARE(int(lift[37]), 4);
    const QString rom = CardNumber::RomToHex(card.Rom);
    QCOMPARE(f.count(QStringLiteral(
                         "SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardtype = 11 AND room = 101 "
                         "AND cardstatus = 0 AND holder = 'Installer'"),
                     {rom}),
             1);

    // The same card made again as a common door's card: the room card's row
    // is revoked, the door's row names room 0 and the door.
    request.room.reset();
    request.commonDoor = 5;
    result = MakeSetupCard(f.db(), LibraryCardEncoder(), network, request, kAgree, now.addSecs(60));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QCOMPARE(int(card.Room[8]), 5);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    QCOMPARE(
        f.count(QStringLiteral(
                    "SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND COALESCE(room, 0) = 0 "
                    "AND explain = '5'"),
                {rom}),
        1);

    // No card on the encoder: nothing recorded.
    encoder.remove();
    const int rows = f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord"));
    result = MakeSetupCard(f.db(), LibraryCardEncoder(), network, request, kAgree, now.addSecs(120));
    QVERIFY(!result.ok());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord")), rows);
    LockSystemInfo.Lift = 0;
}

// The room-detail panel follows the current row; the common-door page
// disables the filters and hides the panel; the card check is there only
// for the encoders of lock type 3.
void TestSetupCards::roomDetailsAndPages()
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("Tessaryn.ini"), "[Config]\nLockType=3\n");
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    LockSystemInfo.DataExtension = 1;
    RecordingSetupForm form(nullptr, nullptr, f.db());
    QVERIFY(chooseRoom(form, 202));
    QCOMPARE(child<QLineEdit>(form, "Room_DBEdit")->text(), QStringLiteral("202"));
    QCOMPARE(child<QLineEdit>(form, "CleanDistrict_DBEdit")->text(),
             QString::number(f.count(QStringLiteral("SELECT district FROM roominfo WHERE room = 202"))));
    QVERIFY(!child<QLineEdit>(form, "Buiding_DBEdit")->text().isEmpty());
    QVERIFY(!child<QLineEdit>(form, "DBEdit1")->text().isEmpty());
    QVERIFY(!child<QPushButton>(form, "VerifyCard_Bt")->isHidden());

    auto *pages = child<QTabWidget>(form, "PageControl1");
    pages->setCurrentIndex(1);
    QVERIFY(child<QWidget>(form, "Panel9")->isHidden());
    for (const char *name : {"Buiding_CB", "Floor_CB", "RoomType_CB", "AllRooms_Radio"})
        QVERIFY2(!child<QWidget>(form, name)->isEnabled(), name);
    pages->setCurrentIndex(0);
    QVERIFY(!child<QWidget>(form, "Panel9")->isHidden());
    QVERIFY(child<QWidget>(form, "Floor_CB")->isEnabled());

    home.writeFile(QStringLiteral("Tessaryn.ini"), "[Config]\nLockType=4\n");
    RecordingSetupForm other(nullptr, nullptr, f.db());
    QVERIFY(other.findChild<QPushButton *>(QStringLiteral("VerifyCard_Bt"))->isHidden());
    LockSystemInfo.DataExtension = 0;
}

// The selected row is navy with white writing; an occupied room's row is red,
// chosen or not; other rows keep the grid's own background.
void TestSetupCards::roomRowColours()
{
    LookupFixture f;
    OPEN_FIXTURE(f, Engine::Sqlite);
    f.buildHotel();
    f.addStay(102, QStringLiteral("0000A102"));
    RecordingSetupForm form(nullptr, nullptr, f.db());
    child<QRadioButton>(form, "AllRooms_Radio")->setChecked(true);
    form.show();
    auto *grid = child<QTableView>(form, "RoomInfo_DBGrid");
    auto rowOf = [grid](int room) {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toInt() == room)
                return row;
        return -1;
    };
    // The colour at the right edge of a row's room-number cell, and whether
    // the cell holds any light pixel (white writing).
    auto look = [grid](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        const QImage image = grid->viewport()->grab().toImage();
        bool light = false;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                light = light || qGray(image.pixel(x, y)) > 200;
        return qMakePair(QColor(image.pixel(cell.right() - 2, cell.center().y())), light);
    };
    const QColor navy(0, 0, 0x80), red(Qt::red);
    QVERIFY(rowOf(101) >= 0 && rowOf(102) >= 0 && rowOf(103) >= 0);

    grid->selectRow(rowOf(101));
    QCOMPARE(look(rowOf(101)).first, navy);
    QVERIFY(look(rowOf(101)).second);
    QCOMPARE(look(rowOf(102)).first, red);
    const QColor plain = look(rowOf(103)).first;
    QVERIFY(plain != navy && plain != red && qGray(plain.rgb()) > 200);

    grid->selectRow(rowOf(102));
    QCOMPARE(look(rowOf(102)).first, red);
    QVERIFY(look(rowOf(102)).second);
    QCOMPARE(look(rowOf(101)).first, plain);
}

void TestSetupCards::clockButtonReachesTheLock_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("lockRefuses");
    for (Engine e : AllEngines)
        QTest::newRow(engineName(e)) << e << false;
    QTest::newRow("lock refuses") << Engine::Sqlite << true;
}

// The clock button sends the chosen room's network lock its clock through
// the command thread and the lock server; the status line follows the
// command and the button comes back when it ended.
void TestSetupCards::clockButtonReachesTheLock()
{
    QFETCH(Engine, engine);
    QFETCH(bool, lockRefuses);
    QVERIFY(startServer());
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // A lock of its own for each row, so no earlier row set its clock.
    const QString mac = QStringLiteral("C1%1%2").arg(int(engine)).arg(int(lockRefuses));
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ?, mac = ? WHERE room = 201"),
           {QStringLiteral("127.0.0.21"), mac});
    if (lockRefuses)
        QVERIFY(
            FServer->client()
                ->call(QStringLiteral("Fault"),
                       QJsonObject{{"method", "LoadControlsTime"}, {"mac", mac}, {"action", "refuse"}, {"times", 2}})
                .done());
    TOperateControl::Options options;
    const RemoteServerAddress address = FServer->address();
    const DbSettings database = f.settings();
    options.server = [address] { return address; };
    options.database = [database] { return database; };
    TOperateControl control(options);

    LockSystemInfo.NetWorkLock = 0;
    {
        RecordingSetupForm off(nullptr, nullptr, f.db(), control);
        QVERIFY(chooseRoom(off, 201));
        QVERIFY(!child<QPushButton>(off, "Adjust_BT")->isEnabled());
    }
    LockSystemInfo.NetWorkLock = 1;
    RecordingSetupForm form(nullptr, nullptr, f.db(), control);
    auto *adjust = child<QPushButton>(form, "Adjust_BT");
    QVERIFY(chooseRoom(form, 101));   // an offline lock
    QVERIFY(!adjust->isEnabled());
    QVERIFY(chooseRoom(form, 201));
    QVERIFY(adjust->isEnabled());
    adjust->click();
    QVERIFY(!adjust->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(adjust->isEnabled(), 30000);

    const QString status = child<QLabel>(form, "StatusBar1")->text();
    const QString clock = FServer->device(mac).value(QStringLiteral("clock")).toString();
    if (lockRefuses) {
        QVERIFY(clock.isEmpty());
        QVERIFY2(status != RoomStepText(201, 72) && !status.isEmpty(), qPrintable(status));
    } else {
        QVERIFY2(!clock.isEmpty(), qPrintable(clock));
        QCOMPARE(status, RoomStepText(201, 72));
    }
    LockSystemInfo.NetWorkLock = 0;
}

void TestSetupCards::reusedGuestCardLeavesItsDevices_data()
{
    addEngineColumn();
    QTest::addColumn<bool>("commonDoorCard");
    QTest::addColumn<bool>("directly");
    for (Engine e : AllEngines)
        for (bool door : {false, true})
            for (bool directly : {false, true})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1: %2 card, %3")
                                   .arg(engineName(e), door ? QStringLiteral("common-door") : QStringLiteral("room"),
                                        directly ? QStringLiteral("encoded directly") : QStringLiteral("asked"))))
                    << e << door << directly;
}

// A card still registered as a guest card of room 201 (its network lock and
// common door 3 know it) becomes a set-up card: the guest's stay is closed,
// the guest card's rows are revoked, and the lock and the door forget the
// card, whether the operator was asked or the settings encode directly.
void TestSetupCards::reusedGuestCardLeavesItsDevices()
{
    QFETCH(Engine, engine);
    QFETCH(bool, commonDoorCard);
    QFETCH(bool, directly);
    resetSettings();
    QVERIFY(startServer());
    OPEN_ENCODER_HOTEL(f, engine);
    const QDateTime now = fixtureNow();
    f.exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.21"), 201});
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = '127.0.0.3' WHERE ID = 3"),
           {DoorLock});
    encoder.writeIni("[Default Common doors]\nD0=4\nD1=0\nD2=0\nD3=0\n");
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DataExtension = 1;
    auto control = FServer->commandThread(f.settings());
    Desk desk;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), *control, desk.prompts(), [now] { return now; });
    const QString rom = encoder.createCard();
    QVERIFY2(checkIn.CheckIn(stayRequest({201}, QStringLiteral("Old"))).ok(), qPrintable(desk.texts.join(u'|')));
    QTRY_COMPARE_WITH_TIMEOUT(checkIn.commandsRunning(), 0, 30000);
    QVERIFY(FServer->deviceHasCard(RoomLock, rom));
    QVERIFY(FServer->deviceHasCard(DoorLock, rom));

    LockSystemInfo.EncodeDirectly = directly ? 1 : 0;
    TSetupCardRequest request;
    if (commonDoorCard) {
        request.commonDoor = 5;
    } else {
        TSetupRoom room;
        room.Room = 101;
        room.Building = 1;
        room.Floor = 1;
        room.District = 1;
        request.room = room;
    }
    request.start = now;
    request.end = now.addDays(1);
    request.holder = QStringLiteral("Installer");
    QStringList asked;
    const auto answer = [&asked](const QString &text) {
        asked << text;
        return true;
    };
    TCommandFollower network(*control);
    const TSetupCardResult result =
        MakeSetupCard(f.db(), LibraryCardEncoder(), network, request, {answer, answer, {}}, now.addSecs(60));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(result.warning.isEmpty());
    QCOMPARE(asked.size(), directly ? 0 : 1);
    QCOMPARE(result.oldCardDeletes.locks.size(), 1);
    QCOMPARE(result.oldCardDeletes.doors.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(network.running(), 0, 30000);
    QVERIFY(!FServer->deviceHasCard(RoomLock, rom));
    QVERIFY(!FServer->deviceHasCard(DoorLock, rom));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);

    // The registration is taken back whole: the stay closed, the guest
    // card's rows revoked, the set-up card's row the card's only valid one.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT cardtype FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom}),
             11);
    TLock_Make card;
    QCOMPARE(LibraryCardEncoder().readCard(card), 1);
    QCOMPARE(int(card.Room[0]), commonDoorCard ? 0 : 101);
    resetSettings();
}

// A set-up card made in the window on a card still registered as the guest
// card of room 201 closes that guest's stay: the window's room table draws
// room 201 free at once, and the room the card was made for stays chosen.
void TestSetupCards::windowShowsTheStayItClosed()
{
    QFETCH(Engine, engine);
    resetSettings();
    OPEN_ENCODER_HOTEL(f, engine);
    TNoNetworkCommands offline;
    Desk desk;
    CheckInService checkIn(f.db(), LibraryCardEncoder(), offline, desk.prompts());
    encoder.createCard();
    TCheckInRequest stay = stayRequest({201}, QStringLiteral("Old"));
    stay.CheckInDate = QDate::currentDate();
    stay.CheckOutDate = QDate::currentDate().addDays(1);
    QVERIFY2(checkIn.CheckIn(stay).ok(), qPrintable(desk.texts.join(u'|')));

    RecordingSetupForm form(nullptr, nullptr, f.db(), offline);
    child<QRadioButton>(form, "AllRooms_Radio")->setChecked(true);
    auto *grid = child<QTableView>(form, "RoomInfo_DBGrid");
    const auto drawnOccupied = [grid](int room) {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toInt() == room)
                return grid->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color() == Qt::red;
        return false;
    };
    QVERIFY(drawnOccupied(201));
    QVERIFY(chooseRoom(form, 102));
    child<QPushButton>(form, "MakeCard_Bt")->click();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM guestinrecord WHERE room = 201 AND enoverride = 0")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE cardtype = 11 AND cardstatus = 0")), 1);
    QVERIFY(!drawnOccupied(201));
    QCOMPARE(child<QLineEdit>(form, "Room_DBEdit")->text(), QStringLiteral("102"));
    QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toInt(), 102);
    resetSettings();
}

QTEST_MAIN(TestSetupCards)
#include "tst_setupcards.moc"
