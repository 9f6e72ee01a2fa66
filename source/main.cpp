/*
 * Starts the program: a GUI application is built when a screen is found, and a console-only core
 * application otherwise. The application is named, and control passes to RunProgram, whose return
 * value becomes the exit code. A standard exception escaping RunProgram is shown as a startup
 * message and ends the program with exit code 1.
 */
#include "app/ProgramRun.h"
#include "core/Language.h"
#include "core/dialogs/ApplicationEvents.h"
#include "core/dialogs/StartupSequence.h"

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <memory>

namespace {

const QString kApplicationTitle = QStringLiteral("Hotel lock system");

// Without a screen (no display on Linux) the database is still prepared, and
// every message goes to stderr only; nobody can log on.
bool screenAvailable()
{
#if defined(Q_OS_LINUX)
    // On Linux, a screen counts as present when any one of these three variables is non-empty.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    if (screenAvailable())
        return std::make_unique<TLockApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

}

int main(int argc, char *argv[])
{
    // The application object has to exist before setApplicationName and RunProgram, and the
    // unique_ptr keeps it alive until main returns.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(kApplicationTitle);
    try {
        return RunProgram();
    } catch (const std::exception &e) {
        ShowStartupMessage(VelText("Startup", "UnexpectedError", {QString::fromLocal8Bit(e.what())}));
        return 1;
    }
}
