/*
 * Checks the frame of a device datagram (start byte, kind byte, minimum length, end byte at the
 * layout's last position) and reads a lock or power-switch report from fixed byte offsets. Any
 * check that fails gives a Rejected datagram holding only its fault, never a partly filled report.
 * The fault can then be named for the log by DatagramFaultName.
 */
#include "network/DeviceDatagram.h"

namespace {

constexpr quint8 Start = 0x02;
constexpr quint8 End = 0x03;
constexpr quint8 LockKind = 0x01;
constexpr quint8 SwitchKind = 0x03;

quint8 at(QByteArrayView bytes, qsizetype i) { return static_cast<quint8>(bytes[i]); }

// Four bytes as eight upper-case hexadecimal digits, in datagram order.
QString hex4(QByteArrayView bytes, qsizetype from)
{
    return QString::fromLatin1(bytes.sliced(from, 4).toByteArray().toHex().toUpper());
}

TDeviceDatagram rejected(TDatagramFault fault)
{
    TDeviceDatagram datagram;
    datagram.fault = fault;
    return datagram;
}

// At least the layout's length: a device may pad its datagram, and only the
// fields of the layout are read.
TDatagramFault sizeFault(QByteArrayView bytes, qsizetype size)
{
    if (bytes.size() < size)
        return TDatagramFault::Short;
    // The end byte is looked for at the layout's last index, not the datagram's, so bytes padded
    // after it are ignored: a 24-byte lock report must hold 0x03 at byte 21.
    return at(bytes, size - 1) == End ? TDatagramFault::None : TDatagramFault::WrongEnd;
}

TDeviceDatagram lockReport(QByteArrayView bytes)
{
    if (const TDatagramFault fault = sizeFault(bytes, DeviceDatagram::LockReportSize); fault != TDatagramFault::None)
        return rejected(fault);
    // Byte 2 of a lock report is its sub-kind; any value other than door status or event is
    // refused before a field is read.
    const quint8 subKind = at(bytes, 2);
    if (subKind != TLockDatagram::DoorStatus && subKind != TLockDatagram::Event)
        return rejected(TDatagramFault::UnknownSubKind);
    TDeviceDatagram datagram;
    datagram.kind = TDeviceDatagram::Lock;
    TLockDatagram &lock = datagram.lock;
    lock.subKind = TLockDatagram::SubKind(subKind);
    // Lock layout: device code at bytes 3 to 6, door state at byte 20; events add the card at 7 to
    // 10, the event code at 11, the date at 13 to 15 (years after 2000) and the time at 16 to 18.
    lock.MACAddress = hex4(bytes, 3);
    lock.DoorState = at(bytes, 20);
    if (lock.subKind == TLockDatagram::Event) {
        lock.CardNumber = hex4(bytes, 7);
        // The raw byte is kept as a char, so an event code arrives as a character such as '2'.
        lock.EventCode = char(at(bytes, 11));
        const QDate date(2000 + at(bytes, 13), at(bytes, 14), at(bytes, 15));
        const QTime time(at(bytes, 16), at(bytes, 17), at(bytes, 18));
        // QDate and QTime refuse 31 February, month 13, hour 24 and the like.
        if (!date.isValid() || !time.isValid())
            return rejected(TDatagramFault::BadTime);
        lock.Time = QDateTime(date, time);
    }
    return datagram;
}

TDeviceDatagram switchReport(QByteArrayView bytes)
{
    if (const TDatagramFault fault = sizeFault(bytes, DeviceDatagram::SwitchReportSize); fault != TDatagramFault::None)
        return rejected(fault);
    TDeviceDatagram datagram;
    datagram.kind = TDeviceDatagram::Switch;
    TNetworkSwitchRecords &power = datagram.power;
    // Switch layout: device code at bytes 2 to 5, card at 6 to 9, then one byte each for the two
    // circuits, alarm, switch and MC state at 10 to 14; byte 15 is the end.
    power.MacAddress = hex4(bytes, 2);
    power.CardNumber = hex4(bytes, 6);
    power.Circuitry1 = at(bytes, 10);
    power.Circuitry2 = at(bytes, 11);
    power.AlarmState = at(bytes, 12);
    power.SwitchState = at(bytes, 13);
    power.MCState = at(bytes, 14);
    return datagram;
}

}

TDeviceDatagram ParseDeviceDatagram(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return rejected(bytes.isEmpty() || at(bytes, 0) == Start ? TDatagramFault::Short : TDatagramFault::WrongStart);
    if (at(bytes, 0) != Start)
        return rejected(TDatagramFault::WrongStart);
    switch (at(bytes, 1)) {
    case LockKind: return lockReport(bytes);
    case SwitchKind: return switchReport(bytes);
    default: return rejected(TDatagramFault::UnknownKind);
    }
}

const char *DatagramFaultName(TDatagramFault fault)
{
    switch (fault) {
    case TDatagramFault::None: return "none";
    case TDatagramFault::Short: return "too short";
    case TDatagramFault::WrongStart: return "wrong start byte";
    case TDatagramFault::UnknownKind: return "unknown report kind";
    case TDatagramFault::UnknownSubKind: return "unknown lock report";
    case TDatagramFault::WrongEnd: return "wrong end byte";
    case TDatagramFault::BadTime: return "impossible event time";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}
