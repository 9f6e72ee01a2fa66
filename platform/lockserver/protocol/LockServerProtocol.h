#pragma once

// The wire protocol between the program and the lock server (the remote
// application server "server.rmtserver"). One header, included by the server
// (platform/lockserver) and by the program's client (source/network), so the
// two cannot drift apart. QtCore only.
//
// Transport: TCP, by default 127.0.0.1 port 2008. Each message is one line of
// UTF-8 JSON text ending in "\n"; one JSON object per line. The client sends
// one request and waits for its reply before it sends the next (one request
// in flight per connection: the server reads nothing more until its reply has
// left, so a client that does not read its replies is simply not served).
//
// Request:  {"id": 7, "method": "OpenCon", "args": [1, "0A1B2C3D", "127.0.0.11"]}
// Reply:    {"id": 7, "ok": true, "result": 0, "out": {}}
// Refusal:  {"id": 7, "ok": false, "error": "bad-arguments", "message": "..."}
//
// - "id" is any JSON number the client chooses; the reply carries it back
//   (null when the request could not be read far enough to find it).
// - "ok": true means the method ran: "result" is its integer result (0 is
//   success, 37 also success where the caller accepts it, anything else a
//   failure code, see Result below) and "out" holds its out-values by name.
// - "ok": false means the call raised: the method did not run (or its device
//   failed it, see Fault actions). "error" is one of the Error names below.
//
// The first request of a connection must be Hello, with the service name and
// the access token: {"method": "Hello", "args": ["server.rmtserver", "<token>"]}.
// A wrong service name or token gets an error reply and the connection is
// closed. Any other request before a successful Hello gets "hello-required".
// The token is the [LockServer] Token of the secrets file Tessaryn.secrets in
// the program folder (the program creates a random one on its first start).
// The server refuses to start without a token, unless it is run with
// --allow-empty-token (tests only): then it accepts only an empty token, and
// only while it listens on a loopback address.
//
// Limits, so that no local process without the token can tie the server up:
// - A connection that has not said Hello within HelloTimeoutMs is closed.
// - A wrong token is refused only after a delay that doubles with every
//   wrong token of the last WrongTokenMemoryMs (from WrongTokenFirstDelayMs
//   to WrongTokenMaxDelayMs, below the client's call time-out); a right token
//   is answered at once.
// - At most MaxConnections connections are served; one more closes the
//   oldest connection that has not logged on, or is closed itself when every
//   connection has.
//
// Method arguments: "args" is a JSON array, in the order the methods are
// documented (Methods below). Integers are JSON numbers (32-bit), texts JSON
// strings, Booleans JSON true/false, date-times strings "yyyy-MM-ddTHH:mm:ss"
// in local time. A var argument is sent in its place with its current value
// and comes back in "out" under its name.
//
// Control requests of the simulating server (not methods of a real server;
// the program never sends them) take a JSON object as "args":
//   Dump         {}                                     out: the state, below
//   Fault        {"method", "mac", "action", "times", "code", "delayMs", "after"}
//   ClearFaults  {}
//   Event        lock: {"mac", "type": "card"|"key"|"door", "card", "cardType",
//                       "door", "doorState", "time"}
//                lock record: {"mac", "type": "record", "text"}: queues the text
//                       as the lock's next record exactly as given, sends nothing
//                switch: {"mac", "type": "switch", "card", "state", "alarm", "mc"}
//                both: "pad": that many zero bytes after the report's layout,
//                       as a device that pads its datagrams sends them
//                out: {"datagram": hex text of the bytes sent, "record": the
//                      36-character door record queued (card and key events)}
//
// Fault actions (a rule matches a method name and a device MAC, "" = any
// device; it lets "after" matching calls through (default 0), then fires
// "times" times, 0 or less = until cleared):
//   refuse  the method returns "code" (default Result::Refused) and does nothing
//   fail    the call raises: error "device-fault", nothing done
//   drop    the server closes the connection without a reply, nothing done
//   delay   the method runs and replies after "delayMs" (default 6000) ms
// The device of a call is its Mac argument, else the device its connection
// opened with OpenCon; calls without a device match only rules with mac "".
//
// Dump out: {"suspendDepth", "suspendCalls", "resumeCalls", "scanning",
//   "eventPort", "faults": [...], "deviceList": [{"ip","mac","kind"}],
//   "devices": [ {"mac", "ip", "subnetMask", "kind": "lock"|"switch",
//   "deviceType", "registered", "log": [last calls],
//   lock: "cards": [{"card","cardType","door","begin","end","deadbolt","adds"}],
//   "doorDelayTime", "dataSaveMode", "hostilityBrushCard" (null until set),
//   "clock", "longOpen", "longClosed", "remoteOpens", "tests",
//   "records": [{"text","read"}];
//   switch: "circuitry1", "circuitry2", "auto", "card",
//   "users": [{"card","begin","end"}]} ] }
//
// Event datagrams go to UDP port 7800 (or the server's --event-port) of
// 127.0.0.1 only, in the lock and power-switch report layouts the program
// parses: a card or key event, a door status after every door command, a
// switch report after every power command.

