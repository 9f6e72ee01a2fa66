/*
 * Reads the card on the encoder through TCardModification, shows its fields and hands each
 * operator edit back to TCardModification before writing the card again. While ReadCard fills the
 * form, FDistrictIsVerify is set, and every change handler checks it so that filled values are not
 * sent back as edits. The first read is queued from the first show. Each write that is not
 * refused, and is not stopped by another card on the encoder, reads the card again so the form
 * shows what the card now holds.
 */
#include "cards/dialogs/frm_ModifyCard.h"
#include "ui_frm_ModifyCard.h"

#include "cards/EncoderMessages.h"
#include "hotel/CardType.h"
#include "hotel/StayPeriod.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

Tfrm_ModifyCard::Tfrm_ModifyCard(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                 INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_ModifyCard), FDb(ProgramConnection(db)), FModify(FDb, encoder, network)
{
    ui->setupUi(this);
    // Kept in arrays so that position i in each matches the i-th building, floor and district
    // entry sent to TCardModification.
    FBuildings = {ui->se_Buiding1, ui->se_Buiding2, ui->se_Buiding3, ui->se_Buiding4};
    FFloors = {ui->se_Floor1, ui->se_Floor2, ui->se_Floor3, ui->se_Floor4};
    FDistricts = {ui->seDistrict1, ui->seDistrict2, ui->seDistrict3, ui->seDistrict4};
    connect(ui->ReadCard_Bt, &QPushButton::clicked, this, &Tfrm_ModifyCard::ReadCard);
    connect(ui->btnMakeCard, &QPushButton::clicked, this, &Tfrm_ModifyCard::WriteCard);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->GuestLeaveDate, &QDateEdit::dateChanged, this, &Tfrm_ModifyCard::EndChanged);
    connect(ui->GuestLeaveTime, &QTimeEdit::timeChanged, this, &Tfrm_ModifyCard::EndChanged);
    // The daily window end and the districts go straight to TCardModification; each handler is
    // silent while ReadCard fills the form.
    connect(ui->dtpEndTimeTable, &QTimeEdit::timeChanged, this, [this](const QTime &end) {
        if (!FDistrictIsVerify)
            FModify.SetWindowEnd(end);
    });
    for (QSpinBox *district : FDistricts)
        connect(district, &QSpinBox::valueChanged, this, [this] {
            if (!FDistrictIsVerify)
                FModify.SetDistricts(
                    {FDistricts[0]->value(), FDistricts[1]->value(), FDistricts[2]->value(), FDistricts[3]->value()});
        });
    for (QComboBox *building : FBuildings)
        connect(building, &QComboBox::currentIndexChanged, this, &Tfrm_ModifyCard::BuildingsChanged);
    for (QComboBox *floor : FFloors)
        connect(floor, &QComboBox::currentIndexChanged, this, &Tfrm_ModifyCard::FloorsChanged);
    ui->plArea->setVisible(false);
    applyLanguage();
    // ClearFields leaves the write button disabled until a card with a number has been read.
    ClearFields();
}

Tfrm_ModifyCard::~Tfrm_ModifyCard() = default;

void Tfrm_ModifyCard::Execute(QWidget *parent)
{
    Tfrm_ModifyCard form(parent);
    form.exec();
}

void Tfrm_ModifyCard::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    // Only the first show reads the card; a later show keeps what is on screen.
    if (FShown)
        return;
    FShown = true;
    // Read once the window is on screen, so a failure's box has its owner.
    QTimer::singleShot(0, this, &Tfrm_ModifyCard::ReadCard);
}

void Tfrm_ModifyCard::ClearFields()
{
    for (QLineEdit *edit : {ui->Rom_Edit, ui->CardType_Edit, ui->RoomNo_Edit, ui->StartTime_Edit, ui->CardHolder_Edit,
                            ui->TS_Building_Dtp})
        edit->clear();
    for (QComboBox *combo : FBuildings)
        combo->clear();
    for (QComboBox *combo : FFloors)
        combo->clear();
    // Only the first building and floor boxes stay visible; ApplyPanels shows more by card type.
    for (int i = 1; i < 4; ++i) {
        FBuildings[size_t(i)]->setVisible(false);
        FFloors[size_t(i)]->setVisible(false);
    }
    ui->plTime->setVisible(false);
    ui->Pl2->setVisible(false);
    ui->plEndDateTime->setVisible(true);
    ui->btnMakeCard->setEnabled(false);
}

