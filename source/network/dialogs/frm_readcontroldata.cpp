/*
 * Collects door records from network locks and searches the stored ones. The room list is filled
 * from the network-lock rooms or set by SearchOnly; StartReadData turns its ticked rooms into
 * locks and starts TDoorRecordCollector, whose step, recordCollected and finished signals write
 * the memo, the result list and the counts. Search reads the stored records of the ticked rooms
 * and days into FResult, which printing uses. Closing waits for a running collection: done stops
 * it, and CollectionEnded closes the window once finished arrives.
 */
#include "network/dialogs/frm_readcontroldata.h"
#include "ui_frm_readcontroldata.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/Print.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomLookup.h"
#include "network/dialogs/RoomTicks.h"

#include <QDate>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidgetItem>

namespace {

// The numbered texts this window shows.
enum Text {
    NoRoomFound = 4,
    Connecting = 20,
    Done = 44,
    RecordsCount = 45,
    ResultsTab = 60,
    NoRoomTicked = 61,
    Reading = 62,
    OpenFailed = 63,
    CountFailed = 64,
    RecordFailed = 65,
    NoRecordsCollectNow = 66,
    LockCount = 68,
};

QString message(Text number) { return VelLang.GetValue(number); }

QString text(const char *key, const QVariantList &args = {}) { return VelText("frm_readcontroldata", key, args); }

// E.g. roomLine(101, "Reading") gives "-> 101 Reading".
QString roomLine(int room, const QString &what) { return QStringLiteral("-> %1 %2").arg(room).arg(what); }

}

// noInit skips reading the room list, for callers that fill it through SearchOnly.
Tfrm_readcontroldata::Tfrm_readcontroldata(QWidget *parent, const QSqlDatabase &db, bool noInit)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_readcontroldata), FDb(ProgramConnection(db)), FCollector(FDb)
{
    ui->setupUi(this);
    ui->lvt->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    connect(ui->atn_getdata, &QPushButton::clicked, this, &Tfrm_readcontroldata::StartReadData);
    connect(ui->atn_stopgetdata, &QPushButton::clicked, this, &Tfrm_readcontroldata::StopReadData);
    connect(ui->atn_search, &QPushButton::clicked, this, &Tfrm_readcontroldata::Search);
    connect(ui->atn_print, &QPushButton::clicked, this, &Tfrm_readcontroldata::PrintClick);
    connect(ui->atn_export, &QPushButton::clicked, this, [this] { ExportListToExcelFile(ui->lvt); });
    connect(ui->atn_cleardata, &QPushButton::clicked, ui->lvt, &QTreeWidget::clear);
    connect(ui->atn_close, &QPushButton::clicked, this, &Tfrm_readcontroldata::reject);
    connect(ui->atn_searchroom, &QPushButton::clicked, this, &Tfrm_readcontroldata::SearchRoomClick);
    connect(ui->atn_refresh, &QPushButton::clicked, this, [this] { FillRooms(); });
    RoomTicks::ConnectButtons(ui->lv1, ui->Action1, ui->Action2, ui->Action3);
    RoomTicks::TickOnClick(ui->lv1);
    connect(&FCollector, &TDoorRecordCollector::step, this, &Tfrm_readcontroldata::CollectStep);
    connect(&FCollector, &TDoorRecordCollector::recordCollected, this, &Tfrm_readcontroldata::RecordCollected);
    connect(&FCollector, &TDoorRecordCollector::finished, this, &Tfrm_readcontroldata::CollectionEnded);
    // Server and database failures go both to the memo, where they stay, and to a box.
    connect(&FCollector, &TDoorRecordCollector::serverUnavailable, this, [this] {
        AddMemoLine(text("ServerUnavailable"));
        inform(text("ServerUnavailable"));
    });
    connect(&FCollector, &TDoorRecordCollector::databaseUnavailable, this, [this] {
        AddMemoLine(text("DatabaseUnavailable"));
        inform(text("DatabaseUnavailable"));
    });

    applyLanguage();
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(ui->TabSheet2), message(ResultsTab));
    ui->dtp_begdatetime->setDate(QDate::currentDate());
    ui->dtp_enddatetime->setDate(QDate::currentDate());
    // Starts idle, with only Stop disabled.
    SetCollecting(false);
    if (!noInit)
        FillRooms();
    // Collecting is offered only when the database has any room; a failed count leaves it
    // disabled.
    try {
        ui->atn_getdata->setEnabled(NetworkLockLists(FDb).GetAllRoomCount() > 0);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Record collection: rooms not counted: ") + e.message());
        ui->atn_getdata->setEnabled(false);
    }
}

