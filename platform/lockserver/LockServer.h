#pragma once

#include "FaultRules.h"
#include "SimulatedDevices.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

struct LockServerOptions {
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 port = LockServerProtocol::DefaultPort;
    QString token;
    bool allowEmptyToken = false;                        // tests only: serve without a token, on loopback only
    quint16 eventPort = LockServerProtocol::EventPort;   // 0: send no datagrams
    QString deviceListPath;                              // where SaveDeviceList keeps the list; empty: memory only
    QString statePath;        // where the devices' state is kept across restarts; empty: memory only
    int switchReportMs = 0;   // registered switches report this often; 0: only on changes
    QList<FaultRule> faults;
};

class ServerConnection;

// The remote application server: accepts connections, checks each one's
// Hello and serves its requests one at a time against the simulated devices,
// within the limits of LockServerProtocol.h.
class LockServer : public QObject {
    Q_OBJECT
public:
    explicit LockServer(const LockServerOptions &options, QObject *parent = nullptr);
    ~LockServer() override;

    bool start(QString *error);
    quint16 port() const { return FServer.serverPort(); }

    bool tokenMatches(const QString &token) const;
    // Counts one more wrong token; how long its refusal waits.
    int wrongTokenDelayMs();
    DeviceSimulator &devices() { return FDevices; }
    FaultRules &faults() { return FFaults; }

    void connectionEnded(ServerConnection *connection) { FConnections.removeOne(connection); }

private:
    void acceptConnections();
    bool makeRoom();
    void pauseAfterAcceptError();

    LockServerOptions FOptions;
    QTcpServer FServer;
    DeviceSimulator FDevices;
    FaultRules FFaults;
    QList<ServerConnection *> FConnections;   // in the order they came
    int FWrongTokens = 0;                     // within WrongTokenMemoryMs of each other
    QElapsedTimer FLastWrongToken;
};

// One client connection: reads request lines, answers each and reads the
// next only once the answer has left.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(QTcpSocket *socket, LockServer &server);
    ~ServerConnection() override;

    bool loggedOn() const { return FAuthenticated; }
    // Ends the connection at once, without a reply.
    void drop(const QString &why);

private:
    bool canTakeRequest() const;
    std::optional<QByteArray> takeLine();
    void readRequests();
    void handleLine(const QByteArray &line);
    void handleHello(const QJsonValue &id, const QJsonValue &args);
    void handleControl(const QJsonValue &id, const QString &method, const QJsonValue &args);
    void handleMethod(const QJsonValue &id, const QString &method, const QJsonValue &args);
    void runMethod(const QJsonValue &id, const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                   const QString &mac);

    void refuseToken(const QJsonValue &id);

    void replyResult(const QJsonValue &id, int result, const QJsonObject &out = {});
    void replyError(const QJsonValue &id, const char *error, const QString &message);
    void replyLineTooLong();
    void send(const QJsonObject &reply);
    void closeAfterReply();
    void finishIfClosed();

    QPointer<QTcpSocket> FSocket;
    LockServer &FServer;
    QTimer FHelloTimer;
    ConnectionState FState;
    QByteArray FBuffer;
    QString FPeer;
    bool FAuthenticated = false;
    bool FBusy = false;         // a delayed request is still running
    bool FDiscarding = false;   // skipping the rest of an oversize line
    bool FStopped = false;      // refused Hello: no more requests
    bool FClosed = false;       // the socket is gone
};
