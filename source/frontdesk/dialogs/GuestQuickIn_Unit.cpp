/*
 * The quick check-in dialog gathers up to eight room numbers, the stay dates and times, the
 * guest's name and ID, a photo, common-door and lift rights and option flags into a
 * TCheckInRequest, and passes it to CheckInService. The service reports progress back through
 * CommandNotice. When the first room already has an open stay with cards, the form switches to an
 * occupied view: the name combo becomes a fixed list of the room's card holders plus an "Add new"
 * entry, and the fields are locked. FUpdating keeps the signal handlers quiet while the form sets
 * its own values. FormShow resets the form on the first show and after each successful check-in or
 * card read.
 */
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "ui_GuestQuickIn_Unit.h"

#include "cards/dialogs/frm_waitmakecard.h"
#include "cards/dialogs/CardPromptsOf.h"
#include "cards/Lock.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/Lift_Unit.h"
#include "hotel/CardLookup.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/RoomLookup.h"
#include "hotel/StayPeriod.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/unt_browse.h"
#include "frontdesk/dialogs/unt_camera.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>

namespace {

// The longest guest name the list's editor takes (as the code field).
constexpr int TextLengthMax = 100;

// The last holder of an occupied room's list: a card for a new holder.
QString addNewItem()
{
    // found reports whether the language file has the key; an empty translation also falls back to
    // the built-in text.
    bool found = false;
    const QString text = VelLang.ReadString(QStringLiteral("GuestQuickIn_Form"), QStringLiteral("AddNew"), &found);
    return found && !text.isEmpty() ? text : QStringLiteral("Add new");
}
}

TGuestQuickIn_Form::TGuestQuickIn_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                       INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TGuestQuickIn_Form), FDb(ProgramConnection(db)), FNetwork(network)
{
    // The service has to exist before buildForm and FormCreate run, because ResetDates and
    // LockForm both call through FService.
    FService = std::make_unique<CheckInService>(FDb, encoder, FNetwork, CardPromptsOf(*this));
    // Progress notices from running commands go to CommandNotice, which updates the status panel
    // and the command buttons.
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) { CommandNotice(notice); });
    buildForm();
    FormCreate();
    applyLanguage();
}

TGuestQuickIn_Form::~TGuestQuickIn_Form() = default;

