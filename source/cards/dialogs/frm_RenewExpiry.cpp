/*
 * Renews card expiry in a batch driven by one single-shot timer. Start arms the timer, and each
 * timeout either runs one CardRenewalService step or, while FWaitingRom holds the last card's
 * number, polls until that card leaves the encoder. Settings are read from the widgets on every
 * step, and those widgets are disabled while running, so they cannot change in the middle of a
 * batch. Service notices update the message line. The close paths refuse while busy() and detach
 * the service before the window goes.
 */
#include "cards/dialogs/frm_RenewExpiry.h"
#include "ui_frm_RenewExpiry.h"

#include "cards/dialogs/frm_AcceptList.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "hotel/StayPeriod.h"

#include <QCloseEvent>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItem>

namespace {

constexpr int NextCardMs = 300;      // looking for a card on the encoder
constexpr int RemovalPollMs = 200;   // waiting for the card handled to leave
// Pause after the handled card has left, before RunStep looks for the next one.
constexpr int AfterRemovalMs = 500;

}

Tfrm_RenewExpiry::Tfrm_RenewExpiry(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                   INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_RenewExpiry), FDb(ProgramConnection(db)),
      FService(FDb, encoder, network)
{
    ui->setupUi(this);
    // Single-shot, so each step arms the next one itself and no timeout arrives while a step or
    // its modal question is running.
    FTimer.setSingleShot(true);
    FService.setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    // Painted at once: the card is written before the window gets its turn again.
    FService.setWritingHandler([this](const TRenewalStep &) {
        ui->labelMessage->setText(RenewalTexts::text("Encoding"));
        ui->labelMessage->repaint();
    });
    // Each renewal kind becomes a checkable item that carries its type in UserRole. Settings
    // collects the types of the checked items.
    for (const TRenewalKind &kind : RenewalKinds()) {
        auto *item = new QListWidgetItem(RenewalTexts::text(kind.key), ui->cklAcceptedType);
        item->setData(Qt::UserRole, kind.type);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Cards expiring before the default renewal window's start date are renewed to its end date.
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::Renewal, QDateTime::currentDateTime());
    ui->dtpExpiryBefore->setDate(period.start.date());
    ui->dtpNewExpiryDate->setDate(period.end.date());
    connect(ui->btnStart, &QPushButton::clicked, this, &Tfrm_RenewExpiry::Start);
    connect(ui->btnStop, &QPushButton::clicked, this, &Tfrm_RenewExpiry::Stop);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnAcceptList, &QPushButton::clicked, this, &Tfrm_RenewExpiry::AcceptListClick);
    applyLanguage();
    // Starts idle: settings and Start are enabled, and Stop is disabled.
    SetRunning(false);
}

// The service is detached on every way out: close, reject and destruction.
Tfrm_RenewExpiry::~Tfrm_RenewExpiry() { FService.Detach(); }

void Tfrm_RenewExpiry::Execute(QWidget *parent)
{
    Tfrm_RenewExpiry form(parent);
    form.exec();
}

TRenewalSettings Tfrm_RenewExpiry::Settings() const
{
    TRenewalSettings settings;
    for (int i = 0; i < ui->cklAcceptedType->count(); ++i) {
        const QListWidgetItem *item = ui->cklAcceptedType->item(i);
        if (item->checkState() == Qt::Checked)
            settings.acceptedTypes << item->data(Qt::UserRole).toInt();
    }
    settings.expiryBefore = ui->dtpExpiryBefore->date();
    settings.newExpiry = ui->dtpNewExpiryDate->date();
    // Option 1 sets passage and option 2 removes it. If neither is checked, passage is left
    // unchanged.
    settings.passage = ui->rgpPassageOption1->isChecked()   ? TRenewalPassage::Set
                       : ui->rgpPassageOption2->isChecked() ? TRenewalPassage::Remove
                                                            : TRenewalPassage::Unchanged;
    return settings;
}

void Tfrm_RenewExpiry::SetRunning(bool running)
{
    FRunning = running;
    // All settings and Start are locked while running. Close also waits for background commands,
    // as busy() shows.
    for (QWidget *setting :
         std::initializer_list<QWidget *>{ui->cklAcceptedType, ui->dtpExpiryBefore, ui->dtpNewExpiryDate,
                                          ui->rgpPassageOption, ui->cbxAutoConfirm, ui->btnStart})
        setting->setEnabled(!running);
    ui->btnStop->setEnabled(running);
    ui->btnClose->setEnabled(!busy());
}

