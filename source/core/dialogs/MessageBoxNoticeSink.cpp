/*
 * Shows each notice in a message box over the active window, or writes it to the debug log where
 * no box can be shown.
 */
#include "core/dialogs/MessageBoxNoticeSink.h"

#include "core/DebugLog.h"
#include "core/dialogs/MessageBoxes.h"

#include <QApplication>

void MessageBoxNoticeSink::showNotice(const QString &text, int flags)
{
    if (!CanShowMessageBoxes()) {
        DebugLog.SaveError(text);
        return;
    }
    InformBox(QApplication::activeWindow(), text, flags, QApplication::applicationName());
}
