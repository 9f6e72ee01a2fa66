#pragma once

#include "cards/Handset.h"

#include <QString>

#include <memory>

// The two handheld devices of the workstation, one object each for the whole
// run, over the transports the program installs at start: hidapi for the
// USB devices, or the simulated devices for demonstrations.
class HandheldDevices {
public:
    static HandheldDevices &instance();

    void install(std::unique_ptr<IHandheldTransport> programmer, std::unique_ptr<IHandheldTransport> mealTerminal);

    // Valid after install().
    TTavik &Tavik() { return *FTavik; }
    TQv52 &Qv52() { return *FQv52; }
    bool installed() const { return FTavik != nullptr; }

    // The lock programmer with the workstation's hotel code, sector, data
    // save mode and password applied (the settings of the moment).
    TTavik &ConfiguredTavik();

    // The settings dialog's device calls: each returns the device state.
    int SetTime(const QDateTime &now);
    int SetParameters(const QString &hotelCode, int sector);
    int SetPassword(const QString &password);

private:
    std::unique_ptr<IHandheldTransport> FProgrammerTransport, FMealTransport;
    std::unique_ptr<TTavik> FTavik;
    std::unique_ptr<TQv52> FQv52;
};

// The transports of this workstation: the simulated devices kept in the
// program folder's "Handheld" folder when the environment variable
// HOTEL_HANDHELD_SIMULATOR is 1, else the USB devices.
void InstallHandheldDevices();
// The lock programmer's image file of the simulated devices.
QString SimulatedProgrammerImage();
