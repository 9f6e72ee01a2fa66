#include "network/CommandRun.h"

#include "core/DebugLog.h"

namespace N = CommandNotice;

CommandRun::CommandRun(const TOperateCommand &command, CommandSession &session,
                       const TOperateWorker::NoticeSink &sink, std::function<QSqlDatabase(QString *)> database,
                       const std::atomic<bool> &stop)
    : FCommand(command), FSession(session), FSink(sink), FDatabase(std::move(database)), FStop(stop)
{
}

int CommandRun::run()
{
    const TTCPIPLockInfos &locks = FCommand.locks;
    if (!locks.isEmpty() && isDeviceCommand() && FSession.open())
        FSession.suspend();
    switch (FCommand.command) {
    case CmdAdderUser: cardAdd(); break;
    case CmdDeleteUser: cardDelete(); break;
    case CmdBarterLock: cardReload(); break;
    case CmdAddCommonDoor: commonDoorAdd(); break;
    case CmdRmtOpenDoor: remoteOpen(); break;
    case CmdAdjustDateTime: setClock(); break;
    case CmdTestLink: testLink(); break;
    case CmdSetControlProp: setParameters(); break;
    case CmdLongOpenDoor:
    case CmdLongOpenAllDoor: longOpen(); break;
    case CmdLongCloseAllDoor: longClose(); break;
    case CmdSetControlAllIp: setAddresses(); break;
    case CmdInitializedevice: initialize(); break;
    case CmdSwitchOperator: switchPower(); break;
    case CmdSwitchAddUser:
    case CmdSwitchDelUser: switchUsers(); break;
    default: break;   // 1050 to 1055 carry no command
    }
    FSession.resume();
    FSession.close();
    return FResult;
}

QString CommandRun::boxPrefix() { return QStringLiteral("捕获到错误: (TOperateControl.Execute) Error:"); }

bool CommandRun::isDeviceCommand() const
{
    return FCommand.command < 1050 || FCommand.command > 1055;
}

void CommandRun::notify(int message, int wParam, int lParam, int room, const QString &text)
{
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = message;
    notice.wParam = wParam;
    notice.lParam = lParam;
    notice.room = room;
    notice.commonDoor = FDoorStep;
    notice.text = text;
    FSink(notice);
}

void CommandRun::reportWorkerError()
{
    if (FErrorReported)
        return;
    const std::optional<RemoteCallResult> why =
        FSession.lost() ? std::optional<RemoteCallResult>(FSession.lostBy()) : FSession.raisedTwice();
    if (!why)
        return;
    FErrorReported = true;
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = N::WorkerError;
    notice.lParam = 16;   // error icon
    notice.text = boxPrefix() + why->describe();
    FSink(notice);
}

void CommandRun::failed(int message, int wParam, int room, const RemoteCallResult &result, const QString &text)
{
    reportWorkerError();
    notify(message, wParam, failureCode(result), room, text.isEmpty() ? result.describe() : text);
}

bool CommandRun::open(int message, int failStep, const TNetworkLockInfo &entry, int deviceType, const QString &ip,
                      const QString &text)
{
    const RemoteCallResult result = FSession.openDevice(deviceType, entry.Mac, ip);
    if (result.succeeded())
        return true;
    failed(message, failStep, entry.Room, result, text);
    return false;
}
