#pragma once

// The device states of a room that both the rooms (frontdesk) and the network
// side speak: lock connection and open mode, power-switch state and timing,
// and a switch command. Plain values, no behaviour beyond one conversion.

#include "hotel/NetworkLockInfo.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>

// Scoped: their value names are too common to live in the global namespace.
enum class TNLockConnect : uint8_t { OFF = 0, on = 1 };
enum class TNLockOpenDoorMode : uint8_t { NoShow = 0, Always = 1, Key = 2, Card = 3, omClose = 4, omOpen = 5 };
enum TSwitchState : uint8_t { ssDisconnect = 0, ssOFF = 1, ssON = 2 };
enum TCommandState : uint8_t { csAutoOperator = 0, csHandOperator = 1 };

// The stored timing of one power switch. It outlives reloads of the rooms,
// so a switch keeps its timed power-on when the room list is rebuilt.
struct TSW_TimeInfo {
    TCommandState CommandState = csAutoOperator;
    TSwitchState SwitchState = ssDisconnect;
    QDateTime BegTime;
    int OperatorTime = 0;   // minutes; 0 = untimed
    QDateTime EndTime;
    bool Enabled = false;
    QString Mac;
};

// A power-switch command for one room (command 1059): circuit states to set.
struct TSwitchCommand {
    int Room = 0;
    QString Mac;
    int Circuitry1 = 0;
    int Circuitry2 = 0;
};
Q_DECLARE_METATYPE(TSwitchCommand)

// The command's entry as command 1059 takes it (the worker reaches every
// switch as device type 3, by its MAC alone).
inline TNetworkLockInfo SwitchCommandEntry(const TSwitchCommand &command)
{
    TNetworkLockInfo entry;
    entry.Room = command.Room;
    entry.Mac = command.Mac;
    entry.Circuitry1 = command.Circuitry1;
    entry.Circuitry2 = command.Circuitry2;
    return entry;
}
