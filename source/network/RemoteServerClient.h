#pragma once

#include "LockServerProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QThread;

// Where the lock server is and the token it wants.
struct RemoteServerAddress {
    QString host;
    quint16 port = LockServerProtocol::DefaultPort;
    QString token;   // never logged or shown

    // This workstation's settings: LockSystemInfo.ServerIp and RmtPort, and
    // the [LockServer] Token of the secrets file.
    static RemoteServerAddress fromSettings();
};

enum class RemoteCallStatus {
    Done,             // the method ran: value is its result
    NotConnected,     // not opened, or closed after an earlier failure
    ConnectFailed,    // nobody answered at the address within the connect time-out
    NotAuthorized,    // the server refused the Hello (wrong token or service)
    TimedOut,         // no reply within the call time-out; the call may still take effect
    ConnectionLost,   // the connection ended before the reply
    Raised,           // the server answered with an error: the method raised
    ProtocolError,    // a reply that cannot be read, or a call that cannot be sent
};

struct RemoteCallResult {
    RemoteCallStatus status = RemoteCallStatus::NotConnected;
    int value = -1;    // the method's result when done()
    QJsonObject out;   // its out-values by name
    QString error;     // the server's error name when Raised
    QString message;   // why it did not run, for the debug log

    bool done() const { return status == RemoteCallStatus::Done; }
    // Ran with result 0 (or 37 where the caller accepts it).
    bool succeeded(bool alsoAlreadyDone = false) const
    {
        return done()
               && (value == LockServerProtocol::Result::Ok
                   || (alsoAlreadyDone && value == LockServerProtocol::Result::AlreadyDone));
    }
    // One line for the debug log: the status, the result or the reason.
    QString describe() const;
};

// One entry of the server's device list.
struct TServerDevice {
    QString ip, mac;
    int kind = 0;   // LockServerProtocol::DeviceKind
};

// One connection to the lock server ("server.rmtserver"), speaking the
// protocol of LockServerProtocol.h. Calls block: connecting waits at most
// the connect time-out (3 s), each call at most the call time-out (5 s),
// without running an event loop, so the user-interface thread may use an
// instance for its short calls (nothing else is processed meanwhile) and
// each worker thread uses an instance of its own. An instance belongs to the
// thread that opened it. A call that times out, loses the connection or
// cannot read its reply closes the connection: open() again to go on.
class RemoteServerClient {
public:
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultCallTimeoutMs = 5000;

    explicit RemoteServerClient(const RemoteServerAddress &address = {});
    ~RemoteServerClient();
    RemoteServerClient(const RemoteServerClient &) = delete;
    RemoteServerClient &operator=(const RemoteServerClient &) = delete;

    const RemoteServerAddress &address() const { return FAddress; }
    void setAddress(const RemoteServerAddress &address);   // takes effect at the next open()
    void setTimeouts(int connectMs, int callMs);

    // Connects and sends the Hello; Done when the server took it.
    RemoteCallResult open();
    void close();
    bool isOpen() const;

    // Any request by name: a method's arguments as a JSON array, a control
    // request's as a JSON object.
    RemoteCallResult call(const QString &method, const QJsonValue &args = QJsonArray());

    // The server's methods, arguments in their documented order.
    RemoteCallResult DeviceSuspend();
    RemoteCallResult DeviceResume();
    RemoteCallResult OpenCon(int deviceType, const QString &mac, const QString &ip);
    RemoteCallResult CloseCon();
    RemoteCallResult RmtOpenDoor(int doorNumber);
    RemoteCallResult ExigLongOpenDoor(int doorNumber);
    RemoteCallResult ExigLongCloseDoor(const QString &empty, int doorNumber);
    RemoteCallResult LoadControlsTime();
    RemoteCallResult TestLink();
    RemoteCallResult OpenDoorDelayTime(int one, int seconds);
    RemoteCallResult DataSaveMode(int mode);
    RemoteCallResult HostilityBrushCard(int mode);
    RemoteCallResult InitializeControl(int option);
    RemoteCallResult UDPAddCardUser(const QString &mac, int cardNumber, int cardType, int doorNumber, int zero1,
                                    int zero2, const QDateTime &begin, const QDateTime &end, int zero3, int deadboltId);
    RemoteCallResult UDPDeleteCardUser(const QString &mac, int cardNumber);
    RemoteCallResult UDPLoadLinkInfo(const QString &mac, const QString &empty1, const QString &ip,
                                     const QString &subnetMask, const QString &empty2);
    RemoteCallResult AutoContol(int value);
    RemoteCallResult RmtOperatorPower(int circuitry1, int circuitry2);
    RemoteCallResult SwitchAddUser(const QString &cardNumber, const QDateTime &begin, const QDateTime &end, int one,
                                   int zero);
    RemoteCallResult SwitchDelUser(const QString &cardNumber);
    RemoteCallResult GetControlRecordCount(int deviceType, const QString &mac, const QString &ip, int &count,
                                           bool readOldRecord);
    RemoteCallResult GetRecords(int deviceType, const QString &mac, const QString &ip, QString &record);
    RemoteCallResult ClearDeviceList();
    RemoteCallResult SaveDeviceList();
    RemoteCallResult StopScanControl();
    RemoteCallResult AddDeviceToList(const QString &ip, const QString &mac, int kind);
    RemoteCallResult getDeviceConnectState(int deviceType, const QString &mac, bool &connected);
    // The server's whole device list in one call (the old list stays unless
    // every entry is taken).
    RemoteCallResult ReplaceDeviceList(const QList<TServerDevice> &devices);

private:
    RemoteCallResult exchange(const QString &method, const QJsonValue &args);
    RemoteCallResult readReply(qint64 id, qint64 deadlineMs);
    RemoteCallResult fail(RemoteCallStatus status, const QString &message);

    RemoteServerAddress FAddress;
    int FConnectTimeoutMs = DefaultConnectTimeoutMs;
    int FCallTimeoutMs = DefaultCallTimeoutMs;
    std::unique_ptr<QTcpSocket> FSocket;
    QThread *FThread = nullptr;
    QByteArray FBuffer;
    qint64 FNextId = 0;
    bool FOpen = false;
};
