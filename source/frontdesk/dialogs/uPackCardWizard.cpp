/*
 * A wizard for adding or editing a packet card: name, kind, rooms, options and, when the lock
 * system has them, common doors and lift floors. Execute builds the wizard, loads an existing
 * packet if it is given an id, and returns that packet's id on OK, otherwise 0. The pages in use
 * come from Pages(), and every page move goes through ShowPage, which clamps the position. The
 * room and door tables store their room numbers or door ids as each item's user data; the code
 * sorts, looks up and builds masks from that data. Save builds the packet from the form through
 * Packet() and checks it before it closes the dialog.
 */
#include "frontdesk/dialogs/uPackCardWizard.h"
#include "ui_uPackCardWizard.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"
#include "hotel/ServiceRights.h"
#include "hotel/RoomLookup.h"
#include "frontdesk/dialogs/uRoomFilterCond.h"

#include <QBrush>
#include <QKeyEvent>
#include <QSqlQuery>

#include <algorithm>

using namespace Db::Tables;

namespace {

// The values are the page indices of the stacked widget; ShowPage and Refuse turn them into
// positions in Pages().
enum Page { NamePage, KindPage, RoomsPage, OptionsPage, DoorsPage, LiftPage };

// The user data carries a room number or door id, which the sort, the door mask and the lookups
// read back instead of parsing the text.
QTableWidgetItem *cell(const QString &text, const QVariant &data = QVariant())
{
    auto *item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, data);
    return item;
}

// Sorted ascending so that callers can remove rows from the back, where each removal leaves the
// row numbers still waiting valid.
QList<int> selectedRows(const QTableWidget *table)
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

}

