/*
 * Shows what the card on the encoder holds and cancels it through a CardCheckService that the
 * window owns. The constructor sends the service's confirmations and notices to the window's ask
 * and inform, and its network progress to CommandNotice, which writes the status panel and may
 * list batch results. Each read first clears every field, then fills the fields only when the
 * service reports code 1. While the service has commands running, Register, Close, Esc and the
 * close box do nothing. The destructor, closeEvent and reject detach the service.
 */
#include "cards/dialogs/CheckCard_Unit.h"
#include "ui_CheckCard_Unit.h"

#include "cards/dialogs/frm_waitmakecard.h"
#include "cards/dialogs/Lift_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

// The service and its progress handler exist before buildForm connects any button.
// FBuildingCaption is taken after applyLanguage, so it holds Label8's translated text before
// FormCreate's ClearFields writes that caption back.
TCheckCardForm::TCheckCardForm(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                               INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TCheckCardForm), FDb(ProgramConnection(db))
{
    TCardCancelPrompts prompts;
    prompts.confirmCancel = [this](const QString &text) { return ask(text); };
    prompts.confirmGuestCard = [this](const QString &text) { return ask(text); };
    prompts.inform = [this](const QString &text, int icon) { inform(text, icon); };
    FService = std::make_unique<CardCheckService>(FDb, encoder, network, prompts);
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    buildForm();
    applyLanguage();
    FBuildingCaption = ui->Label8->text();
    FormCreate();
}

// Detach also runs when the form is destroyed without passing through closeEvent or reject.
TCheckCardForm::~TCheckCardForm() { FService->Detach(); }

// Uses the default connection, encoder and network; true when at least one card was cancelled
// while the dialog was open.
bool TCheckCardForm::Execute(QWidget *parent)
{
    TCheckCardForm form(parent);
    form.exec();
    return form.cancelledCards() > 0;
}

void TCheckCardForm::buildForm()
{
    ui->setupUi(this);
    // Kept as an array so ShowView can check the radio whose index equals view.OverrideChoice and
    // ClearFields can uncheck both.
    FOverrideChoices = {ui->Override_RG0, ui->Override_RG1};
    // They show the card's state; the operator cannot change it.
    for (QWidget *shown :
         std::initializer_list<QWidget *>{ui->cbOverride, ui->cbDeadboltOverride, ui->cbPassage, ui->Override_RG0,
                                          ui->Override_RG1, ui->TS_Building_Dtp, ui->TE_Building_Dtp})
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(ui->ReadCard_Bt, &QPushButton::clicked, this, &TCheckCardForm::ReadCardClick);
    connect(ui->Register_Bt, &QPushButton::clicked, this, &TCheckCardForm::RegisterClick);
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TCheckCardForm::CommonDoorClick);
    connect(ui->btnLiftVerify, &QPushButton::clicked, this, &TCheckCardForm::LiftVerifyClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QWidget::close);
}

void TCheckCardForm::FormCreate()
{
    // Each control appears only when its lock system option equals 1.
    ui->CommonDoor_Bt->setVisible(LockSystemInfo.DataExtension == 1);
    ui->btnLiftVerify->setVisible(LockSystemInfo.Lift == 1);
    ui->cbPassage->setVisible(LockSystemInfo.enNormalOPen == 1);
    ClearFields();
}

void TCheckCardForm::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    // FShown limits the automatic read to the first show; later shows of the same form do not read
    // again.
    if (FShown)
        return;
    FShown = true;
    // Lift visibility is set again, taking LockSystemInfo.Lift as it is when the window first
    // appears.
    ui->btnLiftVerify->setVisible(LockSystemInfo.Lift == 1);
    // Read once the window is on screen, so a failure's box has its owner.
    QTimer::singleShot(0, this, &TCheckCardForm::ReadCardClick);
}

// Resets every shown value: empty texts, unchecked boxes, a whole-day window of 00:00:00 to
// 23:59:59 that is hidden, and the designed building caption. FCommonDoors is zeroed, so the door
// window never shows an earlier card's doors. The door and lift buttons stay disabled until a read
// succeeds.
void TCheckCardForm::ClearFields()
{
    for (QLineEdit *edit : {ui->Rom_Edit, ui->CardType_Edit, ui->CardHolder_Edit, ui->RoomNo_Edit, ui->Edit_RoomName,
                            ui->Building_Edit, ui->Floor_Edit, ui->StartTime_Edit, ui->EndTime_Edit})
        edit->clear();
    for (QRadioButton *choice : FOverrideChoices)
        choice->setChecked(false);
    for (QCheckBox *box : {ui->cbOverride, ui->cbDeadboltOverride, ui->cbPassage})
        box->setChecked(false);
    ui->TS_Building_Dtp->setTime(QTime(0, 0, 0));
    ui->TE_Building_Dtp->setTime(QTime(23, 59, 59));
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->TS_Building_Dtp, ui->TE_Building_Dtp, ui->Label23, ui->Label26})
        w->setVisible(false);
    ui->Label8->setText(FBuildingCaption);
    FCommonDoors = {};
    ui->CommonDoor_Bt->setEnabled(false);
    ui->btnLiftVerify->setEnabled(false);
    UpdateButtons();
}

