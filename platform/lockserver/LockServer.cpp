/*
 * Runs the TCP side of the lock simulator. LockServer listens, caps the number of connections, and
 * holds the device simulator, the fault rules and the wrong-token throttle that all connections
 * share. Each ServerConnection reads newline-terminated JSON requests one at a time and writes one
 * compact JSON reply per line. Hello with the service name and the token must come first. After
 * that, Dump, Fault, ClearFaults and Event go to handleControl; any other method is checked
 * against its signature, looked up in the fault rules and run on the simulator. A connection
 * deletes itself once it is closed and no delayed call is pending.
 */
#include "LockServer.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcServer, "lockserver")

namespace P = LockServerProtocol;

namespace {
// JSON numbers are doubles, so 3.0 passes, while 3.5, infinities and values outside the qint32
// range fail.
bool isInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<qint32>::min()
           && d <= std::numeric_limits<qint32>::max();
}

// An array of {"ip": text, "mac": text, "kind": integer}.
bool isDeviceList(const QJsonValue &value)
{
    // Anything that is not an array fails. An empty array passes, and one bad entry rejects the
    // whole list.
    if (!value.isArray())
        return false;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject device = entry.toObject();
        if (!entry.isObject() || !device.value(QLatin1String("ip")).isString()
            || !device.value(QLatin1String("mac")).isString() || !isInt32(device.value(QLatin1String("kind"))))
            return false;
    }
    return true;
}

// Whether a JSON value fits an argument kind of a method signature.
bool fits(char kind, const QJsonValue &value)
{
    // Upper- and lower-case kinds get the same check, and an unknown kind letter fits nothing.
    switch (kind) {
    case 'i':
    case 'I': return isInt32(value);
    case 's':
    case 'S': return value.isString();
    case 'b': return value.isBool();
    case 't': return value.isString() && P::dateTimeFromWire(value.toString()).isValid();
    case 'D': return isDeviceList(value);
    }
    return false;
}

QString kindName(char kind)
{
    switch (kind) {
    case 'i':
    case 'I': return QStringLiteral("a 32-bit integer");
    case 'b': return QStringLiteral("a Boolean");
    case 't': return QStringLiteral("a date-time yyyy-MM-ddTHH:mm:ss");
    case 'D': return QStringLiteral("a list of devices {ip, mac, kind}");
    }
    return QStringLiteral("a text");
}

// Why the arguments do not fit the method's signature; empty when they do.
QString argumentProblem(const P::MethodSignature &signature, const QJsonArray &args)
{
    const QByteArray kinds(signature.args);
    // The count is checked before the kinds, and only the first mismatch is reported, numbered
    // from 1. For example, signature "is" given [1] yields "takes 2 argument(s), not 1".
    if (args.size() != kinds.size())
        return QStringLiteral("%1 takes %2 argument(s), not %3")
            .arg(QLatin1String(signature.name))
            .arg(kinds.size())
            .arg(args.size());
    for (int i = 0; i < kinds.size(); ++i)
        if (!fits(kinds.at(i), args.at(i)))
            return QStringLiteral("argument %1 of %2 must be %3")
                .arg(i + 1)
                .arg(QLatin1String(signature.name), kindName(kinds.at(i)));
    return QString();
}

bool isControl(const QString &method)
{
    // These four take an object of named fields and bypass the signature checks and the fault
    // rules.
    return method == QLatin1String(P::Dump) || method == QLatin1String(P::Fault)
           || method == QLatin1String(P::ClearFaults) || method == QLatin1String(P::Event);
}
}

LockServer::LockServer(const LockServerOptions &options, QObject *parent)
    : QObject(parent), FOptions(options),
      FDevices(options.deviceListPath, options.eventPort, options.statePath, options.switchReportMs)
{
    for (const FaultRule &rule : options.faults)
        FFaults.add(rule);
    connect(&FServer, &QTcpServer::newConnection, this, &LockServer::acceptConnections);
    connect(&FServer, &QTcpServer::acceptError, this, &LockServer::pauseAfterAcceptError);
}

// Deleting them here matters because QObject's own child deletion runs only after FDevices and the
// other members have been destroyed.
LockServer::~LockServer()
{
    // The connections release their devices: end them while those exist.
    qDeleteAll(findChildren<ServerConnection *>(QString(), Qt::FindDirectChildrenOnly));
}