// The connection comes from ProgramConnection, and every database call in the wizard goes through
// it.
TfmPackCardWizard::TfmPackCardWizard(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TfmPackCardWizard), FDb(ProgramConnection(db))
{
    buildForm();
    // A new packet starts from the lock system's defaults; LoadPacket later replaces it when an
    // existing packet is edited.
    FPacket = NewPacket(QDateTime::currentDateTime(), LockSystemInfo.DayCount, LockSystemInfo.LeaveTime,
                        LockSystemInfo.DeadboltOverride == 1);
    ui->cbDeadbolt->setChecked(FPacket.deadbolt);
    ui->dtpTimeStart->setTime(FPacket.timeStart);
    ui->dtpTimeStop->setTime(FPacket.timeStop);
    // A database error while filling the lists is only reported: the wizard still opens, with
    // whatever lists were filled.
    try {
        for (const TBuildingChoice &building : RoomLookup(FDb).GetBuildings())
            for (QComboBox *list : FBuildings)
                list->addItem(building.name, building.id);
        if (LockSystemInfo.DataExtension == 1)
            LoadDoors();
        RefreshRooms();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // Position 0 of Pages() is always the name page.
    ShowPage(0);
    applyLanguage();
}

TfmPackCardWizard::~TfmPackCardWizard() = default;

// Filters key presses of every child widget. Return and Enter move the focus and are consumed, so
// they never press the default button.
bool TfmPackCardWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A plain Enter moves forward and Ctrl+Enter moves back.
            focusNextPrevChild(!(key->modifiers() & Qt::ControlModifier));
            return true;
        }
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TfmPackCardWizard::buildForm()
{
    ui->setupUi(this);
    FBuildings = {ui->cbBuilding1, ui->cbBuilding2, ui->cbBuilding3, ui->cbBuilding4};
    FStarts = {ui->seStart1, ui->seStart2, ui->seStart3, ui->seStart4};
    FEnds = {ui->seEnd1, ui->seEnd2, ui->seEnd3, ui->seEnd4};
    // Entry 0 of each building list has data 0, so a lift entry with building 0, or one that
    // findData cannot find, lands on it.
    for (QComboBox *list : FBuildings)
        list->addItem(QString(), 0);   // no building
    for (QTableWidget *table : {ui->lvRooms, ui->lvChosen, ui->lvAvailable, ui->lvSelected}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
    }
    // Enter walks through the fields, Ctrl+Enter back: the keys reach the
    // window before the field or button that has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    connect(ui->btnPrev, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(ui->btnNext, &QPushButton::clicked, this, [this] { Move(1); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { Save(); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->rbEmpolyee, &QRadioButton::toggled, this, [this](bool staff) { ui->gbSchedule->setVisible(staff); });
    // Rows of lvRooms match FChoices by index because RefreshRooms fills both together; value()
    // gives a default choice for a row outside that range.
    connect(ui->btnAddSel, &QPushButton::clicked, this, [this] {
        QList<int> rooms;
        for (int row : selectedRows(ui->lvRooms))
            rooms << FChoices.value(row).room;
        AddRooms(rooms);
    });
    connect(ui->btnAddAll, &QPushButton::clicked, this, [this] {
        QList<int> rooms;
        for (const TPacketRoomChoice &room : FChoices)
            rooms << room.room;
        AddRooms(rooms);
    });
    // A double click adds the one room on that row.
    connect(ui->lvRooms, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { AddRooms({FChoices.value(row).room}); });
    connect(ui->btnRemoveSel, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(ui->lvChosen, &QTableWidget::cellDoubleClicked, this, [this] { RemoveSelected(); });
    connect(ui->btnRemoveAll, &QPushButton::clicked, this, [this] {
        FChosen.clear();
        ShowChosen();
    });
    connect(ui->btnFilter, &QPushButton::clicked, this, [this] { RoomFilterClick(); });
    connect(ui->btnDoorAdd, &QPushButton::clicked, this, [this] { MoveDoors(ui->lvAvailable, ui->lvSelected, false); });
    connect(ui->btnDoorAddAll, &QPushButton::clicked, this,
            [this] { MoveDoors(ui->lvAvailable, ui->lvSelected, true); });
    connect(ui->btnDoorRemove, &QPushButton::clicked, this,
            [this] { MoveDoors(ui->lvSelected, ui->lvAvailable, false); });
    connect(ui->btnDoorRemoveAll, &QPushButton::clicked, this,
            [this] { MoveDoors(ui->lvSelected, ui->lvAvailable, true); });
    // The defaults are read again each time, so changes made elsewhere since the wizard opened are
    // picked up.
    connect(ui->btnDoorDefaults, &QPushButton::clicked, this, [this] {
        ReadDefaultCommonDoors();
        TCommonDoorMask mask{};
        // Only the mask's size is copied, so DefaultCommonDoors must hold at least that many
        // entries.
        std::copy_n(DefaultCommonDoors.begin(), mask.size(), mask.begin());
        SetDoors(mask);
    });
}

// Fills the available list in door id order; the selected list starts empty until SetDoors runs.
void TfmPackCardWizard::LoadDoors()
{
    QSqlQuery q = Sql::run(FDb, QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1")
                                    .arg(CD::ID, CD::cd_title, CD::cd_describe, CD::table));
    while (q.next()) {
        const int row = ui->lvAvailable->rowCount();
        ui->lvAvailable->insertRow(row);
        const int id = Sql::toInt(q.value(0));
        // Column 0 holds the door id as both text and data; MoveDoorRows sorts on that data and
        // ChosenDoors reads it.
        ui->lvAvailable->setItem(row, 0, cell(QString::number(id), id));
        ui->lvAvailable->setItem(row, 1, cell(q.value(1).toString()));
        ui->lvAvailable->setItem(row, 2, cell(q.value(2).toString()));
    }
}

// Returns 0 when the packet to edit cannot be loaded; the wizard is then never shown.
int TfmPackCardWizard::Execute(QWidget *parent, int packetInfoId, const QSqlDatabase &db)
{
    TfmPackCardWizard wizard(parent, db);
    // An id of 0 means a new packet, so nothing is loaded.
    if (packetInfoId != 0 && !wizard.LoadPacket(packetInfoId))
        return 0;
    // After an accepted Save, FPacketIndex holds the saved packet's info id.
    return wizard.exec() == QDialog::Accepted ? wizard.FPacketIndex : 0;
}

// Fills the form from a stored packet and switches to modify mode. It returns false on a database
// error or when no packet has that id.
bool TfmPackCardWizard::LoadPacket(int packetInfoId)
{
    std::optional<TPacket> packet;
    try {
        packet = PacketCardPackets(FDb).Load(packetInfoId);
        // Room names come with the packet, so the chosen list can name rooms that the current room
        // filter hides.
        if (packet)
            for (const auto &[room, name] : PacketCardPackets(FDb).Rooms(packetInfoId))
                FRoomNames.insert(room, name);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return false;
    }
    if (!packet)
        return false;
    // From here on, Packet() keeps this info id, so saving updates this packet instead of adding a
    // new one.
    FAddOrModify = amModify;
    FPacketIndex = packetInfoId;
    FPacket = *packet;
    ui->edtPacketID->setText(QString::number(packet->packetId));
    ui->edtPacketName->setText(packet->name);
    ui->edtRemark->setText(packet->remarks);
    (packet->type == ptGuest ? ui->rbGuest : ui->rbEmpolyee)->setChecked(true);
    ui->cbOverride->setChecked(packet->override);
    ui->cbDeadbolt->setChecked(packet->deadbolt);
    ui->cbPassage->setChecked(packet->passage);
    ui->dtpTimeStart->setTime(packet->timeStart);
    ui->dtpTimeStop->setTime(packet->timeStop);
    SetDoors(packet->commonDoors);
    // Each building takes three lift entries: building id, start and end. Building 2, for example,
    // uses lift[6], lift[7] and lift[8].
    for (size_t i = 0; i < FBuildings.size(); ++i) {
        // A building that is no longer in the list stays unchosen.
        FBuildings[i]->setCurrentIndex(std::max(FBuildings[i]->findData(int(packet->lift[i * 3])), 0));
        FStarts[i]->setValue(packet->lift[i * 3 + 1]);
        FEnds[i]->setValue(packet->lift[i * 3 + 2]);
    }
    FChosen = packet->rooms;
    ShowChosen();
    return true;
}

// The first four pages are always used; the doors and lift pages are added only when the lock
// system's settings turn them on.
QList<int> TfmPackCardWizard::Pages() const
{
    QList<int> pages{NamePage, KindPage, RoomsPage, OptionsPage};
    if (LockSystemInfo.DataExtension == 1)
        pages << DoorsPage;
    if (LockSystemInfo.Lift == 1)
        pages << LiftPage;
    return pages;
}

// Takes a position in Pages(), not a page index. A position out of range is clamped, so -1 shows
// the name page and one past the end shows the last page.
void TfmPackCardWizard::ShowPage(int index)
{
    const QList<int> pages = Pages();
    // With the lift page on and the doors page off, Pages() is {0,1,2,3,5}, so position 4 shows
    // page 5.
    ui->pgWizard->setCurrentIndex(pages.value(std::clamp(index, 0, int(pages.size()) - 1)));
    UpdateButtons();
}

// Finds the current page's position in Pages() and steps from it, so disabled pages are skipped;
// ShowPage clamps at both ends.
void TfmPackCardWizard::Move(int step) { ShowPage(int(Pages().indexOf(ui->pgWizard->currentIndex())) + step); }

// Prev is off on the first page in use and Next on the last.
void TfmPackCardWizard::UpdateButtons()
{
    const QList<int> pages = Pages();
    const qsizetype at = pages.indexOf(ui->pgWizard->currentIndex());
    ui->btnPrev->setEnabled(at > 0);
    ui->btnNext->setEnabled(at < pages.size() - 1);
}

// Reloads the room choices for FFilter. A database error propagates to the caller, which reports
// it.
void TfmPackCardWizard::RefreshRooms()
{
    FChoices = PacketCardPackets(FDb).RoomChoices(FFilter);
    // Setting the count to 0 first drops every old item before the new rows are filled.
    ui->lvRooms->setRowCount(0);
    ui->lvRooms->setRowCount(int(FChoices.size()));
    for (int row = 0; row < FChoices.size(); ++row) {
        const TPacketRoomChoice &room = FChoices[row];
        // Remembers every name seen, so rooms chosen under an earlier filter still show their
        // names in the chosen list.
        FRoomNames.insert(room.room, room.roomStr);
        const QStringList texts{QString::number(room.room),       room.roomStr, room.building, room.floor,
                                QString::number(room.guestCount), room.state,   room.roomType};
        for (int column = 0; column < texts.size(); ++column) {
            QTableWidgetItem *item = cell(texts[column], room.room);
            // Occupied rooms are shown in red on every column, but they can still be added.
            if (room.occupied)
                item->setForeground(QBrush(Qt::red));
            ui->lvRooms->setItem(row, column, item);
        }
    }
}

// AddPacketRooms decides what FChosen keeps and returns a problem number, which doubles as its
// language text number.
void TfmPackCardWizard::AddRooms(const QList<int> &rooms)
{
    const TPacketProblem problem = AddPacketRooms(FChosen, rooms);
    // The chosen list is redrawn before the warning, so it shows whatever AddPacketRooms kept.
    ShowChosen();
    if (problem != ppNone)
        inform(VelLang.GetValue(problem), NoticeWarning);
}

void TfmPackCardWizard::RemoveSelected()
{
    const QList<int> rows = selectedRows(ui->lvChosen);
    // Removing from the back keeps the lower rows in place: with rows 1 and 3 selected, row 3 goes
    // first, then row 1.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        FChosen.removeAt(*row);
    ShowChosen();
}

// Rebuilds the chosen list in FChosen order; a room missing from FRoomNames is shown with an empty
// name.
void TfmPackCardWizard::ShowChosen()
{
    ui->lvChosen->setRowCount(0);
    ui->lvChosen->setRowCount(int(FChosen.size()));
    for (int row = 0; row < FChosen.size(); ++row) {
        ui->lvChosen->setItem(row, 0, cell(QString::number(FChosen[row]), FChosen[row]));
        ui->lvChosen->setItem(row, 1, cell(FRoomNames.value(FChosen[row])));
    }
    // Shows how many rooms are chosen against the most a packet card can hold.
    ui->lblCount->setText(QStringLiteral("%1 / %2").arg(FChosen.size()).arg(PacketCardRooms));
}

// Cancelling the filter keeps the old filter and room list.
void TfmPackCardWizard::RoomFilterClick()
{
    TfmRoomFilter filter(this, FDb);
    filter.SetFilter(FFilter);
    if (filter.exec() != QDialog::Accepted)
        return;
    // The filter is stored before the refresh, so if the refresh fails, the new filter stays set
    // while the list shows the old rooms.
    FFilter = filter.Filter();
    try {
        RefreshRooms();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

// Moves every row when all is set, otherwise only the selected rows in ascending order.
void TfmPackCardWizard::MoveDoors(QTableWidget *from, QTableWidget *to, bool all)
{
    QList<int> rows;
    if (all)
        for (int row = 0; row < from->rowCount(); ++row)
            rows << row;
    else
        rows = selectedRows(from);
    MoveDoorRows(from, to, rows);
}

// Moves rows by taking their items, so each item changes tables instead of being copied, then
// sorts both tables by door id. Example: moving doors 5 and 2 into a list holding door 3 leaves it
// as 2, 3, 5.
void TfmPackCardWizard::MoveDoorRows(QTableWidget *from, QTableWidget *to, const QList<int> &rows)
{
    // Working from the last row down, removeRow never shifts a row that is still waiting to move.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const int at = to->rowCount();
        to->insertRow(at);
        for (int column = 0; column < from->columnCount(); ++column)
            to->setItem(at, column, from->takeItem(*row, column));
        from->removeRow(*row);
    }
    // Both lists by door number.
    for (QTableWidget *table : {from, to}) {
        QList<QList<QTableWidgetItem *>> items;
        for (int row = 0; row < table->rowCount(); ++row) {
            QList<QTableWidgetItem *> line;
            for (int column = 0; column < table->columnCount(); ++column)
                line << table->takeItem(row, column);
            items << line;
        }
        // The sort uses the door id stored in column 0's data, not the shown text, so door 10
        // comes after door 9.
        std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
            return a.first()->data(Qt::UserRole).toInt() < b.first()->data(Qt::UserRole).toInt();
        });
        for (int row = 0; row < items.size(); ++row)
            for (int column = 0; column < items[row].size(); ++column)
                table->setItem(row, column, items[row][column]);
    }
}

