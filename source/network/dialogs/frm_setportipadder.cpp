/*
 * Lets the user set the lock server's address, switch network locks on or off and mark this
 * computer as the local lock server. Each time the dialog is shown, the widgets are refilled from
 * the stored settings. UpdateEnabled keeps the address field editable only while network locks are
 * on and the local-server box is clear. Ticking the local-server box swaps the typed address for
 * the fixed local address and restores it when cleared. OK validates, saves and reloads the
 * settings, then tries the connection through the remote module. Closing the dialog any other way
 * ends the application.
 */
#include "network/dialogs/frm_setportipadder.h"
#include "ui_frm_setportipadder.h"

#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"
#include "network/NetworkSettings.h"
#include "network/dm_rmt.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Looks the key up in the dialog's language section and falls back to the built-in text when the
// key is missing or its value is empty.
QString text(const char *key, const char *fallback)
{
    bool found = false;
    const QString value = VelLang.ReadString(QStringLiteral("frm_setportipadder"), QLatin1String(key), &found);
    return found && !value.isEmpty() ? value : QString::fromUtf8(fallback);
}
}

QString ConnectFailedText() { return text("ConnectFailed", "wrong 1 Server connect failed,please reset"); }

QString ConnectFailedCaption() { return text("ConnectFailedCaption", "wrong"); }

Tfrm_setportipadder::Tfrm_setportipadder(Tdmrmt &module, QWidget *parent)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_setportipadder), FModule(module)
{
    ui->setupUi(this);
    edt_ipadder = ui->edt_ipadder;
    chk_networklock = ui->chk_networklock;
    chk_localserver = ui->chk_localserver;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;

    connect(chk_networklock, &QCheckBox::clicked, this, &Tfrm_setportipadder::NetworkLockClick);
    connect(chk_localserver, &QCheckBox::clicked, this, &Tfrm_setportipadder::LocalServerClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_setportipadder::OkClick);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_setportipadder::reject);

    applyLanguage();
    chk_networklock->setChecked(LockSystemInfo.NetWorkLock == 1);
    NetworkSettings::Reload();
    // Centres the dialog on the primary screen's usable area; it stays where it was when there is
    // no primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tfrm_setportipadder::~Tfrm_setportipadder() = default;

void Tfrm_setportipadder::showEvent(QShowEvent *event)
{
    edt_ipadder->setText(LockSystemInfo.ServerIp);
    // Remembering the stored address here means that ticking and then clearing the local-server
    // box right away brings that address back.
    FTmpServerIp = LockSystemInfo.ServerIp;
    chk_localserver->setChecked(LockSystemInfo.LocalServer != 0);
    chk_networklock->setChecked(LockSystemInfo.NetWorkLock == 1);
    UpdateEnabled();
    TranslatedDialog::showEvent(event);
}

void Tfrm_setportipadder::UpdateEnabled()
{
    // Network on and local server off leaves the field editable; local server on disables it while
    // it shows the local address; network off disables both widgets.
    const bool network = chk_networklock->isChecked();
    edt_ipadder->setEnabled(network && !chk_localserver->isChecked());
    chk_localserver->setEnabled(network);
}

void Tfrm_setportipadder::NetworkLockClick() { UpdateEnabled(); }

void Tfrm_setportipadder::LocalServerClick()
{
    if (chk_localserver->isChecked()) {
        // Whatever was typed is saved before it is overwritten, so clearing the box restores the
        // user's text rather than the stored one.
        FTmpServerIp = edt_ipadder->text();
        edt_ipadder->setText(QLatin1String(NetworkSettings::LocalServerIp));
    } else {
        edt_ipadder->setText(FTmpServerIp);
    }
    UpdateEnabled();
}

void Tfrm_setportipadder::OkClick()
{
    const QString address = edt_ipadder->text().trimmed();
    const bool network = chk_networklock->isChecked();
    const bool valid = NetworkSettings::IsValidServerAddress(address);
    // An unusable address is refused only with network locks on; otherwise it is just not saved.
    if (!valid && network) {
        inform(VelLang.GetValue(TextInvalidAddress), NoticeInformation);
        edt_ipadder->setFocus();
        edt_ipadder->selectAll();
        return;
    }
    QString error;
    // With network locks off an unusable address is left as the file has it.
    if (!NetworkSettings::Save(valid ? address : QString(), network, chk_localserver->isChecked(), &error)) {
        // The error text filled in by Save is shown as it is, and the dialog stays open.
        inform(error);
        return;
    }
    // With network locks off, no connection is tried and the dialog closes at once.
    if (!network) {
        NetworkSettings::Reload();
        accept();
        return;
    }
    NetworkSettings::Reload();
    if (FModule.OpenServer(address).done()) {
        accept();
        return;
    }
    // On failure the dialog stays open for another try; focus goes back to the address only when
    // the field is editable.
    inform(ConnectFailedText(), NoticeWarning, ConnectFailedCaption());
    if (!chk_localserver->isChecked())
        edt_ipadder->setFocus();
}

void Tfrm_setportipadder::reject()
{
    // The end of the application is requested before the base reject runs, so Close, Esc and the
    // close box all end the program.
    RequestApplicationEnd();
    TranslatedDialog::reject();
}
