/*
 * Checks the timed power-on of TRoomSwitch by calling CheckExpiry with explicit times instead of
 * waiting on a clock. A power-on with minutes above zero starts a timer that ends at its start
 * plus those minutes. The first check at or after that end marks the switch off, zeroes its
 * minutes, clears Enabled, stops the timer, writes the same values into the TSwitchStateItems
 * record of its MAC, then emits TimeFinish and CommandWanted with both circuits at 0. Other tests
 * cover the list's one-record-per-MAC rules, the power panel's buttons, TRoomModel handing
 * commands to an IRoomNetwork, and timing restored from the list.
 */
#include "frontdesk/PowerControl.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomSwitch.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Fixed reference time; every start and expiry check below is an offset from it, so results never
// depend on the real clock.
const QDateTime kNoon(QDate(2024, 5, 1), QTime(12, 0, 0));

// List record with begin and end both at kNoon; by default a disconnected switch with 0 minutes,
// which means an untimed power-on.
TSW_TimeInfo record(const QString &mac, TSwitchState state = ssDisconnect, int minutes = 0)
{
    TSW_TimeInfo info;
    info.Mac = mac;
    info.SwitchState = state;
    info.OperatorTime = minutes;
    info.BegTime = kNoon;
    info.EndTime = kNoon;
    return info;
}

// The operator's timed power-on, fields in the order the panel sets them.
void powerOn(TRoomSwitch &roomSwitch, const QDateTime &at, int minutes)
{
    roomSwitch.setSwitchState(ssON);
    roomSwitch.setOperatorTime(minutes);
    roomSwitch.setBegTime(at);
    roomSwitch.setEnabled(true);
    roomSwitch.setCommandState(csHandOperator);
}

// The network side as the rooms see it: it takes the commands to send.
class SwitchCommandOutbox : public IRoomNetwork {
public:
    // Keeps each command in order instead of sending it, so a test can count the commands and read
    // their fields.
    void sendSwitchPower(const TSwitchCommand &command) override { sent.append(command); }
    QList<TSwitchCommand> sent;
};

}

class TestRoomSwitch : public QObject {
    Q_OBJECT
private slots:
    void switchListKeepsOneRecordPerMac();
    void timedPowerOnEndsOnceAtItsEnd();
    void newPowerOnWhileOnTakesNewTiming();
    void untimedPowerOnNeverEnds();
    void expiryMarksOffBeforeTheCommandGoesOut();
    void expiryCommandReachesTheNetworkSide();
    void reloadRestoresStoredTiming();
    void powerPanelFollowsTheSwitch_data();
    void powerPanelFollowsTheSwitch();
};

void TestRoomSwitch::powerPanelFollowsTheSwitch_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("enabled");   // a: automatic box, 1: on, 0: off
    QTest::addColumn<bool>("keepsCardText");
    // Disconnected offers no control. Once connected the automatic box is always offered; by hand,
    // only the button opposite the current state is offered. Only a switch that is on keeps the
    // card text.
    QTest::newRow("disconnected") << int(ssDisconnect) << int(csHandOperator) << "" << false;
    QTest::newRow("off, automatic") << int(ssOFF) << int(csAutoOperator) << "a" << false;
    QTest::newRow("off, by hand") << int(ssOFF) << int(csHandOperator) << "a1" << false;
    QTest::newRow("on, automatic") << int(ssON) << int(csAutoOperator) << "a" << true;
    QTest::newRow("on, by hand") << int(ssON) << int(csHandOperator) << "a0" << true;
}

