/*
 * Simulates locks and power switches behind the lock server. Devices live in FDevices keyed by
 * key(mac), and FDeviceList holds the registered list separately; each connection's
 * ConnectionState carries its opened device, record cursor and suspend depth. run() dispatches a
 * protocol method by name to helpers that change device state, send UDP event datagrams to
 * localhost and return a MethodOutcome with a result code, out values or a raised error. Changes
 * mark the simulator dirty, and a single-shot timer batches them into one state-file write.
 * raiseEvent lets a caller outside the protocol inject lock or switch events.
 */
#include "SimulatedDevices.h"

#include "EventDatagrams.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcDevices, "lockserver.devices")

namespace R = LockServerProtocol::Result;

namespace {
// The most entries kept in each device's call log; logCall drops the oldest entries beyond this.
constexpr int LogLength = 100;

// A bare result code, with no out values, no raised error and no message.
MethodOutcome result(int code) { return MethodOutcome{code, {}, {}, {}}; }

// A device may send more than the layout: "pad" bytes of zeros after it.
QByteArray padded(QByteArray datagram, const QJsonObject &args)
{
    // A missing pad reads as 0, and a pad of 0 or less, or above 1024, adds nothing; e.g. pad 3
    // appends three zero bytes.
    const int pad = args.value(QLatin1String("pad")).toInt();
    if (pad > 0 && pad <= 1024)
        datagram.append(QByteArray(pad, '\0'));
    return datagram;
}

// Sets an error name instead of a result code; replaceDeviceList treats a non-empty raised field
// as failure.
MethodOutcome raised(const char *error, const QString &message)
{
    MethodOutcome outcome;
    outcome.raised = QLatin1String(error);
    outcome.message = message;
    return outcome;
}

// Unset optionals are saved as JSON null, so deviceFromJson's isDouble check reads them back as
// unset.
QJsonValue optionalValue(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Only a parseable IPv4 address passes; IPv6 text or a host name fails.
bool isIPv4(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// A missing or wrong-typed argument reads as 0, an empty string or an invalid time, as
// QJsonArray::at and the QJsonValue conversions give.
int intArg(const QJsonArray &args, int i) { return args.at(i).toInt(); }
QString textArg(const QJsonArray &args, int i) { return args.at(i).toString(); }
QDateTime timeArg(const QJsonArray &args, int i) { return LockServerProtocol::dateTimeFromWire(textArg(args, i)); }
}

// The report timer runs only when switchReportMs is positive; otherwise switches report only when
// they change state, join the list, load or receive an event.
DeviceSimulator::DeviceSimulator(const QString &deviceListPath, quint16 eventPort, const QString &statePath,
                                 int switchReportMs)
    : FDeviceListPath(deviceListPath), FStatePath(statePath), FEventPort(eventPort)
{
    // Changes come in bursts (a card batch): one write for the lot.
    FSaveTimer.setSingleShot(true);
    // changed() starts this single-shot timer only when it is idle, so the first change fixes the
    // write 200 ms later and further changes in that window go out with it.
    FSaveTimer.setInterval(200);
    QObject::connect(&FSaveTimer, &QTimer::timeout, [this] { saveState(); });
    if (switchReportMs > 0) {
        FReportTimer.setInterval(switchReportMs);
        QObject::connect(&FReportTimer, &QTimer::timeout, [this] { reportSwitches(); });
        FReportTimer.start();
    }
}

// Flushes a pending save, so changes made in the last 200 ms survive shutdown.
DeviceSimulator::~DeviceSimulator() { saveState(); }

// State is loaded before the list, so list entries update the restored devices (ip, registered)
// instead of creating fresh ones.
bool DeviceSimulator::loadDeviceList(QString *error)
{
    if (!loadState(error))
        return false;
    QFile file(FDeviceListPath);
    // A missing list file still counts as success; switches restored as registered from the state
    // file still report.
    if (FDeviceListPath.isEmpty() || !file.exists()) {
        reportSwitches();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is not a device list").arg(FDeviceListPath);
        return false;
    }
    const QJsonArray list = doc.object().value(QLatin1String("devices")).toArray();
    // Entries are added with report false, and the single reportSwitches call after the loop
    // reports each registered switch once. A rejected entry is skipped silently, because
    // addDeviceToList's result is ignored here.
    for (const QJsonValue &entry : list) {
        const QJsonObject o = entry.toObject();
        addDeviceToList({o.value(QLatin1String("ip")).toString(), o.value(QLatin1String("mac")).toString(),
                         o.value(QLatin1String("kind")).toInt()},
                        false);
    }
    // Power-up: every registered switch says how it stands.
    reportSwitches();
    return true;
}

// A missing path or file is success with no devices; an unreadable file or JSON that is not an
// object fails with error set.
bool DeviceSimulator::loadState(QString *error)
{
    QFile file(FStatePath);
    if (FStatePath.isEmpty() || !file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is not a device state file").arg(FStatePath);
        return false;
    }
    for (const QJsonValue &entry : doc.object().value(QLatin1String("devices")).toArray()) {
        const Device device = deviceFromJson(entry.toObject());
        // Entries without a MAC are dropped; a repeated MAC replaces the earlier entry, since
        // QHash::insert overwrites.
        if (!device.mac.isEmpty())
            FDevices.insert(device.mac, device);
    }
    return true;
}

// With no state path nothing is tracked. Because the timer is started only when idle, a steady
// stream of changes still saves every 200 ms instead of postponing the write forever.
void DeviceSimulator::changed()
{
    if (FStatePath.isEmpty())
        return;
    FDirty = true;
    if (!FSaveTimer.isActive())
        FSaveTimer.start();
}

// The destructor and the timer both come here; stopping the timer first means a flush from the
// destructor is not followed by a second write. FDirty is cleared before writing, so a failed
// write is only logged and is not retried until the next change. QSaveFile commits by replacing
// the old file, which stays intact if writing fails.
void DeviceSimulator::saveState()
{
    FSaveTimer.stop();
    if (!FDirty || FStatePath.isEmpty())
        return;
    FDirty = false;
    QJsonArray devices;
    for (const Device &device : std::as_const(FDevices))
        devices.append(deviceJson(device));
    QSaveFile file(FStatePath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QLatin1String("devices"), devices}}).toJson()) < 0 || !file.commit())
        qCWarning(lcDevices) << "cannot save the device state" << FStatePath << file.errorString();
}

