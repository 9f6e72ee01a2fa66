// The power switches: 1059 power on or off, 1060 and 1061 a switch's card users.

#include "network/CommandRun.h"

namespace P = LockServerProtocol;
namespace N = CommandNotice;

namespace {

using End = TLockSteps::BatchEnd;

// 1059 opens a switch as device type 3 by its code alone.
TDeviceAddress switchByCode(const TNetworkLockInfo &) { return {P::SwitchDeviceType, QString()}; }
// Unlike switchByCode, this addresses the switch by the entry's IpAdder, with the switch device
// type.
TDeviceAddress switchAddress(const TNetworkLockInfo &entry) { return {P::SwitchDeviceType, entry.IpAdder}; }

// Power steps use the code-only address and end each batch at the step.
const TLockSteps SwitchPowerSteps{.message = N::SwitchStep,
                                  .device = switchByCode,
                                  .connected = TStep{0, 1},
                                  .batchEnd = End::Step};
// User steps close before they connect, accept the already-done result as success, need a device
// code and end each batch at the step.
const TLockSteps SwitchUserSteps{.message = N::CardAddStep,
                                 .device = switchAddress,
                                 .closesFirst = true,
                                 .connected = TStep{0, 1},
                                 .alsoAlreadyDone = true,
                                 .needsDeviceCode = true,
                                 .batchEnd = End::Step};

}

void CommandRun::switchPower()
{
    forEachLock(SwitchPowerSteps, [&](const TNetworkLockInfo &entry) {
        // A switch on automatic control gets AutoContol(1) in place of its circuit values.
        if (entry.SwitchAutoControl)
            return call([](RemoteServerClient &c) { return c.AutoContol(1); });
        return call([&](RemoteServerClient &c) { return c.RmtOperatorPower(entry.Circuitry1, entry.Circuitry2); });
    });
}

// A switch that refuses gets a second try after 100 ms.
void CommandRun::switchUsers()
{
    // Any command other than CmdSwitchAddUser deletes the card user.
    const bool adding = FCommand.command == CmdSwitchAddUser;
    forEachLock(SwitchUserSteps, [&](const TNetworkLockInfo &entry) {
        return retried(100, true, [&] {
            return call([&](RemoteServerClient &c) {
                // Adding sends the entry's begin and end times with the fixed values 1 and 0.
                return adding ? c.SwitchAddUser(entry.CardNumber, entry.BegDateTime, entry.EndDateTime, 1, 0)
                              : c.SwitchDelUser(entry.CardNumber);
            });
        });
    });
}
