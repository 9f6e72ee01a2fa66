#pragma once

// How the program reaches a handheld device: one 65-byte HID report out
// (report id 0 first), one 65-byte input report back. The USB devices go
// through hidapi (HidTransport); tests and demonstrations use the simulated
// devices of this folder, which speak the same reports.

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

inline constexpr int kHandheldReportSize = 65;
using THandheldReport = std::array<quint8, kHandheldReportSize>;

class IHandheldTransport {
public:
    virtual ~IHandheldTransport() = default;

    // Whether a device with these ids is attached, opening it when it is not
    // open yet and closing a handle whose device went away. Asking again is
    // how arrival and removal are noticed (hidapi has no hot-plug events).
    virtual bool attached(quint16 vendorId, quint16 productId) = 0;
    // False when no device is open or the write failed.
    virtual bool write(const THandheldReport &report) = 0;
    // The device's current input report; none when it could not be read.
    virtual std::optional<THandheldReport> readInputReport() = 0;
    // The product name the open device reports; empty when none is open.
    virtual QString productName() = 0;
};
