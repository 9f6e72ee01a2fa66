/*
 * Edits the room table through a read-only grid of the rooms and edit fields and combos for one
 * room. Buttons add, save, cancel, delete, copy a series of rooms and push IP settings to network
 * locks. FTable supplies the rows and combo choices, and on save, delete or copy it returns a
 * TEditRefusal that names a text and optionally a field to focus. FRows holds the rows in grid
 * order, so grid row r is FRows[r]. A RecordEditorState tracks the browse, add and edit states:
 * user typing in browse state requests an edit through userChanged, while FShowing marks fills
 * made by the code itself so they are not taken as typing. The IP command runs through
 * INetworkCommands and reports back in networkCommandNotice, and the dialog cannot close while it
 * runs.
 */
#include "frontdesk/dialogs/RoomInfo_Unit.h"
#include "ui_RoomInfo_Unit.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"
#include "hotel/NetworkLockLists.h"
#include "frontdesk/DeviceListUpdate.h"
#include "frontdesk/dialogs/frm_ipinfo.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QNetworkInterface>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>

namespace {
using namespace Db::Tables;

// Columns of the grid.
enum GridColumn {
    colRoom,
    colName,
    colBuilding,
    colFloor,
    colRoomType,
    colState,
    colLockType,
    colIp,
    colMac,
    colSwitch,
    // colCount must stay last because it sizes the model, and the column order must match the ten
    // texts that reload appends for each room.
    colCount
};

QString localAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

// Each entry stores its id as item data, so choose, chosen and titleOf look entries up by number,
// not by text.
void fillCombo(QComboBox *combo, const QList<QPair<int, QString>> &items)
{
    combo->clear();
    for (const auto &[id, title] : items)
        combo->addItem(title, id);
}

void choose(QComboBox *combo, const QVariant &id)
{
    const int index = combo->findData(id.toInt());
    // A number the list lacks shows as no entry.
    combo->setCurrentIndex(index);
}

// With nothing chosen, the fallback is returned, which lets rowFromEdits keep the stored value.
int chosen(const QComboBox *combo, int fallback = 0)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : fallback;
}

// An id the combo lacks shows in the grid as the bare number.
QString titleOf(const QComboBox *combo, int id)
{
    const int index = combo->findData(id);
    return index >= 0 ? combo->itemText(index) : QString::number(id);
}

// Text that does not parse as a number gives 0: " 12 " gives 12, and "" or "a1" gives 0.
int textNumber(const QString &text) { return text.trimmed().toInt(); }
}

