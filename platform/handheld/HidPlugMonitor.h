#pragma once

#include <QString>

#include <functional>
#include <memory>

// Tells when a HID device node (hidraw) is added or removed, as udev
// announces it once its rules have run (the node then has its final access
// rights). Linux only: elsewhere, and where udev does not run (a container,
// a system without udevd), there is no monitor and the devices have to be
// looked for instead.
class HidPlugMonitor {
public:
    // The file whose presence says that udev runs and announces devices.
    static constexpr const char *UdevControl = "/run/udev/control";

    // The monitor, or none where udev announces nothing. `changed` runs on
    // the calling thread's event loop once for each hidraw node added or
    // removed.
    static std::unique_ptr<HidPlugMonitor> open(std::function<void()> changed,
                                                const QString &udevControl = QLatin1String(UdevControl));

    virtual ~HidPlugMonitor() = default;

protected:
    HidPlugMonitor() = default;
};
