#pragma once

#include <functional>

class QString;
class Tdm;

// What only the running program has: its main window made again and the
// database put back from a copy (both wait until no dialog is open).
struct TProgramActions {
    std::function<void(const QString &chosenFile)> restoreDatabase;
    std::function<void()> rebuildWindow;
};

// Sets the hooks through which a window opens a window of a layer beside or
// above its own (a records dialog opening the camera, the main window the
// network dialogs, the settings dialog the handheld devices). A window opens
// what lies in its own or a lower layer directly. The logon runs on the data
// module's connection; the handheld devices are the installed ones.
void WireWindows(Tdm &dataModule, const TProgramActions &program);