TroomInfo_Form::TroomInfo_Form(QWidget *parent, const QSqlDatabase &db, INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::TroomInfo_Form), FDb(ProgramConnection(db)), FNetwork(network), FTable(FDb),
      FSettings(TRoomEditSettings::from(LockSystemInfo))
{
    ui->setupUi(this);
    // Room numbers are limited to the range 1 to 999999999.
    ui->Room_DBEdit->setValidator(new QIntValidator(1, 999999999, this));
    const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]{0,8}"));
    // The two MAC fields accept up to 8 hexadecimal digits in either case.
    for (QLineEdit *code : {ui->dbedt_mac, ui->dbedtswitchmac})
        code->setValidator(new QRegularExpressionValidator(hex, this));
    ui->edt_DoorDelayTime->setValidator(new QIntValidator(0, 99, this));
    ui->edt_HostilityBrushCard->setValidator(new QIntValidator(0, 999, this));
    ui->Copy_Bt->setToolTip(RoomCatalogueText("CopyHint"));

    FModel = new QStandardItemModel(0, colCount, this);
    ui->DBGrid1->setModel(FModel);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->setWordWrap(false);
    // FShowing is set while reload moves the cursor, so only a user's row change gets here. Such a
    // change drops any pending edit or add without asking and shows the new row.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (FShowing)
                    return;
                FEditor.browse();
                InsertFlag = false;
                showRow(current.row());
            });

    connect(ui->AddandPost_Bt, &QPushButton::clicked, this, &TroomInfo_Form::AddandPostClick);
    connect(ui->EditandCancel_Bt, &QPushButton::clicked, this, &TroomInfo_Form::EditandCancelClick);
    connect(ui->Delete_Bt, &QPushButton::clicked, this, &TroomInfo_Form::DeleteClick);
    connect(ui->Copy_Bt, &QPushButton::clicked, this, &TroomInfo_Form::CopyClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TroomInfo_Form::IpClick);
    connect(ui->btnUpdateDevice, &QPushButton::clicked, this, &TroomInfo_Form::UpdateDeviceClick);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &TroomInfo_Form::ExitClick);
    connect(ui->DBLookupComboBox2, &QComboBox::activated, this, &TroomInfo_Form::LockTypeClick);
    // textEdited and activated fire only on user input, not on setText or setCurrentIndex, so only
    // user input starts an edit.
    for (QLineEdit *edit :
         {ui->Room_DBEdit, ui->dbedtRoom, ui->DBEdit1, ui->dbedtswitchmac, ui->dbedt_IpAdder, ui->dbedt_mac,
          ui->dbedt_SubnetMask, ui->dbedt_Gateway, ui->edt_DoorDelayTime, ui->edt_HostilityBrushCard})
        connect(edit, &QLineEdit::textEdited, this, &TroomInfo_Form::userChanged);
    for (QComboBox *combo : {ui->cb_Building, ui->cb_Floor, ui->cb_RoomType, ui->cb_RoomState, ui->cb_DataSaveMode})
        connect(combo, &QComboBox::activated, this, &TroomInfo_Form::userChanged);
    // The three room fields are watched for mouse presses in eventFilter.
    for (QLineEdit *edit : {ui->Room_DBEdit, ui->dbedtRoom, ui->DBEdit1})
        edit->installEventFilter(this);

    const bool networkLock = FSettings.networkLock;
    ui->DBLookupComboBox2->setEnabled(networkLock);
    ui->dbedt_IpAdder->setEnabled(networkLock);
    ui->dbedt_mac->setEnabled(networkLock);
    // Tab 1 holds the lock settings; the tab and its grid columns are hidden when there are no
    // network locks.
    ui->PageControl1->setTabVisible(1, networkLock);
    ui->DBGrid1->setColumnHidden(colIp, !networkLock);
    ui->DBGrid1->setColumnHidden(colMac, !networkLock);
    ui->DBGrid1->setColumnHidden(colLockType, !networkLock);
    ui->DBGrid1->setColumnHidden(colSwitch, !FSettings.networkSwitch);
    ui->gbnetworkswitch->setVisible(FSettings.networkSwitch);
    ui->BitBtn1->setVisible(networkLock);
    ui->btnUpdateDevice->setVisible(DeviceListUpdateOffered());
    ui->Label21->setText(localAddress());
    // While open it hears of every card a network lock takes.
    FNetwork.setCardListener(this);

    // The room editor is opened only with the rooms right, and the table
    // checks it again on every change.
    FEditor.setMayWrite(true);
    // The room being edited may be deleted; its edit goes with it.
    FEditor.setDeleteWhileEditing(true);
    connect(&FEditor, &RecordEditorState::changed, this, &TroomInfo_Form::applyState);
    applyLanguage();
    // fillChoices must run before reload, because titleOf reads the combos to name the grid cells.
    fillChoices();
    reload();
    applyState();
}

TroomInfo_Form::~TroomInfo_Form()
{
    // No notice of a command still running may reach a freed editor.
    FNetwork.unsubscribe(this);
}

int TroomInfo_Form::currentRoom() const
{
    const int row = ui->DBGrid1->currentIndex().row();
    // Returns 0 when no row is current.
    return row >= 0 && row < FRows.size() ? FRows[row].Room : 0;
}

