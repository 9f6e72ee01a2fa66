/*
 * Turns the operator's power commands into network commands and changes a room's switch only when
 * that room's device has taken the command. sendPower keeps the rooms that have a switch and
 * applies Automatic at once. It sends the on and off entries through FNetwork and registers them
 * with FBatches. Step notices reach networkCommandNotice, which lets FBatches call apply for each
 * room that took the command. apply sets the switch, stores its timing in the room model and, for
 * button-driven requests, writes a power-switch log row. This object is handed to doIt as the
 * listener and unsubscribes itself in its destructor.
 */
#include "frontdesk/PowerControl.h"

#include "core/DebugLog.h"
#include "core/DbError.h"
#include "hotel/SwitchOperatorLog.h"
#include "frontdesk/RoomModel.h"

#include <QHash>

namespace {
// The modes as the power-switch log keeps them.
const QString ManualOn = QStringLiteral("手动开电");
const QString ManualOff = QStringLiteral("手动断电");
}

// A null or disconnected switch leaves every control disabled and the card text cleared. Off and
// on enable the auto-control box, and the button that would change the state is enabled only under
// hand control. For example, an on switch under csAutoOperator gets offEnabled false, and under
// hand control it gets true.
TPowerPanelState PowerPanelState(const TRoomSwitch *current)
{
    TPowerPanelState state;
    if (!current)
        return state;
    const bool automatic = current->CommandState() == csAutoOperator;
    switch (current->SwitchState()) {
    case ssDisconnect: break;
    case ssOFF:
        state.autoControlEnabled = true;
        state.onEnabled = !automatic;
        break;
    case ssON:
        state.autoControlEnabled = true;
        state.offEnabled = !automatic;
        state.clearCardText = false;
        break;
    }
    return state;
}

TSwitchPowerCommands::TSwitchPowerCommands(TRoomModel &rooms, INetworkCommands &network, const QSqlDatabase &db,
                                           std::function<QString()> operatorName, std::function<QDateTime()> clock)
    : FRooms(rooms), FNetwork(network), FDb(db), FOperatorName(std::move(operatorName)), FClock(std::move(clock))
{
}

// Withdraws this object from the network layer, which was given it as listener in doIt.
TSwitchPowerCommands::~TSwitchPowerCommands() { FNetwork.unsubscribe(this); }

QList<int> TSwitchPowerCommands::SwitchRoomPower(const QList<int> &rooms, Mode mode, int minutes)
{
    // Commands from the power buttons are logged once each switch takes them.
    return sendPower(rooms, mode, minutes, true);
}

QList<int> TSwitchPowerCommands::sendPower(const QList<int> &rooms, Mode mode, int minutes, bool logged)
{
    // switched lists every room with a switch. sent lists only the on and off rooms, which are
    // also keyed in requests so the callback can recover each room's mode, minutes and logging.
    QList<int> switched;
    QList<int> sent;
    QHash<int, Request> requests;
    TTCPIPLockInfos entries;
    for (int room : rooms) {
        TRoomSwitch *roomSwitch = FRooms.RoomSwitch(room);
        if (!roomSwitch)
            continue;
        switched.append(room);
        // Automatic needs no device answer: the switch goes back to its own control at once and
        // its timing is stored.
        if (mode == Automatic) {
            roomSwitch->setCommandState(csAutoOperator);
            storeTiming(*roomSwitch);
            continue;
        }
        sent.append(room);
        requests.insert(room, {room, mode, minutes, logged});
        // Each entry carries the room, the switch MAC and 1 for on or 0 for off.
        entries.append(SwitchCommandEntry({room, roomSwitch->Mac(), mode == PowerOn ? 1 : 0, 0}));
    }
    // With nothing to send, no network call is made. For example, rooms {101, 102} with Automatic
    // return both rooms.
    if (entries.isEmpty())
        return switched;
    // When the network layer does not accept the command, the empty list tells the caller that no
    // switch was given it.
    if (!FNetwork.doIt(CmdSwitchOperator, entries, this))
        return {};
    // The batch is registered only after doIt succeeds. The lambda keeps its own copy of requests,
    // so each room that takes the command applies the request it was sent with.
    FBatches.sent(sent, [this, requests](int room) { apply(requests.value(room)); });
    return switched;
}

QList<int> TSwitchPowerCommands::TakeManualControl(const QList<int> &rooms, int currentRoom)
{
    const TRoomSwitch *current = FRooms.RoomSwitch(currentRoom);
    if (!current || current->SwitchState() == ssDisconnect)
        return {};
    // The current switch decides the mode: on sends PowerOn with 0 minutes (untimed), off sends
    // PowerOff, and logged is false so no log row is written.
    return sendPower(rooms, current->SwitchState() == ssON ? PowerOn : PowerOff, 0, false);
}

void TSwitchPowerCommands::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // SwitchStep is this command's per-room step message; FBatches applies the notice to its
    // oldest pending batch.
    FBatches.follow(notice, CommandNotice::SwitchStep);
}

void TSwitchPowerCommands::apply(const Request &request)
{
    TRoomSwitch *roomSwitch = FRooms.RoomSwitch(request.room);
    // A room whose switch is gone by the time its device answers is skipped.
    if (!roomSwitch)
        return;
    const bool on = request.mode == PowerOn;
    roomSwitch->setSwitchState(on ? ssON : ssOFF);
    // Only power-on keeps the minutes; off sets the operator time to 0. Both start their begin
    // time at FClock's now.
    roomSwitch->setOperatorTime(on ? request.minutes : 0);
    roomSwitch->setBegTime(FClock());
    roomSwitch->setEnabled(on);
    // Marks hand control, so PowerPanelState enables the opposite button for this switch.
    roomSwitch->setCommandState(csHandOperator);
    storeTiming(*roomSwitch);
    if (!request.logged)
        return;
    // A failing log write goes to the debug log and does not undo the switch state already set
    // above.
    try {
        AddSwitchOperatorRecord(FDb, on ? ManualOn : ManualOff, request.room, FOperatorName(), QString(), FClock());
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Power switch log of room %1: ").arg(request.room) + e.message());
    }
}

void TSwitchPowerCommands::storeTiming(const TRoomSwitch &roomSwitch)
{
    // A local copy, so blanking EndTime leaves the switch's own time info untouched.
    TSW_TimeInfo info = roomSwitch.TimeInfo();
    // Computed again from BegTime and OperatorTime whenever the switch is rebuilt.
    info.EndTime = QDateTime();
    FRooms.SwitchStateItems().UpdataOperatorMode(info);
}
