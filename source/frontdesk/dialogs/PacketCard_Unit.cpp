/*
 * Dialog that lists packets from the database, shows the selected packet's rooms and lock
 * settings, edits packets and their rooms, and encodes cards through PacketCardService. Loading
 * runs as a chain: FindPacketBooked fills the packet list and selects a row, ShowPacket loads that
 * row into FPacket, FindPacketRooms fills the room list and copies the room numbers into FPacket,
 * and UpdateButtons enables controls from that state. FPacket, FCommonDoors and FLift hold the
 * working state, and Request merges them with the widget values when a card is made. The service
 * reports progress through a handler that updates the status and buttons, and done detaches the
 * service before the window closes.
 */
#include "frontdesk/dialogs/PacketCard_Unit.h"
#include "ui_PacketCard_Unit.h"

#include "cards/dialogs/CardPromptsOf.h"
#include "cards/dialogs/Lift_Unit.h"
#include "cards/dialogs/SharedWindows.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/ProgramFolder.h"
#include "core/TextNumbers.h"
#include "hotel/GroupRights.h"
#include "hotel/ServiceRights.h"
#include "hotel/StayPeriod.h"
#include "frontdesk/EditRefusal.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/uEffectCards.h"
#include "frontdesk/dialogs/uPackCardWizard.h"

#include <QSignalBlocker>
#include <QSqlQuery>

using namespace Db::Tables;

namespace {

// Stores an id under Qt::UserRole beside the displayed text, so later code reads packet and room
// ids from that role instead of parsing the cell text.
QTableWidgetItem *cell(const QString &text, const QVariant &data = QVariant())
{
    auto *item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, data);
    return item;
}

// Reloads DefaultCommonDoors on each call and copies its first mask.size() entries, so a card made
// with automatic common doors uses the defaults as they are at that moment.
TCommonDoorMask defaultDoors()
{
    ReadDefaultCommonDoors();
    TCommonDoorMask mask{};
    std::copy_n(DefaultCommonDoors.begin(), mask.size(), mask.begin());
    return mask;
}

}

// FService is created before buildForm and FindPacketBooked because UpdateButtons, reached through
// that chain, dereferences it.
TPacketCard_Form::TPacketCard_Form(QWidget *parent, const QSqlDatabase &db, ICardEncoder &encoder,
                                   INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TPacketCard_Form), FDb(ProgramConnection(db))
{
    TPacketCardPrompts prompts;
    // Copies only the generic card-prompt part into the packet prompts, and confirmAffected is
    // then added on top.
    static_cast<TCardPrompts &>(prompts) = CardPromptsOf(*this);
    prompts.confirmAffected = [this](const QList<TAffectedCard> &cards) {
        return TfmEffectCards::Confirm(this, cards);
    };
    FService = std::make_unique<PacketCardService>(FDb, encoder, network, prompts);
    // Status text changes only when the service gives non-empty text, but buttons are re-evaluated
    // on every notice because the number of running commands may have changed.
    FService->setProgressHandler([this](const TNetworkCommandNotice &notice) {
        const QString text = FService->progressText(notice);
        if (!text.isEmpty())
            ui->lblStatus->setText(text);
        UpdateButtons();
        if (notice.message == CommandNotice::CardBatchResults && !notice.results.isEmpty())
            Tfrm_waitmakecard::ShowBatchResults(this, notice.results);
    });
    buildForm();
    FindPacketBooked();
    applyLanguage();
}

TPacketCard_Form::~TPacketCard_Form() = default;