void TroomInfo_Form::fillChoices()
{
    try {
        fillCombo(ui->cb_Building, FTable.choices(TRoomChoice::Buildings));
        fillCombo(ui->cb_Floor, FTable.choices(TRoomChoice::Floors));
        fillCombo(ui->cb_RoomType, FTable.choices(TRoomChoice::RoomTypes));
        fillCombo(ui->cb_RoomState, FTable.choices(TRoomChoice::RoomStates));
        fillCombo(ui->DBLookupComboBox2, FTable.choices(TRoomChoice::LockTypes));
        fillCombo(ui->cb_DataSaveMode, FTable.choices(TRoomChoice::DataSaveModes));
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
}

void TroomInfo_Form::reload(int selectRoom)
{
    try {
        FRows = FTable.rows();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        FRows.clear();
    }
    // The flag stays set during the rebuild, so currentRowChanged does not reset the editor for
    // each appended row.
    FShowing = true;
    FModel->setRowCount(0);
    // The first row is selected unless a row's Room equals selectRoom.
    int selected = 0;
    const QColor window = palette().color(QPalette::Window);
    for (int r = 0; r < FRows.size(); ++r) {
        const TRoomInfoRow &row = FRows[r];
        QList<QStandardItem *> items;
        for (const QString &text : {QString::number(row.Room), row.RoomStr, titleOf(ui->cb_Building, row.Building),
                                    titleOf(ui->cb_Floor, row.Floor), titleOf(ui->cb_RoomType, row.RoomType),
                                    titleOf(ui->cb_RoomState, row.RoomState),
                                    titleOf(ui->DBLookupComboBox2, row.LockType), row.IpAdder, row.Mac, row.SwitchMac})
            items << new QStandardItem(text);
        // The last parameter setting of the room's lock: done green, failed red.
        if (row.Flag == 1 || row.Flag == 2)
            for (QStandardItem *item : items) {
                item->setBackground(row.Flag == 1 ? Qt::darkGreen : Qt::red);
                item->setForeground(window);
            }
        FModel->appendRow(items);
        if (row.Room == selectRoom)
            selected = r;
    }
    ui->DBGrid1->resizeColumnsToContents();
    if (!FRows.isEmpty())
        ui->DBGrid1->setCurrentIndex(FModel->index(selected, 0));
    FShowing = false;
    // The editor learns whether a row exists before showRow runs and its changed signal updates
    // the buttons.
    FEditor.setHasRow(!FRows.isEmpty());
    showRow(FRows.isEmpty() ? -1 : selected);
}

void TroomInfo_Form::showRow(int row)
{
    // An index out of range shows a default row; a Room of 0 then shows as an empty field.
    const TRoomInfoRow shown = row >= 0 && row < FRows.size() ? FRows[row] : TRoomInfoRow();
    FShowing = true;
    ui->Room_DBEdit->setText(shown.Room ? QString::number(shown.Room) : QString());
    ui->dbedtRoom->setText(shown.RoomStr);
    ui->DBEdit1->setText(QString::number(shown.District));
    choose(ui->cb_Building, shown.Building);
    choose(ui->cb_Floor, shown.Floor);
    choose(ui->cb_RoomType, shown.RoomType);
    choose(ui->cb_RoomState, shown.RoomState);
    ui->dbedtswitchmac->setText(shown.SwitchMac);
    showDevices(shown);
    FShowing = false;
}

// Also used by the add and lock-type paths, so all device fields and their enabling come from one
// row.
void TroomInfo_Form::showDevices(const TRoomInfoRow &row)
{
    choose(ui->DBLookupComboBox2, row.LockType);
    ui->dbedt_IpAdder->setText(row.IpAdder);
    ui->dbedt_mac->setText(row.Mac);
    ui->dbedt_SubnetMask->setText(row.SubnetMask);
    ui->dbedt_Gateway->setText(row.Gateway);
    ui->edt_DoorDelayTime->setText(row.DoorDelayTime.toString());
    ui->edt_HostilityBrushCard->setText(row.HostilityBrushCard.toString());
    choose(ui->cb_DataSaveMode, row.DataSaveMode);
    applyLockEnabling(row.LockType);
}

void TroomInfo_Form::applyLockEnabling(int lockType)
{
    // A standalone lock disables every device field. An RS-485 lock enables them all except the IP
    // address. All are disabled when the network lock setting is off.
    const bool enabled = FSettings.networkLock && lockType != NetworkLockRule::StandaloneLock;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->dbedt_IpAdder, ui->dbedt_mac, ui->edt_HostilityBrushCard,
                                                       ui->edt_DoorDelayTime, ui->cb_DataSaveMode})
        w->setEnabled(enabled);
    // RS-485 locks have no IP address.
    if (lockType == NetworkLockRule::Rs485Lock)
        ui->dbedt_IpAdder->setEnabled(false);
}

