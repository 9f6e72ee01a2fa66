#pragma once

// The ways the online check can ask whether a network lock answers, tried in
// this order: an ICMP echo from this process (an ICMP datagram socket, which
// the system allows only to the groups of net.ipv4.ping_group_range), the
// lock server's connection state of the device, the system's ping program.

#include "network/MainWindowNetwork.h"
#include "network/RemoteServerClient.h"

#include <functional>
#include <memory>
#include <optional>

enum class TProbeAnswer {
    Answered,
    Silent,       // no answer in time, or an address that is none
    Unknown,      // the probe itself failed: nothing learnt
    ServerAway,   // the lock server, which every command needs, cannot be reached
};

// The probe the online check (TCheckControlOnLine) asks whether a lock
// answers, whichever of the ways above it is.
class TNetPing {
public:
    virtual ~TNetPing() = default;
    virtual TProbeAnswer probe(const TLockTarget &lock, int timeoutMs) = 0;
};

// Whether an address is a dotted IPv4 address (four decimal parts 0..255).
bool IsDottedIPv4(const QString &address);

struct TOnlineProbeSources {
    // The methods to try, in order.
    QList<TOnlineCheckMethod> order{TOnlineCheckMethod::IcmpEcho, TOnlineCheckMethod::LockServer,
                                    TOnlineCheckMethod::PingProgram};
    // Where the lock server is; none: network mode has no server to ask.
    std::function<std::optional<RemoteServerAddress>()> lockServer;
    QString pingProgram = QStringLiteral("ping");
};

struct TOnlineProbeChoice {
    TOnlineCheckMethod method = TOnlineCheckMethod::Unknown;
    std::unique_ptr<TNetPing> probe;   // null with Unknown
};

// The first method of the order that works here. Runs on the thread that
// will probe (a lock-server probe keeps its connection there).
TOnlineProbeChoice ChooseOnlineProbe(const TOnlineProbeSources &sources);

// Whether the lock server of the sources answers a logon now (none
// configured: true, nothing to miss). Every command goes through it, so
// without it no lock is within reach, whatever a ping says.
bool LockServerReachable(const TOnlineProbeSources &sources);