// Replaces the door choice rather than adding to it: every door goes back to the available list,
// then the doors the mask grants are moved across.
void TfmPackCardWizard::SetDoors(const TCommonDoorMask &mask)
{
    // Emptying the selected list first keeps doors from an earlier mask from staying chosen.
    MoveDoors(ui->lvSelected, ui->lvAvailable, true);
    QList<int> rows;
    for (int row = 0; row < ui->lvAvailable->rowCount(); ++row)
        if (CommonDoorMask::grants(mask, ui->lvAvailable->item(row, 0)->data(Qt::UserRole).toInt()))
            rows << row;
    MoveDoorRows(ui->lvAvailable, ui->lvSelected, rows);
}

// Builds the mask from the ids in the selected list's first column.
TCommonDoorMask TfmPackCardWizard::ChosenDoors() const
{
    QList<int> ids;
    for (int row = 0; row < ui->lvSelected->rowCount(); ++row)
        ids << ui->lvSelected->item(row, 0)->data(Qt::UserRole).toInt();
    return CommonDoorMask::fromDoorIds(ids);
}

// Builds the packet from the form without checking it; Save does the checks.
TPacket TfmPackCardWizard::Packet() const
{
    // Starting from FPacket keeps the doors and lift entries that were loaded or defaulted when
    // those pages are not in use.
    TPacket packet = FPacket;
    packet.packetInfoId = FAddOrModify == amModify ? FPacketIndex : 0;
    // A packet number that cannot be read becomes -1, which Save refuses as unusable.
    packet.packetId = PacketText::packetNumber(ui->edtPacketID->text()).value_or(-1);
    packet.name = ui->edtPacketName->text();
    packet.remarks = ui->edtRemark->text();
    packet.type = ui->rbGuest->isChecked() ? ptGuest : ptStaff;
    packet.override = ui->cbOverride->isChecked();
    packet.deadbolt = ui->cbDeadbolt->isChecked();
    packet.passage = ui->cbPassage->isChecked();
    packet.timeStart = ui->dtpTimeStart->time();
    packet.timeStop = ui->dtpTimeStop->time();
    // The doors and lift values are read only when their pages are shown, matching Pages().
    if (LockSystemInfo.DataExtension == 1)
        packet.commonDoors = ChosenDoors();
    if (LockSystemInfo.Lift == 1)
        for (size_t i = 0; i < FBuildings.size(); ++i) {
            packet.lift[i * 3] = quint16(FBuildings[i]->currentData().toInt());
            packet.lift[i * 3 + 1] = quint16(FStarts[i]->value());
            packet.lift[i * 3 + 2] = quint16(FEnds[i]->value());
        }
    packet.rooms = FChosen;
    return packet;
}