// The inverse of deviceJson: kind "switch" reads the switch fields, and anything else reads the
// lock fields. Missing values become 0, false, empty or an invalid time. A switch's card defaults
// to "00000000", which switchReportState turns into state 2.
DeviceSimulator::Device DeviceSimulator::deviceFromJson(const QJsonObject &o)
{
    const auto wireTime = [](const QJsonValue &value) {
        return LockServerProtocol::dateTimeFromWire(value.toString());
    };
    const auto optionalInt = [](const QJsonValue &value) {
        // Only numbers become values; null or a missing key stays unset, matching optionalValue.
        return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
    };
    Device d;
    d.mac = key(o.value(QLatin1String("mac")).toString());
    d.ip = o.value(QLatin1String("ip")).toString();
    d.subnetMask = o.value(QLatin1String("subnetMask")).toString();
    d.isSwitch = o.value(QLatin1String("kind")).toString() == QLatin1String("switch");
    d.deviceType = o.value(QLatin1String("deviceType")).toInt();
    d.registered = o.value(QLatin1String("registered")).toBool();
    for (const QJsonValue &line : o.value(QLatin1String("log")).toArray())
        d.log.append(line.toString());
    if (d.isSwitch) {
        d.circuitry1 = o.value(QLatin1String("circuitry1")).toInt();
        d.circuitry2 = o.value(QLatin1String("circuitry2")).toInt();
        d.autoMode = o.value(QLatin1String("auto")).toBool();
        d.card = o.value(QLatin1String("card")).toString(QStringLiteral("00000000"));
        for (const QJsonValue &value : o.value(QLatin1String("users")).toArray()) {
            const QJsonObject user = value.toObject();
            d.users.insert(user.value(QLatin1String("card")).toString(),
                           {wireTime(user.value(QLatin1String("begin"))), wireTime(user.value(QLatin1String("end")))});
        }
        return d;
    }
    for (const QJsonValue &value : o.value(QLatin1String("cards")).toArray()) {
        const QJsonObject c = value.toObject();
        LockCard card;
        card.card = c.value(QLatin1String("card")).toInt();
        card.cardType = c.value(QLatin1String("cardType")).toInt();
        card.door = c.value(QLatin1String("door")).toInt();
        card.begin = wireTime(c.value(QLatin1String("begin")));
        card.end = wireTime(c.value(QLatin1String("end")));
        card.deadbolt = c.value(QLatin1String("deadbolt")).toInt();
        card.adds = c.value(QLatin1String("adds")).toInt();
        // Cards are keyed by number, so a repeated number keeps the last entry read.
        d.cards.insert(card.card, card);
    }
    d.doorDelayTime = optionalInt(o.value(QLatin1String("doorDelayTime")));
    d.dataSaveMode = optionalInt(o.value(QLatin1String("dataSaveMode")));
    d.hostilityBrushCard = optionalInt(o.value(QLatin1String("hostilityBrushCard")));
    d.clock = wireTime(o.value(QLatin1String("clock")));
    d.longOpen = o.value(QLatin1String("longOpen")).toBool();
    d.longClosed = o.value(QLatin1String("longClosed")).toBool();
    d.remoteOpens = o.value(QLatin1String("remoteOpens")).toInt();
    d.tests = o.value(QLatin1String("tests")).toInt();
    for (const QJsonValue &value : o.value(QLatin1String("records")).toArray()) {
        const QJsonObject r = value.toObject();
        d.records.append({r.value(QLatin1String("text")).toString(), r.value(QLatin1String("read")).toBool()});
    }
    return d;
}

// An all-zero card gives report state 2 and any other card gives 3; e.g. after switchEvent stores
// card "1A2B3C4D", reports carry 3.
int DeviceSimulator::switchReportState(const Device &sw) { return sw.card == QLatin1String("00000000") ? 2 : 3; }

// Only registered switches report; locks and unregistered switches send nothing.
void DeviceSimulator::reportSwitches()
{
    for (const Device &device : std::as_const(FDevices))
        if (device.isSwitch && device.registered)
            sendSwitchReport(device, switchReportState(device));
}

// Looks up by key(mac), the same key FDevices uses. The returned pointer points into the hash and
// is valid only until the hash is next changed.
DeviceSimulator::Device *DeviceSimulator::find(const QString &mac)
{
    auto it = FDevices.find(key(mac));
    return it == FDevices.end() ? nullptr : &it.value();
}

