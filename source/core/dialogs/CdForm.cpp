/*
 * Wires the buttons and fills the fields from the stored settings. Test and Save share
 * TestConnection, which builds settings from the fields and turns the test result into a message.
 * Save hands settings.save a callback that switches the live data module; a failure inside it is
 * kept in report and switchFailed, so the message shown is the switch's own. After a successful
 * switch the dialog keeps the operator who was logged on before and accepts.
 */
#include "core/dialogs/CdForm.h"
#include "ui_CdForm.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/ProgramFolder.h"
#include "core/dialogs/MessageBoxes.h"

#include <QFileDialog>
#include <QFileInfo>

TCdForm::TCdForm(QWidget *parent) : TranslatedDialog(parent), ui(new Ui::TCdForm)
{
    ui->setupUi(this);
    connect(ui->btnBrowse, &QToolButton::clicked, this, &TCdForm::BrowseClick);
    connect(ui->btnTest, &QPushButton::clicked, this, &TCdForm::TestClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TCdForm::SaveClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    LoadConnSettings();
    applyLanguage();
}

TCdForm::~TCdForm() = default;

QString TCdForm::Text(const char *key, const QVariantList &args) { return VelText("CdForm", key, args); }

bool TCdForm::ask(const QString &question, int noticeFlags, const QString &caption)
{
    // Always asked as yes/no, with No preselected.
    return AskBox(this, question, noticeFlags | NoticeYesNo, caption, QMessageBox::No);
}

void TCdForm::LoadConnSettings()
{
    const DbSettings settings = DbSettings::fromIni();
    // Any ConnType other than 1 shows the SQLite page.
    ui->PageControl1->setCurrentIndex(settings.connType == 1 ? 1 : 0);
    ui->Memo_DbPath->setText(settings.dbPath);
    ui->E_ServerName->setText(settings.serverName);
    ui->E_UserName->setText(settings.userName);
    ui->E_Pass->setText(settings.password);
}

DbSettings TCdForm::FormSettings() const
{
    // Starts from the stored settings, so values the dialog has no field for keep their stored
    // values; the password alone is not trimmed.
    DbSettings settings = DbSettings::fromIni();
    // The page index is the ConnType: page 0 SQLite, page 1 PostgreSQL.
    settings.connType = ui->PageControl1->currentIndex();
    settings.dbPath = ui->Memo_DbPath->text().trimmed();
    settings.serverName = ui->E_ServerName->text().trimmed();
    settings.userName = ui->E_UserName->text().trimmed();
    settings.password = ui->E_Pass->text();
    return settings;
}

bool TCdForm::TestConnection()
{
    switch (DbConnection::TestConnection(FormSettings())) {
    case DbConnection::TestResult::Ok: return true;
    case DbConnection::TestResult::FileMissing:
        inform(Text("FileMissing"), NoticeInformation, Text("FileMissingCaption"));
        return false;
    // Failed falls through to the common failure message below.
    case DbConnection::TestResult::Failed: break;
    }
    inform(Text("ConnectFailed"), NoticeError, Text("InformationCaption"));
    return false;
}

void TCdForm::BrowseClick()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), ProgramFolder::path() + QStringLiteral("DB"), Text("FileFilter"));
    if (chosen.isEmpty())
        return;
    // A chosen path that is not a regular file is refused with the missing-file message.
    if (QFileInfo(chosen).isFile())
        ui->Memo_DbPath->setText(QDir::toNativeSeparators(chosen));
    else
        inform(Text("FileMissing"), NoticeInformation, Text("FileMissingCaption"));
}

void TCdForm::TestClick()
{
    if (TestConnection())
        inform(Text("ConnectOk"), NoticeInformation, Text("InformationCaption"));
}

void TCdForm::SaveClick()
{
    // Settings that fail the test are never stored.
    if (!TestConnection())
        return;
    const DbSettings settings = FormSettings();
    // Without a connected data module, after a failed start, there is nothing to move; only the
    // files are written.
    const bool switching = dm && dm->isConnected();
    QString report;
    bool switchFailed = false;
    TOperatorRecheck operatorCheck;
    // The program moves only once both files name the new database.
    const auto moveProgram = [&](QString *error) {
        if (!switching)
            return true;
        // The switch's questions go through ask, so tests can answer them.
        const auto consent = [this](const QString &question) { return ask(question, NoticeQuestion, {}); };
        switchFailed = !dm->SwitchDatabase(settings, TSwitchKind::OtherDatabase, &report, consent, &operatorCheck);
        if (switchFailed && error)
            *error = report;
        return !switchFailed;
    };
    QString error;
    if (!settings.save(&error, moveProgram)) {
        // A failed switch shows its own report; any other failure shows the save error inside the
        // NotSaved text.
        inform(switchFailed ? report : Text("NotSaved", {error}), NoticeError, Text("InformationCaption"));
        return;
    }
    // The running program's ConnType follows only after the save succeeded.
    LockSystemInfo.ConnType = static_cast<uint8_t>(settings.connType);
    // The switch's report, when it gave one, is shown before the general success message.
    if (!report.isEmpty())
        inform(report, NoticeInformation, Text("InformationCaption"));
    inform(Text("SaveOk"), NoticeInformation, Text("InformationCaption"));
    if (!switching)
        return;
    // Its operators are its own: whoever works on it logs on to it first.
    FSwitched = true;
    // SwitchDatabase filled operatorCheck; its operatorId is the name the opener offers at the
    // logon on the new database.
    FOperatorBefore = operatorCheck.operatorId;
    inform(Text("LogOnAfterSwitch"), NoticeInformation, Text("InformationCaption"));
    accept();
}
