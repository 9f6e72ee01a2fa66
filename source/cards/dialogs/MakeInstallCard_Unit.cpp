/*
 * Lists the rooms and common doors that setup cards can be made for, then makes such a card, sends
 * room tables or the time to a handheld device, or sets a lock's clock over the network. The room
 * grid is rebuilt from SetupRooms whenever a filter list or a room-state radio changes, and FRooms
 * keeps the rows in grid order, so a row number indexes it directly. The form owns two network
 * command senders: FClock adjusts clocks and FDeletes handles card deletions during card making.
 * Their notices update the status bar, and both are detached in the destructor. Handheld work goes
 * through FProgrammer, which is null when no device is installed.
 */
#include "cards/dialogs/MakeInstallCard_Unit.h"
#include "ui_MakeInstallCard_Unit.h"

#include "cards/CardClearing.h"
#include "cards/CardEncoder.h"
#include "cards/HandheldDevices.h"
#include "cards/LockTime.h"
#include "cards/dialogs/CheckCard_Unit.h"
#include "cards/dialogs/HandheldWork.h"
#include "hotel/StayPeriod.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"

#include <QApplication>
#include <QProgressBar>
#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Db::Tables;

namespace {

// The names of a catalogue table's column, in its own order.
QStringList names(const QSqlDatabase &db, Db::Name column, Db::Name table, Db::Name order)
{
    // Duplicates are removed keeping the first one, so each name appears once, in the table's
    // order.
    QStringList list;
    QSqlQuery q = Sql::run(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(column, table, order));
    while (q.next())
        list << q.value(0).toString();
    list.removeDuplicates();
    return list;
}

// A filter list: the names, then the entry that means all of them.
void fill(QComboBox *box, const QStringList &items, const QString &all)
{
    // The all-entry is added last and starts selected; chosen relies on its being last.
    box->clear();
    box->addItems(items);
    box->addItem(all);
    box->setCurrentIndex(box->count() - 1);
}

QString chosen(const QComboBox *box)
{
    // Returns an empty string for the all-entry; for example, with three buildings, index 3 gives
    // an empty string and indices 0 to 2 give names.
    return box->currentIndex() == box->count() - 1 ? QString() : box->currentText();
}

// The room grid's rows: the selected row navy with white text, then an
// occupied room's row on red (its own background, set with the row).
class RoomRowColours : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The selected state is cleared so the style draws no highlight of its own. The navy fill
        // applies only when the cell has no background, so an occupied row stays red when
        // selected; the text is white either way.
        if (cell.state & QStyle::State_Selected) {
            cell.state &= ~QStyle::State_Selected;
            if (cell.backgroundBrush.style() == Qt::NoBrush)
                cell.backgroundBrush = QColor(0, 0, 0x80);
            cell.palette.setColor(QPalette::Text, Qt::white);
        }
        const QWidget *view = option.widget;
        (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
    }
};

constexpr int kBlockSteps = 4;   // rooms a table block holds

}

