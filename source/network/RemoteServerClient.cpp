/*
 * Talks to a lock server over TCP, one JSON request per line and one JSON reply per line, blocking
 * on the socket's waitFor calls instead of an event loop. open() connects and sends a Hello with
 * the service name and token, and only a Done Hello marks the connection open. call() checks that
 * the connection is open, that the caller runs on the thread that opened it, and that the argument
 * count matches the protocol's signature table, then hands over to exchange(). exchange() writes
 * the request with a new id and reads lines into a buffer until its own reply, the deadline or an
 * error. Failures that leave the stream in an unknown state go through fail() and close the
 * connection, so later calls return NotConnected until open() runs again.
 */
#include "network/RemoteServerClient.h"

#include "core/LockSystemInfo.h"
#include "core/Secrets.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

namespace P = LockServerProtocol;

namespace {
// Clamps the remaining time at 0, so the waitFor calls never get a negative count and return at
// once once the deadline has passed.
int remaining(const QDeadlineTimer &deadline) { return int(qMax<qint64>(0, deadline.remainingTime())); }

QString statusName(RemoteCallStatus status)
{
    switch (status) {
    case RemoteCallStatus::Done: return QStringLiteral("done");
    case RemoteCallStatus::NotConnected: return QStringLiteral("not connected");
    case RemoteCallStatus::ConnectFailed: return QStringLiteral("lock server unreachable");
    case RemoteCallStatus::NotAuthorized: return QStringLiteral("lock server refused the logon");
    case RemoteCallStatus::TimedOut: return QStringLiteral("time-out");
    case RemoteCallStatus::ConnectionLost: return QStringLiteral("connection lost");
    case RemoteCallStatus::Raised: return QStringLiteral("raised");
    case RemoteCallStatus::ProtocolError: return QStringLiteral("protocol error");
    }
    // Reached only for a value outside the enumerators, and gives an empty name.
    return QString();
}
}

RemoteServerAddress RemoteServerAddress::fromSettings()
{
    RemoteServerAddress address;
    address.host = LockSystemInfo.ServerIp.trimmed();
    address.port = static_cast<quint16>(LockSystemInfo.RmtPort);
    address.token = Secrets::read(Secrets::Key::LockServerToken);
    return address;
}

QString RemoteCallResult::describe() const
{
    // A done call reads like "result 0". Any other gives the status name, with the message after a
    // colon when there is one, such as "time-out: TestLink: no reply within 5000 ms".
    if (done())
        return QStringLiteral("result %1").arg(value);
    return message.isEmpty() ? statusName(status) : QStringLiteral("%1: %2").arg(statusName(status), message);
}

RemoteServerClient::RemoteServerClient(const RemoteServerAddress &address) : FAddress(address) {}

RemoteServerClient::~RemoteServerClient() { close(); }

void RemoteServerClient::setAddress(const RemoteServerAddress &address) { FAddress = address; }

void RemoteServerClient::setTimeouts(int connectMs, int callMs)
{
    FConnectTimeoutMs = connectMs;
    FCallTimeoutMs = callMs;
}

