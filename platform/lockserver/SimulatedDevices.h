#pragma once

#include "LockServerProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUdpSocket>

#include <optional>

// What one client connection has told the server so far: the device it
// opened, where its record reading stands, how often it suspended scanning.
struct ConnectionState {
    QString openedMac;
    QString cursorMac;      // lock whose records GetRecords reads
    bool cursorOld = false; // read old records too
    int cursorIndex = 0;
    int suspendDepth = 0;
};

// A method's answer: its result and out-values, or, when raised is set, an
// error reply of that name instead.
struct MethodOutcome {
    int result = LockServerProtocol::Result::Ok;
    QJsonObject out;
    QString raised;
    QString message;
};

// The locks and power switches behind the server, in memory. Every MAC the
// program names is a device the server reaches (the IPs are labels); a
// device is a lock or a switch by the first call or registration that names
// it. Event datagrams go to 127.0.0.1 only.
class DeviceSimulator {
public:
    DeviceSimulator(const QString &deviceListPath, quint16 eventPort);

    // Loads the saved device list, when there is one.
    bool loadDeviceList(QString *error);

    // The MAC of the device a call addresses ("" for calls without one).
    QString deviceOf(const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                     const ConnectionState &connection) const;

    // Runs a method whose arguments match its signature.
    MethodOutcome run(const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                      ConnectionState &connection);

    // Notes a call in the device's log (refused and failed calls too).
    void logCall(const QString &mac, const QString &method, const QJsonArray &args, const QString &outcome);

    // Control requests.
    QJsonObject dump(const QJsonArray &faults) const;
    MethodOutcome raiseEvent(const QJsonObject &args);

    // A connection ended: scanning suspended by it is resumed.
    void releaseConnection(ConnectionState &connection);

private:
    struct LockCard {
        int card = 0, cardType = 0, door = 0, deadbolt = 0, adds = 0;
        QDateTime begin, end;
    };
    struct DoorRecord {
        QString text;
        bool read = false;
    };
    struct SwitchUser {
        QDateTime begin, end;
    };
    struct Device {
        QString mac, ip, subnetMask;
        bool isSwitch = false;
        int deviceType = 0;
        bool registered = false;
        QStringList log;
        // lock
        QMap<int, LockCard> cards;
        std::optional<int> doorDelayTime, dataSaveMode, hostilityBrushCard;
        QDateTime clock;
        bool longOpen = false, longClosed = false;
        int remoteOpens = 0, tests = 0;
        QList<DoorRecord> records;
        // switch
        int circuitry1 = 0, circuitry2 = 0;
        bool autoMode = false;
        QString card = QStringLiteral("00000000");
        QMap<QString, SwitchUser> users;
    };
    struct ListedDevice {
        QString ip, mac;
        int kind = 0;
    };
    enum class Kind { Lock, Switch };

    static QString key(const QString &mac) { return mac.trimmed().toUpper(); }
    Device *find(const QString &mac);
    // The device of that MAC, made when new; nullptr when it is of the other kind.
    Device *reach(const QString &mac, Kind kind, int deviceType);
    Device *openedDevice(const ConnectionState &connection, Kind kind, int *failure);

    MethodOutcome runLockMethod(const QString &name, const QJsonArray &args, Device &lock);
    MethodOutcome runSwitchMethod(const QString &name, const QJsonArray &args, Device &sw);
    MethodOutcome openCon(const QJsonArray &args, ConnectionState &connection);
    MethodOutcome addCardUser(const QJsonArray &args);
    MethodOutcome recordCount(const QJsonArray &args, ConnectionState &connection);
    MethodOutcome nextRecord(const QJsonArray &args, ConnectionState &connection);
    static bool listable(const ListedDevice &entry);
    MethodOutcome addDeviceToList(const ListedDevice &entry);
    MethodOutcome saveDeviceList();
    MethodOutcome replaceDeviceList(const QJsonArray &devices);

    MethodOutcome lockEvent(const QJsonObject &args, Device &lock);
    MethodOutcome switchEvent(const QJsonObject &args, Device &sw);
    void sendDoorStatus(const Device &lock, int doorState);
    void sendSwitchReport(const Device &sw, int reportState, int alarm = 0, int mc = 0);
    bool send(const QByteArray &datagram);

    QJsonObject deviceJson(const Device &device) const;

    QMap<QString, Device> FDevices;
    QList<ListedDevice> FDeviceList;
    QString FDeviceListPath;
    quint16 FEventPort;
    QUdpSocket FEvents;
    int FSuspendDepth = 0, FSuspendCalls = 0, FResumeCalls = 0;
    bool FScanning = true;
};
