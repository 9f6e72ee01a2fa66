#include "core/dialogs/SingleInstanceNotice.h"

#include "core/Language.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

void ShowAlreadyRunning()
{
    const QString text = VelText("Startup", "AlreadyRunning");
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QApplication::beep();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::information(nullptr, VelText("Startup", "AlreadyRunningCaption"), text);
}