Tfrm_readcontroldata::~Tfrm_readcontroldata()
{
    // No record reaches the window once it is going.
    FCollector.stopAndWait();
}

void Tfrm_readcontroldata::Execute(QWidget *parent)
{
    Tfrm_readcontroldata form(parent);
    form.exec();
}

// reject, from Close or Escape, ends here; while a collection runs the close is put off instead of
// cutting it short.
void Tfrm_readcontroldata::done(int result)
{
    // The collection ends first; the window closes when it has.
    if (FCollector.isRunning()) {
        // CollectionEnded reads the flag when finished arrives and then closes with Rejected,
        // whatever result was asked for here.
        FCloseWhenEnded = true;
        FCollector.stop();
        return;
    }
    TranslatedDialog::done(result);
}

void Tfrm_readcontroldata::FillRooms(std::optional<int> room)
{
    TTCPIPLockInfos locks;
    try {
        locks = NetworkLockLists(FDb).GetNetworkLockRooms();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Record collection: rooms not read: ") + e.message());
        inform(text("RoomsNotRead"));
        return;
    }
    // With a room given only its lock is kept; e.g. typing 305 keeps room 305, and when none is
    // found a notice shows and the list stays as it was.
    if (room)
        locks.removeIf([room](const TNetworkLockInfo &lock) { return lock.Room != *room; });
    if (locks.isEmpty() && room) {
        inform(message(NoRoomFound));
        return;
    }
    std::sort(locks.begin(), locks.end(),
              [](const TNetworkLockInfo &a, const TNetworkLockInfo &b) { return a.Room < b.Room; });
    // The count is of the locks listed, after the filter.
    ui->Panel8->setText(message(LockCount) + QString::number(locks.size()));
    ui->lv1->clear();
    for (const TNetworkLockInfo &lock : std::as_const(locks))
        RoomTicks::AddRoom(ui->lv1, lock.Room, {QString::number(lock.Room)});
}

// Rooms added this way come ticked, so a search-only window searches all of them.
void Tfrm_readcontroldata::AddRoom(int room) { RoomTicks::AddRoom(ui->lv1, room, {QString::number(room)}, true); }

void Tfrm_readcontroldata::SearchOnly(const QList<int> &rooms, const QDate &from, const QDate &to)
{
    ui->dtp_begdatetime->setDate(from);
    ui->dtp_enddatetime->setDate(to);
    ui->lv1->clear();
    for (int room : rooms)
        AddRoom(room);
    ui->Panel14->hide();
}

void Tfrm_readcontroldata::SearchRoomClick()
{
    // Empty input lists every room again; otherwise only a positive whole number is taken.
    const QString typed = ui->edt_rooms->text().trimmed();
    if (typed.isEmpty()) {
        FillRooms();
        return;
    }
    bool ok = false;
    const int room = typed.toInt(&ok);
    if (!ok || room <= 0) {
        inform(text("RoomNumberExpected"));
        return;
    }
    FillRooms(room);
}

void Tfrm_readcontroldata::AddMemoLine(const QString &line) { ui->mem_resultdata->appendPlainText(line); }

void Tfrm_readcontroldata::SetCollecting(bool collecting)
{
    // While collecting only Stop stays usable, so no second start, close, clear, search or print
    // can run meanwhile.
    for (QPushButton *button : {ui->atn_getdata, ui->atn_close, ui->atn_cleardata, ui->atn_search, ui->atn_print})
        button->setEnabled(!collecting);
    ui->atn_stopgetdata->setEnabled(collecting);
}

