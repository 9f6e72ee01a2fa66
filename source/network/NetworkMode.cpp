#include "network/NetworkMode.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/LookupSupport.h"
#include "network/dm_rmt.h"

bool TMainWindowNetworkSide::start(IRoomDeviceEvents &, QString *) { return true; }

IRoomNetwork *TMainWindowNetworkSide::roomNetwork()
{
    return LockSystemInfo.NetWorkSwitch == 1 ? this : nullptr;
}

void TMainWindowNetworkSide::sendSwitchPower(const TSwitchCommand &command)
{
    NetworkCommands().doIt(CmdSwitchOperator, TTCPIPLockInfos{SwitchCommandEntry(command)}, nullptr);
}

TNetworkMode::TNetworkMode(Options options)
    : FCommands(std::make_unique<TOperateControl>(std::move(options.commands)))
{
    SetNetworkCommands(FCommands.get());
    MainWindowNetwork::setMaker([] { return std::make_unique<TMainWindowNetworkSide>(); });
}

TNetworkMode::~TNetworkMode()
{
    MainWindowNetwork::setMaker({});
    SetNetworkCommands(nullptr);
}

TDeviceRegistration RegisterDevicesAtStartup(Tdmrmt &module, const QSqlDatabase &db)
{
    TDeviceRegistration outcome;
    RemoteServerClient &server = module.SocketCon();
    if (!server.isOpen()) {
        outcome.stoppedBy.message = QStringLiteral("not connected");
        DebugLog.SaveError(QStringLiteral("Devices not registered with the lock server: not connected"));
        return outcome;
    }
    outcome.stoppedBy = server.ClearDeviceList();
    if (outcome.stoppedBy.done()) {
        try {
            outcome = RegisterNetworkDevices(server, db, LockSystemInfo.NetWorkLock == 1,
                                             LockSystemInfo.NetWorkSwitch == 1);
        } catch (const LookupSupport::DbError &e) {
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

namespace {
RemoteServerClient *connectedServer(QString *error)
{
    if (dmrmt && dmrmt->SocketCon().isOpen())
        return &dmrmt->SocketCon();
    *error = QStringLiteral("not connected");
    return nullptr;
}

bool succeeded(const RemoteCallResult &result, QString *error)
{
    if (result.succeeded())
        return true;
    *error = result.describe();
    return false;
}
}

bool StopLockServerScan(QString *error)
{
    RemoteServerClient *server = connectedServer(error);
    return server && succeeded(server->StopScanControl(), error);
}

bool ReplaceLockServerDevices(QString *error)
{
    RemoteServerClient *server = connectedServer(error);
    if (!server)
        return false;
    try {
        return succeeded(ReplaceNetworkDevices(*server, dm->conn(), LockSystemInfo.NetWorkLock == 1,
                                               LockSystemInfo.NetWorkSwitch == 1),
                         error);
    } catch (const LookupSupport::DbError &e) {
        *error = e.message();
        return false;
    }
}
