/*
 * Sets up network mode at startup. When the local server check passes and the server starts, it
 * waits up to 3000 ms for it to listen on RmtPort. Then it creates the Tdmrmt module, publishes it
 * in dmrmt, installs the handler for failed connections and connects. Devices are registered only
 * when both the lock-server socket and the database are up.
 */
#include "network/dialogs/NetworkStartup.h"

#include "core/DataModule.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/MessageBoxes.h"
#include "network/LocalServer.h"
#include "network/dialogs/frm_setportipadder.h"

#include <QApplication>

void InstallConnectFailedDialog(Tdmrmt &module)
{
    // The lambda's copies share one holder, so the settings dialog is made at the first failure
    // and reused after that.
    auto dialog = std::make_shared<std::unique_ptr<Tfrm_setportipadder>>();
    module.setConnectFailedHandler([dialog](Tdmrmt &failed) {
        InformBox(nullptr, ConnectFailedText(), NoticeWarning, ConnectFailedCaption());
        if (!*dialog)
            *dialog = std::make_unique<Tfrm_setportipadder>(failed);
        (*dialog)->exec();
    });
}

std::unique_ptr<Tdmrmt> StartNetworkMode(TLocalServerProcess &localServer)
{
    if (CheckLocalServer() && localServer.start(quint16(LockSystemInfo.RmtPort)))
        LocalServer::WaitUntilListening(quint16(LockSystemInfo.RmtPort), 3000);
    auto module = std::make_unique<Tdmrmt>();
    dmrmt = module.get();
    InstallConnectFailedDialog(*module);
    module->ConnectRmtServer();
    // Also when the settings dialog made the connection.
    if (module->SocketCon().isOpen() && dm && dm->isConnected())
        RegisterDevicesAtStartup(*module, dm->conn());
    return module;
}

std::unique_ptr<TNetworkMode> MakeNetworkMode(TOperateControl::Options commands)
{
    // With no beep given, both arguments are ignored and the application's plain beep is used.
    if (!commands.beep)
        commands.beep = [](int, int) { QApplication::beep(); };
    return std::make_unique<TNetworkMode>(std::move(commands));
}
