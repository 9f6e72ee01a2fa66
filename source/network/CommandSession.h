#pragma once

// The lock-server connection of one command of the command thread.

#include "network/OperateWorker.h"
#include "network/RemoteServerClient.h"

#include <optional>

// The debug log's prefix of the command thread's errors.
QString CommandLogPrefix();

// The lock-server connection of one command. A call that raises is retried
// once, on a new connection when the old one is gone; the new connection is
// brought back to where the old one was (suspended, the device opened)
// before the retry. When the server cannot be reached again, every further
// call of the command fails at once: the server is lost for this command,
// and the next command tries again.
class CommandSession {
public:
    CommandSession(const RemoteServerAddress &address, const TOperateTimeouts &timeouts);

    bool open();
    void close() { FClient.close(); }

    bool lost() const { return FLost; }
    const RemoteCallResult &lostBy() const { return FLostBy; }
    // A call raised again when it was sent a second time (the first such call).
    const std::optional<RemoteCallResult> &raisedTwice() const { return FRaisedTwice; }

    template <typename Call>
    RemoteCallResult call(Call &&method)
    {
        RemoteCallResult failure;
        if (!FClient.isOpen() && !restore(&failure))
            return failure;
        RemoteCallResult result = method(FClient);
        if (result.done())
            return result;
        logFailure(result);
        // A call that timed out may still take effect on the device: it is
        // not sent again, the device has failed.
        if (result.status == RemoteCallStatus::TimedOut)
            return result;
        if (!FClient.isOpen() && !restore(&failure))
            return failure;
        result = method(FClient);
        if (!result.done()) {
            logFailure(result);
            if (!FRaisedTwice)
                FRaisedTwice = result;
        }
        return result;
    }

    void suspend();
    void resume();

    // OpenCon; the device stays open (and is opened again on a new
    // connection) until closeDevice().
    RemoteCallResult openDevice(int deviceType, const QString &mac, const QString &ip);
    void closeDevice();

private:
    struct OpenedDevice {
        int deviceType;
        QString mac, ip;
    };

    static void logFailure(const RemoteCallResult &result);
    void loseServer(const RemoteCallResult &why);
    bool restore(RemoteCallResult *failure);

    RemoteServerClient FClient;
    bool FSuspended = false;
    std::optional<OpenedDevice> FDevice;
    bool FLost = false;
    RemoteCallResult FLostBy;
    std::optional<RemoteCallResult> FRaisedTwice;
};
