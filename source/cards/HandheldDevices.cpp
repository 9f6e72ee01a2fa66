/*
 * Holds the two handheld transports, one for the programmer and one for the meal terminal,
 * together with the TTavik and TQv52 drivers built on them. Installation decides whether the
 * simulated devices or the HID devices are used, depending on an environment variable. SetTime,
 * SetParameters, SetPassword and ConfiguredTavik dereference FTavik, so install must run before
 * them. THandheldWatch polls a presence function and calls its handler only when the presence
 * changes.
 */
#include "cards/HandheldDevices.h"

#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"

#include "HidTransport.h"
#include "SimulatedHandheld.h"

#include <QDir>
#include <QTimer>

HandheldDevices &HandheldDevices::instance()
{
    static HandheldDevices devices;
    return devices;
}

// The drivers are destroyed before the transports are replaced, because each driver is built on a
// transport; the old driver never outlives its transport.
void HandheldDevices::install(std::unique_ptr<IHandheldTransport> programmer,
                              std::unique_ptr<IHandheldTransport> mealTerminal, TPlugEvents plugEvents)
{
    FPlugEvents = std::move(plugEvents);
    FTavik.reset();
    FQv52.reset();
    FProgrammerTransport = std::move(programmer);
    FMealTransport = std::move(mealTerminal);
    FTavik = std::make_unique<TTavik>(*FProgrammerTransport);
    FQv52 = std::make_unique<TQv52>(*FMealTransport);
}

// Copies the hotel number and the data save mode from the settings on every call.
TTavik &HandheldDevices::ConfiguredTavik()
{
    FTavik->HotelNumber = LockSystemInfo.Pass;
    FTavik->DataSaveMode = LockSystemInfo.DataSaveMode;
    return *FTavik;
}

// The device's result comes back through `msg`, which stays -1 if nothing is written to it.
int HandheldDevices::SetTime(const QDateTime &now)
{
    int msg = -1;
    FTavik->SetHandsetTime(now, msg);
    return msg;
}

// The passed hotel code replaces the configured one set just before.
int HandheldDevices::SetParameters(const QString &hotelCode, int sector)
{
    ConfiguredTavik();
    FTavik->HotelNumber = hotelCode;
    FTavik->Sector = sector;
    int msg = -1;
    FTavik->SetSystemParameter(msg);
    return msg;
}

int HandheldDevices::SetPassword(const QString &password)
{
    // A blank or all-space password sets EmpPassword.
    FTavik->EmpPassword = password.trimmed().isEmpty();
    FTavik->HandsetPassword = password.trimmed();
    int msg = -1;
    FTavik->SetSystemPassword(msg);
    return msg;
}

QString SimulatedProgrammerImage()
{
    return QDir(ProgramFolder::path()).filePath(QStringLiteral("Handheld/programmer.img"));
}

QString SimulatedMealTerminalState()
{
    return QDir(ProgramFolder::path()).filePath(QStringLiteral("Handheld/mealterminal.json"));
}

void InstallHandheldDevices()
{
    // Only the exact value "1" selects the simulators, which keep their state in files under the
    // program folder's Handheld directory.
    if (qEnvironmentVariable("HOTEL_HANDHELD_SIMULATOR") == QLatin1String("1")) {
        HandheldDevices::instance().install(std::make_unique<SimulatedProgrammer>(SimulatedProgrammerImage()),
                                            std::make_unique<SimulatedMealDevice>(SimulatedMealTerminalState()));
        return;
    }
    HandheldDevices::instance().install(std::make_unique<HidTransport>(), std::make_unique<HidTransport>());
}

// When nothing is installed, the presence is empty.
THandheldPresence HandheldDevices::Presence()
{
    if (!installed())
        return {};
    return {FTavik->ProductName(), FQv52->ProductName()};
}

// An injected plug-event factory takes precedence. Without one, only real HID transports get a
// monitor, and the simulators get nullptr.
std::unique_ptr<HidPlugMonitor> HandheldDevices::PlugEvents(std::function<void()> changed)
{
    if (FPlugEvents)
        return FPlugEvents(std::move(changed));
    if (!dynamic_cast<HidTransport *>(FProgrammerTransport.get()))
        return nullptr;
    return HidPlugMonitor::open(std::move(changed));
}

THandheldWatch::THandheldWatch(std::function<THandheldPresence()> look) : FLook(std::move(look)) {}

THandheldWatch::~THandheldWatch() = default;

// Clearing FFired makes a newly set handler fire at once with the current presence.
void THandheldWatch::setOnDeviceChange(std::function<void(const THandheldPresence &)> handler)
{
    FHandler = std::move(handler);
    FFired = false;
    if (FHandler)
        DoDeviceChange();
}

// The first call always reports; later calls report only when the presence differs from the last
// one reported.
void THandheldWatch::DoDeviceChange()
{
    const THandheldPresence now = FLook ? FLook() : THandheldPresence();
    if (FFired && now == FPresence)
        return;
    FPresence = now;
    FFired = true;
    if (FHandler)
        FHandler(FPresence);
}

// A zero or negative interval destroys the timer, which stops the polling. The timer is created
// once and restarted with each new interval.
void THandheldWatch::setInterval(int ms)
{
    if (ms <= 0) {
        FTimer.reset();
        return;
    }
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { DoDeviceChange(); });
    }
    FTimer->start(ms);
}
