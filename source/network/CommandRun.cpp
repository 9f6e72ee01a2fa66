/*
 * Runs one operate command against its list of network locks and reports each step through the
 * notice sink. run suspends the shared session for device commands, dispatches on the command
 * number, then resumes and closes the session. Per-lock commands go through forEachLock and
 * runOnLock: they build the card operation, check the device code, send start notices, optionally
 * open the device, make the call, keep the outcome, and send a done or failed notice. A batch end
 * step follows. failureCode turns results into notice codes, and the first session-level error
 * reaches the operator once per run.
 */
#include "network/CommandRun.h"

#include "hotel/CommandFollower.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QThread>

namespace N = CommandNotice;

CommandRun::CommandRun(const TOperateCommand &command, CommandSession &session, const TOperateWorker::NoticeSink &sink,
                       std::function<QSqlDatabase(QString *)> database, const std::atomic<bool> &stop)
    : FCommand(command), FSession(session), FSink(sink), FDatabase(std::move(database)), FStop(stop)
{
}

int CommandRun::run()
{
    const TTCPIPLockInfos &locks = FCommand.locks;
    // The session is suspended only for a device command that has locks while the session is open;
    // resume and close run after every command, including unmatched numbers.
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

// Any code not listed, BadValue and device answers included, is logged as a refusal by the device.
QString CommandRun::FailureLogText(int code)
{
    switch (code) {
    case N::ServerUnreachableCode: return QStringLiteral("lock server unreachable, nothing sent");
    case N::ConnectionLostCode: return QStringLiteral("connection to the lock server lost during the call");
    case NoDeviceCodeCode: return QStringLiteral("no device code");
    default: return QStringLiteral("refused by the device");
    }
}

// A completed call's failure code is the device's own answer value, while an unfinished call maps
// to a transport code. Example: TimedOut gives ConnectionLostCode, and NotAuthorized gives
// ServerUnreachableCode.
int CommandRun::failureCode(const RemoteCallResult &result)
{
    if (result.done())
        return result.value;
    switch (result.status) {
    case RemoteCallStatus::ConnectFailed:
    case RemoteCallStatus::NotConnected:
    case RemoteCallStatus::NotAuthorized: return N::ServerUnreachableCode;
    case RemoteCallStatus::ConnectionLost:
    case RemoteCallStatus::TimedOut: return N::ConnectionLostCode;
    default: return FailedCallCode;
    }
}

// Commands 1050 to 1055 inclusive are the only ones that are not device commands.
bool CommandRun::isDeviceCommand() const { return FCommand.command < 1050 || FCommand.command > 1055; }

// ---- The per-lock loop ----

void CommandRun::forEachLock(const TLockSteps &steps, const LockCall &onLock)
{
    int failures = 0;
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        // A stop request returns before endBatch, so a stopped batch sends no end step and no
        // results.
        if (stopping())
            return;
        if (!runOnLock(steps, entry, onLock))
            ++failures;
    }
    endBatch(steps, failures);
}

bool CommandRun::runOnLock(const TLockSteps &steps, const TNetworkLockInfo &entry, const LockCall &onLock)
{
    std::optional<TGuestInfo> operation;
    // The operation is built before the device-code check, so a skipped lock still appears in the
    // batch's results, marked as failed.
    if (steps.cardStatus)
        operation = cardOperation(entry, *steps.cardStatus);
    if (steps.needsDeviceCode && !hasDeviceCode(entry)) {
        skipWithoutDeviceCode(steps.message, entry, operation ? &*operation : nullptr);
        return false;
    }
    const QString text = steps.textIsMac ? entry.Mac : QString();
    for (int detail : steps.start)
        notify(steps.message, 0, detail, entry.Room, text);
    if (steps.device && !openDevice(steps, entry))
        return false;

    const RemoteCallResult result = onLock(entry);
    // closesFirst decides whether the device is closed before or after the outcome notices are
    // sent.
    if (steps.device && steps.closesFirst)
        FSession.closeDevice();
    const bool done = result.succeeded(steps.alsoAlreadyDone);
    if (operation)
        keepOperation(*operation, done, done ? 0 : failureCode(result), entry.WaitingId);
    if (done) {
        notify(steps.message, doorStep(steps, entry, steps.done, 0), entry.Room, text);
        succeeded();
    } else {
        failed(steps.message, steps.failedStep, entry.Room, result, text);
    }
    if (steps.device && !steps.closesFirst)
        FSession.closeDevice();
    return done;
}