// Brings up the page that holds the problem, focuses the field to change there, then shows the
// problem's text as a warning.
void TfmPackCardWizard::Refuse(int text, int page, QWidget *focus)
{
    // The page index is turned into its position in Pages(), which is what ShowPage expects.
    ShowPage(int(Pages().indexOf(page)));
    if (focus)
        focus->setFocus();
    inform(VelLang.GetValue(text), NoticeWarning, VelLang.GetValue(TextNoMatchingRecords));
}

// Returns false and keeps the wizard open on every refusal or error; only a clean save accepts the
// dialog.
bool TfmPackCardWizard::Save()
{
    // A blank number is checked before parsing, so it reports a missing number rather than an
    // unusable one.
    if (ui->edtPacketID->text().trimmed().isEmpty()) {
        Refuse(ppNumberMissing, NamePage, ui->edtPacketID);
        return false;
    }
    TPacket packet = Packet();
    if (packet.packetId < 0) {
        Refuse(ppNumberUnusable, NamePage, ui->edtPacketID);
        return false;
    }
    TPacketProblem problem = ppNone;
    try {
        // The store may refuse the save for a service reason or fail on the database; both are
        // shown, and the form stays as it was.
        problem = PacketCardPackets(FDb).Save(packet);
    } catch (const TServiceRefused &e) {
        inform(e.message(), NoticeError);
        return false;
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return false;
    }
    // Number problems go back to the name page; every other problem goes to the rooms page with
    // the chosen list focused.
    switch (problem) {
    case ppNone: break;
    case ppNumberUnusable:
    case ppNumberMissing: Refuse(problem, NamePage, ui->edtPacketID); return false;
    default: Refuse(problem, RoomsPage, ui->lvChosen); return false;
    }
    // The packet's info id after the store's Save becomes what Execute returns.
    FPacketIndex = packet.packetInfoId;
    accept();
    return true;
}
