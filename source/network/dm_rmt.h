#pragma once

#include "network/RemoteServerClient.h"

#include <functional>

// The remote data module: the user-interface thread's one connection to the
// lock server, used for short calls (the device list of the room and
// common-door editors, RegisterNetworkDevices). The command thread and the
// record collection open connections of their own.
class Tdmrmt {
public:
    // Reads ServerIp ([SystemInfo], default "192.168.0.100") into the
    // settings record.
    Tdmrmt();
    ~Tdmrmt();
    Tdmrmt(const Tdmrmt &) = delete;
    Tdmrmt &operator=(const Tdmrmt &) = delete;

    RemoteServerClient &SocketCon() { return FSocketCon; }

    // Connects to the lock server of the settings (ServerIp, RmtPort, the
    // token of the secrets file). On failure the handler runs (the box and
    // the network settings dialog) and the result is false. Nothing is run
    // or registered on a failure.
    bool ConnectRmtServer();
    // Connects to the lock server at host, port RmtPort.
    RemoteCallResult OpenServer(const QString &host);
    // Why the last connection attempt failed (for the debug log).
    const RemoteCallResult &LastFailure() const { return FLastFailure; }

    using ConnectFailedHandler = std::function<void(Tdmrmt &module)>;
    void setConnectFailedHandler(ConnectFailedHandler handler) { FOnConnectFailed = std::move(handler); }

private:
    RemoteServerClient FSocketCon;
    RemoteCallResult FLastFailure;
    ConnectFailedHandler FOnConnectFailed;
};

// The module of network mode (made by the start-up); null in stand-alone mode.
extern Tdmrmt *dmrmt;
