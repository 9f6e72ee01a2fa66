#pragma once

#include <QtGlobal>

#include <span>

// One action of the main window, as data. The action itself (its object
// name, design-time text, menus and tool bar) lives in MainForm.ui; this row
// says what the window does with it; the right it needs is the rights
// table's (RightOfAction).
struct TMainFormAction {
    enum Flag : quint8 {
        Hidden = 0x01,               // a hidden item: kept out of the menus and tool bar (its shortcut is dead)
        NetworkLockOnly = 0x02,      // enabled only with network locks
        NetworkLockVisible = 0x04,   // shown only with network locks
        SwitchOnly = 0x08,           // shown only with network power switches
    };

    const char *name;   // the action's object name in MainForm.ui
    int tag;            // its number in the window's section of the language file
    quint8 flags = 0;
    const char *mirrorOf = nullptr;   // a menu item that runs this other action and follows its state
};

// Every action of the main window, in the order of its menus.
std::span<const TMainFormAction> MainFormActions();
