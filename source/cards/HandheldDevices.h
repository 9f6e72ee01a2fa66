#pragma once

#include "cards/Handset.h"

#include "HidPlugMonitor.h"

#include <QString>

#include <functional>
#include <memory>

class QTimer;

// Which handheld devices are plugged in: the product name each reports,
// empty while it is absent.
struct THandheldPresence {
    QString programmer;
    QString mealTerminal;
    bool operator==(const THandheldPresence &) const = default;
};

// The two handheld devices of the workstation, one object each for the whole
// run, over the transports the program installs at start: hidapi for the
// USB devices, or the simulated devices for demonstrations.
class HandheldDevices {
public:
    static HandheldDevices &instance();

    // Where the announcements of devices plugged in and taken away come
    // from: the system's for the USB devices (HidPlugMonitor::open).
    using TPlugEvents = std::function<std::unique_ptr<HidPlugMonitor>(std::function<void()> changed)>;

    // plugEvents: a system that announces the installed devices (a test's
    // stand-in); none: the system's for the USB devices, nothing for others.
    void install(std::unique_ptr<IHandheldTransport> programmer, std::unique_ptr<IHandheldTransport> mealTerminal,
                 TPlugEvents plugEvents = nullptr);

    // Valid after install().
    TTavik &Tavik() { return *FTavik; }
    TQv52 &Qv52() { return *FQv52; }
    bool installed() const { return FTavik != nullptr; }
    // Asks for both devices now (nothing present before install()).
    THandheldPresence Presence();
    // The system's announcements of the USB devices plugged in or taken
    // away: `changed` runs at each. None for the simulated devices, which
    // announce nothing, none where the system does not announce (no udev)
    // and none before install(): then the devices have to be looked for.
    std::unique_ptr<HidPlugMonitor> PlugEvents(std::function<void()> changed);

    // The lock programmer with the workstation's hotel code, sector, data
    // save mode and password applied (the settings of the moment).
    TTavik &ConfiguredTavik();

    // The settings dialog's device calls: each returns the device state.
    int SetTime(const QDateTime &now);
    int SetParameters(const QString &hotelCode, int sector);
    int SetPassword(const QString &password);

private:
    std::unique_ptr<IHandheldTransport> FProgrammerTransport, FMealTransport;
    TPlugEvents FPlugEvents;
    std::unique_ptr<TTavik> FTavik;
    std::unique_ptr<TQv52> FQv52;
};

// The transports of this workstation: the simulated devices kept in the
// program folder's "Handheld" folder when the environment variable
// HOTEL_HANDHELD_SIMULATOR is 1, else the USB devices.
void InstallHandheldDevices();
// The lock programmer's image file of the simulated devices.
QString SimulatedProgrammerImage();
// The meal terminal's state file of the simulated devices.
QString SimulatedMealTerminalState();

// Notices handheld devices being plugged in and taken away: the watch asks
// for them whenever told to (at each announcement of the system) and, where
// nothing announces them, at an interval, and runs OnDeviceChange with the
// new presence when it differs from the last; the first look always runs it.
class THandheldWatch {
public:
    // look: asks for the devices (HandheldDevices::Presence).
    explicit THandheldWatch(std::function<THandheldPresence()> look);
    ~THandheldWatch();
    THandheldWatch(const THandheldWatch &) = delete;
    THandheldWatch &operator=(const THandheldWatch &) = delete;

    // Assigning runs it at once with the present devices.
    void setOnDeviceChange(std::function<void(const THandheldPresence &)> handler);
    // Asks for the devices now.
    void DoDeviceChange();
    // Milliseconds between two looks (0: only when told).
    void setInterval(int ms);
    const THandheldPresence &presence() const { return FPresence; }

private:
    std::function<THandheldPresence()> FLook;
    std::function<void(const THandheldPresence &)> FHandler;
    THandheldPresence FPresence;
    bool FFired = false;
    std::unique_ptr<QTimer> FTimer;
};
