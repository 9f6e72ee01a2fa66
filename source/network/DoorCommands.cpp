// The door commands: 1042 remote open, 1046 and 1056 long open, 1057 long close.

#include "network/CommandRun.h"

namespace N = CommandNotice;

namespace {

using End = TLockSteps::BatchEnd;

const TLockSteps RemoteOpenSteps{.message = N::RemoteOpenStep,
                                 .device = LockAddress,
                                 .connected = TStep{0, 1},
                                 .alsoAlreadyDone = true,
                                 .batchEnd = End::Step};
// Long open adds done and cancelsWithoutDoor to the remote open's steps.
const TLockSteps LongOpenSteps{.message = N::LongOpenStep,
                               .device = LockAddress,
                               .connected = TStep{0, 1},
                               .done = {1, 1},
                               .alsoAlreadyDone = true,
                               .cancelsWithoutDoor = true,
                               .batchEnd = End::Step};
const TLockSteps LongCloseSteps{.message = N::LongOpenStep,
                                .device = LockAddress,
                                .connected = TStep{0, 1},
                                .done = {1, 1},
                                .cancelsWithoutDoor = true};

}

void CommandRun::remoteOpen()
{
    forEachLock(RemoteOpenSteps, [&](const TNetworkLockInfo &entry) {
        // Each lock entry's door number goes to the remote open.
        return call([&](RemoteServerClient &c) { return c.RmtOpenDoor(entry.DoorNumber); });
    });
}

void CommandRun::longOpen()
{
    forEachLock(LongOpenSteps, [&](const TNetworkLockInfo &entry) {
        // The long open, like the remote open, sends only the entry's door number.
        return call([&](RemoteServerClient &c) { return c.ExigLongOpenDoor(entry.DoorNumber); });
    });
}

void CommandRun::longClose()
{
    forEachLock(LongCloseSteps, [&](const TNetworkLockInfo &entry) {
        // The long close sends an empty first argument and the entry's door number.
        return call([&](RemoteServerClient &c) { return c.ExigLongCloseDoor(QString(), entry.DoorNumber); });
    });
}
