/*
 * Dialog in which the logged-on operator changes their own password. OkClick passes the three
 * typed fields to ChangeOwnPassword on the dialog's connection and acts on the outcome: errors
 * keep the dialog open, and a successful change closes it.
 */
#include "records/dialogs/ChangePassword_Form.h"
#include "ui_ChangePassword_Form.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"
#include "records/Operators.h"

#include <QPushButton>

namespace {
// The result the dialog ends with after a change, as its callers know it.
constexpr int ResultIgnore = 5;
}

TChangePassword_Form::TChangePassword_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TChangePassword_Form), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &TChangePassword_Form::OkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
    // The label names the same operator, MakeUser, whose password OkClick changes.
    ui->lb_curuser->setText(
        QStringLiteral("%1 %2").arg(VelLang.GetValue(TextCurrentOperator), LockSystemInfo.MakeUser));
}

TChangePassword_Form::~TChangePassword_Form() = default;

void TChangePassword_Form::Execute(QWidget *parent)
{
    TChangePassword_Form form(parent);
    form.exec();
}

void TChangePassword_Form::OkClick()
{
    QString error;
    const TPasswordChange outcome =
        ChangeOwnPassword(FDb, LockSystemInfo.MakeUser, ui->OldPassword_Edit->text(), ui->NewPassword_Edit->text(),
                          ui->RepeatNewPassword_Edit->text(), &error);
    const QString caption = VelText("ChangePassword_Form", "Caption");
    // A Failed outcome is a save failure: its error text is both logged and shown, and the dialog
    // stays open for another try.
    if (outcome == TPasswordChange::Failed) {
        DebugLog.SaveError(QStringLiteral("Password change: ") + error);
        inform(VelText("Personnel", "SaveFailed", {error}), NoticeError, caption);
        return;
    }
    // Any other outcome that is not Changed shows its own text as an error and leaves the dialog
    // open.
    if (outcome != TPasswordChange::Changed) {
        inform(VelLang.GetValue(PasswordChangeText(outcome)), NoticeError, caption);
        return;
    }
    inform(VelLang.GetValue(PasswordChangeText(outcome)), NoticeInformation, caption);
    // Only a successful change ends the dialog.
    done(ResultIgnore);
}
