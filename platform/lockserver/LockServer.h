#pragma once

#include "FaultRules.h"
#include "SimulatedDevices.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

struct LockServerOptions {
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 port = LockServerProtocol::DefaultPort;
    QString token;              // empty: only an empty token, only on loopback
    quint16 eventPort = LockServerProtocol::EventPort;   // 0: send no datagrams
    QString deviceListPath;     // where SaveDeviceList keeps the list; empty: memory only
    QList<FaultRule> faults;
};

class ServerConnection;

// The remote application server: accepts connections, checks each one's
// Hello and serves its requests one at a time against the simulated devices.
class LockServer : public QObject {
    Q_OBJECT
public:
    explicit LockServer(const LockServerOptions &options, QObject *parent = nullptr);

    bool start(QString *error);
    quint16 port() const { return FServer.serverPort(); }

    bool tokenMatches(const QString &token) const;
    DeviceSimulator &devices() { return FDevices; }
    FaultRules &faults() { return FFaults; }

private:
    void acceptConnections();

    LockServerOptions FOptions;
    QTcpServer FServer;
    DeviceSimulator FDevices;
    FaultRules FFaults;
};

// One client connection: reads request lines, answers each before it reads
// the next.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(QTcpSocket *socket, LockServer &server);
    ~ServerConnection() override;

private:
    void readRequests();
    void handleLine(const QByteArray &line);
    void handleHello(const QJsonValue &id, const QJsonValue &args);
    void handleControl(const QJsonValue &id, const QString &method, const QJsonValue &args);
    void handleMethod(const QJsonValue &id, const QString &method, const QJsonValue &args);
    void runMethod(const QJsonValue &id, const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                   const QString &mac);

    void replyResult(const QJsonValue &id, int result, const QJsonObject &out = {});
    void replyError(const QJsonValue &id, const char *error, const QString &message);
    void send(const QJsonObject &reply);
    void closeAfterReply();
    void finishIfClosed();

    QPointer<QTcpSocket> FSocket;
    LockServer &FServer;
    ConnectionState FState;
    QByteArray FBuffer;
    QString FPeer;
    bool FAuthenticated = false;
    bool FBusy = false;          // a delayed request is still running
    bool FDiscarding = false;    // skipping the rest of an oversize line
    bool FStopped = false;       // refused Hello: no more requests
    bool FClosed = false;        // the socket is gone
};