// A BuildingLabel of 0 keeps the designed caption; any other value is a language text number. An
// OverrideChoice of 0 or 1 checks that radio, and any other value, such as -1, leaves both
// unchecked. The common-door button needs both the card's options and a registered shared door
// window.
void TCheckCardForm::ShowView(const TCardCheckView &view)
{
    ui->Rom_Edit->setText(view.Rom);
    ui->CardHolder_Edit->setText(view.CardHolder);
    ui->CardType_Edit->setText(view.CardTypeText);
    ui->RoomNo_Edit->setText(view.RoomNumbers);
    ui->Edit_RoomName->setText(view.RoomNames);
    ui->Building_Edit->setText(view.Building);
    ui->Floor_Edit->setText(view.Floor);
    ui->StartTime_Edit->setText(view.StartTime);
    ui->EndTime_Edit->setText(view.EndTime);
    ui->Label8->setText(view.BuildingLabel != 0 ? VelLang.GetValue(view.BuildingLabel) : FBuildingCaption);
    ui->cbOverride->setChecked(view.Override);
    ui->cbDeadboltOverride->setChecked(view.DeadboltOverride);
    ui->cbPassage->setChecked(view.Passage);
    for (int i = 0; i < 2; ++i)
        FOverrideChoices[size_t(i)]->setChecked(view.OverrideChoice == i);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->TS_Building_Dtp, ui->TE_Building_Dtp, ui->Label23, ui->Label26})
        w->setVisible(view.ShowTimeWindow);
    ui->TS_Building_Dtp->setTime(view.WindowStart);
    ui->TE_Building_Dtp->setTime(view.WindowEnd);
    FCommonDoors = view.CommonDoors;
    ui->CommonDoor_Bt->setEnabled(view.CardOptions && bool(SharedWindows().cardCommonDoors));
    ui->btnLiftVerify->setEnabled(view.CardOptions);
}

void TCheckCardForm::ReadCardClick()
{
    // Clearing first means a failed read (any code but 1) leaves the form empty rather than
    // showing the previous card.
    ClearFields();
    const TCardCheckView view = FService->ReadCard();
    if (view.code == 1)
        ShowView(view);
    // Register is enabled only when the service now has a shown ROM and no command is running.
    UpdateButtons();
}

void TCheckCardForm::RegisterClick()
{
    if (busy())
        return;
    // Close is disabled for the duration of the cancel call; UpdateButtons at the end enables it
    // again once nothing is running.
    ui->Close_Bt->setEnabled(false);
    const TCardCancelResult result = FService->CancelCard();
    if (result.erased) {
        ++FCancelled;
        // The card is read again so the form shows its state after the erase.
        ReadCardClick();
        // Queued deletes take the panel first; the done text is shown only when no command is
        // still running.
        if (result.queued > 0)
            ui->Panel1->setText(CardCheckTexts::text("DeletesQueued"));
        else if (FService->commandsRunning() == 0)
            ui->Panel1->setText(VelLang.GetValue(TextDone) + u' ');
    }
    UpdateButtons();
}

void TCheckCardForm::CommonDoorClick()
{
    // Shown only: the card keeps the doors it carries.
    std::array<quint16, 4> doors = FCommonDoors;
    // Nothing happens without a registered shared door window; ShowView keeps the button disabled
    // in that case too.
    if (SharedWindows().cardCommonDoors)
        SharedWindows().cardCommonDoors(this, doors, false);
}

void TCheckCardForm::LiftVerifyClick() { TLift_Form::ShowCardLiftRights(this); }

void TCheckCardForm::CommandNotice(const TNetworkCommandNotice &notice)
{
    // An empty progress text leaves the panel as it is.
    const QString text = FService->progressText(notice);
    if (!text.isEmpty())
        ui->Panel1->setText(text);
    // Buttons are refreshed on every notice because the number of running commands may have
    // changed with it.
    UpdateButtons();
    // Only a batch-results notice that carries results opens the waiting-card window's result
    // list.
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty())
        Tfrm_waitmakecard::ShowBatchResults(this, notice.results);
}

// Busy means at least one running command; this gates Register, Close, Esc and the close box.
bool TCheckCardForm::busy() const { return FService->commandsRunning() > 0; }

void TCheckCardForm::UpdateButtons()
{
    const bool idle = !busy();
    ui->Close_Bt->setEnabled(idle);
    ui->Register_Bt->setEnabled(idle && !FService->shownRom().isEmpty());
}

void TCheckCardForm::closeEvent(QCloseEvent *event)
{
    // A delete still running reports here; the dialog waits for its end.
    if (busy()) {
        event->ignore();
        return;
    }
    FService->Detach();
    TranslatedDialog::closeEvent(event);
}

void TCheckCardForm::reject()
{
    // Returning without the base call keeps the dialog open while a command runs.
    if (busy())
        return;
    FService->Detach();
    TranslatedDialog::reject();
}
