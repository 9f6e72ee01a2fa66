/*
 * Lists door records of S70 staff cards: ReadCard reads a card through S70RecordService, Search
 * queries stored records by an optional date range and holder, and both end in showRows, which
 * keeps the rows in FRows and fills the tree. Printing and clearing work on FRows, so they act on
 * what the list last showed. FCardNo holds the card of a staff member picked from the staff list
 * and is dropped when the name is typed by hand.
 */
#include "records/dialogs/uS70Record.h"
#include "ui_uS70Record.h"

#include "cards/EncoderMessages.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/dialogs/Print.h"
#include "records/PersonnelRights.h"
#include "records/dialogs/unt_staffer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The running number sorts as a number, the other columns as text without
// regard to case.
class RecordItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Example: running numbers 10 and 9 compare as numbers, so 9 comes first, where text would put
    // "10" first.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // With no tree the running number column is compared.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return text(0).toInt() < other.text(0).toInt();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

}

TfmS70Record::TfmS70Record(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TfmS70Record), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    ui->dtpFrom->setDate(QDate::currentDate());
    ui->dtpTo->setDate(QDate::currentDate());
    ui->lvRecords->sortByColumn(0, Qt::AscendingOrder);
    connect(ui->btnRead, &QPushButton::clicked, this, [this] { ReadCard(); });
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfmS70Record::Search);
    connect(ui->btnPrint, &QPushButton::clicked, this, &TfmS70Record::PrintClick);
    connect(ui->btnExport, &QPushButton::clicked, this, [this] { ExportGridToExcelFile(ui->lvRecords); });
    connect(ui->btnClear, &QPushButton::clicked, this, [this] { ClearListed(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnStaff, &QToolButton::clicked, this, &TfmS70Record::StaffClick);
    connect(ui->chkTime, &QCheckBox::toggled, this, &TfmS70Record::updateFilters);
    connect(ui->chkName, &QCheckBox::toggled, this, &TfmS70Record::updateFilters);
    // A name typed by hand is no staff member's card.
    connect(ui->edtName, &QLineEdit::textEdited, this, [this] { FCardNo.clear(); });
    applyLanguage();
    // Run once so the filter widgets start matching their check boxes.
    updateFilters();
}

TfmS70Record::~TfmS70Record() = default;

void TfmS70Record::Execute(QWidget *parent)
{
    const QSqlDatabase db = ProgramConnection(QSqlDatabase());
    if (!TPersonnelRights::loggedOn(db).mayReadCardRecords()) {
        InformBox(parent, VelText("Personnel", "NoRight"));
        return;
    }
    TfmS70Record form(parent, db);
    form.exec();
}

void TfmS70Record::updateFilters()
{
    ui->dtpFrom->setEnabled(ui->chkTime->isChecked());
    ui->dtpTo->setEnabled(ui->chkTime->isChecked());
    ui->edtName->setEnabled(ui->chkName->isChecked());
    ui->btnStaff->setEnabled(ui->chkName->isChecked());
}

// The read button is disabled and a wait cursor shown during the read, both restored before any
// message. The list and FRows are cleared first, so any failure leaves them empty; after a
// database error the code of a default reading is returned.
int TfmS70Record::ReadCard()
{
    ui->btnRead->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->lvRecords->clear();
    FRows.clear();
    TS70Reading reading;
    QString failure;
    try {
        reading = S70RecordService(FDb).Read();
    } catch (const DbError &e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    ui->btnRead->setEnabled(true);
    // The database error is checked first, since reading then holds no result.
    if (!failure.isEmpty()) {
        DebugLog.SaveError(QStringLiteral("S70 records not stored: ") + failure);
        inform(failure, NoticeError);
        return reading.code;
    }
    // 1 is the encoder's success; any other code is shown as its text.
    if (reading.code != 1) {
        inform(EncoderResultText(reading.code), NoticeError);
        return reading.code;
    }
    showRows(reading.rows);
    // A successful read with no rows still shows the empty list and says so.
    if (reading.rows.isEmpty())
        inform(VelLang.GetValue(TextNoRecords), NoticeInformation);
    return reading.code;
}

void TfmS70Record::Search()
{
    // Filters left unchecked keep TS70Search's defaults; with the name filter both the typed name
    // and FCardNo (empty when typed by hand) go to the service. On an error the list is left as it
    // was.
    TS70Search search;
    if (ui->chkTime->isChecked()) {
        search.from = ui->dtpFrom->date();
        search.to = ui->dtpTo->date();
    }
    if (ui->chkName->isChecked()) {
        search.byHolder = true;
        search.holder = ui->edtName->text();
        search.cardNumber = FCardNo;
    }
    try {
        showRows(S70RecordService(FDb).Search(search));
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("S70 records not searched: ") + e.message());
        inform(e.message(), NoticeError);
    }
}

void TfmS70Record::showRows(const QList<TS70RecordRow> &rows)
{
    FRows = rows;
    // Sorting is off while filling, so running numbers follow load order; turning it back on sorts
    // the tree by its sort column.
    ui->lvRecords->setSortingEnabled(false);
    ui->lvRecords->clear();
    for (const TS70RecordRow &row : rows)
        addRow(row);
    ui->lvRecords->setSortingEnabled(true);
    ui->lblStatus->setText(VelLang.GetValue(TextRecordPosition) + QString::number(rows.size()));
}

void TfmS70Record::addRow(const TS70RecordRow &row)
{
    // The running number is 1-based in load order: the third row added gets 3.
    const int number = ui->lvRecords->topLevelItemCount() + 1;
    auto *item =
        new RecordItem(ui->lvRecords, {QString::number(number), QString::number(row.room), row.roomName, row.kind,
                                       row.rom, row.holder, row.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    item->setData(0, Qt::UserRole, row.id);
    // Each row added becomes current, so the last one ends current and in view.
    ui->lvRecords->setCurrentItem(item);
    ui->lvRecords->scrollToItem(item);
}

int TfmS70Record::ClearListed()
{
    // Only rows with a nonzero id are counted and deleted: of 5 rows, 2 with id 0, the question
    // names 3. With none, or a no, 0 returns and nothing changes.
    QList<int> ids;
    for (const TS70RecordRow &row : std::as_const(FRows))
        if (row.id != 0)
            ids << row.id;
    if (ids.isEmpty()
        || !ask(VelText("fmS70Record", "ClearListed", {QString::number(ids.size())}), NoticeQuestion | NoticeYesNo))
        return 0;
    int deleted = 0;
    try {
        deleted = S70RecordService(FDb).Delete(ids);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return 0;
    }
    // The whole list is cleared, rows with id 0 included; the count returned is the service's.
    ui->lvRecords->clear();
    FRows.clear();
    ui->lblStatus->clear();
    return deleted;
}

void TfmS70Record::StaffClick()
{
    // Name and card are set together, so Search sends the card of the member picked.
    const TStaffChoice chosen = Tfrm_staffer::Execute(this);
    ui->edtName->setText(chosen.name);
    FCardNo = chosen.cardNumber;
}

void TfmS70Record::PrintClick()
{
    // Prints FRows in load order, not the tree's sort order; each row's values follow the order of
    // the field names given below, holder after time.
    if (FRows.isEmpty())
        return;
    QList<QVariantList> values;
    for (const TS70RecordRow &row : std::as_const(FRows))
        values.append(QVariantList{row.room, row.roomName, row.kind, row.rom, row.time, row.holder});
    TPrint print;
    print.setParentWidget(this);
    print.setPrintType(ptOpenDoorRecord);
    print.setRecordset(TReportRows({QStringLiteral("Room"), QStringLiteral("Room_str"), QStringLiteral("KeyKind"),
                                    QStringLiteral("Rom"), QStringLiteral("OpenTime"), QStringLiteral("holder")},
                                   values));
    print.Print();
}
