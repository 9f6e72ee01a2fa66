#pragma once

#include "app/dialogs/MainForm.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace Bench {

// Opens the main window at 1280 x 800 as the program opens it and waits (a
// minute at most) until its grid shows the rooms; false when they did not
// come.
inline bool showMainWindow(TMainForm &form)
{
    form.InitializeItem();
    form.resize(1280, 800);
    form.show();
    QEventLoop loaded;
    QObject::connect(&form, &TMainForm::roomsReloaded, &loaded, &QEventLoop::quit);
    QTimer::singleShot(60000, &loaded, [&loaded] { loaded.exit(1); });
    return loaded.exec() == 0;
}

}
