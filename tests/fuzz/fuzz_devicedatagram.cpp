// libFuzzer target: any bytes given to the datagram reader must come back as
// a report or a refusal, never a crash, a read past the end or a hang; what
// it reads must agree with the bytes.

#include "network/DeviceDatagram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TDeviceDatagram parsed = ParseDeviceDatagram(bytes);
    switch (parsed.kind) {
    case TDeviceDatagram::Rejected:
        if (parsed.fault == TDatagramFault::None)
            std::abort();
        break;
    case TDeviceDatagram::Lock:
        if (size != size_t(DeviceDatagram::LockReportSize) || parsed.lock.MACAddress.size() != 8
            || (parsed.lock.subKind == TLockDatagram::Event && !parsed.lock.Time.isValid()))
            std::abort();
        break;
    case TDeviceDatagram::Switch:
        if (size != size_t(DeviceDatagram::SwitchReportSize) || parsed.power.MacAddress.size() != 8)
            std::abort();
        break;
    }
    return 0;
}
