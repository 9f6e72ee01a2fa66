#pragma once

#include "core/LockParameterLimits.h"

#include <QString>

// The one rule for "this room has a network lock": a lock the lock server can
// reach (TCP/IP or RS-485) with a device code to address it by. Such a room
// takes cards through network commands; every other room (stand-alone locks,
// unknown lock kinds, a network lock whose device code is still blank) only
// knows the rooms written on the card itself.
namespace NetworkLockRule {

constexpr int StandaloneLock = 0;
constexpr int TcpIpLock = 1;
constexpr int Rs485Lock = 2;

bool isNetworkLock(int lockType, const QString &mac);

// A row of a room or door given a stand-alone lock keeps no network
// settings: its address (`address`, which each table names its own way),
// mask, gateway, device code and lock parameters are emptied.
template <typename Row>
void clearNetworkSettings(Row &row, QString &address)
{
    address.clear();
    row.SubnetMask.clear();
    row.Gateway.clear();
    row.Mac.clear();
    row.DoorDelayTime = 0;
    row.DataSaveMode = 0;
    row.HostilityBrushCard = 0;
}

// The parameters a network lock takes and their limits (the settings read
// them too, so they live with the settings).
using namespace LockParameterLimits;

// The same rule as an SQL condition over roominfo's lock columns, for
// statements that select network-lock rooms. `alias` qualifies the columns
// ("R" gives "R.locktype"); empty for none. Holds no value from outside.
QString sqlCondition(const QString &alias = QString());

}