void TestRoomSwitch::powerPanelFollowsTheSwitch()
{
    QFETCH(int, state);
    QFETCH(int, command);
    QFETCH(QString, enabled);
    QFETCH(bool, keepsCardText);
    TRoomSwitch roomSwitch(101, QStringLiteral("AA01"), nullptr);
    roomSwitch.setSwitchState(TSwitchState(state));
    roomSwitch.setCommandState(TCommandState(command));
    const TPowerPanelState panel = PowerPanelState(&roomSwitch);
    // Letters are appended in the fixed order a, 1, 0, so "a1" means the automatic box plus the on
    // button.
    QString shown;
    if (panel.autoControlEnabled)
        shown += u'a';
    if (panel.onEnabled)
        shown += u'1';
    if (panel.offEnabled)
        shown += u'0';
    QCOMPARE(shown, enabled);
    // keepsCardText is the inverse of clearCardText.
    QCOMPARE(!panel.clearCardText, keepsCardText);

    // No current room with a switch: nothing to offer.
    const TPowerPanelState none = PowerPanelState(nullptr);
    QVERIFY(!none.autoControlEnabled && !none.onEnabled && !none.offEnabled && none.clearCardText);
}

void TestRoomSwitch::switchListKeepsOneRecordPerMac()
{
    TSwitchStateItems items;
    items.AddDevice(record("AA01", ssOFF));
    items.AddDevice(record("AA01", ssON, 30));   // same MAC: unchanged
    items.AddDevice(record("aa01"));             // MACs compare exactly
    // Two records: the first AA01, with ssOFF kept, and the separate lowercase aa01.
    QCOMPARE(items.DeviceCount(), 2);
    QCOMPARE(items.FindSwitch("AA01")->SwitchState, ssOFF);

    items.UpdataOperatorMode(record("BB02", ssON, 10));   // unknown: nothing
    // Deleting an unknown MAC is a no-op, like updating one.
    items.DelDevice(record("BB02"));
    QCOMPARE(items.DeviceCount(), 2);
    QVERIFY(!items.FindSwitch("BB02"));

    TSW_TimeInfo update = record("AA01", ssON, 20);
    update.CommandState = csHandOperator;
    update.Enabled = true;
    // The update overwrites the state, minutes, command state and Enabled of the record whose MAC
    // matches.
    items.UpdataOperatorMode(update);
    const TSW_TimeInfo stored = *items.FindSwitch("AA01");
    QCOMPARE(stored.SwitchState, ssON);
    QCOMPARE(stored.OperatorTime, 20);
    QCOMPARE(stored.CommandState, csHandOperator);
    QVERIFY(stored.Enabled);

    items.DelDevice(record("AA01"));
    QCOMPARE(items.DeviceCount(), 1);
    // Only the exact MAC was deleted; the lowercase record survives.
    QVERIFY(items.FindSwitch("aa01"));
}

void TestRoomSwitch::timedPowerOnEndsOnceAtItsEnd()
{
    TSwitchStateItems items;
    items.AddDevice(record("AA01"));
    TRoomSwitch roomSwitch(305, "AA01", &items);
    QSignalSpy commands(&roomSwitch, &TRoomSwitch::CommandWanted);
    QSignalSpy finished(&roomSwitch, &TRoomSwitch::TimeFinish);
    QSignalSpy ticks(&roomSwitch, &TRoomSwitch::OnTimer);

    powerOn(roomSwitch, kNoon, 10);
    QVERIFY(roomSwitch.TimerActive());
    // 10 minutes from noon gives an end of noon plus 600 s.
    QCOMPARE(roomSwitch.EndTime(), kNoon.addSecs(600));

    // One second before the end: the switch stays on and nothing is sent; this check emits OnTimer
    // once.
    roomSwitch.CheckExpiry(kNoon.addSecs(599));
    QCOMPARE(roomSwitch.SwitchState(), ssON);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(commands.count(), 0);

    // One second past the end, the switch expires: one TimeFinish and one command, and both the
    // object and the list record are reset.
    roomSwitch.CheckExpiry(kNoon.addSecs(601));
    QCOMPARE(roomSwitch.SwitchState(), ssOFF);
    QCOMPARE(roomSwitch.OperatorTime(), 0);
    QVERIFY(!roomSwitch.Enabled());
    QVERIFY(!roomSwitch.TimerActive());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(commands.count(), 1);
    // The spy stores the signal argument as a QVariant; value<TSwitchCommand>() reads the command
    // back out.
    const auto command = commands.first().first().value<TSwitchCommand>();
    QCOMPARE(command.Room, 305);
    QCOMPARE(command.Mac, QStringLiteral("AA01"));
    QCOMPARE(command.Circuitry1, 0);
    QCOMPARE(command.Circuitry2, 0);
    const TSW_TimeInfo stored = *items.FindSwitch("AA01");
    QCOMPARE(stored.SwitchState, ssOFF);
    QCOMPARE(stored.OperatorTime, 0);
    QVERIFY(!stored.Enabled);

    // Later ticks find the switch off and send nothing more.
    roomSwitch.CheckExpiry(kNoon.addSecs(602));
    // The switch is already off, so later checks send no further command.
    roomSwitch.CheckExpiry(kNoon.addSecs(700));
    QCOMPARE(commands.count(), 1);
}