bool RemoteServerClient::isOpen() const
{
    return FOpen && FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void RemoteServerClient::close()
{
    // The buffer is emptied too, so bytes left from the old socket are never read as replies on a
    // new one. Clearing the owning thread makes isOpen() the first check to fail.
    FOpen = false;
    FBuffer.clear();
    if (FSocket) {
        FSocket->abort();
        FSocket.reset();
    }
    FThread = nullptr;
}

RemoteCallResult RemoteServerClient::fail(RemoteCallStatus status, const QString &message)
{
    // After these the connection's state is unknown (a late reply may still
    // come), so it is not used again.
    if (status != RemoteCallStatus::Raised)
        close();
    RemoteCallResult result;
    result.status = status;
    result.message = message;
    return result;
}

RemoteCallResult RemoteServerClient::open()
{
    // Any earlier socket, buffer and open flag go first, so a reopen always starts from nothing.
    close();
    const QString where = QStringLiteral("%1:%2").arg(FAddress.host).arg(FAddress.port);
    // No socket is made for an empty host.
    if (FAddress.host.isEmpty())
        return fail(RemoteCallStatus::ConnectFailed, QStringLiteral("no lock server address is set"));
    FSocket = std::make_unique<QTcpSocket>();
    // The thread that opens the socket owns it, and call() refuses every other thread.
    FThread = QThread::currentThread();
    FSocket->connectToHost(FAddress.host, FAddress.port);
    if (!FSocket->waitForConnected(FConnectTimeoutMs))
        return fail(RemoteCallStatus::ConnectFailed, QStringLiteral("%1: %2").arg(where, FSocket->errorString()));
    // Small request lines are sent at once instead of being held back to be joined.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Goes straight to exchange() because FOpen is still false and call() would refuse it as not
    // connected.
    RemoteCallResult hello =
        exchange(QLatin1String(P::Hello), QJsonArray{QLatin1String(P::ServiceName), FAddress.token});
    // A refused token or service becomes NotAuthorized, with host:port put in front of the
    // server's message.
    if (hello.status == RemoteCallStatus::Raised
        && (hello.error == QLatin1String(P::Error::NotAuthorized)
            || hello.error == QLatin1String(P::Error::UnknownService))) {
        close();
        hello.status = RemoteCallStatus::NotAuthorized;
        hello.message = QStringLiteral("%1: %2").arg(where, hello.message);
        return hello;
    }
    // Any other result that is not Done, a Raised with another error name among them, also closes
    // the connection.
    if (!hello.done()) {
        close();
        return hello;
    }
    FOpen = true;
    return hello;
}

RemoteCallResult RemoteServerClient::call(const QString &method, const QJsonValue &args)
{
    if (!isOpen())
        return fail(RemoteCallStatus::NotConnected, QStringLiteral("%1 without a connection").arg(method));
    // Refused without closing, so the owning thread can still use the connection.
    if (QThread::currentThread() != FThread) {
        RemoteCallResult result;
        result.status = RemoteCallStatus::ProtocolError;
        result.message = QStringLiteral("%1 called from a thread that does not own the connection").arg(method);
        return result;
    }
    // Only names found in the signature table are checked, and others go out as given. The length
    // of the signature's args string is the count: a string of three characters needs an array of
    // three elements.
    if (const P::MethodSignature *signature = P::findMethod(method)) {
        if (!args.isArray() || args.toArray().size() != qsizetype(qstrlen(signature->args))) {
            RemoteCallResult result;
            result.status = RemoteCallStatus::ProtocolError;
            result.message = QStringLiteral("%1 takes %2 argument(s)").arg(method).arg(qstrlen(signature->args));
            return result;
        }
    }
    return exchange(method, args);
}

RemoteCallResult RemoteServerClient::exchange(const QString &method, const QJsonValue &args)
{
    // One deadline covers both writing the request and waiting for its reply.
    const QDeadlineTimer deadline(FCallTimeoutMs);
    // Ids go up by one for each exchange, the Hello included, and close() does not reset them.
    const qint64 id = ++FNextId;
    const QJsonObject request{{QLatin1String(P::Field::Id), id},
                              {QLatin1String(P::Field::Method), method},
                              {QLatin1String(P::Field::Args), args}};
    // Compact JSON has no line breaks inside, so the newline marks where the request ends.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    // Returned without fail() because nothing was written, so the connection stays usable.
    if (line.size() > P::MaxRequestLine)
        return RemoteCallResult{RemoteCallStatus::ProtocolError,
                                -1,
                                {},
                                {},
                                QStringLiteral("%1: request too long").arg(method)};
    // A short write counts as a lost connection.
    if (FSocket->write(line) != line.size())
        return fail(RemoteCallStatus::ConnectionLost, FSocket->errorString());
    // Waits until the request has fully left. If the deadline has passed this is a time-out, and
    // any other failed wait counts as a lost connection.
    while (FSocket->bytesToWrite() > 0) {
        if (!FSocket->waitForBytesWritten(remaining(deadline)))
            return fail(deadline.hasExpired() ? RemoteCallStatus::TimedOut : RemoteCallStatus::ConnectionLost,
                        QStringLiteral("%1: %2").arg(method, FSocket->errorString()));
    }

    for (;;) {
        // An earlier read may already hold a whole line, so the buffer is checked before waiting
        // for more.
        const qsizetype end = FBuffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray text = FBuffer.left(end);
            // The line and its newline are taken out, and any bytes after it stay for the next
            // reply.
            FBuffer.remove(0, end + 1);
            QJsonParseError parseError;
            const QJsonObject reply = QJsonDocument::fromJson(text, &parseError).object();
            // Text that is not JSON, is not an object, or is an empty object is a protocol error.
            if (parseError.error != QJsonParseError::NoError || reply.isEmpty())
                return fail(RemoteCallStatus::ProtocolError, QStringLiteral("%1: unreadable reply").arg(method));
            const QJsonValue replyId = reply.value(QLatin1String(P::Field::Id));
            // When waiting for id 5, a reply with id 3 is dropped and reading goes on.
            if (replyId.isDouble() && qint64(replyId.toDouble()) < id)
                continue;   // the reply of an earlier call, no longer awaited
            // A null id counts as this call's reply. A larger id, or a missing id (read as 0),
            // closes the connection.
            if (qint64(replyId.toDouble()) != id && !replyId.isNull())
                return fail(RemoteCallStatus::ProtocolError,
                            QStringLiteral("%1: reply to another request").arg(method));
            RemoteCallResult result;
            // A reply with ok set must carry a numeric result, which is taken with toInt. A
            // missing out object gives an empty one.
            if (reply.value(QLatin1String(P::Field::Ok)).toBool()) {
                const QJsonValue value = reply.value(QLatin1String(P::Field::Result));
                if (!value.isDouble())
                    return fail(RemoteCallStatus::ProtocolError,
                                QStringLiteral("%1: reply without result").arg(method));
                result.status = RemoteCallStatus::Done;
                result.value = value.toInt();
                result.out = reply.value(QLatin1String(P::Field::Out)).toObject();
            } else {
                // The server's message is used when present, and the error name otherwise, both
                // after the method name.
                result.status = RemoteCallStatus::Raised;
                result.error = reply.value(QLatin1String(P::Field::Error)).toString();
                result.message =
                    QStringLiteral("%1: %2").arg(method,
                                                 reply.value(QLatin1String(P::Field::Message)).toString(result.error));
            }
            return result;
        }
        // The size limit applies only while no whole line is in the buffer.
        if (FBuffer.size() > P::MaxReplyLine)
            return fail(RemoteCallStatus::ProtocolError, QStringLiteral("%1: reply too long").arg(method));
        if (deadline.hasExpired())
            return fail(RemoteCallStatus::TimedOut,
                        QStringLiteral("%1: no reply within %2 ms").arg(method).arg(FCallTimeoutMs));
        const bool more = FSocket->waitForReadyRead(remaining(deadline));
        // Whatever arrived is added even when the wait reports false.
        FBuffer += FSocket->readAll();
        // With no new line and the socket still connected after a plain wait time-out, the loop
        // goes round and the deadline check returns TimedOut. Any other socket state or error
        // counts as a lost connection.
        if (!more && !FBuffer.contains('\n')) {
            if (FSocket->state() != QAbstractSocket::ConnectedState
                || FSocket->error() != QAbstractSocket::SocketTimeoutError)
                return fail(RemoteCallStatus::ConnectionLost,
                            QStringLiteral("%1: %2").arg(method, FSocket->errorString()));
        }
    }
}