// Finds or creates the device. An unknown MAC is created with the given kind and deviceType; an
// existing device keeps its own type. Returns null when the MAC belongs to a device of the other
// kind, so a lock's MAC cannot be driven as a switch or the reverse.
DeviceSimulator::Device *DeviceSimulator::reach(const QString &mac, Kind kind, int deviceType)
{
    const QString k = key(mac);
    auto it = FDevices.find(k);
    if (it == FDevices.end()) {
        Device device;
        device.mac = k;
        device.isSwitch = kind == Kind::Switch;
        device.deviceType = deviceType;
        it = FDevices.insert(k, device);
        qCInfo(lcDevices) << "new" << (device.isSwitch ? "switch" : "lock") << k;
    }
    if (it->isSwitch != (kind == Kind::Switch))
        return nullptr;
    return &it.value();
}

// Gives NotConnected when no OpenCon has succeeded on this connection or the opened device no
// longer exists, and WrongDevice when the opened device is of the other kind.
DeviceSimulator::Device *DeviceSimulator::openedDevice(const ConnectionState &connection, Kind kind, int *failure)
{
    Device *device = connection.openedMac.isEmpty() ? nullptr : find(connection.openedMac);
    if (!device) {
        *failure = R::NotConnected;
        return nullptr;
    }
    if (device->isSwitch != (kind == Kind::Switch)) {
        *failure = R::WrongDevice;
        return nullptr;
    }
    return device;
}

// Names the device a call concerns. Calls that carry a MAC take it from argument 1 or 0, depending
// on the method; server-wide calls give an empty string; every other call gives the device opened
// on this connection.
QString DeviceSimulator::deviceOf(const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                                  const ConnectionState &connection) const
{
    const QLatin1String name(signature.name);
    if (name == QLatin1String("OpenCon") || name == QLatin1String("GetControlRecordCount")
        || name == QLatin1String("GetRecords") || name == QLatin1String("getDeviceConnectState"))
        return key(textArg(args, 1));
    if (name == QLatin1String("UDPAddCardUser") || name == QLatin1String("UDPDeleteCardUser")
        || name == QLatin1String("UDPLoadLinkInfo"))
        return key(textArg(args, 0));
    if (name == QLatin1String("AddDeviceToList"))
        return key(textArg(args, 1));
    static const QStringList serverWide{QStringLiteral("DeviceSuspend"),     QStringLiteral("DeviceResume"),
                                        QStringLiteral("ClearDeviceList"),   QStringLiteral("SaveDeviceList"),
                                        QStringLiteral("ReplaceDeviceList"), QStringLiteral("StopScanControl")};
    if (serverWide.contains(name))
        return QString();
    return connection.openedMac;
}

// Appends "time method args -> outcome" to the device's log and keeps only the newest LogLength
// entries. An empty or unknown MAC logs nothing, and no device is created.
void DeviceSimulator::logCall(const QString &mac, const QString &method, const QJsonArray &args, const QString &outcome)
{
    Device *device = mac.isEmpty() ? nullptr : find(mac);
    if (!device)
        return;
    const QString argsText = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    device->log.append(
        QStringLiteral("%1 %2%3 -> %4")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), method, argsText, outcome));
    while (device->log.size() > LogLength)
        device->log.removeFirst();
}