TMakeInstallCard_Form::TMakeInstallCard_Form(TTavik *programmer, QWidget *parent, const QSqlDatabase &db,
                                             INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TMakeInstallCard_Form), FProgrammer(programmer), FDb(ProgramConnection(db)),
      FClock(network), FDeletes(network)
{
    ui->setupUi(this);
    ui->PageControl1->setTabText(0, Text("PageRooms"));
    ui->PageControl1->setTabText(1, Text("PageCommonDoors"));
    // Eight columns, in the order showRooms fills them.
    FRoomRows = new QStandardItemModel(0, 8, this);
    FRoomRows->setHorizontalHeaderLabels({Text("ColumnRoom"), Text("ColumnRoomName"), Text("ColumnBuilding"),
                                          Text("ColumnFloor"), Text("ColumnRoomType"), Text("ColumnDistrict"),
                                          Text("ColumnLockType"), Text("ColumnDeviceCode")});
    ui->RoomInfo_DBGrid->setModel(FRoomRows);
    ui->RoomInfo_DBGrid->setItemDelegate(new RoomRowColours(ui->RoomInfo_DBGrid));
    // The lock columns mean nothing without network locks.
    ui->RoomInfo_DBGrid->setColumnHidden(6, LockSystemInfo.NetWorkLock == 0);
    ui->RoomInfo_DBGrid->setColumnHidden(7, LockSystemInfo.NetWorkLock == 0);
    ui->RoomInfo_DBGrid->horizontalHeader()->setStretchLastSection(true);
    FDoorRows = new QStandardItemModel(0, 2, this);
    FDoorRows->setHorizontalHeaderLabels({Text("ColumnDoor"), Text("ColumnDoorName")});
    ui->CommonDoor_DBGrid->setModel(FDoorRows);
    ui->CommonDoor_DBGrid->horizontalHeader()->setStretchLastSection(true);

    // The validity defaults to the setup-card window, counted from now.
    const StayPeriod::TPeriod period =
        StayPeriod::defaultPeriod(StayPeriod::TWindow::SetUpCard, QDateTime::currentDateTime());
    ui->StartDate_Dtp->setDate(period.start.date());
    ui->EndDate_Dtp->setDate(period.end.date());
    ui->StartTime_Dtp->setTime(period.start.time());
    ui->EndTime_Dtp->setTime(period.end.time());

    // A database error is shown without stopping the dialog, and the lists may then lack entries.
    try {
        fillFilters();
        fillCommonDoors();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    for (QComboBox *box : {ui->Buiding_CB, ui->Floor_CB, ui->RoomType_CB})
        connect(box, &QComboBox::currentIndexChanged, this, &TMakeInstallCard_Form::FindRoomList);
    // toggled fires for the radio turning off as well as the one turning on; acting only on the
    // one turning on rebuilds the grid once per change.
    for (QRadioButton *radio : {ui->EmptyRooms_Radio, ui->AllRooms_Radio, ui->OccupiedRooms_Radio})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                FindRoomList();
        });
    connect(ui->MakeCard_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::MakeCardClick);
    connect(ui->PDA_SetRm_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::SendRoomTablesClick);
    connect(ui->PDA_SetTime_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::SendTimeClick);
    connect(ui->Adjust_BT, &QPushButton::clicked, this, &TMakeInstallCard_Form::Adjust_BTClick);
    connect(ui->VerifyCard_Bt, &QPushButton::clicked, this, &TMakeInstallCard_Form::VerifyCard_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RoomInfo_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TMakeInstallCard_Form::RoomRowChanged);
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TMakeInstallCard_Form::PageChanged);
    FClock.setProgressHandler([this](const TNetworkCommandNotice &notice) { ClockNotice(notice); });
    FDeletes.setProgressHandler([this](const TNetworkCommandNotice &notice) { DeleteNotice(notice); });
    // The card check belongs to the encoders that read cards this way.
    TLock_Info encoder;
    ReadLockInfo(encoder);
    ui->VerifyCard_Bt->setVisible(encoder.LockType == 3);
    // The common-door tab exists only with the data extension.
    ui->PageControl1->setTabVisible(1, LockSystemInfo.DataExtension == 1);
    ui->PageControl1->setCurrentIndex(0);
    applyLanguage();
    // The grid is filled once at the end, after all the signals are connected.
    FindRoomList();
}

TMakeInstallCard_Form::~TMakeInstallCard_Form()
{
    // Both senders are detached before the form and its widgets are destroyed.
    FClock.detach();
    FDeletes.detach();
}

void TMakeInstallCard_Form::Execute(QWidget *parent)
{
    HandheldDevices &devices = HandheldDevices::instance();
    // Without an installed handheld, the form gets no programmer, and every handheld button then
    // reports that no device is present.
    TMakeInstallCard_Form form(devices.installed() ? &devices.ConfiguredTavik() : nullptr, parent);
    form.exec();
}

QString TMakeInstallCard_Form::Text(const char *key, const QVariantList &args)
{
    return VelText("MakeInstallCard_Form", key, args);
}

void TMakeInstallCard_Form::fillFilters()
{
    fill(ui->Buiding_CB, names(FDb, B::building_name, B::table, B::building_id), VelLang.GetValue(73));
    fill(ui->Floor_CB, names(FDb, F::floor_name, F::table, F::floor_id), VelLang.GetValue(74));
    fill(ui->RoomType_CB, names(FDb, T::title, T::table, T::ID), VelLang.GetValue(75));
}