void TestRoomSwitch::newPowerOnWhileOnTakesNewTiming()
{
    TRoomSwitch roomSwitch(101, "AA01", nullptr);
    QSignalSpy commands(&roomSwitch, &TRoomSwitch::CommandWanted);
    powerOn(roomSwitch, kNoon, 10);
    // Five minutes later the operator powers the room on for 30 minutes.
    powerOn(roomSwitch, kNoon.addSecs(300), 30);
    // The second power-on replaces the end: 300 + 1800 = 2100 s. The old end at 600 s no longer
    // counts.
    QCOMPARE(roomSwitch.EndTime(), kNoon.addSecs(300 + 1800));
    roomSwitch.CheckExpiry(kNoon.addSecs(600));
    QCOMPARE(roomSwitch.SwitchState(), ssON);
    QCOMPARE(commands.count(), 0);
    // A check exactly at the end time expires the switch, so the end itself is inclusive.
    roomSwitch.CheckExpiry(kNoon.addSecs(2100));
    QCOMPARE(roomSwitch.SwitchState(), ssOFF);
    QCOMPARE(commands.count(), 1);
}

void TestRoomSwitch::untimedPowerOnNeverEnds()
{
    TRoomSwitch roomSwitch(101, "AA01", nullptr);
    QSignalSpy commands(&roomSwitch, &TRoomSwitch::CommandWanted);
    powerOn(roomSwitch, kNoon, 0);
    // Zero minutes starts no timer, so even a check two days later leaves the switch on.
    QVERIFY(!roomSwitch.TimerActive());
    roomSwitch.CheckExpiry(kNoon.addDays(2));
    QCOMPARE(roomSwitch.SwitchState(), ssON);

    // An untimed power-on after a timed one drops the old end.
    powerOn(roomSwitch, kNoon, 10);
    powerOn(roomSwitch, kNoon.addSecs(60), 0);
    QVERIFY(!roomSwitch.TimerActive());
    roomSwitch.CheckExpiry(kNoon.addSecs(3600));
    QCOMPARE(roomSwitch.SwitchState(), ssON);
    QCOMPARE(commands.count(), 0);

    // A manual power-off stops a running timer.
    powerOn(roomSwitch, kNoon, 10);
    roomSwitch.setSwitchState(ssOFF);
    roomSwitch.setOperatorTime(0);
    roomSwitch.setBegTime(kNoon.addSecs(60));
    roomSwitch.setEnabled(false);
    // Turning the switch off by hand stops the running timer, so no expiry command can follow.
    QVERIFY(!roomSwitch.TimerActive());
}

void TestRoomSwitch::expiryMarksOffBeforeTheCommandGoesOut()
{
    TSwitchStateItems items;
    items.AddDevice(record("AA01"));
    TRoomSwitch roomSwitch(305, "AA01", &items);
    powerOn(roomSwitch, kNoon, 10);

    int sends = 0;
    bool offWhenSent = false, timerStoppedWhenSent = false, listOffWhenSent = false;
    // The lambda runs inside the emit, so it sees the switch, timer and list exactly as they were
    // when the command went out. Its nested CheckExpiry must not send a second command.
    connect(&roomSwitch, &TRoomSwitch::CommandWanted, this, [&](const TSwitchCommand &) {
        ++sends;
        offWhenSent = roomSwitch.SwitchState() == ssOFF && !roomSwitch.Enabled();
        timerStoppedWhenSent = !roomSwitch.TimerActive();
        listOffWhenSent = items.FindSwitch("AA01")->SwitchState == ssOFF;
        // A tick arriving while the command is on its way does nothing.
        roomSwitch.CheckExpiry(kNoon.addSecs(601));
    });
    roomSwitch.CheckExpiry(kNoon.addSecs(600));
    // Exactly one send, even with the tick that arrived during it.
    QCOMPARE(sends, 1);
    QVERIFY(offWhenSent);
    QVERIFY(timerStoppedWhenSent);
    QVERIFY(listOffWhenSent);
}