void Tfrm_readcontroldata::StartReadData()
{
    if (FCollector.isRunning())
        return;
    // With nothing ticked the reason goes to the memo, and the results page is shown so the
    // operator sees it.
    const QList<int> rooms = RoomTicks::Ticked(ui->lv1);
    if (rooms.isEmpty()) {
        AddMemoLine(message(NoRoomTicked));
        ui->PageControl1->setCurrentWidget(ui->TabSheet2);
        return;
    }
    TTCPIPLockInfos locks;
    QList<int> gone;
    try {
        // gone receives the ticked rooms no longer in the database.
        locks = NetworkLockLists(FDb).GetRoomLocks(rooms, &gone);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Record collection: rooms not read: ") + e.message());
        inform(text("RoomsNotRead"));
        return;
    }
    // A room deleted since the list was filled has no lock to read.
    for (int room : std::as_const(gone))
        AddMemoLine(roomLine(room, text("RoomGone")));
    // A room the grid passed whose lock kind the collection cannot read is named, not dropped silently.
    locks.removeIf([this](const TNetworkLockInfo &lock) {
        if (TDoorRecordCollector::Reads(lock.DeviceType))
            return false;
        AddMemoLine(roomLine(lock.Room, text("NotCollected")));
        return true;
    });
    // When every ticked room was dropped nothing starts and the buttons stay idle.
    if (locks.isEmpty())
        return;
    // The counts restart with each collection, so the summary covers this run only.
    FStored = FAlreadyStored = FNotStored = 0;
    SetCollecting(true);
    FCollector.start(locks, ui->CheckBox1->isChecked());
}

void Tfrm_readcontroldata::StopReadData()
{
    // stop only asks the collector to end; the buttons go idle when finished arrives, and Stop is
    // disabled at once so it is not pressed twice.
    FCollector.stop();
    ui->atn_stopgetdata->setEnabled(false);
}

void Tfrm_readcontroldata::CollectStep(int room, TCollectStep step, int value)
{
    switch (step) {
    case TCollectStep::Connecting: AddMemoLine(roomLine(room, message(Connecting))); break;
    case TCollectStep::Reading: AddMemoLine(roomLine(room, message(Reading))); break;
    case TCollectStep::Done: AddMemoLine(roomLine(room, message(Done))); break;
    case TCollectStep::OpenFailed: AddMemoLine(roomLine(room, message(OpenFailed))); break;
    case TCollectStep::CountFailed: AddMemoLine(roomLine(room, message(CountFailed))); break;
    case TCollectStep::RecordFailed:
        AddMemoLine(roomLine(room, message(RecordFailed)) + QStringLiteral(" (%1)").arg(value));
        break;
    case TCollectStep::Count: AddMemoLine(roomLine(room, message(RecordsCount) + QString::number(value))); break;
    // Record steps show only the room and the value in parentheses, without a text.
    case TCollectStep::Record: AddMemoLine(QStringLiteral("-> %1 (%2)").arg(room).arg(value)); break;
    case TCollectStep::Malformed: AddMemoLine(roomLine(room, text("RecordMalformed", {value}))); break;
    }
}

void Tfrm_readcontroldata::RecordCollected(const TCollectedRecord &record)
{
    const TNetworkLockRecords &e = record.event;
    // Each collected record is counted by how it was saved and shown at the top of the results,
    // the latest collected first.
    switch (record.saved) {
    case TDoorEventSave::Stored: ++FStored; break;
    case TDoorEventSave::AlreadyStored: ++FAlreadyStored; break;
    case TDoorEventSave::Failed: ++FNotStored; break;
    }
    // When namesCard is false the card number and holder cells stay empty.
    const QString card = record.namesCard ? e.CardNumber : QString();
    const QString holder = record.namesCard ? e.CardHolder : QString();
    AddRecordLine({e.BrushCardTime, QString::number(e.RoomNumber), e.Building, e.Floor, card, holder, e.CardType,
                   e.EventType},
                  true);
}

