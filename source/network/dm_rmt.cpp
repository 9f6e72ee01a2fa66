/*
 * Connects the remote data module to the lock server. OpenServer keeps the port and other parts
 * from the settings, replaces the host, opens the client, and stores and logs any failure.
 * ConnectRmtServer uses the stored ServerIp and calls the failure handler when one is set.
 */
#include "network/dm_rmt.h"

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "network/NetworkSettings.h"

Tdmrmt *dmrmt = nullptr;

Tdmrmt::Tdmrmt() { NetworkSettings::ReloadServerIp(); }

Tdmrmt::~Tdmrmt()
{
    // Clears the global pointer only when it points at this module.
    if (dmrmt == this)
        dmrmt = nullptr;
}

RemoteCallResult Tdmrmt::OpenServer(const QString &host)
{
    RemoteServerAddress address = RemoteServerAddress::fromSettings();
    address.host = host.trimmed();
    FSocketCon.setAddress(address);
    const RemoteCallResult result = FSocketCon.open();
    if (!result.done()) {
        FLastFailure = result;
        DebugLog.SaveLog(QStringLiteral("Lock server connection failed: ") + result.describe());
    }
    return result;
}

bool Tdmrmt::ConnectRmtServer()
{
    if (OpenServer(LockSystemInfo.ServerIp).done())
        return true;
    if (FOnConnectFailed)
        FOnConnectFailed(*this);
    return false;
}