bool LockServer::start(QString *error)
{
    // An empty token is allowed only when allowEmptyToken is set, and even then only on a loopback
    // address.
    if (FOptions.token.isEmpty() && !FOptions.allowEmptyToken) {
        *error = QStringLiteral("no access token: set [LockServer] Token in the secrets file (the hotel lock "
                                "program creates one on its first start)");
        return false;
    }
    if (FOptions.token.isEmpty() && !FOptions.listen.isLoopback()) {
        *error = QStringLiteral("refusing to listen on %1 without an access token ([LockServer] Token of the "
                                "secrets file)")
                     .arg(FOptions.listen.toString());
        return false;
    }
    // The device list is loaded before listening, so a bad list never opens the port.
    if (!FDevices.loadDeviceList(error))
        return false;
    if (!FServer.listen(FOptions.listen, FOptions.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(FOptions.listen.toString())
                     .arg(FOptions.port)
                     .arg(FServer.errorString());
        return false;
    }
    return true;
}

bool LockServer::tokenMatches(const QString &token) const
{
    // Compared in constant time, so the answer's timing tells nothing of the token.
    const QByteArray expected = FOptions.token.toUtf8(), given = token.toUtf8();
    // A length mismatch already makes the answer false, but the loop still runs over the whole
    // expected token. It compares against 0 past the end of a shorter given token.
    unsigned char difference = expected.size() == given.size() ? 0 : 1;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

int LockServer::wrongTokenDelayMs()
{
    // There is one counter for the whole server, so wrong tokens from any connection raise the
    // delay. The counter starts over once WrongTokenMemoryMs pass without a wrong token.
    if (FLastWrongToken.isValid() && FLastWrongToken.elapsed() > P::WrongTokenMemoryMs)
        FWrongTokens = 0;
    FLastWrongToken.start();
    // The counter is capped at 16 to bound the shift. The delay doubles with each wrong token: the
    // third within the memory period waits four times WrongTokenFirstDelayMs, up to
    // WrongTokenMaxDelayMs.
    FWrongTokens = qMin(FWrongTokens + 1, 16);
    return qMin(P::WrongTokenFirstDelayMs << (FWrongTokens - 1), P::WrongTokenMaxDelayMs);
}

void LockServer::acceptConnections()
{
    // Drains every pending socket. A socket that finds no room is aborted and deleted later rather
    // than left waiting.
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        if (!makeRoom()) {
            qCWarning(lcServer) << "connection from" << socket->peerAddress().toString()
                                << "refused: every connection is logged on";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FConnections.append(new ServerConnection(socket, *this));
    }
}

// Below the limit, or the oldest connection that has not logged on gives way:
// idle connections cannot lock a client with the token out.
bool LockServer::makeRoom()
{
    if (FConnections.size() < P::MaxConnections)
        return true;
    // The first match is the oldest, because connections are appended as they arrive. Only one
    // connection gives way per new socket.
    const auto waiting = std::find_if(FConnections.cbegin(), FConnections.cend(),
                                      [](const ServerConnection *c) { return !c->loggedOn(); });
    if (waiting == FConnections.cend())
        return false;
    (*waiting)->drop(QStringLiteral("closed to make room: no Hello yet"));
    return true;
}

void LockServer::pauseAfterAcceptError()
{
    // Most likely out of descriptors: try again shortly rather than stop
    // accepting for good.
    qCWarning(lcServer) << "cannot accept a connection:" << FServer.errorString();
    FServer.pauseAccepting();
    // The timer is bound to this server, so it is cancelled if the server is destroyed first.
    QTimer::singleShot(100, this, [this] { FServer.resumeAccepting(); });
}

ServerConnection::ServerConnection(QTcpSocket *socket, LockServer &server)
    : QObject(&server), FSocket(socket), FServer(server)
{
    // Reparented so the socket is deleted together with its connection.
    socket->setParent(this);
    // Bounded, so a client that never ends its line cannot fill the memory.
    socket->setReadBufferSize(P::MaxRequestLine + 4096);
    // Peer address and port as host:port, used in each log line of this connection.
    FPeer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    qCInfo(lcServer) << "connection from" << FPeer;
    connect(socket, &QTcpSocket::readyRead, this, &ServerConnection::readRequests);
    // The next request is read once the last reply has left.
    connect(socket, &QTcpSocket::bytesWritten, this, &ServerConnection::readRequests);
    // After a disconnect, the object is deleted only if no delayed call is running; otherwise the
    // delay's timer finishes it.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        FClosed = true;
        FServer.connectionEnded(this);
        finishIfClosed();
    });
    // A client that never sends Hello is dropped after HelloTimeoutMs. A right or wrong token
    // stops this timer.
    FHelloTimer.setSingleShot(true);
    connect(&FHelloTimer, &QTimer::timeout, this,
            [this] { drop(QStringLiteral("closed: no Hello within %1 ms").arg(P::HelloTimeoutMs)); });
    FHelloTimer.start(P::HelloTimeoutMs);
}