TRoomInfoRow TroomInfo_Form::rowFromEdits() const
{
    TRoomInfoRow row;
    const int current = ui->DBGrid1->currentIndex().row();
    // Only in Edit state does the row start from the stored one, so columns the form does not show
    // keep their values. A new room starts from a default row.
    if (FEditor.state() == RecordEditorState::Edit && current >= 0 && current < FRows.size()) {
        row = FRows[current];
    }
    row.Room = textNumber(ui->Room_DBEdit->text());
    row.RoomStr = ui->dbedtRoom->text().trimmed();
    row.District = textNumber(ui->DBEdit1->text());
    row.Building = chosen(ui->cb_Building, row.Building);
    row.Floor = chosen(ui->cb_Floor, row.Floor);
    row.RoomType = chosen(ui->cb_RoomType, row.RoomType);
    row.RoomState = chosen(ui->cb_RoomState, row.RoomState);
    row.SwitchMac = ui->dbedtswitchmac->text();
    row.LockType = chosen(ui->DBLookupComboBox2, row.LockType);
    row.IpAdder = ui->dbedt_IpAdder->text();
    row.Mac = ui->dbedt_mac->text();
    row.SubnetMask = ui->dbedt_SubnetMask->text().trimmed();
    row.Gateway = ui->dbedt_Gateway->text().trimmed();
    const auto number = [](const QString &text) {
        // An empty delay or count is stored as a null QVariant; otherwise the trimmed text is
        // stored as typed.
        return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
    };
    row.DoorDelayTime = number(ui->edt_DoorDelayTime->text());
    row.HostilityBrushCard = number(ui->edt_HostilityBrushCard->text());
    row.DataSaveMode =
        ui->cb_DataSaveMode->currentIndex() >= 0 ? QVariant(ui->cb_DataSaveMode->currentData()) : row.DataSaveMode;
    return row;
}

void TroomInfo_Form::applyState()
{
    const bool browsing = FEditor.browsing();
    ui->AddandPost_Bt->setText(VelLang.GetValue(browsing ? TextAdd : TextSave));
    ui->AddandPost_Bt->setEnabled(FEditor.isEnabled(RecordEditorState::AddRow)
                                  || FEditor.isEnabled(RecordEditorState::SaveRow));
    // This button always reads Cancel here, because editing starts by typing and not by a button.
    ui->EditandCancel_Bt->setText(VelLang.GetValue(TextCancel));
    ui->EditandCancel_Bt->setEnabled(FEditor.isEnabled(RecordEditorState::CancelRow));
    ui->Delete_Bt->setEnabled(FEditor.isEnabled(RecordEditorState::DeleteRow));
    // The IP button works only while browsing and with no command running; setRunning keeps the
    // same rule.
    ui->BitBtn1->setEnabled(browsing && !FRunning);
}

void TroomInfo_Form::userChanged()
{
    if (FShowing || !FEditor.browsing())
        return;
    // The first user change in browse state requests an edit; the editor may refuse it, for
    // example when there is no row.
    FEditor.request(RecordEditorState::EditRow);
}

void TroomInfo_Form::LockTypeClick()
{
    // The edits, including unsaved ones, are collected first, so applyLockType changes only the
    // device fields for the chosen type.
    TRoomInfoRow row = rowFromEdits();
    TRoomInfoTable::applyLockType(row, chosen(ui->DBLookupComboBox2), FSettings);
    // The defaults are shown under FShowing so they do not count as typing, and userChanged then
    // requests the edit once.
    FShowing = true;
    showDevices(row);
    FShowing = false;
    if (row.LockType != NetworkLockRule::StandaloneLock)
        ui->PageControl1->setCurrentIndex(1);
    userChanged();
}

void TroomInfo_Form::refuse(const TEditRefusal &refusal)
{
    // These two texts are shown with notice kind 0, and every other refusal as information.
    const bool postError = refusal.text == TextRoomNotSaved || refusal.text == TextRoomNumberMissing;
    inform(refusal.message(), postError ? 0 : NoticeInformation);
    static const QHash<QString, QWidget *(*)(Ui::TroomInfo_Form *)> edits{
        {QString(R::room), [](Ui::TroomInfo_Form *u) -> QWidget * { return u->Room_DBEdit; }},
        {QString(R::ipadder), [](Ui::TroomInfo_Form *u) -> QWidget * { return u->dbedt_IpAdder; }},
        {QString(R::mac), [](Ui::TroomInfo_Form *u) -> QWidget * { return u->dbedt_mac; }},
        {QString(R::switchmac), [](Ui::TroomInfo_Form *u) -> QWidget * { return u->dbedtswitchmac; }},
    };
    // A refusal naming the room, IP, MAC or switch MAC field opens the tab holding that field and
    // focuses it; the IP and MAC fields are on tab 1.
    if (auto edit = edits.value(refusal.field)) {
        QWidget *field = edit(ui.get());
        ui->PageControl1->setCurrentIndex(field == ui->dbedt_IpAdder || field == ui->dbedt_mac ? 1 : 0);
        field->setFocus();
    }
}

