// Device set-up: 1043 clock, 1044 link test, 1045 parameters, 1048
// addresses, 1058 initialisation.

#include "network/CommandRun.h"

#include <QThread>

namespace N = CommandNotice;

void CommandRun::setClock()
{
    deviceCommand({N::ClockStep, true, false, true}, lockAddress, [&](const TNetworkLockInfo &) {
        return call([](RemoteServerClient &c) { return c.LoadControlsTime(); });
    });
}

void CommandRun::testLink()
{
    deviceCommand({N::TestLinkStep, false, false, true}, lockAddress, [&](const TNetworkLockInfo &) {
        return call([](RemoteServerClient &c) { return c.TestLink(); });
    });
}

void CommandRun::setParameters()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        notify(N::ParameterStep, 0, 0, entry.Room);
        if (!open(N::ParameterStep, 2, entry, entry.DeviceType, entry.NewIpAdr))
            continue;
        notify(N::ParameterStep, 0, 1, entry.Room);
        RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.OpenDoorDelayTime(1, entry.DoorDelayTime); });
        if (result.succeeded())
            result = call([&](RemoteServerClient &c) { return c.DataSaveMode(entry.datasavemode); });
        if (result.succeeded())
            result = call([&](RemoteServerClient &c) { return c.HostilityBrushCard(entry.hostilitybrushcard); });
        if (result.succeeded()) {
            notify(N::ParameterStep, 1, 0, entry.Room);
            succeeded();
        } else {
            failed(N::ParameterStep, 2, entry.Room, result);
        }
        FSession.closeDevice();
    }
}

void CommandRun::initialize()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        notify(N::InitializeStep, 0, 0, entry.Room, entry.Mac);
        if (!open(N::InitializeStep, -1, entry, entry.DeviceType, entry.IpAdder, entry.Mac))
            continue;
        notify(N::InitializeStep, 1, 0, entry.Room, entry.Mac);
        const RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.InitializeControl(entry.InitializeOption); });
        if (result.succeeded(true)) {
            notify(N::InitializeStep, 2, 0, entry.Room, entry.Mac);
            succeeded();
        } else {
            failed(N::InitializeStep, -1, entry.Room, result, entry.Mac);
        }
        FSession.closeDevice();
    }
    notify(N::InitializeStep, 3, 0, 0);
}

void CommandRun::setAddresses()
{
    notify(N::AddressStep, 0, 0, 0);
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        const auto once = [&] {
            return call([&](RemoteServerClient &c) {
                return c.UDPLoadLinkInfo(entry.Mac, QString(), entry.IpAdder, entry.SubnetMask, QString());
            });
        };
        RemoteCallResult result = once();
        if (result.done() && !result.succeeded()) {
            QThread::msleep(1000);
            result = once();
        }
        reportWorkerError();
        notify(N::AddressStep, failureCode(result), 0, entry.Room, entry.Mac);
    }
    if (!FCommand.locks.isEmpty())
        FResult = 1;
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = N::CardBatchResults;
    FSink(notice);
}
