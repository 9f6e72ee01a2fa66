/*
 * Reads door records from a lock programmer, or from a data card on the encoder when no programmer
 * is present. It stores them in the database and lists them matched to the issued cards. ReadClick
 * and the erase path share collect and store. Every read, clear or erase ends by calling
 * SearchClick, which refills the nine-column model from OpenDoorRecords::Match. PrintClick reads
 * the model's text back into report rows, so its nine fields follow the column order set in
 * showRows. FStored keeps the last store summary so ReadClick can show it after the search has
 * cleared the status line.
 */
#include "records/dialogs/OpenDoorRecord_Form.h"
#include "ui_OpenDoorRecord_Form.h"

#include "cards/EncoderLibrary.h"
#include "cards/HandheldDevices.h"
#include "cards/dialogs/HandheldWork.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/ReportTypes.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/Print.h"
#include "records/OpenDoorRecords.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>

namespace {

// Used only to size the progress bar: maximum = min(locks, TTavik::BankCount) × 256, so 3 locks
// (below BankCount) give 768 steps.
constexpr int kBlocksPerLock = 256;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Hour-glass for the time of one scope.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// An invalid time gives an empty cell rather than a formatted null date.
QString timeText(const QDateTime &time) { return time.isValid() ? time.toString(kTimeFormat) : QString(); }

}

TOpenDoorRecord_Form::TOpenDoorRecord_Form(TTavik *programmer, QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TOpenDoorRecord_Form), FProgrammer(programmer), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    // Nine columns, matching the nine texts showRows writes per row and the nine report fields in
    // PrintClick.
    FRows = new QStandardItemModel(0, 9, this);
    // Only the first nine header texts are used, one per column.
    FRows->setHorizontalHeaderLabels(VelLang.OpenDoorRecordPrint().mid(0, 9));
    ui->OpenDoorRecord_DBGrid->setModel(FRows);
    ui->OpenDoorRecord_DBGrid->horizontalHeader()->setStretchLastSection(true);
    ui->Begin_Dtp->setDate(QDate::currentDate());
    ui->End_Dtp->setDate(QDate::currentDate());

    connect(ui->ReadDataCard_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ReadClick);
    connect(ui->ButSelect, &QPushButton::clicked, this, &TOpenDoorRecord_Form::SearchClick);
    connect(ui->ClearRecord_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ClearClick);
    connect(ui->EraseMemory_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::EraseClick);
    connect(ui->Print_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::PrintClick);
    connect(ui->BtnExportToExcel, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ExportClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // The date pickers follow the box; SearchClick reads the dates only while it is checked.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        ui->Begin_Dtp->setEnabled(on);
        ui->End_Dtp->setEnabled(on);
    });
    // Shows the 1-based position of the current row against the row count.
    connect(ui->OpenDoorRecord_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                ui->RowLabel->setText(QStringLiteral("%1 / %2").arg(current.row() + 1).arg(FRows->rowCount()));
            });
    applyLanguage();
    // The stored records are listed as soon as the dialog opens.
    SearchClick();
}

TOpenDoorRecord_Form::~TOpenDoorRecord_Form() = default;

void TOpenDoorRecord_Form::Execute(QWidget *parent)
{
    HandheldDevices &devices = HandheldDevices::instance();
    // A null programmer makes handheldPresent false, so reads and erases go through the encoder
    // instead.
    TOpenDoorRecord_Form form(devices.installed() ? &devices.Tavik() : nullptr, parent);
    form.exec();
}

QString TOpenDoorRecord_Form::Text(const char *key, const QVariantList &args)
{
    return VelText("OpenDoorRecord_Form", key, args);
}

QString TOpenDoorRecord_Form::statusText() const { return ui->StatusBar1->text(); }

bool TOpenDoorRecord_Form::handheldPresent() const { return FProgrammer && FProgrammer->HasHandset(); }