#include <QDateTime>
#include <QLatin1String>
#include <QString>

#include <array>

namespace LockServerProtocol {

inline constexpr char ServiceName[] = "server.rmtserver";
inline constexpr quint16 DefaultPort = 2008;
inline constexpr quint16 EventPort = 7800;
inline constexpr int Version = 1;

// Longest request line the server reads (without its "\n"); a longer one is
// refused with "line-too-long". Replies (a Dump of many locks) may be longer.
inline constexpr qsizetype MaxRequestLine = 64 * 1024;
inline constexpr qsizetype MaxReplyLine = 16 * 1024 * 1024;

inline constexpr int MaxConnections = 128;
inline constexpr int HelloTimeoutMs = 5000;
inline constexpr int WrongTokenFirstDelayMs = 250;
inline constexpr int WrongTokenMaxDelayMs = 4000;
inline constexpr int WrongTokenMemoryMs = 60000;

namespace Field {
inline constexpr char Id[] = "id";
inline constexpr char Method[] = "method";
inline constexpr char Args[] = "args";
inline constexpr char Ok[] = "ok";
inline constexpr char Result[] = "result";
inline constexpr char Out[] = "out";
inline constexpr char Error[] = "error";
inline constexpr char Message[] = "message";
}

namespace Error {
inline constexpr char BadJson[] = "bad-json";   // not a JSON object (or not UTF-8)
inline constexpr char LineTooLong[] = "line-too-long";
inline constexpr char BadRequest[] = "bad-request";   // no method name, args of the wrong shape
inline constexpr char HelloRequired[] = "hello-required";
inline constexpr char UnknownService[] = "unknown-service";
inline constexpr char NotAuthorized[] = "not-authorized";
inline constexpr char UnknownMethod[] = "unknown-method";
inline constexpr char BadArguments[] = "bad-arguments";   // wrong count or type for the method
inline constexpr char DeviceFault[] = "device-fault";     // injected "fail"
inline constexpr char ServerError[] = "server-error";
}

// Method results. 0 and 37 are the ones callers know; the rest are this
// server's failure codes, shown by the program as controller messages.
namespace Result {
inline constexpr int Ok = 0;
inline constexpr int Unreachable = 1;    // no answer at the given address
inline constexpr int NotConnected = 2;   // device method without OpenCon
inline constexpr int WrongDevice = 3;    // lock method on a switch or the other way round
inline constexpr int BadValue = 4;       // a value the device does not take
inline constexpr int NoRecord = 5;       // GetRecords with none left
inline constexpr int Refused = 6;        // default code of an injected refusal
inline constexpr int AlreadyDone = 37;   // success for the methods that accept it
}

// Control requests.
inline constexpr char Hello[] = "Hello";
inline constexpr char Dump[] = "Dump";
inline constexpr char Fault[] = "Fault";
inline constexpr char ClearFaults[] = "ClearFaults";
inline constexpr char Event[] = "Event";

namespace FaultAction {
inline constexpr char Refuse[] = "refuse";
inline constexpr char Fail[] = "fail";
inline constexpr char Drop[] = "drop";
inline constexpr char Delay[] = "delay";
}
inline constexpr int DefaultFaultDelayMs = 6000;

// Argument kinds of a method signature: i 32-bit integer, s text,
// t date-time, b Boolean, D a device list (an array of objects with the
// texts "ip" and "mac" and the integer "kind"); I and S are var arguments (integer, text) whose
// value comes back in "out" under the method's outName.
struct MethodSignature {
    const char *name;
    const char *args;
    const char *outName;   // nullptr when the method has no var argument
};

// Every method of the remote server, with its arguments in order.
inline constexpr std::array<MethodSignature, 29> Methods{{
    {"DeviceSuspend", "", nullptr},
    {"DeviceResume", "", nullptr},
    {"OpenCon", "iss", nullptr},   // DeviceType, Mac, Ip
    {"CloseCon", "", nullptr},
    {"RmtOpenDoor", "i", nullptr},          // DoorNumber
    {"ExigLongOpenDoor", "i", nullptr},     // DoorNumber (1 apply, 0 cancel)
    {"ExigLongCloseDoor", "si", nullptr},   // empty text, DoorNumber
    {"LoadControlsTime", "", nullptr},
    {"TestLink", "", nullptr},
    {"OpenDoorDelayTime", "ii", nullptr},   // 1, seconds
    {"DataSaveMode", "i", nullptr},         // mode
    {"HostilityBrushCard", "i", nullptr},   // mode
    {"InitializeControl", "i", nullptr},    // 0 parameters, 1 card records, 2 user cards
    // Mac, card number, CardType, DoorNumber, 0, 0, begin, end, 0, DeadboltId
    {"UDPAddCardUser", "siiiiittii", nullptr},
    {"UDPDeleteCardUser", "si", nullptr},          // Mac, card number
    {"UDPLoadLinkInfo", "sssss", nullptr},         // Mac, empty, Ip, SubnetMask, empty
    {"AutoContol", "i", nullptr},                  // 1
    {"RmtOperatorPower", "ii", nullptr},           // Circuitry1, Circuitry2
    {"SwitchAddUser", "sttii", nullptr},           // card number text, begin, end, 1, 0
    {"SwitchDelUser", "s", nullptr},               // card number text
    {"GetControlRecordCount", "issIb", "count"},   // DeviceType, Mac, Ip, var count, read old
    {"GetRecords", "issS", "record"},              // DeviceType, Mac, Ip, var record
    {"ClearDeviceList", "", nullptr},
    {"SaveDeviceList", "", nullptr},
    {"StopScanControl", "", nullptr},
    {"AddDeviceToList", "ssi", nullptr},        // Ip, Mac, kind (1 TCP lock, 3 switch, 4 RS485 lock)
    {"getDeviceConnectState", "is", nullptr},   // DeviceType, Mac; result 1 connected, 0 not
    // The whole device list [{"ip", "mac", "kind"}, ...] in one call: taken
    // (and saved) only when every entry is valid, else the old list stays.
    {"ReplaceDeviceList", "D", nullptr},
}};

// The method of that name (names match exactly, as the server calls them).
inline const MethodSignature *findMethod(QLatin1String name)
{
    for (const MethodSignature &signature : Methods)
        if (name == QLatin1String(signature.name))
            return &signature;
    return nullptr;
}
inline const MethodSignature *findMethod(const QString &name)
{
    const QByteArray latin = name.toLatin1();
    return findMethod(QLatin1String(latin));
}

inline constexpr char DateTimeFormat[] = "yyyy-MM-ddTHH:mm:ss";

inline QString dateTimeToWire(const QDateTime &value)
{
    return value.isValid() ? value.toString(QLatin1String(DateTimeFormat)) : QString();
}

// Invalid for anything but the wire form.
inline QDateTime dateTimeFromWire(const QString &text)
{
    return QDateTime::fromString(text, QLatin1String(DateTimeFormat));
}

// Device kinds of AddDeviceToList.
namespace DeviceKind {
inline constexpr int TcpLock = 1;
inline constexpr int PowerSwitch = 3;
inline constexpr int Rs485Lock = 4;
}
// The device type that OpenCon names for a power switch.
inline constexpr int SwitchDeviceType = 3;

}
