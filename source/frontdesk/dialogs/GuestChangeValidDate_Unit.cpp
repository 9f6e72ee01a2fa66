/*
 * Extends a guest card's stay through TStayExtension. The form reads the card on the encoder,
 * shows its details and a proposed end, passes each end the operator edits to the extension, and
 * writes the card again, then reads it back. FFilling keeps the form's own filling of the end
 * editors from reaching the extension.
 */
#include "frontdesk/dialogs/GuestChangeValidDate_Unit.h"
#include "ui_GuestChangeValidDate_Unit.h"

#include "cards/EncoderMessages.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QPushButton>
#include <QTimer>

// FExtension is built from FDb, which works because FDb is declared before it in the class and so
// is initialised first.
TGuestChangeValidDate_Form::TGuestChangeValidDate_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                                       INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TGuestChangeValidDate_Form), FDb(ProgramConnection(db)),
      FExtension(FDb, encoder, network)
{
    ui->setupUi(this);
    connect(ui->ReadCard_Bt, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::ReadCard);
    connect(ui->btnMakeCard, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::WriteCard);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->GuestLeaveDate, &QDateEdit::dateChanged, this, &TGuestChangeValidDate_Form::EndChanged);
    connect(ui->GuestLeaveTime, &QTimeEdit::timeChanged, this, &TGuestChangeValidDate_Form::EndChanged);
    applyLanguage();
    // Clearing the fields first also leaves the write button disabled until a card has been read.
    ClearFields();
}

TGuestChangeValidDate_Form::~TGuestChangeValidDate_Form() = default;

void TGuestChangeValidDate_Form::Execute(QWidget *parent, const QSqlDatabase &db)
{
    TGuestChangeValidDate_Form form(parent, db);
    form.exec();
}

void TGuestChangeValidDate_Form::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    // Only the first show triggers a read. Hiding and showing the window again does not read the
    // card again.
    if (FShown)
        return;
    FShown = true;
    // Read once the window is on screen, so a failure's box has its owner.
    QTimer::singleShot(0, this, &TGuestChangeValidDate_Form::ReadCard);
}

void TGuestChangeValidDate_Form::ClearFields()
{
    for (QLineEdit *edit : {ui->Rom_Edit, ui->CardType_Edit, ui->CardHolder_Edit, ui->RoomNo_Edit, ui->Building_Edit,
                            ui->Floor_Edit, ui->StartTime_Edit, ui->EndTime_Edit})
        edit->clear();
    ui->btnMakeCard->setEnabled(false);
}

void TGuestChangeValidDate_Form::ReadCard()
{
    // While this flag is set, setting the date and then the time does not send SetEnd a value made
    // of the new date and the old time.
    FFilling = true;
    ClearFields();
    try {
        const int code = FExtension.Read();
        // A code of 1 means the card was read. Any other code is shown as the encoder's message
        // with the fields left empty.
        if (code != 1) {
            inform(EncoderResultText(code), NoticeError);
        } else if (FExtension.info()) {
            const TShowCardInfo &shown = FExtension.shown();
            ui->Rom_Edit->setText(shown.CardNumber);
            ui->CardType_Edit->setText(shown.CardType);
            ui->CardHolder_Edit->setText(shown.GuestName);
            ui->RoomNo_Edit->setText(shown.RoomName);
            ui->Building_Edit->setText(shown.Building);
            ui->Floor_Edit->setText(shown.Floor);
            ui->StartTime_Edit->setText(SqlDate::toText(FExtension.info()->StartTime));
            ui->EndTime_Edit->setText(SqlDate::toText(FExtension.EnteredEnd()));
            const QDateTime proposed = FExtension.ProposedEnd();
            // An invalid proposal leaves the end editors as they were.
            if (proposed.isValid()) {
                ui->GuestLeaveDate->setDate(proposed.date());
                ui->GuestLeaveTime->setTime(proposed.time());
            }
        }
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // Writing needs a card read into info() and a non-empty card number.
    ui->btnMakeCard->setEnabled(FExtension.info() && !ui->Rom_Edit->text().trimmed().isEmpty());
    FFilling = false;
}

void TGuestChangeValidDate_Form::EndChanged()
{
    // Every edit the operator makes to the date or the time sends the combined end to the
    // extension.
    if (!FFilling)
        FExtension.SetEnd(QDateTime(ui->GuestLeaveDate->date(), ui->GuestLeaveTime->time()));
}

void TGuestChangeValidDate_Form::WriteCard()
{
    QString refusal;
    const int result = FExtension.Write(refusal);
    // A refusal stops before any result is shown, and the card is not read again.
    if (!refusal.isEmpty()) {
        inform(refusal, NoticeInformation);
        return;
    }
    // A different card on the encoder gets its own notice, with "-16" added to the caption, and
    // the card is not read again.
    if (result == TCard::OtherCardOnEncoder) {
        inform(VelLang.GetValue(TextOtherCardOnEncoder), NoticeInformation,
               VelLang.GetValue(TextNoticeCaption) + QStringLiteral("-16"));
        return;
    }
    inform(result == 1 ? EncoderResultText(1) : FExtension.ResultText(result),
           result == 1 ? NoticeInformation : NoticeError);
    // Reading again makes the fields show what the card now holds.
    ReadCard();
}
