/*
 * Receives UDP reports on a socket that lives on its own thread, keeps only datagrams whose sender
 * matches a known lock-server address, parses them and emits each burst read as one list. start
 * creates the socket, moves it to FThread and binds and wires it there through a blocking queued
 * call, so start returns knowing whether the bind worked; stop closes it the same way before
 * ending the thread. fromSettings turns ServerIp into listen options. When ServerIp is a host
 * name, lookUpServer refreshes FServers on a timer and after strangers send, at most once per
 * LookupAgainMs for the latter.
 */
#include "network/DeviceEventListener.h"

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {
// What one datagram may be at most; longer ones are cut (a padded report
// keeps its layout's fields at the front).
constexpr qint64 ReceiveBuffer = 8192;
}

namespace {
// How often a server named by a host name is looked up again, and how soon
// again at the earliest when a stranger sends.
constexpr int LookupIntervalMs = 5 * 60 * 1000;
constexpr qint64 LookupAgainMs = 30 * 1000;

// Keeps only IPv4 addresses, in the order given; the first is used as the primary address.
QList<QHostAddress> ipv4Of(const QHostInfo &info)
{
    QList<QHostAddress> found;
    for (const QHostAddress &address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            found.append(address);
    return found;
}
}

TDeviceEventListener::Options TDeviceEventListener::fromSettings()
{
    Options options;
    const QString configured = LockSystemInfo.ServerIp.trimmed();
    // Null when the text is not an address literal, which is how a host name is told apart.
    QHostAddress server(configured);
    if (server.isNull() && !configured.isEmpty()) {
        // A host name: the command client connects to it, so its reports
        // come from what it stands for.
        options.lockServerName = configured;
        // This look-up blocks until the name resolves or fails.
        const QList<QHostAddress> found = ipv4Of(QHostInfo::fromName(configured));
        if (found.isEmpty()) {
            DebugLog.SaveError(
                QStringLiteral("Device reports: the lock server's name %1 gives no address yet").arg(configured));
            // With no server address, FServers starts empty and every datagram counts as foreign
            // until a look-up fills it; remoteServer counts this case as remote.
            options.lockServer = QHostAddress();
            options.bindAddress = QHostAddress(QHostAddress::AnyIPv4);
            return options;
        }
        server = found.first();
    }
    // An address that is none (empty, a typo) leaves the listener on loopback.
    if (!server.isNull() && server.protocol() == QAbstractSocket::IPv4Protocol) {
        options.lockServer = server;
        // A loopback server keeps the default LocalHost bind; an IPv6 or unparsable address keeps
        // both defaults.
        if (!server.isLoopback())
            options.bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    }
    return options;
}

bool TDeviceEventListener::remoteServer(const Options &options)
{
    return options.lockServer.isNull() || !options.lockServer.isLoopback();
}

TDeviceEventListener::TDeviceEventListener(Options options, QObject *parent)
    : QObject(parent), FOptions(std::move(options))
{
    FThread.setObjectName(QStringLiteral("DeviceEvents"));
}

TDeviceEventListener::~TDeviceEventListener() { stop(); }

bool TDeviceEventListener::start(QString *error)
{
    // A started listener is left as it is.
    if (FSocket)
        return true;
    FSocket = new QUdpSocket;
    // Moved before the thread starts; the lambda below runs on FThread, and the blocking
    // connection makes start wait until it has set bound and why.
    FSocket->moveToThread(&FThread);
    FThread.start();
    bool bound = false;
    QString why;
    QMetaObject::invokeMethod(
        FSocket,
        [this, &bound, &why] {
            bound = FSocket->bind(FOptions.bindAddress, FOptions.port);
            if (!bound) {
                why = FSocket->errorString();
                return;
            }
            // A burst of reports waits in the system's buffer, not on the wire.
            FSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
            // The port actually bound, which differs from the option when it is 0.
            FPort = FSocket->localPort();
            FServers.clear();
            if (!FOptions.lockServer.isNull())
                FServers.append(FOptions.lockServer);
            // FSocket as the context makes readPending run on FThread.
            connect(FSocket, &QUdpSocket::readyRead, FSocket, [this] { readPending(); });
            if (!FOptions.lockServerName.isEmpty()) {
                // Parented to the socket, so it lives on FThread and is deleted with it.
                FLookupTimer = new QTimer(FSocket);
                FLookupTimer->setInterval(LookupIntervalMs);
                connect(FLookupTimer, &QTimer::timeout, FSocket, [this] { lookUpServer(false); });
                FLookupTimer->start();
                // Started here, so a look-up triggered by a stranger waits LookupAgainMs after
                // start.
                FLastLookup.start();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!bound) {
        // Deletes the socket and ends the thread, so start can be tried again.
        stop();
        if (error)
            *error = QStringLiteral("UDP port %1: %2").arg(FOptions.port).arg(why);
        return false;
    }
    return true;
}

void TDeviceEventListener::stop()
{
    if (!FSocket)
        return;
    // The blocking call is made only while the thread runs, since a queued call to a stopped
    // thread would never be run.
    if (FThread.isRunning())
        QMetaObject::invokeMethod(
            FSocket,
            [this] {
                if (FLookupTimer)
                    FLookupTimer->stop();
                FSocket->close();
            },
            Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
    delete FSocket;   // and its look-up timer
    FSocket = nullptr;
    FLookupTimer = nullptr;
}

void TDeviceEventListener::lookUpServer(bool soon)
{
    // Timer look-ups always run; a stranger's only when the last was at least 30 s ago: 10 s after
    // a look-up nothing happens, at 31 s a new one starts.
    if (FOptions.lockServerName.isEmpty() || (soon && FLastLookup.isValid() && FLastLookup.elapsed() < LookupAgainMs))
        return;
    FLastLookup.start();
    // Asynchronous; FSocket as context runs the result on FThread, the only thread that touches
    // FServers.
    QHostInfo::lookupHost(FOptions.lockServerName, FSocket, [this](const QHostInfo &info) {
        const QList<QHostAddress> found = ipv4Of(info);
        // A failed look-up keeps the addresses known.
        if (found.isEmpty() || found == FServers)
            return;
        DebugLog.SaveError(QStringLiteral("Device reports: the lock server %1 is now at %2")
                               .arg(FOptions.lockServerName, found.first().toString()));
        FServers = found;
    });
}

TDatagramCounts TDeviceEventListener::counts() const { return {FAccepted.load(), FForeign.load(), FMalformed.load()}; }

bool TDeviceEventListener::fromLockServer(const QHostAddress &sender) const
{
    return std::any_of(FServers.cbegin(), FServers.cend(), [&sender](const QHostAddress &server) {
        return sender.isEqual(server, QHostAddress::ConvertV4MappedToIPv4);
    });
}

void TDeviceEventListener::readPending()
{
    QList<TDeviceDatagram> reports;
    while (FSocket->hasPendingDatagrams()) {
        // Longer datagrams are cut to ReceiveBuffer bytes.
        const QNetworkDatagram datagram = FSocket->receiveDatagram(ReceiveBuffer);
        if (!datagram.isValid())
            break;
        if (!fromLockServer(datagram.senderAddress())) {
            ++FForeign;
            dropped("not from the lock server", &FForeignLogged, datagram.senderAddress(), datagram.data());
            // The server's name may stand for another address by now.
            lookUpServer(true);
            continue;
        }
        TDeviceDatagram report = ParseDeviceDatagram(datagram.data());
        if (report.kind == TDeviceDatagram::Rejected) {
            ++FMalformed;
            // One log flag per fault, indexed by the fault's value, each telling whether that kind
            // was logged.
            dropped(DatagramFaultName(report.fault), &FFaultLogged[size_t(report.fault)], datagram.senderAddress(),
                    datagram.data());
            continue;
        }
        ++FAccepted;
        reports.append(std::move(report));
    }
    // One signal per burst, none when everything was dropped.
    if (!reports.isEmpty())
        emit reported(reports);
}

void TDeviceEventListener::dropped(const char *why, bool *logged, const QHostAddress &sender, const QByteArray &data)
{
    // Only the first drop of each kind is logged; the callers count every one.
    if (*logged)
        return;
    *logged = true;
    DebugLog.SaveError(QStringLiteral("Device report dropped (%1; further ones are only counted): from %2, %3 bytes %4")
                           .arg(QLatin1String(why), sender.toString())
                           .arg(data.size())
                           .arg(QString::fromLatin1(data.left(32).toHex(' '))));
}
