#include "network/DeviceEventListener.h"

#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {
// What one datagram may be at most; longer ones are cut and then refused.
constexpr qint64 ReceiveBuffer = 8192;
}

TDeviceEventListener::Options TDeviceEventListener::fromSettings()
{
    Options options;
    const QHostAddress server(LockSystemInfo.ServerIp.trimmed());
    // An address that is none (empty, a typo) leaves the listener on loopback.
    if (!server.isNull() && server.protocol() == QAbstractSocket::IPv4Protocol) {
        options.lockServer = server;
        if (!server.isLoopback())
            options.bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    }
    return options;
}

TDeviceEventListener::TDeviceEventListener(Options options, QObject *parent)
    : QObject(parent), FOptions(std::move(options))
{
    FThread.setObjectName(QStringLiteral("DeviceEvents"));
}

TDeviceEventListener::~TDeviceEventListener() { stop(); }

bool TDeviceEventListener::start(QString *error)
{
    if (FSocket)
        return true;
    FSocket = new QUdpSocket;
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
            FPort = FSocket->localPort();
            connect(FSocket, &QUdpSocket::readyRead, FSocket, [this] { readPending(); });
        },
        Qt::BlockingQueuedConnection);
    if (!bound) {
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
    if (FThread.isRunning())
        QMetaObject::invokeMethod(FSocket, [this] { FSocket->close(); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
    delete FSocket;
    FSocket = nullptr;
}

TDatagramCounts TDeviceEventListener::counts() const { return {FAccepted.load(), FForeign.load(), FMalformed.load()}; }

bool TDeviceEventListener::fromLockServer(const QHostAddress &sender) const
{
    return sender.isEqual(FOptions.lockServer, QHostAddress::ConvertV4MappedToIPv4);
}

void TDeviceEventListener::readPending()
{
    QList<TDeviceDatagram> reports;
    while (FSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = FSocket->receiveDatagram(ReceiveBuffer);
        if (!datagram.isValid())
            break;
        if (!fromLockServer(datagram.senderAddress())) {
            ++FForeign;
            dropped("not from the lock server", &FForeignLogged, datagram.senderAddress(), datagram.data());
            continue;
        }
        TDeviceDatagram report = ParseDeviceDatagram(datagram.data());
        if (report.kind == TDeviceDatagram::Rejected) {
            ++FMalformed;
            dropped(DatagramFaultName(report.fault), &FFaultLogged[size_t(report.fault)], datagram.senderAddress(),
                    datagram.data());
            continue;
        }
        ++FAccepted;
        reports.append(std::move(report));
    }
    if (!reports.isEmpty())
        emit reported(reports);
}

void TDeviceEventListener::dropped(const char *why, bool *logged, const QHostAddress &sender, const QByteArray &data)
{
    if (*logged)
        return;
    *logged = true;
    DebugLog.SaveError(QStringLiteral("Device report dropped (%1; further ones are only counted): from %2, %3 bytes %4")
                           .arg(QLatin1String(why), sender.toString())
                           .arg(data.size())
                           .arg(QString::fromLatin1(data.left(32).toHex(' '))));
}
