/*
 * Implements IHandheldTransport over hidapi with one device handle guarded by a mutex. attached()
 * is the only method that opens or closes the handle. It enumerates the requested ids on each call
 * and drops the handle once the device is no longer listed. write, readInputReport and productName
 * only act on a handle that attached() has opened.
 */
#include "HidTransport.h"

#include <hidapi.h>

#include <QMutexLocker>

namespace {

// hid_init once for the whole program; hid_exit is left to the end of the process.
bool hidReady()
{
    // The function-local static runs hid_init once, even with concurrent first callers; a failed
    // init makes every later attached() call return false.
    static const bool ready = hid_init() == 0;
    return ready;
}

bool deviceListed(quint16 vendorId, quint16 productId)
{
    hid_device_info *found = hid_enumerate(vendorId, productId);
    const bool listed = found != nullptr;
    hid_free_enumeration(found);
    return listed;
}

}

HidTransport::HidTransport() = default;

HidTransport::~HidTransport() { close(); }

// Takes no lock itself: attached() calls it while already holding FMutex, and the destructor calls
// it when no other call can be running.
void HidTransport::close()
{
    if (FDevice)
        hid_close(FDevice);
    FDevice = nullptr;
    FProductName.clear();
}

bool HidTransport::attached(quint16 vendorId, quint16 productId)
{
    QMutexLocker lock(&FMutex);
    if (!hidReady())
        return false;
    if (!deviceListed(vendorId, productId)) {
        close();
        return false;
    }
    if (!FDevice) {
        // A failed open leaves FDevice null, so the next attached() call tries again.
        FDevice = hid_open(vendorId, productId, nullptr);
        // The device's product string, read once while it stays open.
        wchar_t name[128] = {};
        if (FDevice && hid_get_product_string(FDevice, name, sizeof name / sizeof name[0]) == 0) {
            // hidapi may fill the whole buffer; forcing the last slot to zero keeps the conversion
            // bounded.
            name[127] = L'\0';
            FProductName = QString::fromWCharArray(name);
        }
    }
    return FDevice != nullptr;
}

QString HidTransport::productName()
{
    QMutexLocker lock(&FMutex);
    return FDevice ? FProductName : QString();
}

bool HidTransport::write(const THandheldReport &report)
{
    QMutexLocker lock(&FMutex);
    if (!FDevice)
        return false;
    // A short write counts as a failure.
    if (hid_write(FDevice, report.data(), report.size()) == int(report.size()))
        return true;
    return false;
}

std::optional<THandheldReport> HidTransport::readInputReport()
{
    QMutexLocker lock(&FMutex);
    if (!FDevice)
        return std::nullopt;
    THandheldReport reply{};
    reply[0] = 0;   // report id
    if (hid_get_input_report(FDevice, reply.data(), reply.size()) < 0)
        return std::nullopt;
    return reply;
}