void TMakeInstallCard_Form::fillCommonDoors()
{
    // Doors come in id order. Selecting the first row gives MakeCardClick a current door on the
    // doors page.
    QSqlQuery q =
        Sql::run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(CD::ID, CD::cd_title, CD::table));
    while (q.next())
        FDoorRows->appendRow({new QStandardItem(q.value(0).toString()), new QStandardItem(q.value(1).toString())});
    ui->CommonDoor_DBGrid->selectRow(0);
}

TSetupRoomFilter TMakeInstallCard_Form::filter() const
{
    TSetupRoomFilter f;
    // When neither the empty nor the occupied radio is checked, the filter covers all rooms.
    f.state = ui->EmptyRooms_Radio->isChecked()      ? TSetupRoomFilter::EmptyRooms
              : ui->OccupiedRooms_Radio->isChecked() ? TSetupRoomFilter::OccupiedRooms
                                                     : TSetupRoomFilter::AllRooms;
    f.building = chosen(ui->Buiding_CB);
    f.floor = chosen(ui->Floor_CB);
    f.roomType = chosen(ui->RoomType_CB);
    return f;
}

void TMakeInstallCard_Form::FindRoomList() { showRooms(0); }

void TMakeInstallCard_Form::showRooms(int keepRoom)
{
    try {
        // A failed query empties FRooms instead of keeping the old rows, so the grid and FRooms
        // stay in step.
        FRooms = SetupRooms(FDb, filter());
    } catch (const DbError &e) {
        FRooms.clear();
        inform(e.message(), NoticeError);
    }
    FRoomRows->removeRows(0, FRoomRows->rowCount());
    for (const TSetupRoom &r : FRooms) {
        QList<QStandardItem *> items;
        for (const QString &text : {QString::number(r.Room), r.RoomStr, r.BuildingName, r.FloorName, r.RoomType,
                                    QString::number(r.District), QString::number(r.LockType), r.Mac}) {
            auto *item = new QStandardItem(text);
            // Every cell of an occupied room gets a red background, which RoomRowColours keeps
            // when the row is selected.
            if (r.Occupied)
                item->setBackground(Qt::red);
            items.append(item);
        }
        FRoomRows->appendRow(items);
    }
    // A keepRoom of 0 matches no room, so row 0 is selected. Otherwise the row with that room
    // number is selected, or row 0 when the new filter dropped that room.
    const auto kept = std::find_if(FRooms.cbegin(), FRooms.cend(),
                                   [keepRoom](const TSetupRoom &r) { return keepRoom != 0 && r.Room == keepRoom; });
    ui->RoomInfo_DBGrid->selectRow(kept == FRooms.cend() ? 0 : int(kept - FRooms.cbegin()));
    // Called directly so the fields and the clock button follow the new list, including when it is
    // empty and no row exists.
    RoomRowChanged();
}

const TSetupRoom *TMakeInstallCard_Form::currentRoom() const
{
    const int row = ui->RoomInfo_DBGrid->currentIndex().row();
    // Null when there is no current row or the row lies beyond FRooms.
    return row >= 0 && row < FRooms.size() ? &FRooms[row] : nullptr;
}

void TMakeInstallCard_Form::RoomRowChanged()
{
    const TSetupRoom *room = currentRoom();
    ui->Buiding_DBEdit->setText(room ? room->BuildingName : QString());
    ui->Floor_DBEdit->setText(room ? room->FloorName : QString());
    ui->Room_DBEdit->setText(room ? QString::number(room->Room) : QString());
    ui->Price_DBEdit->setText(room ? room->Price : QString());
    ui->CleanDistrict_DBEdit->setText(room ? QString::number(room->District) : QString());
    ui->DBEdit1->setText(room ? room->RoomType : QString());
    ui->RoomName_DBEdit->setText(room ? room->RoomStr : QString());
    // One clock command at a time; the button comes back with its end.
    ui->Adjust_BT->setEnabled(room && HasLockClock(*room) && FClock.running() == 0);
}