ServerConnection::~ServerConnection()
{
    FServer.connectionEnded(this);
    // Frees whatever the simulator holds for this connection in FState.
    FServer.devices().releaseConnection(FState);
    qCInfo(lcServer) << "connection closed" << FPeer;
}

void ServerConnection::drop(const QString &why)
{
    qCInfo(lcServer) << "connection" << FPeer << qPrintable(why);
    FServer.connectionEnded(this);
    FStopped = true;
    FClosed = true;
    // Both flags are set, so nothing more is read or handled even while a delayed call is still
    // pending.
    if (FSocket)
        FSocket->abort();
    finishIfClosed();
}

void ServerConnection::finishIfClosed()
{
    // FBusy defers deletion while a delayed method's timer still refers to this object.
    // deleteLater lets the current slot return first.
    if (FClosed && !FBusy)
        deleteLater();
}

bool ServerConnection::canTakeRequest() const
{
    // Nothing is read while a delayed call runs, after a stop or a close, or while the previous
    // reply still has bytes to write.
    return !FBusy && !FClosed && !FStopped && FSocket && FSocket->bytesToWrite() == 0;
}

// The next request line (with its "\r", without its "\n"), read from the
// socket no further than its end, so nothing piles up behind a request that
// waits; nullopt until a whole line is there. A line that runs past the limit
// is answered once and skipped to its end.
std::optional<QByteArray> ServerConnection::takeLine()
{
    for (;;) {
        // Peeking at most MaxRequestLine + 2 bytes, minus what is already buffered, keeps FBuffer
        // within one line plus its "\r\n".
        const QByteArray seen = FSocket->peek(P::MaxRequestLine + 2 - FBuffer.size());
        const qsizetype end = seen.indexOf('\n');
        // Reads only up to the newline, so later pipelined requests stay in the socket until this
        // one is answered.
        FBuffer += FSocket->read(end >= 0 ? end + 1 : seen.size());
        if (end >= 0) {
            QByteArray line = std::exchange(FBuffer, QByteArray());
            line.chop(1);
            // A line that ends while discarding is the tail of an overlong line. It is dropped,
            // and the loop looks for the next line.
            if (!std::exchange(FDiscarding, false))
                return line;
            continue;
        }
        // No newline yet and still within the limit, so wait for more data.
        if (FBuffer.size() <= P::MaxRequestLine)
            return std::nullopt;
        FBuffer.clear();
        // On the first overflow of a line, reply once and start discarding; while already
        // discarding, each further chunk is simply cleared. For example, with limit L, L + 2 bytes
        // without a newline reach this point.
        if (!std::exchange(FDiscarding, true)) {
            replyLineTooLong();
            return std::nullopt;
        }
    }
}

void ServerConnection::readRequests()
{
    while (canTakeRequest()) {
        std::optional<QByteArray> line = takeLine();
        if (!line)
            return;
        // A line can end inside the peek window and still exceed the limit, such as L + 1 bytes
        // before the newline, so the length is checked again here.
        if (line->size() > P::MaxRequestLine) {
            replyLineTooLong();
            continue;
        }
        // The "\r" is dropped so that lines ending in CRLF are accepted. Blank lines get no reply.
        if (line->endsWith('\r'))
            line->chop(1);
        if (!line->trimmed().isEmpty())
            handleLine(*line);
    }
}

