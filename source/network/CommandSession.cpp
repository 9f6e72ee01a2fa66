/*
 * Wraps one lock-server client for one command. open and restore connect, while suspend and
 * openDevice record state (FSuspended, FDevice) that restore replays on a new connection before a
 * call is sent again. loseServer stores the reason the server was lost; from then on restore
 * returns that reason at once without reconnecting, so later calls of the same command fail
 * immediately. resume and closeDevice undo suspend and openDevice and clear the state kept for
 * replay.
 */
#include "network/CommandSession.h"

#include "core/DebugLog.h"

QString CommandLogPrefix() { return QStringLiteral("Tessaryn (TOperateControl.Execute) Error:"); }

CommandSession::CommandSession(const RemoteServerAddress &address, const TOperateTimeouts &timeouts) : FClient(address)
{
    FClient.setTimeouts(timeouts.connectMs, timeouts.callMs);
}

bool CommandSession::open()
{
    const RemoteCallResult result = FClient.open();
    // A failed open marks the server lost, so each later call of this command returns this same
    // failure.
    if (!result.done())
        loseServer(result);
    return result.done();
}

void CommandSession::suspend()
{
    call([](RemoteServerClient &c) { return c.DeviceSuspend(); });
    // Set whatever DeviceSuspend returned, so a connection restored later is suspended again
    // before its first call.
    FSuspended = true;
}

void CommandSession::resume()
{
    // A connection that ended took its suspension with it.
    if (FSuspended && FClient.isOpen())
        FClient.DeviceResume();
    FSuspended = false;
}

RemoteCallResult CommandSession::openDevice(int deviceType, const QString &mac, const QString &ip)
{
    // Forgotten first, so a restore during this OpenCon does not reopen the previous device; only
    // a succeeded OpenCon is kept for replay.
    FDevice.reset();
    const RemoteCallResult result = call([&](RemoteServerClient &c) { return c.OpenCon(deviceType, mac, ip); });
    if (result.succeeded())
        FDevice = OpenedDevice{deviceType, mac, ip};
    return result;
}

void CommandSession::closeDevice()
{
    FDevice.reset();
    if (FClient.isOpen())
        FClient.CloseCon();
}

void CommandSession::logFailure(const RemoteCallResult &result)
{
    DebugLog.SaveError(CommandLogPrefix() + result.describe());
}

void CommandSession::loseServer(const RemoteCallResult &why)
{
    FLost = true;
    FLostBy = why;
    // Closing leaves isOpen false, so the next call goes through restore and gets FLostBy.
    FClient.close();
}

bool CommandSession::restore(RemoteCallResult *failure)
{
    if (FLost) {
        *failure = FLostBy;
        return false;
    }
    RemoteCallResult result = FClient.open();
    if (result.done() && FSuspended)
        result = FClient.DeviceSuspend();
    if (!result.done()) {
        logFailure(result);
        loseServer(result);
        *failure = result;
        return false;
    }
    if (FDevice) {
        result = FClient.OpenCon(FDevice->deviceType, FDevice->mac, FDevice->ip);
        // A device that refused (done but not succeeded) is forgotten while the server is kept;
        // only a call that did not run loses the server.
        if (!result.succeeded()) {
            FDevice.reset();
            if (!result.done())
                loseServer(result);
            *failure = result;
            return false;
        }
    }
    return true;
}