void TMakeInstallCard_Form::PageChanged(int page)
{
    // The room filters apply only to the rooms page; on the doors page they are disabled and
    // Panel9 is hidden.
    const bool rooms = page == 0;
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->Buiding_CB, ui->Floor_CB, ui->RoomType_CB, ui->EmptyRooms_Radio,
                                          ui->AllRooms_Radio, ui->OccupiedRooms_Radio})
        w->setEnabled(rooms);
    ui->Panel9->setVisible(rooms);
}

void TMakeInstallCard_Form::Adjust_BTClick()
{
    const TSetupRoom *room = currentRoom();
    // Checks again the conditions that enable the button before sending.
    if (!room || !HasLockClock(*room) || FClock.running() > 0)
        return;
    // A false return from send means no command went out, and the operator is warned.
    if (!FClock.send(CmdAdjustDateTime, LockClockDevices(*room)))
        inform(Text("NoNetwork"), NoticeWarning);
    // The refresh makes the button follow FClock.running() right after the send.
    RoomRowChanged();
}

void TMakeInstallCard_Form::ClockNotice(const TNetworkCommandNotice &notice)
{
    // Only the clock command's notices concern this handler.
    if (notice.command != CmdAdjustDateTime)
        return;
    // A clock step with both parameters zero disables the button at once.
    if (notice.message == CommandNotice::ClockStep && notice.wParam == 0 && notice.lParam == 0)
        ui->Adjust_BT->setEnabled(false);
    const QString text = CommandProgressText(notice, {{CommandNotice::ClockStep, 100, 72, QString()}});
    if (!text.isEmpty())
        ui->StatusBar1->setText(text);
    // The button is free again once the command ended, however it ended.
    if (notice.message == CommandNotice::CommandEnded)
        RoomRowChanged();
}

