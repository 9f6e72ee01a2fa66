#pragma once

#include "core/NoticeSink.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// The message boxes of every window: one modal box with the notice's icon
// and the common caption (message 0) unless another caption is given. They
// always open a box; a caller that may run where nobody can close one (the
// main window, the start-up) asks CanShowMessageBoxes() first. A box's text
// is plain text: many come from outside the program (the lock server, a
// device, the database), and a tag in them is shown, never drawn.

// Shows text with an OK button.
void InformBox(QWidget *parent, const QString &text, int noticeFlags = NoticeWarning, const QString &caption = {});

// Asks a question with the buttons and icon of noticeFlags (OK and Cancel
// unless NoticeYesNo); true when the answer is OK or Yes. defaultButton is
// the button Enter presses (NoButton: Qt chooses the accepting one).
bool AskBox(QWidget *parent, const QString &text, int noticeFlags = NoticeQuestion, const QString &caption = {},
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The message-box icon of a notice's icon flags (NoticeError, ...).
QMessageBox::Icon NoticeBoxIcon(int flags);

// A question's buttons by its flags: Yes and No with NoticeYesNo, else OK
// and Cancel. Qt's own translation (LoadQtTranslations) words them.
QMessageBox::StandardButtons NoticeBoxButtons(int flags);

// True where someone can close a message box: a widget application on a
// real screen (not the offscreen and minimal platforms).
bool CanShowMessageBoxes();
