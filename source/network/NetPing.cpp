/*
 * Provides the three ways of asking whether a lock answers, and the chooser that picks the first
 * one that works here. ChooseOnlineProbe walks the order in the sources and returns the first
 * method that succeeds, with its probe: an ICMP datagram socket that opens, a lock server that
 * accepts a logon, or a ping program found on the path. An empty choice means none of them worked.
 * Each probe turns one lock target into a TProbeAnswer: one echo and its matching reply, the
 * server's connection state for the lock's MAC, or one run of ping. IsDottedIPv4 checks the
 * address before the two probes that use it.
 */
#include "network/NetPing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// ---- ICMP echo over an ICMP datagram socket ---------------------------------

quint16 checksum(const unsigned char *data, size_t size)
{
    // Internet checksum: sums big-endian 16-bit words, folds carries back into the low 16 bits and
    // returns the one's complement. An odd last byte counts as the high byte of a zero-padded
    // word; for example, bytes 01 02 03 give 0x0102 + 0x0300 = 0x0402, which is returned as
    // 0xFBFD.
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += quint32(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

class IcmpEchoProbe : public TNetPing {
public:
    explicit IcmpEchoProbe(int socket) : FSocket(socket) {}
    ~IcmpEchoProbe() override { ::close(FSocket); }

    // Null when this process may not open an ICMP datagram socket.
    static std::unique_ptr<IcmpEchoProbe> open()
    {
        // A SOCK_DGRAM socket with IPPROTO_ICMP needs no raw-socket privilege. When the system
        // refuses it, open returns null and ChooseOnlineProbe moves on to the next method.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
            return nullptr;
        const int ttl = 100;
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        return std::make_unique<IcmpEchoProbe>(fd);
    }

    TProbeAnswer probe(const TLockTarget &lock, int timeoutMs) override
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // An address that is not dotted IPv4, or that inet_pton rejects, gives Silent, the same
        // answer as a lock that does not reply.
        if (!IsDottedIPv4(lock.IPAddress)
            || ::inet_pton(AF_INET, lock.IPAddress.toLatin1().constData(), &to.sin_addr) != 1)
            return TProbeAnswer::Silent;
        // Header (8 bytes) and 17 bytes of data; the system sets the identifier.
        std::array<unsigned char, 8 + 17> request{};
        request[0] = ICMP_ECHO;
        // Each request takes the next sequence number, and the reply is matched to the request by
        // it below. The number wraps from 65535 to 0 as a quint16.
        const quint16 sequence = ++FSequence;
        request[6] = quint8(sequence >> 8);
        request[7] = quint8(sequence);
        static const char data[] = "P\0i\0n\0g\0 \0D\0i\0g\0i";
        std::memcpy(request.data() + 8, data, 17);
        // The checksum is computed while its own field is still zero, then written big-endian into
        // bytes 2 and 3.
        const quint16 sum = checksum(request.data(), request.size());
        request[2] = quint8(sum >> 8);
        request[3] = quint8(sum);
        if (::sendto(FSocket, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
            return TProbeAnswer::Silent;
        QElapsedTimer clock;
        clock.start();
        // The time left is recomputed after each datagram, so replies with another sequence number
        // or sender never stretch the wait past timeoutMs. A poll timeout or error ends the loop
        // with Silent.
        for (qint64 left = timeoutMs; left > 0; left = timeoutMs - clock.elapsed()) {
            pollfd wait{FSocket, POLLIN, 0};
            if (::poll(&wait, 1, int(left)) <= 0)
                break;
            std::array<unsigned char, 68> reply{};
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got =
                ::recvfrom(FSocket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
            // Only the reply to this request, from that address, counts.
            if (got >= 8 && reply[0] == ICMP_ECHOREPLY && from.sin_addr.s_addr == to.sin_addr.s_addr
                && (quint16(reply[6] << 8 | reply[7])) == sequence)
                return TProbeAnswer::Answered;
        }
        return TProbeAnswer::Silent;
    }

private:
    int FSocket;
    quint16 FSequence = 0;
};

// ---- the lock server's connection state ------------------------------------

class LockServerProbe : public TNetPing {
public:
    // These are the same client timeouts that LockServerReachable sets.
    explicit LockServerProbe(const RemoteServerAddress &address) : FServer(address) { FServer.setTimeouts(1000, 2000); }

    bool open() { return FServer.open().done(); }

    TProbeAnswer probe(const TLockTarget &lock, int) override
    {
        // The connection is reopened on demand. When that fails the answer is ServerAway rather
        // than Silent, because no lock can be reached without the server.
        if (!FServer.isOpen() && !open())
            return TProbeAnswer::ServerAway;
        bool connected = false;
        const RemoteCallResult result = FServer.getDeviceConnectState(1, lock.MACAddress, connected);
        if (!result.done())
            return result.status == RemoteCallStatus::TimedOut ? TProbeAnswer::Unknown : TProbeAnswer::ServerAway;
        return connected ? TProbeAnswer::Answered : TProbeAnswer::Silent;
    }

private:
    RemoteServerClient FServer;
};

// ---- the system's ping program ------------------------------------------------

class PingProgramProbe : public TNetPing {
public:
    explicit PingProgramProbe(QString program) : FProgram(std::move(program)) {}

    TProbeAnswer probe(const TLockTarget &lock, int timeoutMs) override
    {
        // The address goes to the program as one argument, never through a shell.
        if (!IsDottedIPv4(lock.IPAddress))
            return TProbeAnswer::Silent;
        // Rounds the timeout up to whole seconds for -W, with at least 1: 1500 ms gives 2 and 0
        // gives 1.
        const int seconds = std::max(1, (timeoutMs + 999) / 1000);
        QProcess ping;
        ping.start(FProgram, {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("1"),
                              QStringLiteral("-W"), QString::number(seconds), lock.IPAddress});
        // The program gets two seconds beyond its own wait before it is killed. A run that had to
        // be killed gives Unknown, not Silent.
        if (!ping.waitForFinished(seconds * 1000 + 2000)) {
            ping.kill();
            ping.waitForFinished(1000);
            return TProbeAnswer::Unknown;
        }
        // Exit code 0 means a reply came back; any other code, or a crash, gives Silent.
        return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0 ? TProbeAnswer::Answered
                                                                                 : TProbeAnswer::Silent;
    }

private:
    QString FProgram;
};

}

bool IsDottedIPv4(const QString &address)
{
    // Each of the four parts must be one to three ASCII digits with a value of at most 255.
    // Leading zeros pass, so 010 is accepted; 256, 1.2.3 and an empty part fail.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool LockServerReachable(const TOnlineProbeSources &sources)
{
    // With no lock-server source, or a source that gives no address, there is nothing to miss, so
    // the server counts as reachable.
    const std::optional<RemoteServerAddress> address = sources.lockServer ? sources.lockServer() : std::nullopt;
    if (!address)
        return true;
    RemoteServerClient server(*address);
    server.setTimeouts(1000, 2000);
    return server.open().done();
}

TOnlineProbeChoice ChooseOnlineProbe(const TOnlineProbeSources &sources)
{
    // A method that fails here falls through to the next one in the order, and Unknown entries are
    // skipped.
    for (TOnlineCheckMethod method : sources.order) {
        switch (method) {
        case TOnlineCheckMethod::IcmpEcho:
            if (auto probe = IcmpEchoProbe::open())
                return {method, std::move(probe)};
            break;
        case TOnlineCheckMethod::LockServer:
            if (const std::optional<RemoteServerAddress> address =
                    sources.lockServer ? sources.lockServer() : std::nullopt) {
                auto probe = std::make_unique<LockServerProbe>(*address);
                if (probe->open())
                    return {method, std::move(probe)};
            }
            break;
        case TOnlineCheckMethod::PingProgram: {
            const QString program = QStandardPaths::findExecutable(sources.pingProgram);
            if (!program.isEmpty())
                return {method, std::make_unique<PingProgramProbe>(program)};
            break;
        }
        case TOnlineCheckMethod::Unknown: break;
        }
    }
    return {};
}