void TPacketCard_Form::buildForm()
{
    ui->setupUi(this);
    for (QTableWidget *table : {ui->lvPackets, ui->lvRooms}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
    }
    // Limits typed holder names to the width the service accepts.
    ui->cbHolder->lineEdit()->setMaxLength(PacketCardService::HolderWidth);
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::Stay, QDateTime::currentDateTime());
    ui->dtpInDate->setDate(period.start.date());
    ui->dtpInTime->setTime(period.start.time());
    ui->dtpOutDate->setDate(period.end.date());
    ui->dtpOutTime->setTime(period.end.time());
    // These checkbox values are only defaults, and ShowPacket overwrites them from each packet it
    // loads.
    ui->cbDeadbolt->setChecked(LockSystemInfo.DeadboltOverride == 1);
    // A missing enNormalOPen key reads as 0, which hides the passage option.
    const int normalOpen =
        IniFile(ProgramFolder::iniPath()).readInteger(QStringLiteral("SystemInfo"), QStringLiteral("enNormalOPen"), 0);
    ui->cbPassage->setVisible(normalOpen == 1);
    ui->cbAutoCommonDoors->setVisible(LockSystemInfo.DataExtension == 1);
    ui->btnCommonDoors->setVisible(LockSystemInfo.DataExtension == 1);
    ui->btnElevator->setVisible(LockSystemInfo.Lift == 1);
    // A failed holder load is reported, but the dialog still opens with an empty holder list.
    try {
        LoadHolders();
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    // A failed rights load becomes nullopt, which disables the staff button the same way a missing
    // Staffer right does.
    const std::optional<TGroupRights> rights = [this]() -> std::optional<TGroupRights> {
        try {
            return TGroupRights::load(FDb, LockSystemInfo.GroupID);
        } catch (const DbError &) {
            return std::nullopt;
        }
    }();
    ui->btnStaff->setEnabled(rights && rights->allows(Db::Groups::Staffer) && bool(SharedWindows().editStaff));

    // Passes the current id so the same packet stays selected when it still matches the new
    // filter.
    connect(ui->edtSearch, &QLineEdit::textChanged, this, [this] { FindPacketBooked(CurrentPacketInfoId()); });
    connect(ui->lvPackets, &QTableWidget::currentCellChanged, this, [this] { ShowPacket(); });
    connect(ui->btnAddPacket, &QPushButton::clicked, this, [this] { AddPacketClick(); });
    connect(ui->btnModifyPacket, &QPushButton::clicked, this, [this] { ModifyPacketClick(); });
    connect(ui->btnDeletePacket, &QPushButton::clicked, this, [this] { DeletePacketClick(); });
    connect(ui->btnAddRoom, &QPushButton::clicked, this, [this] { AddRoomClick(); });
    connect(ui->btnDeleteRoom, &QPushButton::clicked, this, [this] { DeleteRoomClick(); });
    connect(ui->btnCommonDoors, &QPushButton::clicked, this, [this] { CommonDoorsClick(); });
    connect(ui->cbAutoCommonDoors, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(ui->btnElevator, &QPushButton::clicked, this, [this] { ElevatorClick(); });
    connect(ui->btnStaff, &QPushButton::clicked, this, [this] { StaffClick(); });
    connect(ui->btnEncode, &QPushButton::clicked, this, [this] { EncodeClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TPacketCard_Form::LoadHolders()
{
    QStringList names;
    QSqlQuery q = Sql::run(FDb, QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(S::staffername, S::table));
    while (q.next())
        names << q.value(0).toString();
    // The typed text is put back only when no names load; otherwise the first name replaces it.
    const QString typed = ui->cbHolder->currentText();
    ui->cbHolder->clear();
    ui->cbHolder->addItems(names);
    ui->cbHolder->setCurrentIndex(names.isEmpty() ? -1 : 0);
    if (names.isEmpty())
        ui->cbHolder->setEditText(typed);
}

void TPacketCard_Form::Execute(QWidget *parent)
{
    TPacketCard_Form form(parent);
    form.exec();
}

// Returns 0 when no row is selected or the row is past FPackets, and callers treat 0 as "no
// packet".
int TPacketCard_Form::CurrentPacketInfoId() const
{
    const int row = ui->lvPackets->currentRow();
    return row >= 0 && row < FPackets.size() ? FPackets[row].packetInfoId : 0;
}

// On a database error the list is emptied, so the form falls back to the no-packet state.
void TPacketCard_Form::FindPacketBooked(int packetInfoId)
{
    try {
        FPackets = PacketCardPackets(FDb).List(ui->edtSearch->text());
    } catch (const DbError &e) {
        FPackets.clear();
        ShowError(e.message());
    }
    {
        // The blocker stops currentCellChanged from calling ShowPacket for each intermediate row,
        // so ShowPacket runs once after the list is rebuilt.
        const QSignalBlocker blocker(ui->lvPackets);
        // Clearing to zero rows first drops all old items before the table is resized.
        ui->lvPackets->setRowCount(0);
        ui->lvPackets->setRowCount(int(FPackets.size()));
        int current = FPackets.isEmpty() ? -1 : 0;
        for (int row = 0; row < FPackets.size(); ++row) {
            const TPacketListRow &packet = FPackets[row];
            // Staff packets show the district-card text, guest packets the packet-card text, and
            // any other type an empty cell.
            const int kind = packet.type == ptStaff ? TextDistrictCard : packet.type == ptGuest ? TextPacketCard : -1;
            ui->lvPackets->setItem(row, 0, cell(QString::number(packet.packetId), packet.packetInfoId));
            ui->lvPackets->setItem(row, 1, cell(packet.name));
            ui->lvPackets->setItem(row, 2, cell(kind < 0 ? QString() : VelLang.GetValue(kind)));
            ui->lvPackets->setItem(row, 3, cell(packet.remarks));
            // The row whose id matches the argument is selected, and when none matches the
            // selection stays on the first row.
            if (packet.packetInfoId == packetInfoId)
                current = row;
        }
        ui->lvPackets->setCurrentCell(current, 0);
    }
    ShowPacket();
}

void TPacketCard_Form::ShowPacket()
{
    // Resetting first means a failed load or an empty selection leaves no packet. The checkboxes,
    // FCommonDoors and FLift are replaced only when a packet loads.
    FPacket.reset();
    try {
        if (const int id = CurrentPacketInfoId(); id != 0)
            FPacket = PacketCardPackets(FDb).Load(id);
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    if (FPacket) {
        FCommonDoors = FPacket->commonDoors;
        FLift = FPacket->lift;
        ui->cbOverride->setChecked(FPacket->override);
        ui->cbDeadbolt->setChecked(FPacket->deadbolt);
        ui->cbPassage->setChecked(FPacket->passage);
        // Each loaded packet starts with its own stored common doors rather than the defaults.
        ui->cbAutoCommonDoors->setChecked(false);
    }
    FindPacketRooms();
}

void TPacketCard_Form::FindPacketRooms()
{
    QList<std::pair<int, QString>> rooms;
    try {
        if (FPacket)
            rooms = PacketCardPackets(FDb).Rooms(FPacket->packetInfoId);
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    // Room numbers are written back into FPacket because UpdateButtons and the room limit in
    // AddRoomClick read them there. After an error the packet shows no rooms.
    if (FPacket) {
        FPacket->rooms.clear();
        for (const auto &room : rooms)
            FPacket->rooms << room.first;
    }
    ui->lvRooms->setRowCount(0);
    ui->lvRooms->setRowCount(int(rooms.size()));
    for (int row = 0; row < rooms.size(); ++row) {
        ui->lvRooms->setItem(row, 0, cell(QString::number(rooms[row].first), rooms[row].first));
        ui->lvRooms->setItem(row, 1, cell(rooms[row].second));
    }
    if (!rooms.isEmpty())
        ui->lvRooms->setCurrentCell(0, 0);
    UpdateButtons();
}

// Encode needs rooms and no running command. Close is also blocked while commands run.
void TPacketCard_Form::UpdateButtons()
{
    const bool packet = FPacket.has_value();
    const bool rooms = packet && !FPacket->rooms.isEmpty();
    const bool idle = FService->commandsRunning() == 0;
    ui->gbPacket->setEnabled(!FPackets.isEmpty());
    ui->btnModifyPacket->setEnabled(packet);
    ui->btnDeletePacket->setEnabled(packet);
    ui->btnAddRoom->setEnabled(packet);
    ui->btnDeleteRoom->setEnabled(rooms);
    ui->btnEncode->setEnabled(rooms && idle);
    ui->btnElevator->setEnabled(rooms);
    // The doors button is disabled while automatic doors are checked because Request then ignores
    // FCommonDoors.
    ui->btnCommonDoors->setEnabled(rooms && !ui->cbAutoCommonDoors->isChecked());
    ui->btnClose->setEnabled(idle);
}

void TPacketCard_Form::AddPacketClick()
{
    // The wizard is given id 0 to create a packet. A non-zero result is the new packet, which is
    // reloaded and selected.
    if (const int id = TfmPackCardWizard::Execute(this, 0, FDb); id != 0)
        FindPacketBooked(id);
}

void TPacketCard_Form::ModifyPacketClick()
{
    const int current = CurrentPacketInfoId();
    if (current == 0)
        return;
    if (const int id = TfmPackCardWizard::Execute(this, current, FDb); id != 0)
        FindPacketBooked(id);
}

void TPacketCard_Form::DeletePacketClick()
{
    const int current = CurrentPacketInfoId();
    // Confirmation is asked only when a packet is selected. Declining leaves everything unchanged.
    if (current == 0
        || !ask(VelLang.GetValue(TextDeleteSelected) + QStringLiteral("\r\r")
                    + VelLang.GetValue(TextDeleteIrreversible),
                NoticeQuestion, RoomCatalogueText("DeleteCaption")))
        return;
    try {
        PacketCardPackets(FDb).Remove(current);
    } catch (const TServiceRefused &e) {
        ShowError(e.message());
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    // The list is reloaded whether or not the removal succeeded, and selection falls back to the
    // first row.
    FindPacketBooked();
}

void TPacketCard_Form::AddRooms(const QList<int> &rooms)
{
    if (!FPacket)
        return;
    PacketCardPackets store(FDb);
    try {
        // Rooms are added one at a time. A room already in the packet is only reported and the
        // loop goes on, but reaching the room limit stops the remaining rooms.
        for (int room : rooms) {
            const TPacketProblem problem = store.AddRoom(FPacket->packetInfoId, room);
            if (problem == ppRoomInPacket)
                inform(VelFormat(VelLang.GetValue(problem), {QString::number(room)}), NoticeInformation);
            if (problem == ppTooManyRooms) {
                inform(VelLang.GetValue(problem), NoticeWarning);
                break;
            }
        }
    } catch (const TServiceRefused &e) {
        ShowError(e.message());
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    // Reloading after an exception shows exactly the rooms that were stored before the failure.
    FindPacketRooms();
}

void TPacketCard_Form::AddRoomClick()
{
    if (!FPacket)
        return;
    // Checking the limit here avoids opening the picker for a packet that is already full.
    if (FPacket->rooms.size() >= PacketCardRooms) {
        inform(VelLang.GetValue(ppTooManyRooms), NoticeWarning);
        return;
    }
    TRoomList_Form picker(this, FDb);
    picker.setIsMrok(true);
    if (picker.exec() == QDialog::Accepted)
        AddRooms(picker.SelectedRooms());
}

void TPacketCard_Form::DeleteRoomClick()
{
    const int row = ui->lvRooms->currentRow();
    if (!FPacket || row < 0)
        return;
    // The room number comes from the id stored in the first column, not from the displayed text.
    const int room = ui->lvRooms->item(row, 0)->data(Qt::UserRole).toInt();
    if (!ask(VelFormat(VelLang.GetValue(TextRemovePacketRoom), {QString::number(room)}), NoticeQuestion,
             VelLang.GetValue(TextNoticeCaption)))
        return;
    try {
        PacketCardPackets(FDb).RemoveRoom(FPacket->packetInfoId, room);
    } catch (const TServiceRefused &e) {
        ShowError(e.message());
    } catch (const DbError &e) {
        ShowError(e.message());
    }
    FindPacketRooms();
}

void TPacketCard_Form::CommonDoorsClick()
{
    // Edits a copy so cancelling the door dialog keeps the previous mask.
    std::array<quint16, 4> doors = FCommonDoors;
    if (TCommonDoor_Form::EditCardDoors(this, doors, true, FDb))
        FCommonDoors = doors;
}

void TPacketCard_Form::ElevatorClick()
{
    // For this card only; the packet keeps its own lift access.
    TLiftRights rights = FLift;
    // FLift changes only when the lift dialog is accepted.
    if (TLift_Form::EditLiftRights(this, rights))
        FLift = rights;
}

void TPacketCard_Form::StaffClick()
{
    if (!SharedWindows().editStaff)
        return;
    SharedWindows().editStaff(this);
    try {
        // Reloads holders so staff added in the staff window appear in the list.
        LoadHolders();
    } catch (const DbError &e) {
        ShowError(e.message());
    }
}

TPacketCardRequest TPacketCard_Form::Request() const
{
    // Starts from the packet's stored data and overrides it with the current widget values. With
    // no packet it starts from a default request.
    TPacketCardRequest request = FPacket ? PacketCardRequest(*FPacket) : TPacketCardRequest{};
    request.holder = ui->cbHolder->currentText();
    request.startDate = ui->dtpInDate->date();
    request.startTime = ui->dtpInTime->time();
    request.endDate = ui->dtpOutDate->date();
    request.endTime = ui->dtpOutTime->time();
    request.override = ui->cbOverride->isChecked();
    request.deadbolt = ui->cbDeadbolt->isChecked();
    request.passage = ui->cbPassage->isChecked();
    request.commonDoors = ui->cbAutoCommonDoors->isChecked() ? defaultDoors() : FCommonDoors;
    request.lift = FLift;
    // The lift block names the room chosen in the room list.
    if (const QTableWidgetItem *room = ui->lvRooms->item(ui->lvRooms->currentRow(), 0))
        request.liftRoom = room->data(Qt::UserRole).toInt();
    return request;
}

void TPacketCard_Form::EncodeClick()
{
    if (!FPacket)
        return;
    // Buttons are refreshed right after the command is started so Encode and Close reflect the
    // running command.
    FService->Make(Request());
    UpdateButtons();
}

void TPacketCard_Form::ShowError(const QString &text)
{
    // Errors go both to the status line and to a message box.
    ui->lblStatus->setText(text);
    inform(text, NoticeError);
}

void TPacketCard_Form::done(int result)
{
    // Nothing the command thread still reports may reach a closed window.
    FService->Detach();
    TranslatedDialog::done(result);
}
