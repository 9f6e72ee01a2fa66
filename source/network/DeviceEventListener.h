#pragma once

#include "network/DeviceDatagram.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QThread>

#include <array>
#include <atomic>

class QTimer;
class QUdpSocket;

// What the listener has taken and dropped since it started.
struct TDatagramCounts {
    quint64 accepted = 0;        // handed on
    quint64 foreignSender = 0;   // not from the lock server
    quint64 malformed = 0;       // not a report of ours (see TDatagramFault)
};

// Listens for the lock and power-switch reports on UDP, on a thread of its
// own: takes datagrams from the lock server's address only, reads them and
// hands the reports on as batches of value copies (the signal reaches
// receivers on other threads queued). Whatever it drops is counted, and each
// kind of drop is logged once, so a flood cannot fill the debug log.
class TDeviceEventListener : public QObject {
    Q_OBJECT
public:
    // Where the lock server sends the reports; only the program listens
    // there, everything else (tests) on a port of its own.
    static constexpr quint16 ProgramPort = 7800;
    struct Options {
        QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
        quint16 port = ProgramPort;                                        // 0: any free port (tests)
        QHostAddress lockServer = QHostAddress(QHostAddress::LocalHost);   // the only sender taken
        // ServerIp when it names the server by a host name (the command
        // client connects to the same name): looked up again now and then,
        // and when a stranger sends, so a changed address is followed.
        QString lockServerName;
    };
    // Where the lock server of the settings (ServerIp, an address or a host
    // name, looked up here) can reach this program: loopback when the server
    // is on this computer, else every IPv4 address of it; only that server
    // is listened to.
    static Options fromSettings();
    // The server is on another computer (or its name gives no address yet).
    static bool remoteServer(const Options &options);

    explicit TDeviceEventListener(Options options, QObject *parent = nullptr);
    ~TDeviceEventListener() override;

    // Binds the port; false with the reason when it cannot (port taken).
    bool start(QString *error);
    // When it returns, no more reports are handed on.
    void stop();
    quint16 localPort() const { return FPort; }
    TDatagramCounts counts() const;

signals:
    void reported(const QList<TDeviceDatagram> &reports);

private:
    void readPending();
    bool fromLockServer(const QHostAddress &sender) const;
    void dropped(const char *why, bool *logged, const QHostAddress &sender, const QByteArray &data);
    // Looks the server's name up again (on FThread), at most once in a while.
    void lookUpServer(bool soon);

    Options FOptions;
    QThread FThread;
    QUdpSocket *FSocket = nullptr;   // lives on FThread
    quint16 FPort = 0;
    std::atomic<quint64> FAccepted{0}, FForeign{0}, FMalformed{0};
    // Touched on FThread only.
    bool FForeignLogged = false;
    QList<QHostAddress> FServers;     // the senders taken
    QTimer *FLookupTimer = nullptr;   // with a server name: its next look-up
    QElapsedTimer FLastLookup;
    std::array<bool, kDatagramFaultCount> FFaultLogged{};
};
