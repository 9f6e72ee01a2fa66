/*
 * Makes fail-safe cards for one room and a staff holder through a FailSafeCardService member whose
 * prompts go to this window. The constructor fills in default dates from the fail-safe stay
 * window, the staff list and the default common doors, and puts any database error in the status
 * panel instead of failing. Request gathers the form into a TFailSafeRequest for Make; RoomEntered
 * refreshes the room's card count and name after a room change, a make or a card check. The close
 * button and the close box both go through CloseClick, which may open a loss report first. done
 * detaches the service on every close.
 */
#include "cards/dialogs/FailSafeCard_Unit.h"
#include "ui_FailSafeCard_Unit.h"

#include "cards/dialogs/CardPromptsOf.h"
#include "cards/CardRecords.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/Lift_Unit.h"
#include "cards/dialogs/MakeCard_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "hotel/CardType.h"
#include "hotel/GroupRights.h"
#include "hotel/StayPeriod.h"
#include "hotel/RoomLookup.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"

#include <QKeyEvent>
#include <QPushButton>

// FDb is declared before FService, so the service receives an initialised connection; its prompts
// call back into this window, which owns it.
TFailSafeCard_Form::TFailSafeCard_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                       INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TFailSafeCard_Form), FDb(ProgramConnection(db)),
      FService(FDb, encoder, network, CardPromptsOf(*this))
{
    ui->setupUi(this);
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::FailSafeCard, QDateTime::currentDateTime());
    ui->DateTimePicker_StartDate->setDate(period.start.date());
    ui->DateTimePicker_StartTime->setTime(period.start.time());
    ui->DateTimePicker_EndDate->setDate(period.end.date());
    ui->DateTimePicker_EndTime->setTime(period.end.time());
    // A failed staff read leaves the holder list empty and shows the error.
    try {
        ui->ComboBox_Staffer->addItems(StafferNames(FDb));
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
    ReadDefaultCommonDoors();
    // FCommonDoors starts as the first four default doors, the same copy the automatic-doors box
    // makes when it is checked.
    std::copy_n(DefaultCommonDoors.begin(), FCommonDoors.size(), FCommonDoors.begin());
    ui->cbDeadboltOverride->setChecked(LockSystemInfo.DeadboltOverride == 1);
    // The panel is set on every notice, so an empty progress text clears it.
    FService.setProgressHandler(
        [this](const TNetworkCommandNotice &notice) { ui->Panel1->setText(FService.progressText(notice)); });

    connect(ui->SpinEdit_Room, &QSpinBox::valueChanged, this, &TFailSafeCard_Form::RoomEntered);
    // Checking the automatic box disables manual door editing and resets FCommonDoors to the
    // current defaults. Unchecking it enables the door button only when a shared door window
    // exists, and keeps the doors as they were.
    connect(ui->DefaultCommondoors_CB, &QCheckBox::toggled, this, [this](bool automatic) {
        ui->CommonDoor_Bt->setEnabled(!automatic && bool(SharedWindows().cardCommonDoors));
        if (automatic) {
            ReadDefaultCommonDoors();
            std::copy_n(DefaultCommonDoors.begin(), FCommonDoors.size(), FCommonDoors.begin());
        }
    });
    connect(ui->CommonDoor_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::CommonDoorClick);
    connect(ui->Lift_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::LiftClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFailSafeCard_Form::ReadCardClick);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::ConfirmClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::CloseClick);
    connect(ui->BitBtn_SelectRoom, &QPushButton::clicked, this, &TFailSafeCard_Form::SelectRoomClick);
    connect(ui->SpeedButton_Staffer, &QPushButton::clicked, this, &TFailSafeCard_Form::StafferClick);
    ui->BitBtn_SelectRoom->setEnabled(bool(SharedWindows().pickRoom));
    // Editing staff needs the operator group's Staffer right and a registered staff window;
    // missing rights or a read error leave the button disabled.
    bool mayEditStaff = false;
    try {
        const std::optional<TGroupRights> rights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
        mayEditStaff = rights && rights->allows(Db::Groups::Staffer);
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
    ui->SpeedButton_Staffer->setEnabled(mayEditStaff && bool(SharedWindows().editStaff));
    // The door button stays disabled until the automatic box is toggled off.
    ui->CommonDoor_Bt->setEnabled(false);
    applyLanguage();
    ApplySettings();
}

TFailSafeCard_Form::~TFailSafeCard_Form() = default;

void TFailSafeCard_Form::Execute(QWidget *parent, int room)
{
    TFailSafeCard_Form form(parent);
    // setValue signals valueChanged only when the room differs from the current value, and only
    // then does RoomEntered fill in the count and name before the window opens.
    form.SetRoom(room);
    form.exec();
}

void TFailSafeCard_Form::SetRoom(int room)
{
    // 0 or a negative room leaves the field as it is; QSpinBox clamps a positive room to its
    // range.
    if (room > 0)
        ui->SpinEdit_Room->setValue(room);
}

void TFailSafeCard_Form::ApplySettings()
{
    ui->Passage_CheckBox->setVisible(LockSystemInfo.enNormalOPen == 1);
    const bool doors = LockSystemInfo.DataExtension == 1;
    ui->DefaultCommondoors_CB->setVisible(doors);
    ui->CommonDoor_Bt->setVisible(doors);
    ui->Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
}