void TestRoomSwitch::expiryCommandReachesTheNetworkSide()
{
    SwitchCommandOutbox outbox;
    TRoomModel model;
    model.setSwitchesEnabled(true);
    // With switches enabled and a network set, the model passes each CommandWanted on to
    // sendSwitchPower.
    model.setNetwork(&outbox);
    TRoomRow row;
    row.RoomNo = 305;
    row.Devices.SwitchMac = "AA01";
    // Room 305 has a switch MAC, so the model creates a TRoomSwitch for it and a list record for
    // AA01.
    model.applyRooms({row});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    TRoomSwitch *roomSwitch = model.RoomSwitch(305);
    powerOn(*roomSwitch, kNoon, 10);
    QVERIFY(changed.count() >= 1);   // the cell shows the new switch state
    roomSwitch->CheckExpiry(kNoon.addSecs(600));
    QCOMPARE(outbox.sent.size(), 1);
    QCOMPARE(outbox.sent.first().Room, 305);
    QCOMPARE(outbox.sent.first().Mac, QStringLiteral("AA01"));
    QCOMPARE(outbox.sent.first().Circuitry1, 0);
    QCOMPARE(model.SwitchStateItems().FindSwitch("AA01")->SwitchState, ssOFF);

    // Network side off: the switch still ends its power-on, nothing is sent.
    model.setNetwork(nullptr);
    // Without a network the expiry still happens locally; the outbox keeps its single earlier
    // command.
    powerOn(*roomSwitch, kNoon, 10);
    roomSwitch->CheckExpiry(kNoon.addSecs(600));
    QCOMPARE(roomSwitch->SwitchState(), ssOFF);
    QCOMPARE(outbox.sent.size(), 1);
}

void TestRoomSwitch::reloadRestoresStoredTiming()
{
    TRoomModel model;
    model.setSwitchesEnabled(true);
    TRoomRow row;
    row.RoomNo = 305;
    row.Devices.SwitchMac = "AA01";
    model.applyRooms({row});

    // The operator's command as the power panel stores it.
    TSW_TimeInfo stored = record("AA01", ssON, 20);
    // Starting at the current time keeps the restored end, 20 minutes later, ahead of the clock,
    // so the timer can be active.
    stored.BegTime = QDateTime::currentDateTime();
    stored.CommandState = csHandOperator;
    stored.Enabled = true;
    model.SwitchStateItems().UpdataOperatorMode(stored);

    // The room's switch moves to another device and back: the new object
    // takes the stored timing of its MAC, its end computed from the start.
    row.Devices.SwitchMac = "BB02";
    model.applyRooms({row});
    // BB02 has no stored record, so the rebuilt switch starts disconnected.
    QCOMPARE(model.RoomSwitch(305)->SwitchState(), ssDisconnect);
    row.Devices.SwitchMac = "AA01";
    model.applyRooms({row});
    TRoomSwitch *roomSwitch = model.RoomSwitch(305);
    QCOMPARE(roomSwitch->SwitchState(), ssON);
    QCOMPARE(roomSwitch->CommandState(), csHandOperator);
    QCOMPARE(roomSwitch->OperatorTime(), 20);
    // 20 minutes = 1200 s after the stored start.
    QCOMPARE(roomSwitch->EndTime(), stored.BegTime.addSecs(1200));
    QVERIFY(roomSwitch->TimerActive());
}

QTEST_GUILESS_MAIN(TestRoomSwitch)
#include "tst_roomswitch.moc"
