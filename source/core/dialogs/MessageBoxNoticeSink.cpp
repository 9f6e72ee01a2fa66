#include "core/dialogs/MessageBoxNoticeSink.h"

#include <QApplication>
#include <QMessageBox>

QMessageBox::Icon NoticeBoxIcon(int flags)
{
    switch (flags & 0xF0) {
    case NoticeError: return QMessageBox::Critical;
    case NoticeQuestion: return QMessageBox::Question;
    case NoticeWarning: return QMessageBox::Warning;
    case NoticeInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

void MessageBoxNoticeSink::showNotice(const QString &text, int flags)
{
    QMessageBox box(NoticeBoxIcon(flags), QApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void InstallDirectNotices()
{
    static MessageBoxNoticeSink sink;
    Notices::setDirectSink(&sink);
}
