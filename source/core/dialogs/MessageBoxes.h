#pragma once

#include "core/NoticeSink.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// The message boxes of every window: one modal box with the notice's icon
// and the common caption (message 0) unless another caption is given. They
// always open a box; a caller that may run where nobody can close one (the
// main window, the start-up) asks CanShowMessageBoxes() first.

// Shows text with an OK button.
void InformBox(QWidget *parent, const QString &text, int noticeFlags = NoticeWarning, const QString &caption = {});

// Asks a question; true when the answer is OK or Yes. defaultButton is the
// button Enter presses (NoButton: Qt chooses the accepting one).
bool AskBox(QWidget *parent, const QString &text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton, int noticeFlags = NoticeQuestion,
            const QString &caption = {});

// The message-box icon of a notice's icon flags (NoticeError, ...).
QMessageBox::Icon NoticeBoxIcon(int flags);

// True where someone can close a message box: a widget application on a
// real screen (not the offscreen and minimal platforms).
bool CanShowMessageBoxes();
