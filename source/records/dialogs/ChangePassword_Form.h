#pragma once

#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TChangePassword_Form;
}

// The logged-on operator changes his own password (ChangeOwnPassword). A
// mismatch or a wrong old password leaves the dialog open; a change ends it
// with the result Ignore.
class TChangePassword_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TChangePassword_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TChangePassword_Form() override;

    static void Execute(QWidget *parent = nullptr);

private:
    void OkClick();

    std::unique_ptr<Ui::TChangePassword_Form> ui;
    QSqlDatabase FDb;
};