void Tfrm_readcontroldata::CollectionEnded()
{
    SetCollecting(false);
    // The summary counts stored and already stored records; failed stores get their own line and a
    // box. E.g. 7 stored, 2 already stored and 1 failed give a summary with 7 and 2 and a notice
    // for 1.
    const QString summary = text("CollectionSummary", {FStored, FAlreadyStored});
    AddMemoLine(summary);
    ui->StatusBar1->setText(summary);
    if (FNotStored > 0) {
        AddMemoLine(text("RecordsNotStored", {FNotStored}));
        inform(text("RecordsNotStored", {FNotStored}));
    }
    // Completes a close that done put off while the collection ran.
    if (FCloseWhenEnded)
        TranslatedDialog::done(QDialog::Rejected);
}

void Tfrm_readcontroldata::AddRecordLine(const QStringList &cells, bool atTop)
{
    auto *item = new QTreeWidgetItem(cells);
    if (atTop)
        ui->lvt->insertTopLevelItem(0, item);
    else
        ui->lvt->addTopLevelItem(item);
}

// Building name and floor are cached per room in FPlaces for one search, so each room is looked up
// once however many records it has. Building and floor start at 0 before the lookup.
QStringList Tfrm_readcontroldata::RoomPlace(int room)
{
    const auto found = FPlaces.constFind(room);
    if (found != FPlaces.cend())
        return *found;
    RoomLookup rooms(FDb);
    int building = 0;
    int floor = 0;
    rooms.GetRoomBuildingFloor(room, building, floor);
    const QStringList place{rooms.GetBuildingName(building), QString::number(floor)};
    FPlaces.insert(room, place);
    return place;
}

void Tfrm_readcontroldata::Search()
{
    // Cleared before the query, so a failed search leaves the list empty.
    ui->lvt->clear();
    try {
        // FPlaces is emptied per search, so rooms and buildings show as they are now.
        FPlaces.clear();
        FResult =
            FindDoorEvents(FDb, ui->dtp_begdatetime->date(), ui->dtp_enddatetime->date(), RoomTicks::Ticked(ui->lv1));
        // Print follows whether this search found anything.
        ui->atn_print->setEnabled(!FResult.isEmpty());
        if (FResult.isEmpty()) {
            // Nothing stored for these rooms and days: the operator may start collecting the
            // ticked rooms at once.
            if (ask(message(NoRecordsCollectNow)))
                StartReadData();
            return;
        }
        ui->StatusBar1->setText(message(RecordsCount) + QString::number(FResult.rowCount()));
        // Updates are off while rows are added and are turned back on in both the normal and the
        // error path.
        ui->lvt->setUpdatesEnabled(false);
        for (int row = 0; row < FResult.rowCount(); ++row) {
            const int room = FResult.value(row, QStringLiteral("Room")).toInt();
            const QStringList place = RoomPlace(room);
            // Stored records go in query order, at the end, unlike collected ones, which go on
            // top.
            AddRecordLine({FResult.text(row, QStringLiteral("brushcardtime")), QString::number(room), place.value(0),
                           place.value(1), FResult.text(row, QStringLiteral("cardno")),
                           FResult.text(row, QStringLiteral("holder")), FResult.text(row, QStringLiteral("cardtype")),
                           FResult.text(row, QStringLiteral("eventtype"))},
                          false);
        }
        ui->lvt->setUpdatesEnabled(true);
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    } catch (const DbError &e) {
        ui->lvt->setUpdatesEnabled(true);
        DebugLog.SaveError(QStringLiteral("Door records not searched: ") + e.message());
        inform(text("SearchFailed"));
    }
}

void Tfrm_readcontroldata::PrintClick()
{
    if (FResult.isEmpty())
        return;
    TPrint print;
    print.setRecordset(FResult);
    print.setPrintType(ptNetworkLockOpenDoorRecord);
    print.setParentWidget(this);
    print.Print();
}