void ServerConnection::handleLine(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // Without a parsed object there is no id to echo, so the error goes out with a null id.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        replyError(QJsonValue(), P::Error::BadJson,
                   parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                : QStringLiteral("a request is one JSON object"));
        return;
    }
    const QJsonObject request = doc.object();
    // The id is echoed back as sent, whatever its JSON type, and a missing id becomes null.
    const QJsonValue id = request.value(QLatin1String(P::Field::Id)).isUndefined()
                              ? QJsonValue()
                              : request.value(QLatin1String(P::Field::Id));
    const QString method = request.value(QLatin1String(P::Field::Method)).toString();
    const QJsonValue args = request.value(QLatin1String(P::Field::Args));
    // Hello is handled whether or not the connection is authenticated. Every other method needs a
    // matching token first.
    if (method.isEmpty())
        replyError(id, P::Error::BadRequest, QStringLiteral("a request names its method"));
    else if (method == QLatin1String(P::Hello))
        handleHello(id, args);
    else if (!FAuthenticated)
        replyError(id, P::Error::HelloRequired, QStringLiteral("the first request must be Hello"));
    else if (isControl(method))
        handleControl(id, method, args);
    else
        handleMethod(id, method, args);
}

void ServerConnection::handleHello(const QJsonValue &id, const QJsonValue &args)
{
    const QJsonArray list = args.toArray();
    if (!args.isArray() || list.size() != 2 || !list.at(0).isString() || !list.at(1).isString()) {
        replyError(id, P::Error::BadRequest, QStringLiteral("Hello takes the service name and the access token"));
        return;
    }
    // A client of another service gets its answer and the connection is closed, with no token
    // delay.
    if (list.at(0).toString() != QLatin1String(P::ServiceName)) {
        qCWarning(lcServer) << "hello from" << FPeer << "names another service";
        replyError(id, P::Error::UnknownService, QStringLiteral("this is %1").arg(QLatin1String(P::ServiceName)));
        closeAfterReply();
        return;
    }
    if (!FServer.tokenMatches(list.at(1).toString())) {
        refuseToken(id);
        return;
    }
    FHelloTimer.stop();
    FAuthenticated = true;
    replyResult(id, P::Result::Ok,
                QJsonObject{{QLatin1String("protocol"), P::Version},
                            {QLatin1String("service"), QLatin1String(P::ServiceName)}});
}

// A wrong token is answered late, the later the more wrong tokens came of
// late, so guessing is slow; the connection reads nothing more meanwhile.
void ServerConnection::refuseToken(const QJsonValue &id)
{
    // Stopping the hello timer keeps it from dropping the connection before the late answer is
    // sent.
    FHelloTimer.stop();
    FStopped = true;
    const int delayMs = FServer.wrongTokenDelayMs();
    qCWarning(lcServer) << "hello from" << FPeer << "refused: wrong access token (answered after" << delayMs << "ms)";
    // The timer is bound to this connection, so Qt cancels it if the connection is deleted first.
    QTimer::singleShot(delayMs, this, [this, id] {
        replyError(id, P::Error::NotAuthorized, QStringLiteral("wrong access token"));
        closeAfterReply();
    });
}

void ServerConnection::handleControl(const QJsonValue &id, const QString &method, const QJsonValue &args)
{
    // Missing or null arguments count as an empty object.
    if (!args.isObject() && !args.isUndefined() && !args.isNull()) {
        replyError(id, P::Error::BadRequest, QStringLiteral("%1 takes a JSON object").arg(method));
        return;
    }
    const QJsonObject object = args.toObject();
    if (method == QLatin1String(P::Dump)) {
        replyResult(id, P::Result::Ok, FServer.devices().dump(FServer.faults().toJson()));
    } else if (method == QLatin1String(P::ClearFaults)) {
        FServer.faults().clear();
        replyResult(id, P::Result::Ok);
    } else if (method == QLatin1String(P::Fault)) {
        QString problem;
        const auto rule = FaultRule::fromJson(object, &problem);
        if (!rule) {
            replyError(id, P::Error::BadArguments, problem);
            return;
        }
        FServer.faults().add(*rule);
        replyResult(id, P::Result::Ok, QJsonObject{{QLatin1String("faults"), FServer.faults().toJson()}});
    } else {
        // For Event, the simulator's outcome is passed on as it is, and a raised name becomes the
        // error code.
        const MethodOutcome outcome = FServer.devices().raiseEvent(object);
        if (!outcome.raised.isEmpty())
            replyError(id, outcome.raised.toLatin1().constData(), outcome.message);
        else
            replyResult(id, outcome.result, outcome.out);
    }
}

