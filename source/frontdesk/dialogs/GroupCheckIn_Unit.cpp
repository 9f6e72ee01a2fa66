/*
 * Drives group check-in through GroupCheckInService, showing the service's bookings and rooms in
 * two item models. A reload runs in a fixed chain: FindGroupBooked picks the current booking,
 * BookingChanged copies its group and period into the editors, FindGroupRooms lists its rooms, and
 * UpdateButtons enables what fits. FNewBooking, FNewRooms and FGroupId describe a booking being
 * built, which exists only in the form until SaveBooking creates it. Database errors from the
 * service are shown by guarded and end only the step that raised them.
 */
#include "frontdesk/dialogs/GroupCheckIn_Unit.h"
#include "hotel/StayPeriod.h"
#include "ui_GroupCheckIn_Unit.h"

#include "cards/dialogs/CardPromptsOf.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"
#include "frontdesk/dialogs/GroupInfo_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Looks up a caption in the service's text section, with the English fallback when none is found.
QString text(const char *key, const char *fallback)
{
    return SectionText(GroupCheckInService::TextSection, QLatin1String(key), QLatin1String(fallback));
}

// Builds one item per value and stores the key on the first item under Qt::UserRole, where
// currentRecId and currentRoom read it back. The values must not be empty, since the key goes on
// row.first().
QList<QStandardItem *> rowOf(const QStringList &values, const QVariant &key)
{
    QList<QStandardItem *> row;
    for (const QString &value : values)
        row << new QStandardItem(value);
    row.first()->setData(key, Qt::UserRole);
    return row;
}

}

TGroupCheckIn_Form::TGroupCheckIn_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                       INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TGroupCheckIn_Form), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    TGroupCheckInPrompts prompts;
    prompts.checkIn = CardPromptsOf(*this);
    // The booking's questions (remove a room, check the group out) carry text 89.
    prompts.confirm = [this](const QString &question) {
        return ask(question, NoticeQuestion, VelLang.GetValue(TextNoticeCaption));
    };
    // The service is created after setupUi. The progress lambdas reach FService and the label only
    // when a notice arrives, not when they are set.
    FService = std::make_unique<GroupCheckInService>(FDb, encoder, network, prompts);
    const auto progress = [this](const TNetworkCommandNotice &notice) {
        ui->Progress_Label->setText(FService->checkIn().progressText(notice));
    };
    FService->checkIn().setProgressHandler(progress);
    FService->checkOut().setProgressHandler([this](const TNetworkCommandNotice &notice) {
        ui->Progress_Label->setText(FService->checkOut().progressText(notice));
    });

    ui->GroupInfo_DBGrid->setModel(&FBookings);
    ui->GroupRooms_DBGrid->setModel(&FRooms);
    // New windows start with the service's default stay period counted from now. BookingChanged
    // replaces it with the period of a stored booking.
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::Stay, QDateTime::currentDateTime());
    ui->StartDate->setDate(period.start.date());
    ui->StartTime->setTime(period.start.time());
    ui->EndDate->setDate(period.end.date());
    ui->EndTime->setTime(period.end.time());

    connect(ui->Add_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::NewBooking);
    connect(ui->GroupName_Edit, &QLineEdit::textEdited, this, [this] { GroupNameEdited(); });
    connect(ui->SelectGroup_Bt, &QPushButton::clicked, this, [this] {
        TGroupInfo_Form groups(this, FDb);
        // A group is taken only when the picker was accepted with a valid key.
        if (groups.exec() == QDialog::Accepted && groups.currentKey().isValid())
            ChooseGroup(groups.currentKey().toInt());
    });
    connect(ui->Save_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::SaveBooking);
    connect(ui->AddRoom_Bt, &QPushButton::clicked, this, [this] {
        // PickRoom's 0 means no room was picked, and then nothing is added.
        if (const int room = TRoomList_Form::PickRoom(this, FDb))
            AddRoom(room);
    });
    connect(ui->DeleteRoom_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::DeleteRoom);
    connect(ui->GroupRooms_DBGrid, &QAbstractItemView::doubleClicked, this, &TGroupCheckIn_Form::DeleteRoom);
    connect(ui->Encode_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::EncodeRoom);
    connect(ui->CheckOut_Bt, &QPushButton::clicked, this, &TGroupCheckIn_Form::CheckOutBooking);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // Moving to another booking reloads its details and rooms. Moving to another room only
    // re-enables buttons.
    connect(ui->GroupInfo_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TGroupCheckIn_Form::BookingChanged);
    connect(ui->GroupRooms_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TGroupCheckIn_Form::UpdateButtons);
    applyLanguage();
    FBookings.setHorizontalHeaderLabels({text("ColBooking", "Booking"), text("ColGroupName", "Group name"),
                                         text("ColGroupId", "Group ID"), text("ColIn", "Check-in"),
                                         text("ColOut", "Check-out")});
    FRooms.setHorizontalHeaderLabels({text("ColRoom", "Room"), text("ColRoomName", "Room name"),
                                      text("ColBuilding", "Building"), text("ColFloor", "Floor"),
                                      text("ColRoomType", "Room type"), text("ColState", "State")});
    // With no number given, the last booking becomes current.
    FindGroupBooked();
}