// Calls that carry their MAC as an argument work without OpenCon; the lock and switch methods at
// the end need the device opened on this connection.
MethodOutcome DeviceSimulator::run(const LockServerProtocol::MethodSignature &signature, const QJsonArray &args,
                                   ConnectionState &connection)
{
    const QString name = QLatin1String(signature.name);
    // What a restart must not lose is written a moment later; the calls
    // that only look (the online check asks many times a second) write nothing.
    static const QStringList looking{QStringLiteral("getDeviceConnectState"),
                                     QStringLiteral("OpenCon"),
                                     QStringLiteral("CloseCon"),
                                     QStringLiteral("DeviceSuspend"),
                                     QStringLiteral("DeviceResume"),
                                     QStringLiteral("GetControlRecordCount"),
                                     QStringLiteral("StopScanControl")};
    // Any other call marks the state dirty before it is checked, so even a failing call leads to a
    // save.
    if (!looking.contains(name))
        changed();
    // The depth is kept both per connection and server-wide, so releaseConnection can take back
    // what a dropped connection left suspended.
    if (name == QLatin1String("DeviceSuspend")) {
        ++connection.suspendDepth;
        ++FSuspendDepth;
        ++FSuspendCalls;
        return result(R::Ok);
    }
    if (name == QLatin1String("DeviceResume")) {
        // A Resume with no matching Suspend on this connection still succeeds and is counted, but
        // leaves both depths unchanged; e.g. Suspend, Resume, Resume gives depth 0, one suspend
        // call and two resume calls.
        if (connection.suspendDepth > 0) {
            --connection.suspendDepth;
            --FSuspendDepth;
        }
        ++FResumeCalls;
        return result(R::Ok);
    }
    if (name == QLatin1String("OpenCon"))
        return openCon(args, connection);
    if (name == QLatin1String("CloseCon")) {
        connection.openedMac.clear();
        return result(R::Ok);
    }
    if (name == QLatin1String("UDPAddCardUser"))
        return addCardUser(args);
    if (name == QLatin1String("UDPDeleteCardUser")) {
        // This can create the lock, with deviceType 1, if the MAC is unknown; removing a card
        // number that is not stored still returns Ok.
        Device *lock = reach(textArg(args, 0), Kind::Lock, 1);
        if (!lock)
            return result(R::WrongDevice);
        lock->cards.remove(intArg(args, 1));
        return result(R::Ok);
    }
    if (name == QLatin1String("UDPLoadLinkInfo")) {
        const QString ip = textArg(args, 2), mask = textArg(args, 3);
        // The checks come before reach, so bad input never creates a device. An empty mask is
        // allowed and clears the stored mask.
        if (key(textArg(args, 0)).isEmpty() || !isIPv4(ip) || (!mask.isEmpty() && !isIPv4(mask)))
            return result(R::BadValue);
        Device *lock = reach(textArg(args, 0), Kind::Lock, 1);
        if (!lock)
            return result(R::WrongDevice);
        lock->ip = ip;
        lock->subnetMask = mask;
        return result(R::Ok);
    }
    if (name == QLatin1String("GetControlRecordCount"))
        return recordCount(args, connection);
    if (name == QLatin1String("GetRecords"))
        return nextRecord(args, connection);
    if (name == QLatin1String("ClearDeviceList")) {
        // Only registration is cleared; every device and its state are kept.
        FDeviceList.clear();
        for (Device &device : FDevices)
            device.registered = false;
        return result(R::Ok);
    }
    if (name == QLatin1String("AddDeviceToList"))
        return addDeviceToList({textArg(args, 0), textArg(args, 1), intArg(args, 2)});
    if (name == QLatin1String("SaveDeviceList"))
        return saveDeviceList();
    if (name == QLatin1String("ReplaceDeviceList"))
        return replaceDeviceList(args.at(0).toArray());
    if (name == QLatin1String("StopScanControl")) {
        FScanning = false;
        return result(R::Ok);
    }
    // Reports 1 for any device the simulator knows, registered or not, and 0 otherwise; it never
    // creates a device.
    if (name == QLatin1String("getDeviceConnectState"))
        return result(find(textArg(args, 1)) ? 1 : 0);

    int failure = R::Ok;
    // These four names need an opened switch; any other name needs an opened lock, and
    // runLockMethod raises an error for names it does not simulate.
    const bool switchMethod = name == QLatin1String("AutoContol") || name == QLatin1String("RmtOperatorPower")
                              || name == QLatin1String("SwitchAddUser") || name == QLatin1String("SwitchDelUser");
    Device *device = openedDevice(connection, switchMethod ? Kind::Switch : Kind::Lock, &failure);
    if (!device)
        return result(failure);
    return switchMethod ? runSwitchMethod(name, args, *device) : runLockMethod(name, args, *device);
}

// The opened device is cleared first, so a failed OpenCon leaves the connection with none. A
// deviceType of 0 or less, or an empty MAC, gives BadValue; SwitchDeviceType means a switch, and
// any other positive type means a lock.
MethodOutcome DeviceSimulator::openCon(const QJsonArray &args, ConnectionState &connection)
{
    connection.openedMac.clear();
    const int deviceType = intArg(args, 0);
    const QString mac = key(textArg(args, 1)), ip = textArg(args, 2).trimmed();
    if (deviceType <= 0 || mac.isEmpty())
        return result(R::BadValue);
    const Kind kind = deviceType == LockServerProtocol::SwitchDeviceType ? Kind::Switch : Kind::Lock;
    Device *device = reach(mac, kind, deviceType);
    if (!device)
        return result(R::WrongDevice);
    // A device answers only at its own address; a switch is reached by MAC alone.
    if (!ip.isEmpty() && !device->ip.isEmpty() && ip != device->ip)
        return result(R::Unreachable);
    if (device->ip.isEmpty())
        device->ip = ip;
    connection.openedMac = mac;
    return result(R::Ok);
}

MethodOutcome DeviceSimulator::runLockMethod(const QString &name, const QJsonArray &args, Device &lock)
{
    if (name == QLatin1String("RmtOpenDoor")) {
        ++lock.remoteOpens;
        sendDoorStatus(lock, EventDatagrams::DoorOpen);
    } else if (name == QLatin1String("ExigLongOpenDoor")) {
        lock.longOpen = intArg(args, 0) != 0;
        sendDoorStatus(lock, lock.longOpen ? EventDatagrams::DoorOpen : EventDatagrams::DoorClosed);
    } else if (name == QLatin1String("ExigLongCloseDoor")) {
        // The flag is read from the second argument, not the first as in ExigLongOpenDoor; a
        // closed status is reported whether the flag is set or cleared.
        lock.longClosed = intArg(args, 1) != 0;
        sendDoorStatus(lock, EventDatagrams::DoorClosed);
    } else if (name == QLatin1String("LoadControlsTime")) {
        lock.clock = QDateTime::currentDateTime();
    } else if (name == QLatin1String("TestLink")) {
        ++lock.tests;
    } else if (name == QLatin1String("OpenDoorDelayTime")) {
        const int seconds = intArg(args, 1);
        // Only 0 to 255 seconds is accepted; e.g. 300 gives BadValue and keeps the previous value.
        if (seconds < 0 || seconds > 255)
            return result(R::BadValue);
        lock.doorDelayTime = seconds;
    } else if (name == QLatin1String("DataSaveMode")) {
        lock.dataSaveMode = intArg(args, 0);
    } else if (name == QLatin1String("HostilityBrushCard")) {
        if (intArg(args, 0) < 0)
            return result(R::BadValue);
        lock.hostilityBrushCard = intArg(args, 0);
    } else if (name == QLatin1String("InitializeControl")) {
        // 0 resets the three settings to unset, 1 clears the door records, 2 clears the cards; any
        // other value gives BadValue and changes nothing.
        switch (intArg(args, 0)) {
        case 0:
            lock.doorDelayTime.reset();
            lock.dataSaveMode.reset();
            lock.hostilityBrushCard.reset();
            break;
        case 1: lock.records.clear(); break;
        case 2: lock.cards.clear(); break;
        default: return result(R::BadValue);
        }
    } else {
        return raised(LockServerProtocol::Error::ServerError, QStringLiteral("%1 is not simulated").arg(name));
    }
    return result(R::Ok);
}

