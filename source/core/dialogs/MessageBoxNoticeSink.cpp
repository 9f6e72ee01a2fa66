#include "core/dialogs/MessageBoxNoticeSink.h"

#include "core/dialogs/MessageBoxes.h"

#include <QApplication>

void MessageBoxNoticeSink::showNotice(const QString &text, int flags)
{
    InformBox(QApplication::activeWindow(), text, flags, QApplication::applicationName());
}

void InstallDirectNotices()
{
    static MessageBoxNoticeSink sink;
    Notices::setDirectSink(&sink);
}
