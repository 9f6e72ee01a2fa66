// The power switches: 1059 power on or off, 1060 and 1061 a switch's card users.

#include "network/CommandRun.h"

#include <QThread>

namespace P = LockServerProtocol;
namespace N = CommandNotice;

void CommandRun::switchPower()
{
    const auto switchAddress = [](const TNetworkLockInfo &) {
        return std::pair<int, QString>(P::SwitchDeviceType, QString());
    };
    deviceCommand({N::SwitchStep, true, true, false}, switchAddress, [&](const TNetworkLockInfo &entry) {
        if (entry.SwitchAutoControl)
            return call([](RemoteServerClient &c) { return c.AutoContol(1); });
        return call([&](RemoteServerClient &c) { return c.RmtOperatorPower(entry.Circuitry1, entry.Circuitry2); });
    });
}

void CommandRun::switchUsers()
{
    const bool adding = FCommand.command == CmdSwitchAddUser;
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        if (!hasDeviceCode(entry)) {
            skipWithoutDeviceCode(N::CardAddStep, entry, nullptr);
            continue;
        }
        notify(N::CardAddStep, 0, 0, entry.Room);
        const RemoteCallResult opened = FSession.openDevice(P::SwitchDeviceType, entry.Mac, entry.IpAdder);
        if (!opened.succeeded()) {
            FSession.closeDevice();
            failed(N::CardAddStep, 2, entry.Room, opened);
            continue;
        }
        notify(N::CardAddStep, 0, 1, entry.Room);
        const auto once = [&] {
            return call([&](RemoteServerClient &c) {
                return adding ? c.SwitchAddUser(entry.CardNumber, entry.BegDateTime, entry.EndDateTime, 1, 0)
                              : c.SwitchDelUser(entry.CardNumber);
            });
        };
        RemoteCallResult result = once();
        if (result.done() && !result.succeeded(true)) {
            QThread::msleep(100);
            result = once();
        }
        FSession.closeDevice();
        if (result.succeeded(true)) {
            notify(N::CardAddStep, 1, 0, entry.Room);
            succeeded();
        } else {
            failed(N::CardAddStep, 2, entry.Room, result);
        }
    }
    notify(N::CardAddStep, 3, 0, 0);
}