void Tfrm_ModifyCard::ReadCard()
{
    // The flag covers ClearFields too, because clearing the combo boxes emits index changes that
    // would otherwise reach TCardModification.
    FDistrictIsVerify = true;
    ClearFields();
    try {
        const int code = FModify.Read();
        // Any code but 1 is an encoder failure shown as its text; a success with no card info
        // shows nothing.
        if (code != 1)
            inform(EncoderResultText(code), NoticeError);
        else if (FModify.info())
            ShowCard();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // Writing is allowed only when card info exists and the card number field is not blank,
    // whatever the read code was.
    ui->btnMakeCard->setEnabled(FModify.info() && !ui->Rom_Edit->text().trimmed().isEmpty());
    FDistrictIsVerify = false;
}

void Tfrm_ModifyCard::ShowCard()
{
    const TGuestInfo &card = *FModify.info();
    const TShowCardInfo &shown = FModify.shown();
    ui->Rom_Edit->setText(shown.CardNumber);
    ui->CardHolder_Edit->setText(shown.GuestName);
    const int type = FModify.cardType();
    const QDateTime end = StayPeriod::shownEnd(FModify.ShownEnd(), QDate::currentDate());
    ui->GuestLeaveDate->setDate(end.date());
    ui->GuestLeaveTime->setTime(end.time());
    ui->RoomNo_Edit->setText(shown.RoomName);
    ui->CardType_Edit->setText(shown.CardType);
    ui->StartTime_Edit->setText(shown.CheckInDateTime);

    for (size_t i = 0; i < 4; ++i) {
        // Each box gets the full building list; a name that is not found (findText gives -1)
        // selects the first entry through max with 0.
        FBuildings[i]->addItems(FModify.buildingNames());
        const int at = FBuildings[i]->findText(card.xBuilding.BuildingName[i]);
        FBuildings[i]->setCurrentIndex(std::max(at, 0));
        for (const TCardModification::TFloorChoice &floor : FModify.floorChoices())
            FFloors[i]->addItem(floor.name);
        FFloors[i]->setCurrentIndex(FModify.FloorPosition(int(i)));
        // Districts are forced into 1..250, so a stored 0 shows as 1 and 300 as 250.
        FDistricts[i]->setValue(std::clamp(card.AreaNumber[i], 1, 250));
    }
    // A time card shows its input date and time in place of the end date panel.
    if (type == ctTime) {
        ui->plEndDateTime->setVisible(false);
        ui->plTime->setVisible(true);
        ui->edtInputDate->setDate(card.InputDateTime.date());
        ui->edtInputTime->setTime(card.InputDateTime.time());
    }
    ApplyPanels(type);
    ui->TS_Building_Dtp->setText(card.timebegtable.toString(QStringLiteral("HH:mm")));
    // With no valid window end, 23:59 is shown; the flag keeps this from being sent as an edit.
    ui->dtpEndTimeTable->setTime(card.timeendtable.isValid() ? card.timeendtable : QTime(23, 59));
}

void Tfrm_ModifyCard::ApplyPanels(int cardType)
{
    // The first buildingChoices and floorChoices boxes are shown: 2 shows boxes 0 and 1 and hides
    // 2 and 3. Only the first box of each row follows the editable and emptied flags.
    const TModifyPanels panels = TCardModification::PanelsOf(cardType);
    ui->Pl2->setVisible(panels.timeWindow);
    for (int i = 0; i < 4; ++i) {
        FBuildings[size_t(i)]->setVisible(i < panels.buildingChoices);
        FFloors[size_t(i)]->setVisible(i < panels.floorChoices);
    }
    ui->se_Buiding1->setEnabled(panels.buildingsEditable);
    ui->se_Floor1->setEnabled(panels.floorsEditable);
    if (panels.buildingsEmptied)
        ui->se_Buiding1->clear();
    if (panels.floorsEmptied)
        ui->se_Floor1->clear();
}

void Tfrm_ModifyCard::EndChanged()
{
    if (!FDistrictIsVerify)
        FModify.SetEnd(QDateTime(ui->GuestLeaveDate->date(), ui->GuestLeaveTime->time()));
}

void Tfrm_ModifyCard::BuildingsChanged()
{
    if (FDistrictIsVerify)
        return;
    try {
        // All four names are sent each time, including those of hidden boxes.
        FModify.SetBuildings({FBuildings[0]->currentText(), FBuildings[1]->currentText(), FBuildings[2]->currentText(),
                              FBuildings[3]->currentText()});
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

void Tfrm_ModifyCard::FloorsChanged()
{
    if (!FDistrictIsVerify)
        FModify.SetFloors({FFloors[0]->currentIndex(), FFloors[1]->currentIndex(), FFloors[2]->currentIndex(),
                           FFloors[3]->currentIndex()});
}

void Tfrm_ModifyCard::WriteCard()
{
    QString refusal;
    const int result = FModify.Write(refusal);
    // A non-empty refusal is shown as information and the form is left as it is, without reading
    // the card again.
    if (!refusal.isEmpty()) {
        inform(refusal, NoticeInformation);
        return;
    }
    // Another card on the encoder gets its own warning with the caption suffixed "-16", and the
    // card is not read again.
    if (result == TCard::OtherCardOnEncoder) {
        inform(VelLang.GetValue(TextOtherCardOnEncoder), NoticeWarning,
               VelLang.GetValue(TextNoticeCaption) + QStringLiteral("-16"));
        return;
    }
    // Only result 1 counts as success; other codes get their text from TCardModification and are
    // shown as errors before the card is read again.
    inform(result == 1 ? EncoderResultText(1) : FModify.ResultText(result),
           result == 1 ? NoticeInformation : NoticeError);
    ReadCard();
}
