/*
 * Provides the udev-backed HidPlugMonitor. open() first checks that udev runs, then builds a
 * netlink monitor filtered to the hidraw subsystem and hands it to a private subclass that owns
 * both libudev references. A QSocketNotifier on the monitor's descriptor calls drain() from the
 * event loop, and drain() runs the callback for each add or remove. Builds without udev get an
 * open() that always returns nothing.
 */
#include "HidPlugMonitor.h"

#include <QFileInfo>

#ifdef HOTEL_HAVE_UDEV

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace {

class UdevPlugMonitor : public HidPlugMonitor {
public:
    UdevPlugMonitor(udev *context, udev_monitor *monitor, std::function<void()> changed)
        : FUdev(context), FMonitor(monitor), FChanged(std::move(changed)),
          FNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read)
    {
        // The notifier is a member, so the lambda's captured this cannot outlive the object it
        // calls into.
        QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] { drain(); });
    }
    ~UdevPlugMonitor() override
    {
        // The notifier is switched off before the monitor whose descriptor it watches is released.
        FNotifier.setEnabled(false);
        udev_monitor_unref(FMonitor);
        udev_unref(FUdev);
    }

private:
    // Every announcement waiting is read, so the socket is quiet again.
    void drain()
    {
        while (udev_device *device = udev_monitor_receive_device(FMonitor)) {
            const char *action = udev_device_get_action(device);
            // Only add and remove count; other actions such as change are read and dropped without
            // a callback.
            const bool plugged = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
            udev_device_unref(device);
            if (plugged && FChanged)
                FChanged();
        }
    }

    udev *FUdev;
    udev_monitor *FMonitor;
    std::function<void()> FChanged;
    QSocketNotifier FNotifier;
};

}

std::unique_ptr<HidPlugMonitor> HidPlugMonitor::open(std::function<void()> changed, const QString &udevControl)
{
    // Without udev running, a udev monitor is silent: the caller must look.
    if (!QFileInfo::exists(udevControl))
        return nullptr;
    udev *context = udev_new();
    if (!context)
        return nullptr;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    // Every step must succeed. On any failure, whatever was created so far is released, and the
    // caller has to look for devices itself.
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevPlugMonitor>(context, monitor, std::move(changed));
}

#else

std::unique_ptr<HidPlugMonitor> HidPlugMonitor::open(std::function<void()>, const QString &) { return nullptr; }

#endif
