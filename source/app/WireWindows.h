#pragma once

#include "network/DeviceEventListener.h"

#include <functional>
#include <memory>
#include <optional>

class IMainWindowNetwork;
class QString;
class TMainForm;
class TNetworkMode;
class TSwitchStateItems;
class Tdm;

// The program's wiring: every hook, and every seam that code without a
// window reaches through a process-wide registration (Notices, RoomChanges,
// NetworkCommands, LockServerCalls), is set here and nowhere else; main.cpp
// calls these, and the tests go through the same. A window opens what lies
// in its own or a lower layer directly; the main and settings windows, on
// the top floor, open every layer's windows and reach the handheld devices
// directly.

// What only the running program has: its main window made again and the
// database put back from a copy (both wait until no dialog is open).
struct TProgramActions {
    std::function<void(const QString &chosenFile)> restoreDatabase;
    std::function<void()> rebuildWindow;
};

// First, before anything may have to tell the operator something: notices
// of code without a window of its own (Notices) show as message boxes until
// a main window is registered; where nobody could close a box, they go to
// the debug log.
void WireNotices();

// Sets every hook (TWindowHook): the windows a card, front-desk or records
// window opens in a layer beside or above its own (SharedWindows: the room
// list, the staff editor, the issued-card query, the common-door dialog, the
// camera), the waiting-card list a card batch ends on, and the main window's
// way to the program's logon, restore and rebuild. Tests stand in for each.
// The logon runs on the data module's connection.
void WireWindows(Tdm &dataModule, const TProgramActions &program);

// While it lives, network mode's command thread is the program's network
// commands (NetworkCommands) and its lock-server calls are the editors'
// (LockServerCalls); both are taken away when it goes, before the mode.
class TNetworkModeWiring {
public:
    explicit TNetworkModeWiring(TNetworkMode &mode);
    ~TNetworkModeWiring();
    TNetworkModeWiring(const TNetworkModeWiring &) = delete;
    TNetworkModeWiring &operator=(const TNetworkModeWiring &) = delete;
};

// While it lives, the main window shows the notices of code without a
// window of its own (Notices) and reads again the rooms such code changed
// (RoomChanges); both are taken away when it goes, before the window.
class TMainWindowWiring {
public:
    explicit TMainWindowWiring(TMainForm &window);
    ~TMainWindowWiring();
    TMainWindowWiring(const TMainWindowWiring &) = delete;
    TMainWindowWiring &operator=(const TMainWindowWiring &) = delete;
};

// The main window's network side as the program builds it: the settings'
// lock server, the data module's connection, the devices' reports heard on
// eventPort (0: a free port).
std::unique_ptr<IMainWindowNetwork> MakeMainWindowNetwork(quint16 eventPort = TDeviceEventListener::ProgramPort);

// The main window as the program opens it after the logon, wired for as
// long as it is open. With network locks or switches on
// (IsNetworkEnabled()), network mode comes first and is registered before
// the window is made, which sends its commands through it, and the window
// gets its network side. Everything goes in reverse order: the window first
// (its timers, reloads and listeners), then the command thread, which
// finishes or abandons its command and is joined. A new language, another
// database or a restore makes it again.
class TWiredMainWindow {
public:
    // switches: the power switches' timings, kept for the whole run;
    // eventPort: where the network side hears the devices' reports.
    explicit TWiredMainWindow(std::shared_ptr<TSwitchStateItems> switches,
                              quint16 eventPort = TDeviceEventListener::ProgramPort);
    ~TWiredMainWindow();
    TWiredMainWindow(const TWiredMainWindow &) = delete;
    TWiredMainWindow &operator=(const TWiredMainWindow &) = delete;

    TMainForm &window() const { return *FWindow; }
    // Null while network locks and switches are off.
    TNetworkMode *networkMode() const { return FNetworkMode.get(); }

private:
    std::unique_ptr<TNetworkMode> FNetworkMode;
    std::optional<TNetworkModeWiring> FNetworkWiring;
    std::unique_ptr<TMainForm> FWindow;
    std::optional<TMainWindowWiring> FWindowWiring;
};
