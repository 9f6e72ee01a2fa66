#include "CdForm.h"
#include "ui_CdForm.h"

#include "DataModule.h"
#include "LockSystemInfo.h"
#include "ProgramFolder.h"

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

TCdForm::~TCdForm() { delete ui; }

void TCdForm::inform(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

void TCdForm::LoadConnSettings()
{
    const DbSettings settings = DbSettings::fromIni();
    ui->PageControl1->setCurrentIndex(settings.connType == 1 ? 1 : 0);
    ui->Memo_DbPath->setText(settings.dbPath);
    ui->E_ServerName->setText(settings.serverName);
    ui->E_UserName->setText(settings.userName);
    ui->E_Pass->setText(settings.password);
}

DbSettings TCdForm::FormSettings() const
{
    DbSettings settings = DbSettings::fromIni();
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
    case DbConnection::TestResult::Ok:
        return true;
    case DbConnection::TestResult::FileMissing:
        inform(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("文件不存在!"));
        return false;
    case DbConnection::TestResult::Failed:
        break;
    }
    inform(QMessageBox::Critical, QStringLiteral("Information"), QStringLiteral("Database connect failure!"));
    return false;
}

void TCdForm::BrowseClick()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), ProgramFolder::path() + QStringLiteral("DB"),
                                                        QStringLiteral("*.db (*.db);;* (*)"));
    if (chosen.isEmpty())
        return;
    if (QFileInfo(chosen).isFile())
        ui->Memo_DbPath->setText(QDir::toNativeSeparators(chosen));
    else
        inform(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("文件不存在!"));
}

void TCdForm::TestClick()
{
    if (TestConnection())
        inform(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("Database connect ok!"));
}

void TCdForm::SaveClick()
{
    if (!TestConnection())
        return;
    const DbSettings settings = FormSettings();
    QString report;
    if (dm && dm->isConnected() && !dm->SwitchDatabase(settings, &report)) {
        inform(QMessageBox::Critical, QStringLiteral("Information"), report);
        return;
    }
    QString error;
    if (!settings.save(&error)) {
        inform(QMessageBox::Critical, QStringLiteral("Information"), error);
        return;
    }
    LockSystemInfo.ConnType = static_cast<uint8_t>(settings.connType);
    if (!report.isEmpty())
        inform(QMessageBox::Information, QStringLiteral("Information"), report);
    inform(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("Save ok!"));
}