MethodOutcome DeviceSimulator::runSwitchMethod(const QString &name, const QJsonArray &args, Device &sw)
{
    // Read before any change; none of these methods alter sw.card, so the state still holds
    // afterwards.
    const int reportState = switchReportState(sw);
    if (name == QLatin1String("AutoContol")) {
        sw.autoMode = intArg(args, 0) != 0;
        sendSwitchReport(sw, reportState);
    } else if (name == QLatin1String("RmtOperatorPower")) {
        const int c1 = intArg(args, 0), c2 = intArg(args, 1);
        // Each circuit must be 0 or 1; setting power by hand also turns auto mode off before the
        // report is sent.
        if (c1 < 0 || c1 > 1 || c2 < 0 || c2 > 1)
            return result(R::BadValue);
        sw.circuitry1 = c1;
        sw.circuitry2 = c2;
        sw.autoMode = false;
        sendSwitchReport(sw, reportState);
    } else if (name == QLatin1String("SwitchAddUser")) {
        const QString card = textArg(args, 0).trimmed();
        if (card.isEmpty())
            return result(R::BadValue);
        // Adding a card that is already stored replaces its time range.
        sw.users.insert(card, {timeArg(args, 1), timeArg(args, 2)});
    } else if (name == QLatin1String("SwitchDelUser")) {
        sw.users.remove(textArg(args, 0).trimmed());
    }
    return result(R::Ok);
}

// Works on cards[card], creating the entry on the first add. Repeated adds overwrite every field
// and increase adds, e.g. three adds of card 7 leave adds at 3. Arguments 4, 5 and 8 are not read.
// Needs no OpenCon, and creates the lock if the MAC is unknown.
MethodOutcome DeviceSimulator::addCardUser(const QJsonArray &args)
{
    const QString mac = key(textArg(args, 0));
    const int card = intArg(args, 1);
    if (mac.isEmpty() || card < 0)
        return result(R::BadValue);
    Device *lock = reach(mac, Kind::Lock, 1);
    if (!lock)
        return result(R::WrongDevice);
    LockCard &entry = lock->cards[card];
    entry.card = card;
    entry.cardType = intArg(args, 2);
    entry.door = intArg(args, 3);
    entry.begin = timeArg(args, 6);
    entry.end = timeArg(args, 7);
    entry.deadbolt = intArg(args, 9);
    ++entry.adds;
    return result(R::Ok);
}

// An unknown MAC gives Unreachable and a switch gives WrongDevice; no OpenCon is needed. A true
// fifth argument counts every record, otherwise only unread ones. The count also resets this
// connection's cursor to the start of that lock, so GetRecords walks the same set.
MethodOutcome DeviceSimulator::recordCount(const QJsonArray &args, ConnectionState &connection)
{
    const QString mac = key(textArg(args, 1)), ip = textArg(args, 2).trimmed();
    Device *lock = find(mac);
    if (!lock || lock->isSwitch)
        return result(lock ? R::WrongDevice : R::Unreachable);
    if (!ip.isEmpty() && !lock->ip.isEmpty() && ip != lock->ip)
        return result(R::Unreachable);
    const bool old = args.at(4).toBool();
    int count = 0;
    for (const DoorRecord &record : lock->records)
        count += old || !record.read ? 1 : 0;
    connection.cursorMac = mac;
    connection.cursorOld = old;
    connection.cursorIndex = 0;
    MethodOutcome outcome = result(R::Ok);
    outcome.out.insert(QLatin1String("count"), count);
    return outcome;
}

MethodOutcome DeviceSimulator::nextRecord(const QJsonArray &args, ConnectionState &connection)
{
    const QString mac = key(textArg(args, 1)), ip = textArg(args, 2).trimmed();
    Device *lock = find(mac);
    if (!lock || lock->isSwitch)
        return result(lock ? R::WrongDevice : R::Unreachable);
    if (!ip.isEmpty() && !lock->ip.isEmpty() && ip != lock->ip)
        return result(R::Unreachable);
    // Without a previous count for this lock, the cursor starts over and returns unread records
    // only.
    if (connection.cursorMac != mac) {
        connection.cursorMac = mac;
        connection.cursorOld = false;
        connection.cursorIndex = 0;
    }
    // Each record returned is marked read, and the cursor skips read records unless old mode is
    // on. E.g. records [read, unread, unread] in non-old mode: the count is 2, GetRecords returns
    // the second and third, then NoRecord. The cursor stays at the end until the next count.
    while (connection.cursorIndex < lock->records.size()) {
        DoorRecord &record = lock->records[connection.cursorIndex++];
        if (connection.cursorOld || !record.read) {
            record.read = true;
            MethodOutcome outcome = result(R::Ok);
            outcome.out.insert(QLatin1String("record"), record.text);
            return outcome;
        }
    }
    return result(R::NoRecord);
}