void TOpenDoorRecord_Form::ReadClick()
{
    // Cleared first so the final status reflects only this read; a failed read leaves it empty.
    FStored.clear();
    if (handheldPresent())
        readFromHandheld();
    else
        readFromDataCard();
    // The list is refreshed even after a failed read; the search clears the status line, which is
    // why FStored is set again below.
    SearchClick();
    // "Read finished" only when a read finished: the search alone read nothing.
    if (!FStored.isEmpty())
        ui->StatusBar1->setText(VelLang.GetValue(180) + QLatin1Char(' ') + FStored);
}

bool TOpenDoorRecord_Form::collect(QList<TDoorRecord> &records)
{
    // A count of zero or less means the programmer holds no lock data; message 80 is shown and
    // nothing is read.
    const int locks = FProgrammer->RoomCount();
    if (locks <= 0) {
        inform(VelLang.GetValue(80), NoticeInformation);
        return false;
    }
    QList<TRoomRecord> collected;
    bool done = false;
    int state = 0;
    // The work runs under RunHandheldWork with one progress step per block, signalled through
    // OnChange.
    RunHandheldWork(this, VelLang.GetValue(179), qMin(locks, int(TTavik::BankCount)) * kBlocksPerLock,
                    [&](const std::function<void(int)> &step) {
                        int blocks = 0;
                        // The handler captures local variables by reference, so it is reset right
                        // after GetRecordData to keep it from outliving them.
                        FProgrammer->OnChange = [&] { step(++blocks); };
                        // On failure state carries the device event code that is turned into the
                        // error text below.
                        done = FProgrammer->GetRecordData(collected, state);
                        FProgrammer->OnChange = nullptr;
                    });
    if (!done) {
        inform(Text("ReadFailed", {VelLang.HandsetEvtText(qint16(state))}), NoticeError);
        return false;
    }
    records = OpenDoorRecords::FromHandheld(collected);
    return true;
}

bool TOpenDoorRecord_Form::store(const QList<TDoorRecord> &records)
{
    try {
        // Store returns how many records it actually wrote; the rest are counted as not stored,
        // e.g. 10 records with 7 stored give 7 and 3.
        const int stored = OpenDoorRecords::Store(FDb, records);
        FStored = Text("Stored", {stored, int(records.size()) - stored});
        ui->StatusBar1->setText(FStored);
        return true;
    } catch (const DbError &e) {
        inform(Text("NotStored", {e.message()}), NoticeError);
        return false;
    }
}

void TOpenDoorRecord_Form::readFromHandheld()
{
    QList<TDoorRecord> records;
    // The device is offered for clearing only after both collecting and storing succeeded.
    if (!collect(records) || !store(records))
        return;
    // Only records safely stored may be cleared on the device.
    if (ask(VelLang.GetValue(81), NoticeQuestion | NoticeYesNo)) {
        int state = 0;
        // A state of 0 means the clear succeeded; any other value is shown as a device event.
        FProgrammer->ClearRoomNumberCount(state);
        if (state != 0)
            inform(VelLang.HandsetEvtText(qint16(state)), NoticeError);
    }
}

void TOpenDoorRecord_Form::readFromDataCard()
{
    BusyCursor busy;
    QList<TDoorRecord> records;
    // Any result other than erSuccess is shown as an encoder message and nothing is stored.
    const int result = OpenDoorRecords::ReadDataCard(records);
    if (result != erSuccess) {
        inform(VelLang.MakeCardText(qint16(result)), NoticeInformation);
        return;
    }
    // store shows its own outcome, both in the status line and on error.
    store(records);
}

