// Device set-up: 1043 clock, 1044 link test, 1045 parameters, 1048
// addresses, 1058 initialisation.

#include "network/CommandRun.h"

namespace N = CommandNotice;

namespace {

using End = TLockSteps::BatchEnd;

// 1045 reaches the lock at the address it is given.
TDeviceAddress lockAtNewAddress(const TNetworkLockInfo &entry) { return {entry.DeviceType, entry.NewIpAdr}; }

const TLockSteps ClockSteps{.message = N::ClockStep,
                            .device = LockAddress,
                            .connected = TStep{0, 1},
                            .alsoAlreadyDone = true};
const TLockSteps TestLinkSteps{.message = N::TestLinkStep, .device = LockAddress, .alsoAlreadyDone = true};
// Unlike the other set-up steps, parameters go to the lock's NewIpAdr, not to LockAddress.
const TLockSteps ParameterSteps{.message = N::ParameterStep, .device = lockAtNewAddress, .connected = TStep{0, 1}};
const TLockSteps InitializeSteps{.message = N::InitializeStep,
                                 .device = LockAddress,
                                 .connected = TStep{1, 0},
                                 .done = {2, 0},
                                 .failedStep = -1,
                                 .alsoAlreadyDone = true,
                                 .textIsMac = true,
                                 .batchEnd = End::Step};

}

void CommandRun::setClock()
{
    // The clock call takes nothing from the lock entry. Reaching each lock is left to forEachLock
    // and ClockSteps.
    forEachLock(ClockSteps, [&](const TNetworkLockInfo &) {
        return call([](RemoteServerClient &c) { return c.LoadControlsTime(); });
    });
}

void CommandRun::testLink()
{
    // The link test, like the clock, sends nothing of the entry.
    forEachLock(TestLinkSteps,
                [&](const TNetworkLockInfo &) { return call([](RemoteServerClient &c) { return c.TestLink(); }); });
}

// The three parameters in turn; the first one refused ends the device.
void CommandRun::setParameters()
{
    forEachLock(ParameterSteps, [&](const TNetworkLockInfo &entry) {
        RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.OpenDoorDelayTime(1, entry.DoorDelayTime); });
        // Each call is sent only after the one before succeeded. The result returned is the first
        // failure or the last success. If DataSaveMode is refused, HostilityBrushCard is never
        // sent and the refusal is returned.
        if (result.succeeded())
            result = call([&](RemoteServerClient &c) { return c.DataSaveMode(entry.datasavemode); });
        if (result.succeeded())
            result = call([&](RemoteServerClient &c) { return c.HostilityBrushCard(entry.hostilitybrushcard); });
        return result;
    });
}

void CommandRun::initialize()
{
    forEachLock(InitializeSteps, [&](const TNetworkLockInfo &entry) {
        // The entry's own InitializeOption is sent to its lock.
        return call([&](RemoteServerClient &c) { return c.InitializeControl(entry.InitializeOption); });
    });
}

// Every device is told its result code, success or not, and the command
// counts as done once the list has an entry.
void CommandRun::setAddresses()
{
    notify(N::AddressStep, 0, 0, 0);
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        // Checked before each device. A stop leaves the rest untold and skips FResult and the
        // results notice.
        if (stopping())
            return;
        // Each device's load is wrapped in retried. Only its final result is reported.
        const RemoteCallResult result = retried(1000, false, [&] {
            return call([&](RemoteServerClient &c) {
                return c.UDPLoadLinkInfo(entry.Mac, QString(), entry.IpAdder, entry.SubnetMask, QString());
            });
        });
        reportWorkerError();
        // Told for every device, with failureCode of the final result and the room and device
        // code.
        notify(N::AddressStep, failureCode(result), 0, entry.Room, entry.Mac);
    }
    // Set whenever the list had an entry, whatever each device answered.
    if (!FCommand.locks.isEmpty())
        FResult = 1;
    // Sent after the loop, even when every device failed.
    FSink(notice(N::CardBatchResults));
}
