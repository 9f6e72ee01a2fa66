/*
 * Holds the network mode's command thread, and connects the room editors' lock-server calls to the
 * remote data module's connection. It also registers every networked device with the lock server
 * at start-up. The editor calls do nothing while the connection is closed. Both the editor calls
 * and the registration turn call results and database errors into a reply or an error-log entry
 * instead of letting them escape.
 */
#include "network/NetworkMode.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "network/dm_rmt.h"

namespace {

// Null when there is no remote data module or its connection is closed; the callers then return a
// default reply.
RemoteServerClient *connectedServer() { return dmrmt && dmrmt->SocketCon().isOpen() ? &dmrmt->SocketCon() : nullptr; }

TLockServerReply replyOf(const RemoteCallResult &result)
{
    // Success gives Done. A completed call the server turned down gives Refused with the server's
    // value. Any other failure except NotConnected gives Failed with its description. NotConnected
    // leaves the reply default-constructed.
    TLockServerReply reply;
    if (result.succeeded())
        reply.status = TLockServerReply::Done;
    else if (result.done())
        reply = {TLockServerReply::Refused, result.value, {}};
    else if (result.status != RemoteCallStatus::NotConnected)
        reply = {TLockServerReply::Failed, 0, result.describe()};
    return reply;
}

// The editors' calls, through the remote data module (dmrmt).
TLockServerReply stopLockServerScan()
{
    RemoteServerClient *server = connectedServer();
    return server ? replyOf(server->StopScanControl()) : TLockServerReply{};
}

TLockServerReply replaceLockServerDevices()
{
    RemoteServerClient *server = connectedServer();
    if (!server || !dm)
        return {};
    try {
        // Locks and switches are included only where their LockSystemInfo setting is exactly 1.
        return replyOf(ReplaceNetworkDevices(*server, dm->conn(), LockSystemInfo.NetWorkLock == 1,
                                             LockSystemInfo.NetWorkSwitch == 1));
    } catch (const DbError &e) {
        return {TLockServerReply::Failed, 0, e.message()};
    }
}

}

TNetworkMode::TNetworkMode(TOperateControl::Options commands)
    : FCommands(std::make_unique<TOperateControl>(std::move(commands)))
{
}

TLockServerCalls TNetworkMode::lockServerCalls() const { return {&stopLockServerScan, &replaceLockServerDevices}; }

TDeviceRegistration RegisterDevicesAtStartup(Tdmrmt &module, const QSqlDatabase &db)
{
    TDeviceRegistration outcome;
    RemoteServerClient &server = module.SocketCon();
    if (!server.isOpen()) {
        outcome.stoppedBy.message = QStringLiteral("not connected");
        DebugLog.SaveError(QStringLiteral("Devices not registered with the lock server: not connected"));
        return outcome;
    }
    // The server's list is cleared first. If clearing fails, nothing is registered or saved, and
    // the failure is logged below.
    outcome.stoppedBy = server.ClearDeviceList();
    if (outcome.stoppedBy.done()) {
        try {
            outcome =
                RegisterNetworkDevices(server, db, LockSystemInfo.NetWorkLock == 1, LockSystemInfo.NetWorkSwitch == 1);
        } catch (const DbError &e) {
            DebugLog.SaveError(QStringLiteral("Devices not registered with the lock server: ") + e.message());
        }
        // Whatever was registered is kept.
        const RemoteCallResult saved = server.SaveDeviceList();
        if (outcome.stoppedBy.done() && !saved.done())
            outcome.stoppedBy = saved;
    }
    if (!outcome.stoppedBy.done())
        DebugLog.SaveError(QStringLiteral("Registering the devices with the lock server stopped: ")
                           + outcome.stoppedBy.describe());
    if (outcome.refused > 0)
        DebugLog.SaveError(QStringLiteral("The lock server refused %1 of the devices").arg(outcome.refused));
    return outcome;
}
