// libFuzzer target: any bytes given to the datagram reader must come back as
// a report or a refusal, never a crash, a read past the end or a hang; what
// it reads must agree with the bytes. The bytes are judged here by the
// layouts as the reader takes them: a report at least as long as its layout
// (a device may pad it; what follows the layout is not looked at), its
// layout's last byte 0x03. tests/network/tst_devicedatagram runs this target
// on every datagram of its tables, so the target and the reader stay one.

#include "network/DeviceDatagram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

QString hex4(const uint8_t *bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), 4).toHex().toUpper());
}

// Whether the bytes hold a lock report (sub-kind 1 or 2), or a switch
// report, that the reader must take.
bool isLockReport(const uint8_t *d, size_t size)
{
    if (size < size_t(DeviceDatagram::LockReportSize) || d[0] != 0x02 || d[1] != 0x01
        || d[DeviceDatagram::LockReportSize - 1] != 0x03)
        return false;
    if (d[2] == TLockDatagram::DoorStatus)
        return true;
    return d[2] == TLockDatagram::Event && QDate::isValid(2000 + d[13], d[14], d[15])
           && QTime::isValid(d[16], d[17], d[18]);
}

bool isSwitchReport(const uint8_t *d, size_t size)
{
    return size >= size_t(DeviceDatagram::SwitchReportSize) && d[0] == 0x02 && d[1] == 0x03
           && d[DeviceDatagram::SwitchReportSize - 1] == 0x03;
}

bool lockAgrees(const uint8_t *d, const TLockDatagram &lock)
{
    if (int(lock.subKind) != d[2] || lock.MACAddress != hex4(d + 3) || lock.DoorState != d[20])
        return false;
    if (lock.subKind == TLockDatagram::DoorStatus)
        return lock.CardNumber.isEmpty() && lock.EventCode == 0 && !lock.Time.isValid();
    return lock.CardNumber == hex4(d + 7) && quint8(lock.EventCode) == d[11]
           && lock.Time == QDateTime(QDate(2000 + d[13], d[14], d[15]), QTime(d[16], d[17], d[18]));
}

bool switchAgrees(const uint8_t *d, const TNetworkSwitchRecords &power)
{
    return power.MacAddress == hex4(d + 2) && power.CardNumber == hex4(d + 6) && power.Circuitry1 == d[10]
           && power.Circuitry2 == d[11] && power.AlarmState == d[12] && power.SwitchState == d[13]
           && power.MCState == d[14];
}

bool readingAgrees(const uint8_t *data, size_t size, const TDeviceDatagram &parsed)
{
    switch (parsed.kind) {
    case TDeviceDatagram::Rejected:
        return parsed.fault != TDatagramFault::None && !isLockReport(data, size) && !isSwitchReport(data, size);
    case TDeviceDatagram::Lock: return isLockReport(data, size) && lockAgrees(data, parsed.lock);
    case TDeviceDatagram::Switch: return isSwitchReport(data, size) && switchAgrees(data, parsed.power);
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!readingAgrees(data, size, ParseDeviceDatagram(bytes)))
        std::abort();
    return 0;
}