// A device code and a kind the list takes.
bool DeviceSimulator::listable(const ListedDevice &entry)
{
    namespace K = LockServerProtocol::DeviceKind;
    // Needs a non-empty key(mac) and one of the three kinds; the ip is not checked here.
    return !key(entry.mac).isEmpty()
           && (entry.kind == K::TcpLock || entry.kind == K::PowerSwitch || entry.kind == K::Rs485Lock);
}

// For a newly created device, PowerSwitch maps to SwitchDeviceType, Rs485Lock to 2 and TcpLock to
// 1. A blank ip keeps the device's stored address. The list holds one entry per MAC: adding a MAC
// again replaces its entry in place and keeps its position.
MethodOutcome DeviceSimulator::addDeviceToList(const ListedDevice &entry, bool report)
{
    namespace K = LockServerProtocol::DeviceKind;
    if (!listable(entry))
        return result(R::BadValue);
    const bool isSwitch = entry.kind == K::PowerSwitch;
    Device *device = reach(entry.mac, isSwitch ? Kind::Switch : Kind::Lock,
                           isSwitch                     ? LockServerProtocol::SwitchDeviceType
                           : entry.kind == K::Rs485Lock ? 2
                                                        : 1);
    // A MAC of the other kind leaves the list and the registration unchanged.
    if (!device)
        return result(R::WrongDevice);
    if (!entry.ip.trimmed().isEmpty())
        device->ip = entry.ip.trimmed();
    device->registered = true;
    // A switch that joins says how it stands, as it does on power-up.
    if (report && device->isSwitch)
        sendSwitchReport(*device, switchReportState(*device));
    // The list entry keeps the trimmed ip even when it is blank, while the device keeps its
    // earlier address.
    const ListedDevice listed{entry.ip.trimmed(), key(entry.mac), entry.kind};
    for (ListedDevice &existing : FDeviceList)
        if (existing.mac == listed.mac) {
            existing = listed;
            return result(R::Ok);
        }
    FDeviceList.append(listed);
    return result(R::Ok);
}

// Every entry is checked before anything changes. Then all devices are unregistered and the list
// is rebuilt. If an add fails, because a MAC belongs to the other kind, the old list and
// registrations come back and that outcome is returned; devices created during the attempt remain,
// unregistered. On success the new list is saved, as SaveDeviceList does.
MethodOutcome DeviceSimulator::replaceDeviceList(const QJsonArray &devices)
{
    QList<ListedDevice> entries;
    for (const QJsonValue &value : devices) {
        const QJsonObject o = value.toObject();
        const ListedDevice entry{o.value(QLatin1String("ip")).toString(), o.value(QLatin1String("mac")).toString(),
                                 o.value(QLatin1String("kind")).toInt()};
        // One bad entry and the old list stays as it was.
        if (!listable(entry))
            return result(R::BadValue);
        entries.append(entry);
    }
    const QList<ListedDevice> oldList = FDeviceList;
    QHash<QString, bool> oldRegistered;
    for (auto it = FDevices.begin(); it != FDevices.end(); ++it) {
        oldRegistered.insert(it.key(), it->registered);
        it->registered = false;
    }
    FDeviceList.clear();
    for (const ListedDevice &entry : std::as_const(entries)) {
        const MethodOutcome added = addDeviceToList(entry);
        if (added.result != R::Ok || !added.raised.isEmpty()) {
            FDeviceList = oldList;
            for (auto it = FDevices.begin(); it != FDevices.end(); ++it)
                it->registered = oldRegistered.value(it.key(), false);
            return added;
        }
    }
    return saveDeviceList();
}

MethodOutcome DeviceSimulator::saveDeviceList()
{
    // Scanning is turned on even with no path or when the write fails; StopScanControl turns it
    // off.
    FScanning = true;
    if (FDeviceListPath.isEmpty())
        return result(R::Ok);
    QJsonArray list;
    for (const ListedDevice &entry : FDeviceList)
        list.append(QJsonObject{{QLatin1String("ip"), entry.ip},
                                {QLatin1String("mac"), entry.mac},
                                {QLatin1String("kind"), entry.kind}});
    QSaveFile file(FDeviceListPath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QLatin1String("devices"), list}}).toJson()) < 0 || !file.commit()) {
        qCWarning(lcDevices) << "cannot save the device list" << FDeviceListPath << file.errorString();
        return raised(LockServerProtocol::Error::ServerError,
                      QStringLiteral("cannot save the device list: %1").arg(file.errorString()));
    }
    return result(R::Ok);
}

