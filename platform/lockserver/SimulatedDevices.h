#pragma once

#include "LockServerProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

// What one client connection has told the server so far: the device it
// opened, where its record reading stands, how often it suspended scanning.
struct ConnectionState {
    QString openedMac;
    QString cursorMac;        // lock whose records GetRecords reads
    bool cursorOld = false;   // read old records too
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
//
// What the devices hold (cards, settings, records, circuits) is kept in the
// state file, when one is given, a moment after each change and when the
// simulator ends, and read again at the next start: a restart of the server
// is not a power cut of its devices. A power switch reports its state (as a
// real one does on power-up) when the server starts, when it is registered
// and whenever its circuits, mode or card change; and every
// switchReportMs while registered, when that is not 0.
class DeviceSimulator {
public:
    DeviceSimulator(const QString &deviceListPath, quint16 eventPort, const QString &statePath = QString(),
                    int switchReportMs = 0);
    ~DeviceSimulator();

    // Loads the saved device list and the devices' state, when there are
    // some; then the registered switches report.
    bool loadDeviceList(QString *error);
    // Writes the devices' state now (when it changed since the last write).
    void saveState();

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
    // report: a newly registered switch reports its state.
    MethodOutcome addDeviceToList(const ListedDevice &entry, bool report = true);
    MethodOutcome saveDeviceList();
    MethodOutcome replaceDeviceList(const QJsonArray &devices);

    MethodOutcome lockEvent(const QJsonObject &args, Device &lock);
    MethodOutcome switchEvent(const QJsonObject &args, Device &sw);
    void sendDoorStatus(const Device &lock, int doorState);
    void sendSwitchReport(const Device &sw, int reportState, int alarm = 0, int mc = 0);
    bool send(const QByteArray &datagram);

    QJsonObject deviceJson(const Device &device) const;
    static Device deviceFromJson(const QJsonObject &o);
    bool loadState(QString *error);
    void changed();
    static int switchReportState(const Device &sw);
    void reportSwitches();

    QMap<QString, Device> FDevices;
    QList<ListedDevice> FDeviceList;
    QString FDeviceListPath;
    QString FStatePath;
    QTimer FSaveTimer;
    QTimer FReportTimer;
    bool FDirty = false;
    quint16 FEventPort;
    QUdpSocket FEvents;
    int FSuspendDepth = 0, FSuspendCalls = 0, FResumeCalls = 0;
    bool FScanning = true;
};
