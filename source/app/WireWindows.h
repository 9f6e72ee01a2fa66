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

// Sets every hook (TWindowHook): the windows a card, front-desk or records
// window opens in a layer beside or above its own (SharedWindows: the room
// list, the staff editor, the issued-card query, the common-door dialog, the
// camera), the waiting-card list a card batch ends on, and the main window's
// way to the program's logon, restore and rebuild. Tests stand in for each. A window opens what lies
// in its own or a lower layer directly; the main and settings windows, on the
// top floor, open every layer's windows and reach the handheld devices
// directly. The logon runs on the data module's connection.
void WireWindows(Tdm &dataModule, const TProgramActions &program);
