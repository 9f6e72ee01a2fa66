// The door commands: 1042 remote open, 1046 and 1056 long open, 1057 long close.

#include "network/CommandRun.h"

namespace N = CommandNotice;

void CommandRun::remoteOpen()
{
    deviceCommand({N::RemoteOpenStep, true, true, true}, lockAddress, [&](const TNetworkLockInfo &entry) {
        return call([&](RemoteServerClient &c) { return c.RmtOpenDoor(entry.DoorNumber); });
    });
}

void CommandRun::longOpen()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        const bool opening = entry.DoorNumber != 0;
        notify(N::LongOpenStep, 0, 0, entry.Room);
        if (!open(N::LongOpenStep, 2, entry, entry.DeviceType, entry.IpAdder))
            continue;
        notify(N::LongOpenStep, 0, opening ? 1 : 2, entry.Room);
        const RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.ExigLongOpenDoor(entry.DoorNumber); });
        if (result.succeeded(true)) {
            notify(N::LongOpenStep, 1, opening ? 1 : 0, entry.Room);
            succeeded();
        } else {
            failed(N::LongOpenStep, 2, entry.Room, result);
        }
        FSession.closeDevice();
    }
    notify(N::LongOpenStep, 3, 0, 0);
}

void CommandRun::longClose()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        const bool closing = entry.DoorNumber != 0;
        notify(N::LongOpenStep, 0, 0, entry.Room);
        if (!open(N::LongOpenStep, 2, entry, entry.DeviceType, entry.IpAdder))
            continue;
        notify(N::LongOpenStep, 0, closing ? 1 : 2, entry.Room);
        const RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.ExigLongCloseDoor(QString(), entry.DoorNumber); });
        if (result.succeeded()) {
            notify(N::LongOpenStep, 1, closing ? 1 : 0, entry.Room);
            succeeded();
        } else {
            failed(N::LongOpenStep, 2, entry.Room, result);
        }
        FSession.closeDevice();
    }
}