MethodOutcome DeviceSimulator::raiseEvent(const QJsonObject &args)
{
    // Marked dirty before the arguments are checked, so a rejected event still leads to a save.
    changed();
    const QString mac = key(args.value(QLatin1String("mac")).toString());
    const QString type = args.value(QLatin1String("type")).toString();
    if (!EventDatagrams::hexBytes(mac))
        return raised(LockServerProtocol::Error::BadArguments, QStringLiteral("mac must be 8 hexadecimal digits"));
    const bool isSwitch = type == QLatin1String("switch");
    if (!isSwitch && type != QLatin1String("card") && type != QLatin1String("key") && type != QLatin1String("door")
        && type != QLatin1String("record"))
        return raised(LockServerProtocol::Error::BadArguments,
                      QStringLiteral("type must be card, key, door, record or switch"));
    // Finds or creates the device; a new lock gets deviceType 1 and a new switch gets
    // SwitchDeviceType.
    Device *device =
        reach(mac, isSwitch ? Kind::Switch : Kind::Lock, isSwitch ? LockServerProtocol::SwitchDeviceType : 1);
    if (!device)
        return raised(LockServerProtocol::Error::BadArguments,
                      QStringLiteral("%1 is a %2")
                          .arg(mac, isSwitch ? QStringLiteral("lock") : QStringLiteral("switch")));
    return isSwitch ? switchEvent(args, *device) : lockEvent(args, *device);
}

MethodOutcome DeviceSimulator::lockEvent(const QJsonObject &args, Device &lock)
{
    const QString type = args.value(QLatin1String("type")).toString();
    // A record kept on the lock exactly as given, sent nowhere: what a lock
    // with damaged memory would hand out.
    if (type == QLatin1String("record")) {
        const QString text = args.value(QLatin1String("text")).toString();
        lock.records.append({text, false});
        MethodOutcome outcome = result(R::Ok);
        outcome.out.insert(QLatin1String("record"), text);
        return outcome;
    }
    // Defaults: an all-zero card, the current time, cardType 4, door 1 and doorState DoorOpen.
    const QString card = args.value(QLatin1String("card")).toString(QStringLiteral("00000000")).toUpper();
    const QString timeText = args.value(QLatin1String("time")).toString();
    const QDateTime time =
        timeText.isEmpty() ? QDateTime::currentDateTime() : LockServerProtocol::dateTimeFromWire(timeText);
    const int cardType = args.value(QLatin1String("cardType")).toInt(4);
    const int door = args.value(QLatin1String("door")).toInt(1);
    const int doorState = args.value(QLatin1String("doorState")).toInt(EventDatagrams::DoorOpen);
    const auto cardBytes = EventDatagrams::hexBytes(card);
    if (!cardBytes)
        return raised(LockServerProtocol::Error::BadArguments, QStringLiteral("card must be 8 hexadecimal digits"));
    // Only years 2000 to 2099 pass; unparseable time text gives an invalid time and is refused.
    if (!time.isValid() || time.date().year() < 2000 || time.date().year() > 2099)
        return raised(LockServerProtocol::Error::BadArguments,
                      QStringLiteral("time must be yyyy-MM-ddTHH:mm:ss, 2000-2099"));

    // lock.mac is the same key(mac) that raiseEvent already passed through hexBytes, so a value is
    // present here.
    const QByteArray mac = *EventDatagrams::hexBytes(lock.mac);
    MethodOutcome outcome = result(R::Ok);
    QByteArray datagram;
    if (type == QLatin1String("door")) {
        // A door event passes 1 and four zero bytes and keeps no record; card and key events pass
        // 2 and the card bytes, and also append a door record to the lock.
        datagram = EventDatagrams::lockReport(mac, 1, QByteArray(4, '\0'), '0', 0, time, doorState);
    } else {
        const char event = type == QLatin1String("key") ? EventDatagrams::KeyEvent : EventDatagrams::CardEvent;
        datagram = EventDatagrams::lockReport(mac, 2, *cardBytes, event, cardType, time, doorState);
        const QString record = EventDatagrams::doorRecord(event, card, cardType, door, time);
        lock.records.append({record, false});
        outcome.out.insert(QLatin1String("record"), record);
    }
    datagram = padded(datagram, args);
    // The reply shows the sent bytes as hex, padding included, and whether the whole datagram was
    // written.
    outcome.out.insert(QLatin1String("datagram"), QString::fromLatin1(datagram.toHex()));
    outcome.out.insert(QLatin1String("sent"), send(datagram));
    return outcome;
}

MethodOutcome DeviceSimulator::switchEvent(const QJsonObject &args, Device &sw)
{
    QString card = args.value(QLatin1String("card")).toString().toUpper();
    if (card.isEmpty())
        card = QStringLiteral("00000000");
    if (!EventDatagrams::hexBytes(card))
        return raised(LockServerProtocol::Error::BadArguments, QStringLiteral("card must be 8 hexadecimal digits"));
    // The card is stored before the report, so later periodic reports carry it; an explicit state
    // affects only this datagram, while alarm and mc default to 0.
    sw.card = card;
    const int state = args.value(QLatin1String("state")).toInt(card == QLatin1String("00000000") ? 2 : 3);
    const QByteArray datagram =
        padded(EventDatagrams::switchReport(*EventDatagrams::hexBytes(sw.mac), *EventDatagrams::hexBytes(card),
                                            sw.circuitry1, sw.circuitry2, args.value(QLatin1String("alarm")).toInt(),
                                            state, args.value(QLatin1String("mc")).toInt()),
               args);
    MethodOutcome outcome = result(R::Ok);
    outcome.out.insert(QLatin1String("datagram"), QString::fromLatin1(datagram.toHex()));
    outcome.out.insert(QLatin1String("sent"), send(datagram));
    return outcome;
}