void TroomInfo_Form::AddandPostClick()
{
    int missing = 0;
    try {
        missing = FTable.baseDataMissing();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return;
    }
    if (missing) {
        // missing indexes this table: 1 names the building text, 2 the floor text and 3 the room
        // type text, so a result of 2 shows TextNoFloor.
        static constexpr int texts[] = {0, TextNoBuilding, TextNoFloor, TextNoRoomType};
        inform(VelLang.GetValue(texts[missing]), NoticeInformation);
        return;
    }
    ui->Pl7->clear();
    // In browse state, Add fills the form with FTable.newRow defaults under FShowing and then
    // requests AddRow; the store is written on the next click, as Save.
    if (FEditor.browsing()) {
        ui->PageControl1->setCurrentIndex(0);
        InsertFlag = true;
        TRoomInfoRow fresh;
        try {
            fresh = FTable.newRow();
        } catch (const DbError &e) {
            inform(e.message(), NoticeError);
            return;
        }
        FShowing = true;
        ui->Room_DBEdit->clear();
        ui->dbedtRoom->clear();
        ui->DBEdit1->clear();
        choose(ui->cb_Building, fresh.Building);
        choose(ui->cb_Floor, fresh.Floor);
        choose(ui->cb_RoomType, fresh.RoomType);
        choose(ui->cb_RoomState, fresh.RoomState);
        ui->dbedtswitchmac->clear();
        showDevices(fresh);
        FShowing = false;
        FEditor.request(RecordEditorState::AddRow);
        ui->Room_DBEdit->setFocus();
        return;
    }
    if (!FEditor.request(RecordEditorState::SaveRow))
        return;
    TRoomInfoRow row = rowFromEdits();
    const TEditRefusal refusal = FTable.save(row, FSettings);
    // On refusal the edit stays open, with the named field focused, so the entry can be corrected.
    if (refusal.refused()) {
        refuse(refusal);
        return;
    }
    InsertFlag = false;
    FEditor.browse();
    // After a save, the grid is positioned on the saved room number.
    reload(row.Room);
}

void TroomInfo_Form::EditandCancelClick()
{
    if (!FEditor.request(RecordEditorState::CancelRow))
        return;
    InsertFlag = false;
    // Re-showing the current row discards typed values and any new room being added.
    showRow(ui->DBGrid1->currentIndex().row());
}

void TroomInfo_Form::DeleteClick()
{
    if (!FEditor.isEnabled(RecordEditorState::DeleteRow))
        return;
    // The question quotes the room number as it stands in the edit field.
    if (!ask(VelFormat(VelLang.GetValue(TextDeleteRoom), {ui->Room_DBEdit->text()})))
        return;
    ui->Pl7->clear();
    const int room = currentRoom();
    // With setDeleteWhileEditing on, deleting in Edit state removes the stored room, and its
    // pending edit is dropped with it.
    if (!room || !FEditor.request(RecordEditorState::DeleteRow))
        return;
    const TEditRefusal refusal = FTable.remove(room);
    if (refusal.refused()) {
        inform(refusal.message(), NoticeWarning);
        return;
    }
    FEditor.browse();
    // After a delete, the first row becomes current.
    reload();
}

void TroomInfo_Form::CopyClick()
{
    // A pending edit is dropped before copying, so appendSeries works only from stored rows.
    if (!FEditor.browsing()) {
        InsertFlag = false;
        FEditor.browse();
        showRow(ui->DBGrid1->currentIndex().row());
    }
    ui->Pl7->clear();
    InsertFlag = true;
    TRoomInfoRow added;
    const TEditRefusal refusal = FTable.appendSeries(FSettings, &added);
    InsertFlag = false;
    // An empty table gets its own caption; every other refusal goes through refuse to focus a
    // field.
    if (refusal.key && qstrcmp(refusal.key, "DatasetEmpty") == 0) {
        inform(refusal.message(), NoticeError, RoomCatalogueText("DatasetEmptyCaption"));
        return;
    }
    if (refusal.refused()) {
        refuse(refusal);
        return;
    }
    // The grid is positioned on the room that appendSeries reports through added.
    reload(added.Room);
}

bool TroomInfo_Form::lockAddressesClash()
{
    try {
        NetworkLockLists locks(FDb);
        // IP duplicates are checked before MAC duplicates, so when both exist only the IP text is
        // shown.
        const int clash = locks.HasDuplicateLockIp()    ? TextDuplicateLockIp
                          : locks.HasDuplicateLockMac() ? TextDuplicateLockMac
                                                        : 0;
        if (clash)
            inform(VelLang.GetValue(clash), NoticeInformation);
        return clash != 0;
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        // A database error counts as a clash, so it blocks both Exit and the IP command.
        return true;
    }
}

