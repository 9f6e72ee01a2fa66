/*
 * A logon dialog that lists the operators from OperatorLogon, shows the chosen operator's photo
 * and checks the typed password. The constructor fills the list; showEvent then selects the
 * starting operator and loads the photo. Ok_BtClick either records the operator and accepts, or
 * reports the refusal and keeps the dialog open.
 */
#include "core/dialogs/LogonForm.h"
#include "ui_LogonForm.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"

#include <QCloseEvent>
#include <QPixmap>

#include <algorithm>

TLogonForm::TLogonForm(QSqlDatabase db, QWidget *parent, const QString &operatorId)
    : TranslatedDialog(parent), ui(std::make_unique<Ui::TLogonForm>()), FLogon(db), FOperatorId(operatorId)
{
    ui->setupUi(this);
    QString error;
    ui->SystemLogin_Code->addItems(FLogon.operatorIds(&error));
    if (!error.isEmpty())
        DebugLog.SaveError(QStringLiteral("The operator list could not be read: ") + error);
    // Connected after the list is filled, so filling it does not load a photo during construction.
    connect(ui->SystemLogin_Code, &QComboBox::currentIndexChanged, this, &TLogonForm::SystemLogin_CodeChange);
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &TLogonForm::Ok_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TLogonForm::Close_BtClick);
    InitDataForLogon(db, VelLang);
    applyLanguage();
}

TLogonForm::~TLogonForm() = default;

void TLogonForm::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    if (ui->SystemLogin_Code->count() > 0) {
        // findText gives -1 when the operator is not listed, which std::max turns into the first
        // entry.
        ui->SystemLogin_Code->setCurrentIndex(std::max(0, ui->SystemLogin_Code->findText(FOperatorId)));
        // Called directly because setCurrentIndex emits no change when the index is already the
        // one asked for.
        SystemLogin_CodeChange();
        ui->SystemLogin_Pas->setFocus();
    }
}

void TLogonForm::closeEvent(QCloseEvent *event)
{
    RequestApplicationEnd();
    TranslatedDialog::closeEvent(event);
}

void TLogonForm::SystemLogin_CodeChange()
{
    QPixmap picture;
    const QByteArray photo = FLogon.photo(ui->SystemLogin_Code->currentText());
    // An operator without a photo, or whose data is not a readable image, gets an empty picture.
    if (photo.isEmpty() || !picture.loadFromData(photo))
        ui->imgPicture->clear();
    else
        ui->imgPicture->setPixmap(picture);
}

void TLogonForm::Ok_BtClick()
{
    const OperatorLogon::Result result =
        FLogon.verify(ui->SystemLogin_Code->currentText(), ui->SystemLogin_Pas->text());
    if (result.accepted()) {
        SetLoggedOnOperator(result.logonOperator, LockSystemInfo);
        accept();
        return;
    }
    QString text = VelLang.GetValue(TextLogonRefused);
    // Only a failed read adds its reason and a log entry; a plain refusal shows the language text
    // alone.
    if (result.status == OperatorLogon::Status::Failed) {
        DebugLog.SaveError(QStringLiteral("Logon: the operator table could not be read: ") + result.error);
        text += QLatin1Char('\n') + result.error;
    }
    inform(text, NoticeError);
    // Selecting the password lets the operator type the next try over it.
    ui->SystemLogin_Pas->selectAll();
    ui->SystemLogin_Pas->setFocus();
}

void TLogonForm::Close_BtClick()
{
    RequestApplicationEnd();
    reject();
}