// Calls with no arguments send an empty array, which matches a signature of length zero.
RemoteCallResult RemoteServerClient::DeviceSuspend() { return call(QStringLiteral("DeviceSuspend")); }
RemoteCallResult RemoteServerClient::DeviceResume() { return call(QStringLiteral("DeviceResume")); }

RemoteCallResult RemoteServerClient::OpenCon(int deviceType, const QString &mac, const QString &ip)
{
    return call(QStringLiteral("OpenCon"), QJsonArray{deviceType, mac, ip});
}

RemoteCallResult RemoteServerClient::CloseCon() { return call(QStringLiteral("CloseCon")); }

RemoteCallResult RemoteServerClient::RmtOpenDoor(int doorNumber)
{
    return call(QStringLiteral("RmtOpenDoor"), QJsonArray{doorNumber});
}

RemoteCallResult RemoteServerClient::ExigLongOpenDoor(int doorNumber)
{
    return call(QStringLiteral("ExigLongOpenDoor"), QJsonArray{doorNumber});
}

// The arguments go on the wire in the given order, under the names they have here.
RemoteCallResult RemoteServerClient::ExigLongCloseDoor(const QString &empty, int doorNumber)
{
    return call(QStringLiteral("ExigLongCloseDoor"), QJsonArray{empty, doorNumber});
}

RemoteCallResult RemoteServerClient::LoadControlsTime() { return call(QStringLiteral("LoadControlsTime")); }
RemoteCallResult RemoteServerClient::TestLink() { return call(QStringLiteral("TestLink")); }

RemoteCallResult RemoteServerClient::OpenDoorDelayTime(int one, int seconds)
{
    return call(QStringLiteral("OpenDoorDelayTime"), QJsonArray{one, seconds});
}

RemoteCallResult RemoteServerClient::DataSaveMode(int mode)
{
    return call(QStringLiteral("DataSaveMode"), QJsonArray{mode});
}

RemoteCallResult RemoteServerClient::HostilityBrushCard(int mode)
{
    return call(QStringLiteral("HostilityBrushCard"), QJsonArray{mode});
}

RemoteCallResult RemoteServerClient::InitializeControl(int option)
{
    return call(QStringLiteral("InitializeControl"), QJsonArray{option});
}

