#pragma once

// The reports that network locks and power switches send on UDP, read into
// plain values. Reading is a pure function of the bytes: no state, no I/O,
// so it can be tested on a table of datagrams and fuzzed.

#include <QByteArrayView>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// A lock report: a door status, or a card or key event.
struct TLockDatagram {
    enum SubKind : quint8 { DoorStatus = 1, Event = 2 };
    SubKind subKind = DoorStatus;
    QString MACAddress;   // 8 upper-case hexadecimal digits
    QString CardNumber;   // events: 8 upper-case hexadecimal digits
    char EventCode = 0;   // events: '2' card opening, '5' key opening, ...
    QDateTime Time;       // events: when it happened (local time)
    int DoorState = 0;    // 3 open, 1 closed, anything else: no news
};

// A power-switch report.
struct TNetworkSwitchRecords {
    QString MacAddress;
    quint8 SwitchState = 0;   // 1 disconnected, 2 no card, 3 a card in the switch
    QString CardNumber;
    quint8 Circuitry1 = 0;   // 1 on, 0 off
    quint8 Circuitry2 = 0;
    quint8 AlarmState = 0;
    quint8 MCState = 0;
};

// Why a datagram was not taken.
enum class TDatagramFault : quint8 {
    None,
    Short,            // shorter than its layout (longer ones are read)
    WrongStart,       // byte 0 is not 0x02
    UnknownKind,      // neither a lock nor a switch report
    UnknownSubKind,   // a lock report that is neither a door status nor an event
    WrongEnd,         // the closing byte is not 0x03
    BadTime,          // an event whose date or time does not exist
};
inline constexpr int kDatagramFaultCount = 7;

struct TDeviceDatagram {
    enum Kind : quint8 { Rejected, Lock, Switch };
    Kind kind = Rejected;
    TDatagramFault fault = TDatagramFault::None;   // Rejected: why
    TLockDatagram lock;                            // Lock
    TNetworkSwitchRecords power;                   // Switch
};
Q_DECLARE_METATYPE(TDeviceDatagram)

namespace DeviceDatagram {
inline constexpr qsizetype LockReportSize = 22;
inline constexpr qsizetype SwitchReportSize = 16;
}

TDeviceDatagram ParseDeviceDatagram(QByteArrayView bytes);

// A short English name of the fault, for the debug log.
const char *DatagramFaultName(TDatagramFault fault);
