#include "SingleInstanceNotice.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

void ShowAlreadyRunning()
{
    const QString text = QStringLiteral("Hotel Lock System already running!");
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QApplication::beep();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::information(nullptr, QStringLiteral("Sorry!"), text);
}
