/*
 * Builds modal, plain-text message boxes whose icon and buttons come from notice flags, and tells
 * whether a box can be shown at all.
 */
#include "core/dialogs/MessageBoxes.h"

#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QApplication>

namespace {

// An empty caption falls back to the common caption from the language file.
QString captionOr(const QString &caption) { return caption.isEmpty() ? VelLang.GetValue(TextCaption) : caption; }

}

void InformBox(QWidget *parent, const QString &text, int noticeFlags, const QString &caption)
{
    QMessageBox box(NoticeBoxIcon(noticeFlags), captionOr(caption), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool AskBox(QWidget *parent, const QString &text, int noticeFlags, const QString &caption,
            QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(NoticeBoxIcon(noticeFlags), captionOr(caption), text, NoticeBoxButtons(noticeFlags), parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // Cancel, No, or closing the box all give false.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

QMessageBox::Icon NoticeBoxIcon(int flags)
{
    // Only the masked bits choose the icon, and they must equal one of the four icon flags
    // exactly; any other value shows no icon.
    switch (flags & 0xF0) {
    case NoticeError: return QMessageBox::Critical;
    case NoticeQuestion: return QMessageBox::Question;
    case NoticeWarning: return QMessageBox::Warning;
    case NoticeInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons NoticeBoxButtons(int flags)
{
    return flags & NoticeYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel;
}

bool CanShowMessageBoxes()
{
    // A core or GUI application without widgets cannot host a QMessageBox.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