bool CommandRun::openDevice(const TLockSteps &steps, const TNetworkLockInfo &entry)
{
    const QString text = steps.textIsMac ? entry.Mac : QString();
    const TDeviceAddress address = steps.device(entry);
    const RemoteCallResult opened = FSession.openDevice(address.deviceType, entry.Mac, address.ip);
    // A failed open sends the failed step and skips the call, and the device is closed there as
    // well when closesFirst is set.
    if (!opened.succeeded()) {
        if (steps.closesFirst)
            FSession.closeDevice();
        failed(steps.message, steps.failedStep, entry.Room, opened, text);
        return false;
    }
    if (steps.connected)
        notify(steps.message, doorStep(steps, entry, *steps.connected, 2), entry.Room, text);
    return true;
}

TStep CommandRun::doorStep(const TLockSteps &steps, const TNetworkLockInfo &entry, TStep step, int withoutDoor)
{
    // For steps that ask for it, a lock with door number 0 has the step's lParam replaced.
    // Example: openDevice passes 2 for its connected step, and the done step passes 0.
    if (steps.cancelsWithoutDoor && entry.DoorNumber == 0)
        step.lParam = withoutDoor;
    return step;
}

void CommandRun::endBatch(const TLockSteps &steps, int failures)
{
    // The end step carries the batch's card operations (none for a command
    // that keeps none): whoever shows the batch's waiting list on it has
    // this batch's, not the last one another command left.
    const auto endStep = [&](int lParam) {
        TNetworkCommandNotice step = notice(steps.message);
        step.wParam = 3;
        step.lParam = lParam;
        step.commonDoor = FDoorStep;
        step.results = FResults;
        FSink(step);
    };
    switch (steps.batchEnd) {
    case TLockSteps::BatchEnd::None: break;
    case TLockSteps::BatchEnd::Step: endStep(0); break;
    case TLockSteps::BatchEnd::StepWithFailures: endStep(failures); break;
    // Card add and delete deliver the batch's results twice: once inside the end step and once in
    // a separate CardBatchResults notice.
    case TLockSteps::BatchEnd::StepAndResults: {
        endStep(0);
        TNetworkCommandNotice results = notice(N::CardBatchResults);
        results.results = FResults;
        FSink(results);
        break;
    }
    }
}

RemoteCallResult CommandRun::retried(int pauseMs, bool alsoAlreadyDone, const std::function<RemoteCallResult()> &once)
{
    // Only a call that completed with an unwanted answer is repeated, once, after pauseMs, and the
    // second result is returned whatever it is. A transport failure returns at once.
    RemoteCallResult result = once();
    if (result.done() && !result.succeeded(alsoAlreadyDone)) {
        QThread::msleep(pauseMs);
        result = once();
    }
    return result;
}

// ---- Notices ----

TNetworkCommandNotice CommandRun::notice(int message) const
{
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = message;
    return notice;
}

void CommandRun::notify(int message, int wParam, int lParam, int room, const QString &text)
{
    TNetworkCommandNotice step = notice(message);
    step.wParam = wParam;
    step.lParam = lParam;
    step.room = room;
    step.commonDoor = FDoorStep;
    step.text = text;
    FSink(step);
}

void CommandRun::tellOperator(const QString &text, int room)
{
    TNetworkCommandNotice box = notice(N::WorkerError);
    box.lParam = 16;   // error icon
    box.room = room;
    box.text = text;
    FSink(box);
}

void CommandRun::reportWorkerError()
{
    if (FErrorReported)
        return;
    // A lost session's cause takes precedence over a call that raised twice. With neither of them,
    // nothing is reported and a later failure can still report.
    const std::optional<RemoteCallResult> why =
        FSession.lost() ? std::optional<RemoteCallResult>(FSession.lostBy()) : FSession.raisedTwice();
    if (!why)
        return;
    FErrorReported = true;
    DebugLog.SaveError(CommandLogPrefix() + why->describe());
    // A server that cannot be reached is said in the operator's words, as
    // the server's fault; a call that failed again is the caught error.
    const int code = failureCode(*why);
    tellOperator(FSession.lost() && code != FailedCallCode
                     ? CommandFailureText(code)
                     : VelText("LockServerCalls", "CaughtError") + why->describe());
}

void CommandRun::failed(int message, int wParam, int room, const RemoteCallResult &result, const QString &text)
{
    // The session-level error, if any, goes out before this lock's failed notice, and the lock's
    // own failure code stays its detail.
    reportWorkerError();
    notify(message, wParam, failureCode(result), room, text.isEmpty() ? result.describe() : text);
}