void TGuestQuickIn_Form::buildForm()
{
    ui->setupUi(this);
    // The eight spin boxes and name edits are kept in arrays, so array index i always belongs to
    // the field with tag i + 1, as RoomField and RoomChanged expect.
    se_Room = {ui->se_Room1, ui->se_Room2, ui->se_Room3, ui->se_Room4,
               ui->se_Room5, ui->se_Room6, ui->se_Room7, ui->se_Room8};
    RoomName_Edit = {ui->RoomName_Edit1, ui->RoomName_Edit2, ui->RoomName_Edit3, ui->RoomName_Edit4,
                     ui->RoomName_Edit5, ui->RoomName_Edit6, ui->RoomName_Edit7, ui->RoomName_Edit8};
    ui->E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
    ui->imgPicture->addActions({ui->atnAddJpg, ui->atnClean, ui->atnCapture, ui->atnDiagraph});

    for (int i = 0; i < 8; ++i) {
        const int tag = i + 1;
        connect(se_Room[size_t(i)], &QSpinBox::valueChanged, this, [this, tag] {
            // Values the form sets itself, in FormShow, LoadCard or RoomNameEdited, must not
            // recompute lift rights or re-run LockForm.
            if (FUpdating)
                return;
            CurrRoomEdt = se_Room[size_t(tag - 1)];
            RoomChanged(tag);
        });
        connect(RoomName_Edit[size_t(i)], &QLineEdit::textEdited, this, [this, tag] { RoomNameEdited(tag); });
        // The filter goes on both the spin box and its inner line edit, since focus and clicks
        // land on the line edit; eventFilter uses them to track CurrRoomEdt.
        se_Room[size_t(i)]->installEventFilter(this);
        if (auto *edit = se_Room[size_t(i)]->findChild<QLineEdit *>())
            edit->installEventFilter(this);
    }
    // eventFilter turns a double-click on the photo into AddPicture.
    ui->imgPicture->installEventFilter(this);
    // Tab leaves a date or time field at once instead of walking its sections
    // (the arrow keys still move between them).
    for (QDateTimeEdit *when :
         {static_cast<QDateTimeEdit *>(ui->SD_GQI_Dtp), static_cast<QDateTimeEdit *>(ui->ST_GQI_Dtp),
          static_cast<QDateTimeEdit *>(ui->ED_GQI_Dtp), static_cast<QDateTimeEdit *>(ui->ET_GQI_Dtp)}) {
        // eventFilter checks FDateTimeFields to tell whether a Tab press came from one of these
        // editors or from one of their children.
        FDateTimeFields.append(when);
        when->installEventFilter(this);
        if (auto *edit = when->findChild<QLineEdit *>())
            edit->installEventFilter(this);
    }
    connect(ui->MoreRoom_CB, &QCheckBox::toggled, this, [this] { MoreRoomToggled(); });
    connect(ui->SpinEdit4, &QSpinBox::valueChanged, this, [this] { DaysChanged(); });
    connect(ui->SD_GQI_Dtp, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(ui->ED_GQI_Dtp, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(ui->E_H_GQI, &QComboBox::activated, this, [this](int index) { GuestChosen(index); });
    connect(ui->DefaultCommondoors_CB, &QCheckBox::clicked, this, [this] { DefaultDoorsClick(); });
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, [this] { CommonDoorClick(); });
    connect(ui->Lift_Bt, &QPushButton::clicked, this, [this] { LiftClick(); });
    connect(ui->RoomList_Bt, &QPushButton::clicked, this, [this] { PickRoom(); });
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, [this] { ConfirmClick(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { CardClick(); });
    // Close is disabled while commands run, by UpdateCommandButtons.
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->atnAddJpg, &QAction::triggered, this, [this] { AddPicture(); });
    connect(ui->atnClean, &QAction::triggered, this, [this] { ClearPicture(); });
    connect(ui->atnCapture, &QAction::triggered, this, [this] { CapturePicture(); });
    connect(ui->atnDiagraph, &QAction::triggered, this, [this] { ViewPicture(); });
}

void TGuestQuickIn_Form::FormCreate()
{
    FCommonDoors = {};
    FLiftRights = {};
    const bool dataExtension = LockSystemInfo.DataExtension == 1;
    ui->CommonDoor_Bt->setVisible(dataExtension);
    ui->DefaultCommondoors_CB->setVisible(dataExtension);
    // Default common doors start checked, so the door editor button stays disabled until the box
    // is unchecked.
    ui->DefaultCommondoors_CB->setChecked(true);
    ui->CommonDoor_Bt->setEnabled(false);
    if (dataExtension) {
        ReadDefaultCommonDoors();
        // Only the first four words of the defaults are copied, because the card's door mask
        // FCommonDoors holds four.
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    ui->Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
    ui->cbDeadboltOverride->setVisible(LockSystemInfo.DeadboltOverride == 1);
    ui->Passage_CheckBox->setVisible(CheckInService::PassageModeShown());

    ResetDates();
    ui->Panel1->clear();
    // Sets which room panels are visible for the current state of the "more rooms" box.
    MoreRoomToggled();
}

void TGuestQuickIn_Form::ResetDates()
{
    // The previous flag is restored instead of being cleared, so GuestChosen can call this while
    // its own guard is already on.
    const bool updating = FUpdating;
    FUpdating = true;
    const TDefaultStay stay = FService->DefaultStay();
    ui->SD_GQI_Dtp->setDate(stay.StartDate);
    ui->ST_GQI_Dtp->setTime(stay.StartTime);
    ui->ET_GQI_Dtp->setTime(stay.EndTime);
    // While FUpdating is set, DaysChanged and DatesChanged return at once, so the days and end
    // date are both taken from the default stay and do not recompute each other.
    ui->SpinEdit4->setValue(stay.Days);
    ui->ED_GQI_Dtp->setDate(stay.EndDate);
    FUpdating = updating;
}

void TGuestQuickIn_Form::SetRooms(const QList<int> &rooms)
{
    // Without RoomExtension only four rooms are taken. For example, a list of six rooms fills
    // fields 1 to 4, and fields 5 to 8 are set to 0.
    const int limit = LockSystemInfo.RoomExtension == 1 ? 8 : 4;
    for (int i = 0; i < 8; ++i)
        se_Room[size_t(i)]->setValue(i < rooms.size() && i < limit ? rooms[i] : 0);
    // More than one room ticks the box that shows the second room panel.
    ui->MoreRoom_CB->setChecked(rooms.size() > 1);
    // Before the first show, showEvent runs FormShow itself; after that, the new rooms have to be
    // loaded here.
    if (FShown)
        FormShow();
}

int TGuestQuickIn_Form::Execute(const QList<int> &rooms, QWidget *parent)
{
    // The form uses the default connection, encoder and network.
    TGuestQuickIn_Form form(parent);
    form.SetRooms(rooms);
    return form.exec();
}

void TGuestQuickIn_Form::showEvent(QShowEvent *event)
{
    TranslatedDialog::showEvent(event);
    // FShown lets FormShow run only on the first show; later shows keep the form's state.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TGuestQuickIn_Form::FormShow()
{
    // The whole reset runs with the guard on, so filling in the room names and the combo fires no
    // room or date handlers.
    FUpdating = true;
    RefreshRoomNames();
    ui->GuestCode_Edit->clear();
    FReadCommonDoor = true;
    // Clearing the current holder and the card list leaves the occupied view, so ConfirmClick
    // sends the typed name again.
    CurrentGuest.reset();
    FRoomCards.clear();
    // A combo that cannot be edited means the occupied view was showing.
    if (!ui->E_H_GQI->isEditable()) {
        // Back from the occupied view: a new stay again.
        ui->E_H_GQI->clear();
        ui->E_H_GQI->setEditable(true);
        ui->E_H_GQI->setInsertPolicy(QComboBox::NoInsert);
        ui->E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
        ui->DefaultCommondoors_CB->setChecked(true);
        ui->CommonDoor_Bt->setEnabled(false);
    }
    // The form is unlocked first; ShowOccupiedRoom locks it again if room 1 has an open stay with
    // cards.
    LockForm(false);
    try {
        // Only the first room is checked for an open stay.
        if (FService->RoomHasOpenStay(se_Room[0]->value()))
            ShowOccupiedRoom(se_Room[0]->value());
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
    FUpdating = false;
    // With the room given (opened from the grid) the receptionist types the
    // guest's name first; a room already occupied shows its holder locked.
    if (se_Room[0]->value() != 0) {
        if (ui->E_H_GQI->isEnabled())
            ui->E_H_GQI->setFocus();
        else if (ui->SpinEdit4->isEnabled())
            ui->SpinEdit4->setFocus();
    }
}

void TGuestQuickIn_Form::LockForm(bool locked)
{
    for (QAction *action : {ui->atnAddJpg, ui->atnClean})
        action->setEnabled(!locked);
    ui->atnCapture->setEnabled(!locked);
    for (QSpinBox *room : se_Room)
        room->setEnabled(!locked);
    for (QLineEdit *name : RoomName_Edit)
        name->setEnabled(!locked);
    ui->RoomList_Bt->setEnabled(!locked);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->MoreRoom_CB, ui->SD_GQI_Dtp, ui->ST_GQI_Dtp, ui->ED_GQI_Dtp,
                                                       ui->ET_GQI_Dtp, ui->SpinEdit4, ui->GuestCode_Edit,
                                                       ui->cbDeadboltOverride, ui->DefaultCommondoors_CB})
        w->setEnabled(!locked);
    // The occupied view disables the offline and passage options, unchecks the default doors and
    // enables the door button, so the holder's doors can be viewed.
    if (locked) {
        ui->CB_eO_GQI->setEnabled(false);
        ui->Passage_CheckBox->setEnabled(false);
        ui->DefaultCommondoors_CB->setChecked(false);
        ui->CommonDoor_Bt->setEnabled(true);
        return;
    }
    // When unlocked, the offline and passage options are offered only if the service allows them
    // for the entered rooms; otherwise they are also unchecked, so a disabled option is never sent
    // as checked.
    const bool offline = FService->StandAloneOptionsOffered(EnteredRooms());
    ui->CB_eO_GQI->setEnabled(offline);
    ui->Passage_CheckBox->setEnabled(offline);
    if (!offline) {
        ui->CB_eO_GQI->setChecked(false);
        ui->Passage_CheckBox->setChecked(false);
    }
}

void TGuestQuickIn_Form::ShowOccupiedRoom(int room)
{
    // A room with an open stay but no guest cards stays a new stay.
    FRoomCards = CardLookup(FDb).LoadRoomGuestCards(room);
    if (FRoomCards.isEmpty())
        return;
    // FReadCommonDoor is handed to the common door editor; it is false while an existing holder is
    // shown and true for a new one.
    FReadCommonDoor = false;
    ui->E_H_GQI->clear();
    ui->E_H_GQI->setEditable(false);
    for (const TGuestInfo &card : std::as_const(FRoomCards))
        ui->E_H_GQI->addItem(card.CardHolder);
    // The holders come first and "Add new" last, so index FRoomCards.size() is the new-holder
    // entry; GuestChosen relies on this order.
    ui->E_H_GQI->addItem(addNewItem());
    // For example, with three cards, indices 0 to 2 are holders and 3 is "Add new", and index 2,
    // the last holder, is shown.
    ui->E_H_GQI->setCurrentIndex(int(FRoomCards.size()) - 1);
    LoadCard(FRoomCards.last());
    LockForm(true);
}

void TGuestQuickIn_Form::LoadCard(const TGuestInfo &card)
{
    const bool updating = FUpdating;
    FUpdating = true;
    CurrentGuest = card;
    const auto [start, end] = CheckInService::EnteredStay(card);
    ui->SD_GQI_Dtp->setDate(start.date());
    ui->ST_GQI_Dtp->setTime(start.time());
    ui->ED_GQI_Dtp->setDate(end.date());
    ui->ET_GQI_Dtp->setTime(end.time());
    // The number of days is recomputed from the stay's dates, not read from the card.
    ui->SpinEdit4->setValue(StayPeriod::days(start.date(), end.date()));
    ui->GuestCode_Edit->setText(card.guestid);
    FPicture = card.Picture;
    QPixmap photo;
    // Bytes that do not decode only clear the label; they stay in FPicture and still go into the
    // request.
    if (!FPicture.isEmpty() && photo.loadFromData(FPicture))
        ui->imgPicture->setPixmap(photo.scaled(ui->imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        ui->imgPicture->clear();
    ui->cbDeadboltOverride->setChecked(card.rDeadboltoverride);
    ui->CB_eO_GQI->setChecked(card.rOverride);
    ui->Passage_CheckBox->setChecked(card.rPasswordmode);
    // A further key of this holder opens the holder's doors.
    FCommonDoors = CommonDoorMask::fromTextOrEmpty(card.Commondoors);
    FUpdating = updating;
}

void TGuestQuickIn_Form::GuestChosen(int index)
{
    // Only the occupied view reacts; in a new stay, choosing from the typed name's list is
    // ignored, and -1 means nothing is selected.
    if (ui->E_H_GQI->isEditable() || index < 0)
        return;
    if (index < FRoomCards.size()) {
        LoadCard(FRoomCards[index]);
        LockForm(true);
        return;
    }
    // "Add new": a key for a new holder of the open stay.
    FUpdating = true;
    ui->E_H_GQI->setEditable(true);
    ui->E_H_GQI->setInsertPolicy(QComboBox::NoInsert);
    ui->E_H_GQI->lineEdit()->setMaxLength(TextLengthMax);
    ui->E_H_GQI->clearEditText();
    CurrentGuest.reset();
    FReadCommonDoor = true;
    ClearPicture();
    ResetDates();
    ui->GuestCode_Edit->clear();
    LockForm(false);
    // The locked view had unchecked the default doors, and LockForm(false) does not restore them,
    // so they are reset here.
    ui->DefaultCommondoors_CB->setChecked(true);
    ui->CommonDoor_Bt->setEnabled(false);
    if (LockSystemInfo.DataExtension == 1) {
        ReadDefaultCommonDoors();
        std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
    }
    // Deadbolt override starts checked whenever the lock system has the feature.
    ui->cbDeadboltOverride->setChecked(LockSystemInfo.DeadboltOverride == 1);
    ui->CB_eO_GQI->setChecked(false);
    ui->Passage_CheckBox->setChecked(false);
    FUpdating = false;
    // The room is already known, so input continues at the number of days.
    ui->SpinEdit4->setFocus();
}

QList<int> TGuestQuickIn_Form::EnteredRooms() const
{
    TCheckInRequest request;
    for (size_t i = 0; i < 8; ++i)
        request.Rooms[i] = se_Room[i]->value();
    request.MoreRooms = ui->MoreRoom_CB->isChecked();
    // CountedRooms decides which of the eight fields count, using the MoreRooms flag.
    return CheckInService::CountedRooms(request);
}

// tag is 1-based and must be from 1 to 8.
int TGuestQuickIn_Form::RoomField(int tag) const { return se_Room[size_t(tag - 1)]->value(); }

void TGuestQuickIn_Form::ConfirmClick()
{
    TCheckInRequest request;
    for (size_t i = 0; i < 8; ++i)
        request.Rooms[i] = se_Room[i]->value();
    request.MoreRooms = ui->MoreRoom_CB->isChecked();
    request.CheckInDate = ui->SD_GQI_Dtp->date();
    request.CheckInTime = ui->ST_GQI_Dtp->time();
    request.CheckOutDate = ui->ED_GQI_Dtp->date();
    request.CheckOutTime = ui->ET_GQI_Dtp->time();
    // In the occupied view the holder's stored name is sent, because the combo then shows a list
    // entry rather than typed text.
    request.GuestName = CurrentGuest ? CurrentGuest->CardHolder : ui->E_H_GQI->currentText();
    request.GuestId = ui->GuestCode_Edit->text();
    request.Picture = FPicture;
    request.Override = ui->CB_eO_GQI->isChecked();
    request.PassageMode = ui->Passage_CheckBox->isChecked();
    request.DeadboltOverride = ui->cbDeadboltOverride->isChecked();
    request.AutoCommonDoors = ui->DefaultCommondoors_CB->isChecked();
    request.CommonDoors = FCommonDoors;
    // Lift rights are resolved against the first room only.
    request.LiftRights = FService->CardLiftRights(FLiftRights, request.Rooms[0]);

    const TCheckInResult result = FService->CheckIn(request);
    // CheckIn may leave commands running, and the buttons stay disabled until they finish.
    UpdateCommandButtons();
    // After success, FormShow resets the form; if room 1 now has an open stay with cards, it opens
    // in the occupied view.
    if (result.ok())
        FormShow();
    else if (result.status == TCheckInStatus::NoRoom)
        se_Room[0]->setFocus();
}

void TGuestQuickIn_Form::RoomChanged(int tag)
{
    // Only the first room decides lift rights; on a database error the previous rights are kept.
    if (tag == 1) {
        try {
            FLiftRights = FService->LiftRightsForFirstRoom(FLiftRights, RoomField(1));
        } catch (const DbError &) {
        }
    }
    RefreshRoomNames();
    // A changed room re-evaluates whether the offline and passage options are offered.
    LockForm(false);
}

void TGuestQuickIn_Form::RoomNameEdited(int tag)
{
    int room = 0;
    try {
        // If the lookup fails, the spin box keeps its value.
        room = RoomLookup(FDb).GetRoomByRoomStr(RoomName_Edit[size_t(tag - 1)]->text());
    } catch (const DbError &) {
        return;
    }
    // The name being typed stays as typed.
    FUpdating = true;
    // Without the guard, valueChanged would run RoomChanged, whose RefreshRoomNames rewrites every
    // name edit, including this one.
    se_Room[size_t(tag - 1)]->setValue(room);
    FUpdating = false;
    CurrRoomEdt = se_Room[size_t(tag - 1)];
    if (tag == 1)
        FLiftRights = FService->LiftRightsForFirstRoom(FLiftRights, room);
}

void TGuestQuickIn_Form::RefreshRoomNames()
{
    try {
        RoomLookup rooms(FDb);
        // One lookup serves all eight fields; if an error stops it partway, the remaining names
        // keep their old text.
        for (size_t i = 0; i < 8; ++i)
            RoomName_Edit[i]->setText(rooms.GetRoomStrById(se_Room[i]->value()));
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
}

void TGuestQuickIn_Form::MoreRoomToggled()
{
    const bool more = ui->MoreRoom_CB->isChecked();
    ui->RoomPanel2->setVisible(more);
    // Fields 5 to 8 appear only with "more rooms" and RoomExtension; otherwise the spacer takes
    // their place.
    const bool eight = more && LockSystemInfo.RoomExtension == 1;
    ui->RoomPanel5->setVisible(eight);
    ui->SpacerPanel->setVisible(!eight);
    // Skipped while the form is setting values itself.
    if (!FUpdating)
        LockForm(false);
}

void TGuestQuickIn_Form::DaysChanged()
{
    if (FUpdating)
        return;
    FUpdating = true;
    // The start date stays fixed; StayPeriod::endDate moves the end date to match the days.
    ui->ED_GQI_Dtp->setDate(StayPeriod::endDate(ui->SD_GQI_Dtp->date(), ui->SpinEdit4->value()));
    FUpdating = false;
}

void TGuestQuickIn_Form::DatesChanged()
{
    if (FUpdating)
        return;
    FUpdating = true;
    // The guard stops the resulting valueChanged from moving the end date back through
    // DaysChanged.
    ui->SpinEdit4->setValue(StayPeriod::days(ui->SD_GQI_Dtp->date(), ui->ED_GQI_Dtp->date()));
    FUpdating = false;
}

void TGuestQuickIn_Form::PickRoom()
{
    // The target is the room field that was last focused or clicked, as tracked by eventFilter.
    QSpinBox *target = CurrRoomEdt;
    const int room = TRoomList_Form::PickRoom(this, FDb);
    if (!target || room <= 0)
        return;
    // A missing or non-numeric Tag property gives 0, so the picked room is dropped.
    const int tag = target->property("Tag").toInt();
    if (tag < 1 || tag > 8)
        return;
    target->setValue(room);
    // As Enter in the field: on to the next room field shown.
    for (int next = tag; next < 8; ++next) {
        if (se_Room[size_t(next)]->isVisibleTo(this)) {
            se_Room[size_t(next)]->setFocus();
            CurrRoomEdt = se_Room[size_t(next)];
            break;
        }
    }
}

void TGuestQuickIn_Form::CommonDoorClick()
{
    // For an existing holder, the editor starts from the holder's stored doors; whatever the
    // editor leaves always replaces FCommonDoors.
    std::array<quint16, 4> doors =
        CurrentGuest ? CommonDoorMask::fromTextOrEmpty(CurrentGuest->Commondoors) : FCommonDoors;
    TCommonDoor_Form::EditCardDoors(this, doors, FReadCommonDoor, FDb);
    FCommonDoors = doors;
}

void TGuestQuickIn_Form::DefaultDoorsClick()
{
    if (!ui->DefaultCommondoors_CB->isChecked()) {
        ui->CommonDoor_Bt->setEnabled(true);
        return;
    }
    ui->CommonDoor_Bt->setEnabled(false);
    ReadDefaultCommonDoors();
    // Rechecking the default doors discards any doors edited by hand.
    std::copy_n(DefaultCommonDoors.begin(), 4, FCommonDoors.begin());
}

void TGuestQuickIn_Form::LiftClick()
{
    // The editor starts from the rights recomputed for room 1; if it is cancelled, FLiftRights is
    // left unchanged.
    TLiftRights rights = FService->LiftRightsForFirstRoom(FLiftRights, RoomField(1));
    if (TLift_Form::EditLiftRights(this, rights))
        FLiftRights = rights;
}

bool TGuestQuickIn_Form::ReadCard() { return TCheckCardForm::Execute(this); }

void TGuestQuickIn_Form::CardClick()
{
    // After a card is read, the form is reset through FormShow.
    if (ReadCard())
        FormShow();
}

void TGuestQuickIn_Form::AddPicture()
{
    // A double-click on the photo also arrives here, so this check keeps the locked view from
    // changing the picture.
    if (!ui->atnAddJpg->isEnabled())
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("*.JPG (*.jpg *.JPG);;*.BMP (*.bmp *.BMP)"));
    if (!fileName.isEmpty())
        LoadPictureFile(fileName);
}

void TGuestQuickIn_Form::LoadPictureFile(const QString &fileName)
{
    const QImage image(fileName);
    // A file that does not load leaves the current picture in place.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // Whatever the file's format, FPicture is re-encoded as JPEG, so a BMP is stored as JPEG
    // bytes.
    QBuffer buffer(&FPicture);
    FPicture.clear();
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    ui->imgPicture->setPixmap(
        QPixmap::fromImage(image).scaled(ui->imgPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TGuestQuickIn_Form::ClearPicture()
{
    FPicture.clear();
    ui->imgPicture->clear();
}

void TGuestQuickIn_Form::CapturePicture()
{
    // An empty file name means no photo was taken.
    const QString fileName = Tfrm_camera::TakePhoto(this);
    if (!fileName.isEmpty())
        LoadPictureFile(fileName);
}

void TGuestQuickIn_Form::ViewPicture()
{
    if (!FPicture.isEmpty())
        Tfrm_photobrowse::ShowPhoto(this, FPicture);
}

void TGuestQuickIn_Form::CommandNotice(const TNetworkCommandNotice &notice)
{
    // An empty progress text leaves the panel as it was.
    const QString text = FService->progressText(notice);
    if (!text.isEmpty())
        ui->Panel1->setText(text);
    UpdateCommandButtons();
    // Batch results open in their own dialog, but only if there are any.
    if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty())
        Tfrm_waitmakecard::ShowBatchResults(this, notice.results);
}

void TGuestQuickIn_Form::UpdateCommandButtons()
{
    // Confirm, Close and card reading all stay disabled while any command runs.
    const bool idle = FService->commandsRunning() == 0;
    ui->Confirm_Bt->setEnabled(idle);
    ui->Close_Bt->setEnabled(idle);
    ui->BitBtn1->setEnabled(idle);
}

void TGuestQuickIn_Form::keyPressEvent(QKeyEvent *event)
{
    // F2 opens the room list for the current room field.
    if (event->key() == Qt::Key_F2) {
        PickRoom();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *focus = focusWidget();
        // Enter in a room field moves to the next visible, enabled room field; from the last one,
        // it falls through to the general handling below.
        for (int i = 0; i < 8; ++i) {
            if (focus && (focus == se_Room[size_t(i)] || se_Room[size_t(i)]->isAncestorOf(focus))) {
                for (int next = i + 1; next < 8; ++next) {
                    if (se_Room[size_t(next)]->isVisibleTo(this) && se_Room[size_t(next)]->isEnabled()) {
                        se_Room[size_t(next)]->setFocus();
                        return;
                    }
                }
                break;
            }
        }
        // Enter on a button clicks it; anywhere else it moves focus on like Tab instead of
        // triggering the dialog's default button.
        if (auto *pushed = qobject_cast<QPushButton *>(focus)) {
            pushed->click();
            return;
        }
        focusNextChild();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

bool TGuestQuickIn_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->imgPicture && event->type() == QEvent::MouseButtonDblClick) {
        AddPicture();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const auto *widget = qobject_cast<QWidget *>(watched);
        // Tab moves forward and Shift+Tab (Backtab) moves back out of a date or time field.
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && widget
            && std::any_of(FDateTimeFields.cbegin(), FDateTimeFields.cend(), [widget](const QDateTimeEdit *when) {
                   return when == widget || when->isAncestorOf(widget);
               })) {
            focusNextPrevChild(key == Qt::Key_Tab
                               && !(static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        for (QSpinBox *room : se_Room) {
            // A focus or press on a room field, or on one of its children, marks that field
            // current for F2 and the room list; selecting its text is deferred with a zero timer,
            // so it runs after the event has been handled.
            if (watched == room || room->isAncestorOf(qobject_cast<QWidget *>(watched))) {
                CurrRoomEdt = room;
                QTimer::singleShot(0, room, &QSpinBox::selectAll);
                break;
            }
        }
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TGuestQuickIn_Form::done(int result)
{
    // Nothing the command worker still reports may reach a closed window.
    FService->Detach();
    TranslatedDialog::done(result);
}
