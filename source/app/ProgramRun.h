#pragma once

#include "network/DeviceEventListener.h"

#include <QString>

#include <functional>

// How RunProgram runs: the program takes the defaults; a benchmark runs the
// very same start on a port of its own and hears how far it has got.
struct TProgramRunOptions {
    // Where the main window's network side hears the devices' reports (0: a
    // free port).
    quint16 eventPort = TDeviceEventListener::ProgramPort;
    // The lock server's port in place of the settings' (0: the settings').
    quint16 lockServerPort = 0;
    // Told, by name, each step of the start once it is done: the settings
    // and program files, the database prepared, the lock server connected
    // (network mode only), the operator logged on, the main window open.
    std::function<void(const QString &step)> stepDone;
};

// The program once its application object exists (a QApplication where
// there is a screen, else a QCoreApplication, which only prepares the
// database): settings, one copy only, shipped files, database, logon, then
// the main window until the event loop ends. The program's exit code.
int RunProgram(const TProgramRunOptions &options = {});