void TroomInfo_Form::ExitClick()
{
    if (!lockAddressesClash())
        accept();
}

// While a command runs, both Exit and the IP button are disabled, and done refuses to close.
void TroomInfo_Form::setRunning(bool running)
{
    FRunning = running;
    ui->BitBtn1->setEnabled(!running && FEditor.browsing());
    ui->Exit_Bt->setEnabled(!running);
}

// The steps run in this order: duplicate check, lock list, result list, scan stop, then the
// command. A failed stop ends the attempt before anything is sent.
void TroomInfo_Form::IpClick()
{
    if (lockAddressesClash())
        return;
    TTCPIPLockInfos locks;
    try {
        locks = NetworkLockLists(FDb).GetNetworkLockRooms();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return;
    }
    ui->Pl7->clear();
    // FIpInfoList lists the locks sent, so later notices can find each lock's room by MAC and
    // record its outcome.
    FIpInfoList = IpInfoListOf(locks);
    if (const auto &stopScan = LockServerCalls::calls().stopScanControl) {
        const TLockServerReply stopped = stopScan();
        if (!stopped.done()) {
            inform(VelText("LockServerCalls", "ScanNotStopped", {LockServerFailureText(stopped)}), NoticeError);
            return;
        }
    }
    setRunning(true);
    // If the command does not start, running is cleared at once, because no CommandEnded notice
    // will come.
    if (!FNetwork.doIt(CmdSetControlAllIp, locks, this))
        setRunning(false);
}

void TroomInfo_Form::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // A card that reached a network lock, whoever sent it.
    if (notice.message == CommandNotice::CardAddStep && notice.command == CmdAdderUser && notice.wParam == 1) {
        ui->Pl7->setText(VelLang.GetValue(TextCardsDownloaded) + u' ');
        return;
    }
    if (notice.command != CmdSetControlAllIp)
        return;
    if (notice.message == CommandNotice::AddressStep && !notice.text.isEmpty()) {
        // Each step names a MAC, which is matched after trimming and upper-casing. The last
        // matching entry gives the room, and an unmatched MAC shows room 0.
        const QString mac = notice.text.trimmed().toUpper();
        QString room;
        for (const TSetIpInfo &entry : std::as_const(FIpInfoList))
            if (entry.Mac.trimmed().toUpper() == mac)
                room = entry.Room;
        ui->Pl7->setText(VelFormat(QStringLiteral("%d %s "), {room.toInt(), VelLang.GetValue(TextSettingParameters)}));
        // The outcome recorded for this MAC comes from whether wParam is 0.
        MarkIpResult(FIpInfoList, mac, notice.wParam == 0);
        return;
    }
    if (notice.message != CommandNotice::CommandEnded)
        return;
    // CommandEnded is the only point where running is cleared after a started command.
    setRunning(false);
    ui->Pl7->clear();
    // Every lock of the run is listed with its outcome, those that never
    // answered as failed.
    Tfrm_ipinfo::ShowResults(this, FIpInfoList);
}

void TroomInfo_Form::UpdateDeviceClick()
{
    // A replaced device list shows a warning and ends the application; otherwise the text is shown
    // as an error.
    const TDeviceListUpdate update = UpdateServerDeviceList();
    inform(update.text, update.replaced ? NoticeWarning : NoticeError);
    if (update.replaced)
        RequestApplicationEnd();
}

void TroomInfo_Form::keyPressEvent(QKeyEvent *event)
{
    // Esc does not close this editor: a half-typed room would be lost.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

bool TroomInfo_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // The three watched fields take this path; the cast gives null for any other object.
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // An empty room name takes the room number.
        if (edit == ui->dbedtRoom && edit->text().isEmpty() && !ui->Room_DBEdit->text().isEmpty()) {
            edit->setText(ui->Room_DBEdit->text());
            userChanged();
        }
        if (edit)
            QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TroomInfo_Form::done(int result)
{
    // Closing is refused while a command is running, so its notices still find this dialog.
    if (FRunning)
        return;
    FNetwork.unsubscribe(this);
    InsertFlag = false;
    FEditor.browse();
    // RoomsChanged is set on every close, whether or not anything was saved.
    RoomsChanged = true;
    TranslatedDialog::done(result);
}