void DeviceSimulator::sendDoorStatus(const Device &lock, int doorState)
{
    // A lock whose MAC does not pass hexBytes sends nothing.
    if (const auto mac = EventDatagrams::hexBytes(lock.mac))
        send(EventDatagrams::lockReport(*mac, 1, QByteArray(4, '\0'), '0', 0, QDateTime::currentDateTime(), doorState));
}

void DeviceSimulator::sendSwitchReport(const Device &sw, int reportState, int alarm, int mc)
{
    const auto mac = EventDatagrams::hexBytes(sw.mac);
    const auto card = EventDatagrams::hexBytes(sw.card);
    // Nothing is sent if either the MAC or the stored card fails hexBytes.
    if (mac && card)
        send(EventDatagrams::switchReport(*mac, *card, sw.circuitry1, sw.circuitry2, alarm, reportState, mc));
}

bool DeviceSimulator::send(const QByteArray &datagram)
{
    // Reports go to the program on this computer and nowhere else.
    if (FEventPort == 0)
        return false;
    // True only when the whole datagram was written.
    return FEvents.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), FEventPort) == datagram.size();
}

// Takes this connection's outstanding suspends back from the server-wide depth, e.g. a depth of 3
// with 2 from this connection leaves 1; the resume call count is not changed.
void DeviceSimulator::releaseConnection(ConnectionState &connection)
{
    if (connection.suspendDepth > 0)
        qCInfo(lcDevices) << "connection ended while suspended; resuming" << connection.suspendDepth << "time(s)";
    FSuspendDepth -= connection.suspendDepth;
    connection.suspendDepth = 0;
}

// The layout read back by deviceFromJson; key names and the null form of unset optionals must stay
// in step with it.
QJsonObject DeviceSimulator::deviceJson(const Device &d) const
{
    QJsonObject o{{QLatin1String("mac"), d.mac},
                  {QLatin1String("ip"), d.ip},
                  {QLatin1String("subnetMask"), d.subnetMask},
                  {QLatin1String("kind"), d.isSwitch ? QLatin1String("switch") : QLatin1String("lock")},
                  {QLatin1String("deviceType"), d.deviceType},
                  {QLatin1String("registered"), d.registered},
                  {QLatin1String("log"), QJsonArray::fromStringList(d.log)}};
    const auto wire = LockServerProtocol::dateTimeToWire;
    if (d.isSwitch) {
        QJsonArray users;
        for (auto it = d.users.begin(); it != d.users.end(); ++it)
            users.append(QJsonObject{{QLatin1String("card"), it.key()},
                                     {QLatin1String("begin"), wire(it->begin)},
                                     {QLatin1String("end"), wire(it->end)}});
        o.insert(QLatin1String("circuitry1"), d.circuitry1);
        o.insert(QLatin1String("circuitry2"), d.circuitry2);
        o.insert(QLatin1String("auto"), d.autoMode);
        o.insert(QLatin1String("card"), d.card);
        o.insert(QLatin1String("users"), users);
        return o;
    }
    QJsonArray cards, records;
    for (const LockCard &c : d.cards)
        cards.append(QJsonObject{{QLatin1String("card"), c.card},
                                 {QLatin1String("cardType"), c.cardType},
                                 {QLatin1String("door"), c.door},
                                 {QLatin1String("begin"), wire(c.begin)},
                                 {QLatin1String("end"), wire(c.end)},
                                 {QLatin1String("deadbolt"), c.deadbolt},
                                 {QLatin1String("adds"), c.adds}});
    for (const DoorRecord &r : d.records)
        records.append(QJsonObject{{QLatin1String("text"), r.text}, {QLatin1String("read"), r.read}});
    o.insert(QLatin1String("cards"), cards);
    o.insert(QLatin1String("doorDelayTime"), optionalValue(d.doorDelayTime));
    o.insert(QLatin1String("dataSaveMode"), optionalValue(d.dataSaveMode));
    o.insert(QLatin1String("hostilityBrushCard"), optionalValue(d.hostilityBrushCard));
    o.insert(QLatin1String("clock"), wire(d.clock));
    o.insert(QLatin1String("longOpen"), d.longOpen);
    o.insert(QLatin1String("longClosed"), d.longClosed);
    o.insert(QLatin1String("remoteOpens"), d.remoteOpens);
    o.insert(QLatin1String("tests"), d.tests);
    o.insert(QLatin1String("records"), records);
    return o;
}

// A snapshot of the whole simulator together with the given fault list; unlike saveState it also
// includes the suspend counters, the scanning flag, the event port and the registered list.
QJsonObject DeviceSimulator::dump(const QJsonArray &faults) const
{
    QJsonArray devices, list;
    for (const Device &device : FDevices)
        devices.append(deviceJson(device));
    for (const ListedDevice &entry : FDeviceList)
        list.append(QJsonObject{{QLatin1String("ip"), entry.ip},
                                {QLatin1String("mac"), entry.mac},
                                {QLatin1String("kind"), entry.kind}});
    return QJsonObject{{QLatin1String("suspendDepth"), FSuspendDepth},
                       {QLatin1String("suspendCalls"), FSuspendCalls},
                       {QLatin1String("resumeCalls"), FResumeCalls},
                       {QLatin1String("scanning"), FScanning},
                       {QLatin1String("eventPort"), FEventPort},
                       {QLatin1String("faults"), faults},
                       {QLatin1String("deviceList"), list},
                       {QLatin1String("devices"), devices}};
}
