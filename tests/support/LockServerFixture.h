#pragma once

// Runs the real lock server (build/bin/lockserver) for a test: on 127.0.0.1,
// a free port, a program folder of its own, and its reports sent to a UDP
// socket of the test on 127.0.0.1. Nothing leaves this computer.

#include "core/DbConnection.h"
#include "network/RemoteServerClient.h"
#include "network/unt_controls.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

#include <sys/resource.h>

class LockServerFixture {
public:
    static QString program();

    // Writes the token into the folder's secrets file. Without one the server
    // is started with the option that lets it serve an empty token (tests
    // only; it refuses to start without a token otherwise).
    explicit LockServerFixture(const QString &token = QStringLiteral("test-token"));
    ~LockServerFixture() { stop(); }

    // Serves a program folder as the program left it, with the token its
    // secrets file holds, in place of the fixture's own folder.
    void useProgramFolder(const QString &folder, const QString &token)
    {
        FHomePath = folder;
        FToken = token;
    }

    // The server's limit of open files (its soft limit), 0 for the test's own.
    void setOpenFileLimit(rlim_t limit) { FOpenFileLimit = limit; }

    // The server's reports go to this UDP port of 127.0.0.1 from the next
    // start on (0: the fixture's own socket, events()).
    void sendEventsTo(quint16 port) { FEventPort = port; }

    bool start(const QStringList &extra = {});
    void stop();

    QString home() const { return FHomePath.isEmpty() ? FHome.path() : FHomePath; }
    quint16 port() const { return FPort; }
    const QString &token() const { return FToken; }
    QProcess &process() { return *FProcess; }
    QUdpSocket &events() { return FEvents; }

    void writeSecrets(const QString &token);
    // Points the program at this server from the current program folder:
    // the token into its secrets file, ServerIp 127.0.0.1 without a local
    // server into Tessaryn.ini. The settings' port (RmtPort) is the caller's.
    bool serveProgramFolder() const;

    RemoteServerAddress address(const QString &token) const
    {
        return RemoteServerAddress{QStringLiteral("127.0.0.1"), FPort, token};
    }
    RemoteServerAddress address() const { return address(FToken); }

    // An opened client; fails the test when it cannot log on.
    std::unique_ptr<RemoteServerClient> client() const;

    // The server's state, by a connection of its own.
    QJsonObject dump() const;
    // The dump entry of one device (empty when the server has none of that MAC).
    QJsonObject device(const QString &mac) const;
    // Whether the device holds the card of that ROM (by its lock card number).
    bool deviceHasCard(const QString &mac, const QString &rom) const;

    // The next report datagram, or empty after a few seconds without one.
    QByteArray nextDatagram();

    // The program's command thread, calling this server and recording in
    // the database of `settings`, and what it is made with.
    std::unique_ptr<TOperateControl> commandThread(const DbSettings &settings) const;
    TOperateControl::Options commandOptions(const DbSettings &settings) const;

private:
    QString FToken;
    QTemporaryDir FHome;
    QString FHomePath;
    QUdpSocket FEvents;
    std::unique_ptr<QProcess> FProcess;
    quint16 FPort = 0;
    quint16 FEventPort = 0;
    rlim_t FOpenFileLimit = 0;
};

// Stands in for the program's wiring (app/WireWindows) in a test of a lower
// layer whose code reaches the command thread as the program's network
// commands (NetworkCommands()): registered as them while it lives.
class ProgramCommandsStandIn {
public:
    explicit ProgramCommandsStandIn(INetworkCommands &commands) { SetNetworkCommands(&commands); }
    ~ProgramCommandsStandIn() { SetNetworkCommands(nullptr); }
    ProgramCommandsStandIn(const ProgramCommandsStandIn &) = delete;
    ProgramCommandsStandIn &operator=(const ProgramCommandsStandIn &) = delete;
};