// Passage counts only while its box is visible, so a checked box hidden by enNormalOPen sends
// false. The doors and lift rights come from the stored copies, not from widgets.
TFailSafeRequest TFailSafeCard_Form::Request() const
{
    TFailSafeRequest request;
    request.room = ui->SpinEdit_Room->value();
    request.holder = ui->ComboBox_Staffer->currentText();
    request.startDate = ui->DateTimePicker_StartDate->date();
    request.startTime = ui->DateTimePicker_StartTime->time();
    request.endDate = ui->DateTimePicker_EndDate->date();
    request.endTime = ui->DateTimePicker_EndTime->time();
    request.override = ui->CB_eO_GQI->isChecked();
    request.passage = ui->Passage_CheckBox->isVisible() && ui->Passage_CheckBox->isChecked();
    request.deadbolt = ui->cbDeadboltOverride->isChecked();
    request.autoCommonDoors = ui->DefaultCommondoors_CB->isChecked();
    request.commonDoors = FCommonDoors;
    request.liftRights = FLiftRights;
    return request;
}

void TFailSafeCard_Form::RoomEntered()
{
    const int room = ui->SpinEdit_Room->value();
    // If CardCount throws, the name is not updated either; both keep their old text and the panel
    // shows the error.
    try {
        ui->Edit_CardCount->setText(QString::number(FService.CardCount(room)));
        ui->Edit_RoomName->setText(FService.RoomName(room));
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
}

void TFailSafeCard_Form::ConfirmClick()
{
    // Clearing first leaves only this make's notices in the panel; RoomEntered then shows the new
    // card count.
    ui->Panel1->clear();
    FService.Make(Request());
    RoomEntered();
}

void TFailSafeCard_Form::CommonDoorClick()
{
    if (SharedWindows().cardCommonDoors)
        SharedWindows().cardCommonDoors(this, FCommonDoors, true);
}

void TFailSafeCard_Form::LiftClick()
{
    // The first row starts as the room's own building and floor.
    int building = 0, floor = 0;
    // After a lookup error, building and floor stay 0, so the first row becomes building 0, floors
    // 0 to 0.
    try {
        RoomLookup(FDb).GetRoomBuildingFloor(ui->SpinEdit_Room->value(), building, floor);
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
    // Only row 0 (words 0-2) is replaced; rows 1-3 keep the rights last accepted. A room in
    // building 2 on floor 5 gives words 2, 5, 5. A cancelled edit leaves FLiftRights unchanged.
    TLiftRights rights = FLiftRights;
    rights[0] = quint16(building);
    rights[1] = rights[2] = quint16(floor);
    if (TLift_Form::EditLiftRights(this, rights))
        FLiftRights = rights;
}

void TFailSafeCard_Form::ReadCardClick()
{
    // The room is refreshed whatever Execute returns, since a cancelled card may change its card
    // count.
    TCheckCardForm::Execute(this);
    RoomEntered();
}

void TFailSafeCard_Form::SelectRoomClick()
{
    if (!SharedWindows().pickRoom)
        return;
    // Also reached with F2; a result of 0 or less means nothing was picked and leaves the room.
    if (const int room = SharedWindows().pickRoom(this, FDb); room > 0)
        ui->SpinEdit_Room->setValue(room);
}

void TFailSafeCard_Form::StafferClick()
{
    if (!SharedWindows().editStaff)
        return;
    SharedWindows().editStaff(this);
    // The holder list takes the staff as they are now, keeping the choice
    // or the name typed.
    const QString holder = ui->ComboBox_Staffer->currentText();
    try {
        const QStringList names = StafferNames(FDb);
        ui->ComboBox_Staffer->clear();
        ui->ComboBox_Staffer->addItems(names);
        // A holder still listed is selected again by its index. A typed name that is no longer
        // listed is put back as edit text. A blank holder selects the first name, or nothing when
        // the list is empty.
        const int kept = int(names.indexOf(holder));
        if (kept < 0 && !holder.trimmed().isEmpty())
            ui->ComboBox_Staffer->setEditText(holder);
        else
            ui->ComboBox_Staffer->setCurrentIndex(kept >= 0 ? kept : (names.isEmpty() ? -1 : 0));
    } catch (const DbError &e) {
        ui->Panel1->setText(e.message());
    }
}

void TFailSafeCard_Form::CloseClick()
{
    // A read error shows its message and counts as no report due.
    bool due = false;
    try {
        due = FService.HasUnreportedCards();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    if (due && ask(VelLang.GetValue(TextReportFailSafeLoss))) {
        QDateTime from;
        try {
            // The loss report starts at the service's start time, or at the current time when that
            // read fails.
            from = FService.LossReportStart();
        } catch (const DbError &) {
            from = QDateTime::currentDateTime();
        }
        TMakeCard_Form loss(this, FDb);
        loss.SetLossReportOfType(ctFailSafe, from);
        loss.exec();
    }
    // Set before accept, so a later reject does not run the close path a second time.
    FClosing = true;
    accept();
}

void TFailSafeCard_Form::reject()
{
    // The window's close box goes the way of the close button.
    if (!FClosing)
        CloseClick();
}

void TFailSafeCard_Form::keyPressEvent(QKeyEvent *event)
{
    // Esc does not close this window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Only plain F2 picks a room; F2 with a modifier goes to the base handler.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        SelectRoomClick();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

void TFailSafeCard_Form::done(int result)
{
    // accept and reject both reach done, so every close detaches the service before the result is
    // set.
    FService.Detach();
    TranslatedDialog::done(result);
}
