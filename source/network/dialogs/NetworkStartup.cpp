#include "NetworkStartup.h"

#include "LocalServer.h"
#include "LockSystemInfo.h"
#include "frm_setportipadder.h"

#include <QMessageBox>

void InstallConnectFailedDialog(Tdmrmt &module)
{
    auto dialog = std::make_shared<std::unique_ptr<Tfrm_setportipadder>>();
    module.setConnectFailedHandler([dialog](Tdmrmt &failed) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("wrong"),
                        QStringLiteral("wrong 1 Server connect failed,please reset"), QMessageBox::Ok);
        box.exec();
        if (!*dialog)
            *dialog = std::make_unique<Tfrm_setportipadder>(failed);
        (*dialog)->exec();
    });
}

std::unique_ptr<Tdmrmt> StartNetworkMode()
{
    if (CheckLocalServer() && StartLocalServer())
        LocalServer::WaitUntilListening(quint16(LockSystemInfo.RmtPort), 3000);
    auto module = std::make_unique<Tdmrmt>();
    dmrmt = module.get();
    InstallConnectFailedDialog(*module);
    module->ConnectRmtServer();
    return module;
}
