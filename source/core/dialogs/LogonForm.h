#pragma once

#include "core/Logon.h"
#include "core/dialogs/TranslatedDialog.h"

#include <QSqlDatabase>

#include <memory>

namespace Ui {
class TLogonForm;
}

// The logon: the operator chosen from the list (with his photo) types his
// password. A successful logon sets the operator in LockSystemInfo and ends
// the dialog with Accepted; a wrong name or password shows language text 5
// and the dialog stays. Exit and the window's close box end the program;
// Esc only cancels the dialog (which ends the program at start-up).
// Creating the form renames the seeded lookup titles into the current
// language (InitData).
class TLogonForm : public TranslatedDialog {
    Q_OBJECT
public:
    // operatorId: the operator the list starts on when it holds him (else
    // the first).
    explicit TLogonForm(QSqlDatabase db, QWidget *parent = nullptr, const QString &operatorId = QString());
    ~TLogonForm() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void SystemLogin_CodeChange();
    void Ok_BtClick();
    void Close_BtClick();

private:
    std::unique_ptr<Ui::TLogonForm> ui;
    OperatorLogon FLogon;
    QString FOperatorId;
};
