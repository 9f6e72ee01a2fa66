#pragma once

// A window as the tests open it: the texts it would show in message boxes
// are kept instead, and every question it asks is answered OK (or Yes).

#include "core/dialogs/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

template <typename Form>
class Recording : public Form {
public:
    using Form::Form;
    QStringList texts;
    QStringList questions;
    // One per text and per question: the box's caption (empty: the common
    // caption, language text 0) and the question's icon.
    QStringList textCaptions;
    QStringList questionCaptions;
    QList<int> questionIcons;
    // The buttons each question's box would show.
    QList<QMessageBox::StandardButtons> questionButtons;
    // The answers to the coming questions in order; OK once they run out.
    QList<bool> answers;

protected:
    void inform(const QString &text, int, const QString &caption) override
    {
        texts << text;
        textCaptions << caption;
    }
    bool ask(const QString &text, int icon, const QString &caption) override
    {
        questions << text;
        questionCaptions << caption;
        questionIcons << icon;
        questionButtons << NoticeBoxButtons(icon);
        return answers.isEmpty() || answers.takeFirst();
    }
};
