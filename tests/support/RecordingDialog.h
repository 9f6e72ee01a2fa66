#pragma once

// A window as the tests open it: the texts it would show in message boxes
// are kept instead, and every question it asks is answered OK.

#include <QString>
#include <QStringList>

template <typename Form>
class Recording : public Form {
public:
    using Form::Form;
    QStringList texts;
    QStringList questions;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        questions << text;
        return true;
    }
};