void Tfrm_RenewExpiry::Start()
{
    // A second Start while running does nothing, so no second step cycle begins.
    if (FRunning)
        return;
    SetRunning(true);
    ui->labelMessage->clear();
    FWaitingRom.clear();
    // Dropping earlier timeout connections keeps exactly one handler, however often Start follows
    // Stop.
    disconnect(&FTimer, nullptr, this, nullptr);
    // An empty FWaitingRom means the window is looking for a new card. Otherwise it polls for the
    // last card's removal.
    connect(&FTimer, &QTimer::timeout, this, [this] { FWaitingRom.isEmpty() ? RunStep() : WaitForRemoval(); });
    // With a delay of 0 the first step runs as soon as the event loop resumes.
    FTimer.start(0);
}

void Tfrm_RenewExpiry::Stop()
{
    // If RunStep is inside a question when Stop is pressed, it sees FRunning false afterwards and
    // does not arm the timer again.
    FTimer.stop();
    SetRunning(false);
}

// One card: the timer is idle while it is handled, so a question or a
// message box cannot start another step.
void Tfrm_RenewExpiry::RunStep()
{
    if (!FRunning)
        return;
    // The function is left empty when auto-confirm is checked. Otherwise each due card is put to
    // the operator as a yes/no question.
    std::function<bool(const TRenewalStep &)> confirm;
    if (!ui->cbxAutoConfirm->isChecked())
        confirm = [this](const TRenewalStep &due) {
            return ask(CardRenewalService::ConfirmText(due), NoticeQuestion | NoticeYesNo,
                       RenewalTexts::text("ConfirmCaption"));
        };
    const TRenewalStep step = FService.Step(Settings(), confirm);
    ShowStep(step);
    // Stop may have been pressed during a question or an error box. In that case the timer stays
    // idle.
    if (!FRunning)
        return;
    // If there is no card, the window polls again after NextCardMs with nothing to wait for.
    if (step.status == TRenewalStatus::NoCard) {
        FTimer.start(NextCardMs);
        return;
    }
    // Whatever became of it, the card is handled once: the next step waits for another.
    FWaitingRom = step.rom;
    // Only a renewed card's message is cleared when the card leaves. A failure's text stays until
    // the next step.
    FClearOnRemoval = step.renewed();
    FTimer.start(RemovalPollMs);
}

void Tfrm_RenewExpiry::WaitForRemoval()
{
    if (!FRunning)
        return;
    // While the same card is still on the encoder, polling continues, so that card is never
    // handled twice.
    if (FService.CardOnEncoder(FWaitingRom)) {
        FTimer.start(RemovalPollMs);
        return;
    }
    FWaitingRom.clear();
    if (FClearOnRemoval)
        ui->labelMessage->clear();
    FTimer.start(AfterRemovalMs);
}

void Tfrm_RenewExpiry::ShowStep(const TRenewalStep &step)
{
    // The text is kept so that later progress notices are appended to it instead of replacing it.
    FStepText = CardRenewalService::StepText(step);
    ui->labelMessage->setText(FStepText);
    // Failures also raise an error box. They are never added to the renewed list.
    if (step.status == TRenewalStatus::Failed || step.status == TRenewalStatus::DatabaseFailed) {
        inform(FStepText, NoticeError);
        return;
    }
    if (!step.renewed())
        return;
    ui->labelLastCard->setText(RenewalTexts::text("LastCard") + step.rom);
    // Each renewed card is appended to the list, selected and scrolled into view.
    auto *item = new QTreeWidgetItem(ui->lsvRenewList, {step.rom, step.title, step.holder});
    ui->lsvRenewList->setCurrentItem(item);
    ui->lsvRenewList->scrollToItem(item);
}

void Tfrm_RenewExpiry::CommandNotice(const TNetworkCommandNotice &notice)
{
    const QString progress = FService.progressText(notice);
    if (!progress.isEmpty())
        ui->labelMessage->setText(FStepText.isEmpty() ? progress : FStepText + u'\n' + progress);
    // Close stays disabled until background commands finish, even after Stop.
    ui->btnClose->setEnabled(!busy());
}

void Tfrm_RenewExpiry::AcceptListClick()
{
    // Shows the accept list for the currently checked kinds and expiry date, whether or not a
    // batch is running.
    Tfrm_AcceptList::ShowList(this, FDb, Settings().acceptedTypes, ui->dtpExpiryBefore->date());
}

void Tfrm_RenewExpiry::closeEvent(QCloseEvent *event)
{
    // A running batch or a lock command still running keeps the window open.
    if (busy()) {
        event->ignore();
        return;
    }
    FService.Detach();
    TranslatedDialog::closeEvent(event);
}

void Tfrm_RenewExpiry::reject()
{
    // Escape and other rejects are ignored while busy, just as closeEvent ignores a close.
    if (busy())
        return;
    FService.Detach();
    TranslatedDialog::reject();
}