void TOpenDoorRecord_Form::SearchClick()
{
    BusyCursor busy;
    ui->StatusBar1->setText(VelLang.GetValue(179));
    // The whole dialog is disabled while matching, so no other button can start during the search.
    setEnabled(false);
    // Both stay empty when the date box is unchecked, and Match receives no range.
    std::optional<QDate> from, to;
    if (ui->CheckBox1->isChecked()) {
        from = ui->Begin_Dtp->date();
        to = ui->End_Dtp->date();
    }
    try {
        // The callback sets the maximum each time, so the bar follows whatever total Match
        // reports.
        const QList<TMatchedDoorRecord> rows = OpenDoorRecords::Match(FDb, from, to, [this](int done, int total) {
            ui->ProgressBar1->setMaximum(total);
            ui->ProgressBar1->setValue(done);
        });
        showRows(rows);
        ui->StatusBar1->clear();
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // Re-enabled on both paths: after a successful fill and after a caught DbError.
    setEnabled(true);
}

void TOpenDoorRecord_Form::showRows(const QList<TMatchedDoorRecord> &rows)
{
    // Old rows are removed first, so a failed search leaves the table unchanged and only a
    // successful one replaces it.
    FRows->removeRows(0, FRows->rowCount());
    for (const TMatchedDoorRecord &r : rows) {
        QList<QStandardItem *> items;
        // Column order here must match the header labels and the field list in PrintClick.
        for (const QString &text : {QString::number(r.Room), r.RoomStr, r.KeyKind, r.Rom, timeText(r.OpenTime),
                                    timeText(r.IssueTime), r.MakeUser, r.Holder, r.GuestCode})
            items.append(new QStandardItem(text));
        FRows->appendRow(items);
    }
    ui->OpenDoorRecord_DBGrid->resizeColumnsToContents();
    // Starts at "1 / n" for the first row, or "0 / 0" when there are no rows.
    ui->RowLabel->setText(QStringLiteral("%1 / %2").arg(rows.isEmpty() ? 0 : 1).arg(rows.size()));
}

void TOpenDoorRecord_Form::ClearClick()
{
    if (!ask(VelLang.GetValue(166), NoticeQuestion | NoticeYesNo))
        return;
    try {
        // The list is searched again even if deletion failed, so it shows what is actually stored.
        OpenDoorRecords::DeleteAll(FDb);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    SearchClick();
    ui->StatusBar1->clear();
}

void TOpenDoorRecord_Form::EraseClick()
{
    // Without a programmer the erase goes to the lock memory through the encoder.
    if (!handheldPresent()) {
        eraseLock();
        return;
    }
    const int locks = FProgrammer->RoomCount();
    if (locks <= 0) {
        inform(VelLang.GetValue(80), NoticeInformation);
        return;
    }
    eraseHandheld(locks);
}

void TOpenDoorRecord_Form::eraseHandheld(int)
{
    // Yes stores the records before clearing, and a failed collect or store stops before anything
    // is erased. No asks a second, warning question before erasing without storing.
    if (ask(Text("EraseStoreFirst"), NoticeQuestion)) {
        QList<TDoorRecord> records;
        if (!collect(records) || !store(records))
            return;
        SearchClick();
    } else if (!ask(Text("EraseWithoutStoring"), NoticeWarning)) {
        return;
    }
    int state = 0;
    FProgrammer->ClearRoomNumberCount(state);
    // The outcome is always reported: information when the state is 0, error otherwise.
    inform(VelLang.HandsetEvtText(qint16(state)), state == 0 ? NoticeInformation : NoticeError);
}

void TOpenDoorRecord_Form::eraseLock()
{
    if (!ask(Text("EraseLock"), NoticeWarning))
        return;
    BusyCursor busy;
    // The encoder call's result code is shown through the card message table.
    inform(VelLang.MakeCardText(qint16(Encoder().MF_EraseA1208Eep())), NoticeInformation);
}

void TOpenDoorRecord_Form::PrintClick()
{
    // Report field names in grid column order; each value is the cell text, so times print as
    // already formatted.
    const QStringList fields = {QStringLiteral("Room"),     QStringLiteral("Room_str"), QStringLiteral("KeyKind"),
                                QStringLiteral("Rom"),      QStringLiteral("OpenTime"), QStringLiteral("issuetime"),
                                QStringLiteral("makeuser"), QStringLiteral("holder"),   QStringLiteral("guestcode")};
    QList<QVariantList> rows;
    for (int r = 0; r < FRows->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < fields.size(); ++c)
            row << FRows->item(r, c)->text();
        rows << row;
    }
    TPrint print;
    print.setRecordset(TReportRows(fields, rows));
    print.setPrintType(ptOpenDoorRecord);
    print.setParentWidget(this);
    print.Print();
}

void TOpenDoorRecord_Form::ExportClick() { ExportGridToExcelFile(ui->OpenDoorRecord_DBGrid); }