TGroupCheckIn_Form::~TGroupCheckIn_Form() = default;

void TGroupCheckIn_Form::Execute(QWidget *parent, const QSqlDatabase &db)
{
    TGroupCheckIn_Form form(parent, db);
    form.exec();
}

void TGroupCheckIn_Form::done(int result)
{
    // Both halves of the service are detached on every way the dialog ends, whether OK, reject or
    // Close.
    FService->checkIn().Detach();
    FService->checkOut().Detach();
    TranslatedDialog::done(result);
}

template <typename Work>
void TGroupCheckIn_Form::guarded(Work work)
{
    // Only DbError is caught. It is shown as an error and the rest of the work is skipped, while
    // any other exception passes on.
    try {
        work();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

int TGroupCheckIn_Form::currentRecId() const
{
    const QModelIndex index = ui->GroupInfo_DBGrid->currentIndex();
    // A result of 0 means no current booking row. The form uses this to mean "no stored booking".
    return index.isValid() ? FBookings.item(index.row())->data(Qt::UserRole).toInt() : 0;
}

int TGroupCheckIn_Form::currentRoom() const
{
    const QModelIndex index = ui->GroupRooms_DBGrid->currentIndex();
    return index.isValid() ? FRooms.item(index.row())->data(Qt::UserRole).toInt() : 0;
}

QDateTime TGroupCheckIn_Form::enteredStart() const
{
    // Seconds and milliseconds are dropped, so 14:05:37 is saved as 14:05.
    return QDateTime(ui->StartDate->date(), QTime(ui->StartTime->time().hour(), ui->StartTime->time().minute()));
}

QDateTime TGroupCheckIn_Form::enteredEnd() const
{
    return QDateTime(ui->EndDate->date(), QTime(ui->EndTime->time().hour(), ui->EndTime->time().minute()));
}

// Rebuilds the booking list. The row whose RecId equals recId becomes current; otherwise the last
// row does. For example, with three bookings and recId 0, row 2 becomes current.
void TGroupCheckIn_Form::FindGroupBooked(int recId)
{
    guarded([&] {
        FBookings.removeRows(0, FBookings.rowCount());
        int current = -1;
        for (const TGroupBooking &booking : FService->Bookings()) {
            if (booking.RecId == recId)
                current = FBookings.rowCount();
            FBookings.appendRow(
                rowOf({QString::number(booking.RecId), booking.GroupName, QString::number(booking.GroupId),
                       SqlDate::toText(booking.InTime), SqlDate::toText(booking.OutTime)},
                      booking.RecId));
        }
        // An empty list leaves current at -1 and no row is made current.
        if (current < 0)
            current = FBookings.rowCount() - 1;
        FNewRooms.clear();
        if (current >= 0)
            ui->GroupInfo_DBGrid->setCurrentIndex(FBookings.index(current, 0));
        // This is also called directly, so details and rooms reload when the current index does
        // not move, for example when the list is empty or the same row is set again.
        BookingChanged();
    });
}

void TGroupCheckIn_Form::BookingChanged()
{
    // A stored booking becoming current ends the new booking and its picked rooms.
    if (FNewBooking && currentRecId() != 0) {
        // The operator went back to a stored booking.
        FNewBooking = false;
        FNewRooms.clear();
    }
    guarded([&] {
        // When no booking is found, as for recId 0 while building, the editors keep what they
        // show.
        if (const std::optional<TGroupBooking> booking = FService->Booking(currentRecId())) {
            FGroupId = booking->GroupId;
            ui->GroupName_Edit->setText(booking->GroupName);
            ui->GroupID_Edit->setText(QString::number(booking->GroupId));
            ui->StartDate->setDate(booking->InTime.date());
            ui->StartTime->setTime(booking->InTime.time());
            ui->EndDate->setDate(booking->OutTime.date());
            ui->EndTime->setTime(booking->OutTime.time());
        }
    });
    FindGroupRooms();
}

void TGroupCheckIn_Form::FindGroupRooms()
{
    guarded([&] {
        FRooms.removeRows(0, FRooms.rowCount());
        // Rooms picked for a new booking show their details as a stored
        // booking's do.
        const QList<TGroupRoom> rooms =
            FNewBooking ? FService->RoomDetails(FNewRooms) : FService->BookingRooms(currentRecId());
        const QString occupied = text("Occupied", "Occupied");
        for (const TGroupRoom &room : rooms) {
            QList<QStandardItem *> row = rowOf({QString::number(room.Room), room.RoomName, room.Building, room.Floor,
                                                room.RoomType, room.Occupied ? occupied : QString()},
                                               room.Room);
            // An occupied room is drawn in red throughout its row, as well as labelled in the
            // State column.
            if (room.Occupied)
                for (QStandardItem *item : row)
                    item->setForeground(Qt::red);
            FRooms.appendRow(row);
        }
        // The first room becomes current so that Delete and Encode have a target.
        if (FRooms.rowCount() > 0)
            ui->GroupRooms_DBGrid->setCurrentIndex(FRooms.index(0, 0));
    });
    // This runs outside guarded so the buttons match the list even after a database error.
    UpdateButtons();
}

void TGroupCheckIn_Form::UpdateButtons()
{
    // While building, only Save works: Check-out, Add room, Delete and Encode all need a stored
    // booking. A new booking can be saved with a group chosen or a name typed. A stored booking
    // needs a group id, and Encode also needs a shown group name.
    const bool building = FNewBooking;
    const bool stored = !building && currentRecId() != 0;
    // A new booking's group is chosen or typed; a stored one keeps its group
    // unless another is chosen.
    ui->GroupName_Edit->setReadOnly(!building);
    const bool named = FGroupId != 0 || !ui->GroupName_Edit->text().trimmed().isEmpty();
    ui->Save_Bt->setEnabled(building ? named : stored && FGroupId != 0);
    ui->CheckOut_Bt->setEnabled(stored);
    ui->AddRoom_Bt->setEnabled(stored);
    ui->DeleteRoom_Bt->setEnabled(stored && currentRoom() != 0);
    ui->Encode_Bt->setEnabled(stored && currentRoom() != 0 && !ui->GroupName_Edit->text().isEmpty());
}

void TGroupCheckIn_Form::NewBooking()
{
    // Nothing of the booking shown before is kept; the group typed or chosen
    // from here on stays while the rooms are picked.
    FNewBooking = false;
    // Clearing FNewBooking first makes StartBooking reset the form. The first call shows an empty
    // booking before the room picker opens. The second call takes the picked rooms; a cancelled
    // picker leaves the booking with no rooms.
    StartBooking({});
    StartBooking(PickRooms());
}

void TGroupCheckIn_Form::StartBooking(const QList<int> &rooms)
{
    // The reset happens only when no booking is being built, so a later call keeps the group
    // already typed or chosen.
    if (!FNewBooking) {
        FNewBooking = true;
        FNewRooms.clear();
        FGroupId = 0;
        ui->GroupName_Edit->clear();
        ui->GroupID_Edit->clear();
        ui->GroupInfo_DBGrid->clearSelection();
        ui->GroupInfo_DBGrid->setCurrentIndex(QModelIndex());
    }
    // An empty list keeps the rooms already picked, while a non-empty one replaces them.
    if (!rooms.isEmpty())
        FNewRooms = rooms;
    FindGroupRooms();
    ui->GroupName_Edit->setFocus();
}

QList<int> TGroupCheckIn_Form::PickRooms()
{
    TRoomList_Form picker(this, FDb);
    picker.setIsMrok(true);
    // The caller receives the picker's selection only when the picker was accepted.
    return picker.exec() == QDialog::Accepted ? picker.SelectedRooms() : QList<int>{};
}

void TGroupCheckIn_Form::GroupNameEdited()
{
    // A typed name stands for the group of that name, found or made on Save.
    FGroupId = 0;
    // With FGroupId at 0, SaveBooking resolves the typed name through GroupForName.
    ui->GroupID_Edit->clear();
    UpdateButtons();
}

void TGroupCheckIn_Form::ChooseGroup(int groupId)
{
    guarded([&] {
        // The id is set before the name lookup, so it stays chosen even if that lookup fails.
        FGroupId = groupId;
        ui->GroupID_Edit->setText(QString::number(groupId));
        ui->GroupName_Edit->setText(FService->GroupName(groupId));
    });
    UpdateButtons();
}

void TGroupCheckIn_Form::SaveBooking()
{
    const QString typed = ui->GroupName_Edit->text().trimmed();
    // Nothing is saved without a group. A typed name counts only for a new booking.
    if (FGroupId == 0 && (!FNewBooking || typed.isEmpty()))
        return;
    // Before a typed group is stored or rooms are picked.
    if (!FService->PeriodAccepted(enteredStart(), enteredEnd()))
        return;
    // For a stored booking, only its group and period are written, and the same booking stays
    // current after the reload.
    if (!FNewBooking) {
        guarded([&] {
            const int recId = currentRecId();
            FService->SaveBooking(recId, FGroupId, enteredStart(), enteredEnd());
            FindGroupBooked(recId);
        });
        return;
    }
    // A new booking without rooms yet takes them from the room list first.
    if (FNewRooms.isEmpty()) {
        FNewRooms = PickRooms();
        FindGroupRooms();
        if (FNewRooms.isEmpty())
            return;
    }
    guarded([&] {
        // A new booking is created only once a group id is known. A refused name or creation gives
        // 0 and keeps the booking in the form, rooms and all.
        const int groupId = FGroupId != 0 ? FGroupId : FService->GroupForName(typed);
        if (groupId == 0)
            return;   // refused, and said so
        FGroupId = groupId;
        const int recId = FService->CreateBooking(groupId, FNewRooms, enteredStart(), enteredEnd());
        if (recId == 0)
            return;
        FNewBooking = false;
        FNewRooms.clear();
        FindGroupBooked(recId);
    });
}

void TGroupCheckIn_Form::AddRoom(int room)
{
    guarded([&] {
        // The room list reloads only when the service reports the room as added.
        if (FService->AddRoom(currentRecId(), room))
            FindGroupRooms();
    });
}

void TGroupCheckIn_Form::DeleteRoom()
{
    if (currentRecId() == 0 || currentRoom() == 0)
        return;
    guarded([&] {
        // A double click on a room also comes here, and the list reloads only when the service
        // removed the room.
        if (FService->RemoveRoom(currentRecId(), currentRoom()))
            FindGroupRooms();
    });
}

void TGroupCheckIn_Form::EncodeRoom()
{
    // The row is remembered because FindGroupRooms makes the first room current. It is restored
    // when that row still exists.
    const int row = ui->GroupRooms_DBGrid->currentIndex().row();
    FService->Encode(currentRecId(), currentRoom(), ui->EnOverride_CheckBox->isChecked());
    // RoomsChanged is set whatever the encoder returned.
    RoomsChanged = true;
    FindGroupRooms();
    if (row >= 0 && row < FRooms.rowCount())
        ui->GroupRooms_DBGrid->setCurrentIndex(FRooms.index(row, 0));
}

void TGroupCheckIn_Form::CheckOutBooking()
{
    if (currentRecId() == 0)
        return;
    // Every refusal and failure is shown by the service.
    if (FService->CheckOut(currentRecId()).ok()) {
        RoomsChanged = true;
        FindGroupBooked();
    }
}