void TMakeInstallCard_Form::DeleteNotice(const TNetworkCommandNotice &notice)
{
    // The notice is passed along with whether FDeletes refused its ticket.
    const QString text =
        CommandProgressText(notice, {{CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                            FDeletes.refused(notice.ticket));
    if (!text.isEmpty())
        ui->StatusBar1->setText(text);
}

void TMakeInstallCard_Form::VerifyCard_BtClick() { TCheckCardForm::Execute(this); }

bool TMakeInstallCard_Form::programmerPresent()
{
    // A missing programmer and an absent handset both show the same information message.
    if (FProgrammer && FProgrammer->HasHandset())
        return true;
    inform(VelLang.GetValue(167), NoticeInformation);
    return false;
}

void TMakeInstallCard_Form::SendTimeClick()
{
    if (!programmerPresent())
        return;
    int state = 0;
    // The call fills state: 0 is shown as information, and anything else as an error.
    FProgrammer->SetHandsetTime(QDateTime::currentDateTime(), state);
    inform(VelLang.HandsetEvtText(qint16(state)), state == 0 ? NoticeInformation : NoticeError);
}

void TMakeInstallCard_Form::SendRoomTablesClick()
{
    if (!programmerPresent())
        return;
    // On the doors page, only the common-door tables are sent, with no guest rooms.
    const bool roomsPage = ui->PageControl1->currentIndex() == 0;
    const bool extension = LockSystemInfo.DataExtension == 1;
    // The device holds only so many guest rooms: the operator is told, and
    // the first of them go out (then the common doors, as the text says).
    if (roomsPage && FRooms.size() > TTavik::GuestRoomsMax)
        inform(VelLang.GetValue(101), NoticeInformation);
    // Sends at most GuestRoomsMax rooms, the first ones in grid order.
    const int guestRooms = roomsPage ? int(std::min<qsizetype>(FRooms.size(), TTavik::GuestRoomsMax)) : 0;
    // Each block holds four rooms, plus one extra block for the guest part. For example, 10 rooms
    // give 10/4+1 = 3 blocks, and 8 rooms also give 3. The common doors add CommonDoorsMax/4
    // blocks.
    const int blocks = (roomsPage ? guestRooms / kBlockSteps + 1 : 0) + TTavik::CommonDoorsMax / kBlockSteps;
    HandheldRoomTables::TOutcome outcome;
    // The work reads this copy rather than FRooms itself.
    const QList<TSetupRoom> rooms = FRooms;
    // The window's own bar follows the blocks written too (the worker's steps
    // arrive queued, in order, so the final value set below comes last).
    QProgressBar *bar = ui->ProgressBar1;
    // A maximum of at least 1 keeps the range valid when no blocks are counted.
    bar->setRange(0, qMax(1, blocks));
    bar->setValue(0);
    // Queued to the bar's thread and clamped, so more OnChange calls than counted blocks cannot
    // push the value past the maximum.
    const auto showDone = [bar](int done) {
        QMetaObject::invokeMethod(
            bar, [bar, done] { bar->setValue(qMin(done, bar->maximum())); }, Qt::QueuedConnection);
    };
    RunHandheldWork(this, Text("SendingRooms"), blocks, [&](const std::function<void(int)> &step) {
        int done = 0;
        // Each OnChange from the programmer counts one block and advances both the work's step and
        // the bar. The handler is cleared afterwards so no later call reaches the local counter
        // once this function returns.
        FProgrammer->OnChange = [&] {
            step(++done);
            showDone(done);
        };
        outcome = roomsPage ? HandheldRoomTables::SendGuestAndCommon(*FProgrammer, rooms, extension)
                            : HandheldRoomTables::SendCommon(*FProgrammer, extension);
        FProgrammer->OnChange = nullptr;
    });
    // A successful send fills the bar even when fewer steps were reported.
    if (outcome.ok)
        showDone(bar->maximum());
    inform(VelLang.HandsetEvtText(qint16(outcome.ok ? 0 : outcome.state)),
           outcome.ok ? NoticeInformation : NoticeError);
    // The status bar shows the number of rooms sent only on success and is cleared on failure.
    ui->StatusBar1->setText(outcome.ok ? Text("RoomsSent", {outcome.roomsSent}) : QString());
}

void TMakeInstallCard_Form::MakeCardClick()
{
    TSetupCardRequest request;
    // On the rooms page, the card is for the current room; on the doors page, it is for the door
    // id in column 0. Without a current row, no card is made.
    if (ui->PageControl1->currentIndex() == 0) {
        const int row = ui->RoomInfo_DBGrid->currentIndex().row();
        if (row < 0 || row >= FRooms.size())
            return;
        request.room = FRooms[row];
    } else {
        const int row = ui->CommonDoor_DBGrid->currentIndex().row();
        if (row < 0)
            return;
        request.commonDoor = FDoorRows->item(row, 0)->text().toInt();
    }
    request.start = StayPeriod::validityStart(ui->StartDate_Dtp->date(), ui->StartTime_Dtp->time());
    request.end = StayPeriod::validityEnd(ui->EndDate_Dtp->date(), ui->EndTime_Dtp->time());
    request.holder = ui->CardHolderName_Edit->text().trimmed();
    request.applyLoss = ui->EnOverride_CheckBox->isChecked();
    // Both reuse questions ask through this dialog, and an error code is shown as a card-making
    // message.
    const TCardReusePrompts prompts{[this](const QString &text) { return ask(text, NoticeQuestion); },
                                    [this](const QString &text) { return ask(text, NoticeQuestion); },
                                    [this](int code) { inform(VelLang.MakeCardText(qint16(code)), NoticeError); }};
    // A one-step bar: it reads 0 while the card is made.
    ui->ProgressBar1->setRange(0, 1);
    ui->ProgressBar1->setValue(0);
    // The wait cursor is restored as soon as MakeSetupCard returns, before any message below is
    // shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TSetupCardResult result = MakeSetupCard(FDb, LibraryCardEncoder(), FDeletes, request, prompts);
    QApplication::restoreOverrideCursor();
    // Taking a reused card back may have closed a stay (even when the card
    // was not written then): the rooms are read again, on the same room.
    const TSetupRoom *shown = currentRoom();
    showRooms(shown ? shown->Room : 0);
    // The card is written: the bar is full; a failed card leaves it empty.
    ui->ProgressBar1->setValue(result.ok() ? 1 : 0);
    // An error text takes precedence over the result code, and a code of 0 with no error shows no
    // message. A warning is shown in addition to either.
    if (!result.error.isEmpty())
        inform(result.error, NoticeError);
    else if (result.code != 0)
        inform(VelLang.MakeCardText(qint16(result.shownCode())), result.ok() ? NoticeInformation : NoticeError);
    if (!result.warning.isEmpty())
        inform(result.warning, NoticeWarning);
}