// Both dates pass through P::dateTimeToWire, and the array keeps the parameter order.
RemoteCallResult RemoteServerClient::UDPAddCardUser(const QString &mac, int cardNumber, int cardType, int doorNumber,
                                                    int zero1, int zero2, const QDateTime &begin, const QDateTime &end,
                                                    int zero3, int deadboltId)
{
    return call(QStringLiteral("UDPAddCardUser"),
                QJsonArray{mac, cardNumber, cardType, doorNumber, zero1, zero2, P::dateTimeToWire(begin),
                           P::dateTimeToWire(end), zero3, deadboltId});
}

RemoteCallResult RemoteServerClient::UDPDeleteCardUser(const QString &mac, int cardNumber)
{
    return call(QStringLiteral("UDPDeleteCardUser"), QJsonArray{mac, cardNumber});
}

RemoteCallResult RemoteServerClient::UDPLoadLinkInfo(const QString &mac, const QString &empty1, const QString &ip,
                                                     const QString &subnetMask, const QString &empty2)
{
    return call(QStringLiteral("UDPLoadLinkInfo"), QJsonArray{mac, empty1, ip, subnetMask, empty2});
}

RemoteCallResult RemoteServerClient::AutoContol(int value)
{
    return call(QStringLiteral("AutoContol"), QJsonArray{value});
}

RemoteCallResult RemoteServerClient::RmtOperatorPower(int circuitry1, int circuitry2)
{
    return call(QStringLiteral("RmtOperatorPower"), QJsonArray{circuitry1, circuitry2});
}

RemoteCallResult RemoteServerClient::SwitchAddUser(const QString &cardNumber, const QDateTime &begin,
                                                   const QDateTime &end, int one, int zero)
{
    return call(QStringLiteral("SwitchAddUser"),
                QJsonArray{cardNumber, P::dateTimeToWire(begin), P::dateTimeToWire(end), one, zero});
}

RemoteCallResult RemoteServerClient::SwitchDelUser(const QString &cardNumber)
{
    return call(QStringLiteral("SwitchDelUser"), QJsonArray{cardNumber});
}

// count travels both ways. It is sent as given and, when the call is Done, replaced by the reply's
// out "count", or kept when that is missing.
RemoteCallResult RemoteServerClient::GetControlRecordCount(int deviceType, const QString &mac, const QString &ip,
                                                           int &count, bool readOldRecord)
{
    RemoteCallResult result =
        call(QStringLiteral("GetControlRecordCount"), QJsonArray{deviceType, mac, ip, count, readOldRecord});
    if (result.done())
        count = result.out.value(QLatin1String("count")).toInt(count);
    return result;
}

// record works like count: it is sent, then replaced by out "record" on Done, and kept when that
// is missing.
RemoteCallResult RemoteServerClient::GetRecords(int deviceType, const QString &mac, const QString &ip, QString &record)
{
    RemoteCallResult result = call(QStringLiteral("GetRecords"), QJsonArray{deviceType, mac, ip, record});
    if (result.done())
        record = result.out.value(QLatin1String("record")).toString(record);
    return result;
}

RemoteCallResult RemoteServerClient::ClearDeviceList() { return call(QStringLiteral("ClearDeviceList")); }
RemoteCallResult RemoteServerClient::SaveDeviceList() { return call(QStringLiteral("SaveDeviceList")); }

// The whole list is one argument, so the request's args look like [[{ip, mac, kind}, ...]].
RemoteCallResult RemoteServerClient::ReplaceDeviceList(const QList<TServerDevice> &devices)
{
    QJsonArray list;
    for (const TServerDevice &d : devices)
        list.append(QJsonObject{{QStringLiteral("ip"), d.ip},
                                {QStringLiteral("mac"), d.mac},
                                {QStringLiteral("kind"), d.kind}});
    return call(QStringLiteral("ReplaceDeviceList"), QJsonArray{list});
}
RemoteCallResult RemoteServerClient::StopScanControl() { return call(QStringLiteral("StopScanControl")); }

RemoteCallResult RemoteServerClient::AddDeviceToList(const QString &ip, const QString &mac, int kind)
{
    return call(QStringLiteral("AddDeviceToList"), QJsonArray{ip, mac, kind});
}

// connected is set only on Done: any nonzero result means true, and otherwise it keeps its old
// value.
RemoteCallResult RemoteServerClient::getDeviceConnectState(int deviceType, const QString &mac, bool &connected)
{
    RemoteCallResult result = call(QStringLiteral("getDeviceConnectState"), QJsonArray{deviceType, mac});
    if (result.done())
        connected = result.value != 0;
    return result;
}
