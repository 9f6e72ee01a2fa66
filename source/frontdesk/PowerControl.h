#pragma once

#include "hotel/NetworkCommands.h"
#include "frontdesk/RoomCommandBatches.h"
#include "frontdesk/RoomSwitch.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class TRoomModel;

// What the power-control panel offers for the grid's current room.
struct TPowerPanelState {
    bool autoControlEnabled = false;   // chk_autocontrol
    bool onEnabled = false;            // spdOn
    bool offEnabled = false;           // spdOff
    bool clearCardText = true;         // Panel8 loses its card text (every state but on)
};

// The panel for the current room's switch; null when the grid has no
// current room, it is not selected or it has no switch.
TPowerPanelState PowerPanelState(const TRoomSwitch *current);

// The operator's power commands on the switches of chosen rooms: on for a
// time, off, or back to the switch's own control. On and off go to the
// devices as one command 1059; a switch shows its new state, starts its
// timed power-on and gets its log row only once its device has taken the
// command, so a refused or unreachable switch never shows a state it does
// not have. When the command has ended, the switches that did not take it
// are named to the operator with the reason (a notice).
class TSwitchPowerCommands : public INetworkCommandListener {
public:
    enum Mode { PowerOff = 0, PowerOn = 1, Automatic = 2 };

    // operatorName: who is named in the log rows. clock: now.
    TSwitchPowerCommands(
        TRoomModel &rooms, INetworkCommands &network, const QSqlDatabase &db, std::function<QString()> operatorName,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~TSwitchPowerCommands() override;
    TSwitchPowerCommands(const TSwitchPowerCommands &) = delete;
    TSwitchPowerCommands &operator=(const TSwitchPowerCommands &) = delete;

    // The switches of these rooms (rooms without one are left out): Automatic
    // gives them back to their own control at once and sends nothing; on
    // (for minutes, 0 = untimed) and off send one command. Returns the rooms
    // whose switches were given the command.
    QList<int> SwitchRoomPower(const QList<int> &rooms, Mode mode, int minutes = 0);

    // Clearing "automatic": the switches of the rooms go under the
    // operator's control, each told to do what the current room's switch
    // does now (off, or on untimed); nothing when that one is disconnected.
    // The power-switch log gets no row: only the two power buttons write one.
    QList<int> TakeManualControl(const QList<int> &rooms, int currentRoom);

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

private:
    struct Request {
        int room = 0;
        Mode mode = PowerOff;
        int minutes = 0;
        bool logged = true;   // a row in the power-switch log once the switch took it
    };
    QList<int> sendPower(const QList<int> &rooms, Mode mode, int minutes, bool logged);
    void apply(const Request &request);
    void storeTiming(const TRoomSwitch &roomSwitch);

    TRoomModel &FRooms;
    INetworkCommands &FNetwork;
    QSqlDatabase FDb;
    std::function<QString()> FOperatorName;
    std::function<QDateTime()> FClock;
    TRoomCommandBatches FBatches{"SwitchesRefused", "These power switches did not take the command: %s"};
};
