/*
 * Reports a second start of the program always on stderr and with a beep, and in a message box
 * only where message boxes can be shown.
 */
#include "core/dialogs/SingleInstanceNotice.h"

#include "core/Language.h"
#include "core/dialogs/MessageBoxes.h"

#include <QApplication>

#include <cstdio>

void ShowAlreadyRunning()
{
    const QString text = VelText("Startup", "AlreadyRunning");
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QApplication::beep();
    if (CanShowMessageBoxes())
        InformBox(nullptr, text, NoticeInformation, VelText("Startup", "AlreadyRunningCaption"));
}