void ServerConnection::handleMethod(const QJsonValue &id, const QString &method, const QJsonValue &args)
{
    const P::MethodSignature *signature = P::findMethod(method);
    if (!signature) {
        // The name is cut to 64 characters in the message, so a long unknown name cannot swell the
        // reply.
        replyError(id, P::Error::UnknownMethod, QStringLiteral("no method %1").arg(method.left(64)));
        return;
    }
    // Arguments may be left out only for a method whose signature takes none.
    if (!args.isArray() && !(args.isUndefined() && QLatin1String(signature->args).isEmpty())) {
        replyError(id, P::Error::BadRequest, QStringLiteral("the arguments of %1 are a JSON array").arg(method));
        return;
    }
    const QJsonArray list = args.toArray();
    const QString problem = argumentProblem(*signature, list);
    if (!problem.isEmpty()) {
        replyError(id, P::Error::BadArguments, problem);
        return;
    }

    DeviceSimulator &devices = FServer.devices();
    // The device is worked out before the fault lookup so that per-device rules can match.
    // deviceOf gets the signature, the arguments and this connection's state.
    const QString mac = devices.deviceOf(*signature, list, FState);
    const auto fault = FServer.faults().take(method, mac);
    if (!fault) {
        runMethod(id, *signature, list, mac);
        return;
    }
    switch (fault->action) {
    // A refusal is an ok reply whose result is the rule's code, and the method itself is not run.
    case FaultRule::Action::Refuse:
        devices.logCall(mac, method, list, QStringLiteral("%1 (injected refusal)").arg(fault->code));
        replyResult(id, fault->code);
        break;
    case FaultRule::Action::Fail:
        devices.logCall(mac, method, list, QStringLiteral("raised (injected failure)"));
        replyError(id, P::Error::DeviceFault, QStringLiteral("%1 failed on the device (injected)").arg(method));
        break;
    // The client gets no reply and sees the connection end. The call is logged but not run.
    case FaultRule::Action::Drop:
        devices.logCall(mac, method, list, QStringLiteral("connection dropped (injected)"));
        FClosed = true;
        FSocket->abort();
        finishIfClosed();
        break;
    case FaultRule::Action::Delay:
        // The device answers late: the call still takes effect, whether or
        // not the client is still waiting.
        FBusy = true;
        // FBusy holds off reading and deletion until the timer fires, and the captured copies keep
        // the arguments valid meanwhile. readRequests then resumes any requests waiting in the
        // socket.
        QTimer::singleShot(fault->delayMs, this, [this, id, signature, list, mac] {
            FBusy = false;
            runMethod(id, *signature, list, mac);
            finishIfClosed();
            readRequests();
        });
        break;
    }
}

void ServerConnection::runMethod(const QJsonValue &id, const P::MethodSignature &signature, const QJsonArray &args,
                                 const QString &mac)
{
    DeviceSimulator &devices = FServer.devices();
    // Each device call is logged with its numeric result, or with the name it raised, before the
    // reply goes out.
    const MethodOutcome outcome = devices.run(signature, args, FState);
    const QString method = QLatin1String(signature.name);
    if (!outcome.raised.isEmpty()) {
        devices.logCall(mac, method, args, QStringLiteral("raised %1").arg(outcome.raised));
        replyError(id, outcome.raised.toLatin1().constData(), outcome.message);
        return;
    }
    devices.logCall(mac, method, args, QString::number(outcome.result));
    replyResult(id, outcome.result, outcome.out);
}

void ServerConnection::replyResult(const QJsonValue &id, int result, const QJsonObject &out)
{
    send(QJsonObject{{QLatin1String(P::Field::Id), id},
                     {QLatin1String(P::Field::Ok), true},
                     {QLatin1String(P::Field::Result), result},
                     {QLatin1String(P::Field::Out), out}});
}

void ServerConnection::replyError(const QJsonValue &id, const char *error, const QString &message)
{
    send(QJsonObject{{QLatin1String(P::Field::Id), id},
                     {QLatin1String(P::Field::Ok), false},
                     {QLatin1String(P::Field::Error), QLatin1String(error)},
                     {QLatin1String(P::Field::Message), message}});
}

void ServerConnection::replyLineTooLong()
{
    replyError(QJsonValue(), P::Error::LineTooLong,
               QStringLiteral("a request line is at most %1 bytes").arg(P::MaxRequestLine));
}

void ServerConnection::send(const QJsonObject &reply)
{
    // A reply for a socket that is no longer connected, such as after a delayed call, is dropped
    // silently.
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        return;
    FSocket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
}

void ServerConnection::closeAfterReply()
{
    // Read nothing more; the socket ends once the reply is written, and its
    // disconnected signal removes this connection.
    FStopped = true;
    if (FSocket)
        FSocket->disconnectFromHost();
}
