#pragma once

// A window as the tests open it: the texts it would show in message boxes
// are kept instead, and every question it asks is answered OK.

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
        return true;
    }
};
