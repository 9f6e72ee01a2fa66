/*
 * Lists the power-switch operation log between two chosen days, for one room or all, in a
 * five-column grid, and prints it. Search checks the room filter, reads the rows through
 * SwitchOperatorRecords into FRows and fills the grid from them. PrintClick passes that same FRows
 * to TPrint, so a printout always shows what the last successful search found.
 */
#include "records/dialogs/unt_SwitchOperatorRecord.h"
#include "ui_unt_SwitchOperatorRecord.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "core/dialogs/Print.h"
#include "records/SwitchOperatorRecords.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <iterator>

namespace {
// Field names in grid-column order: grid column c shows each row's text under Columns[c], so
// reordering this list reorders the grid.
const char *const Columns[] = {"Room", "OperatorTime", "Holder", "OperatorMode", "Rom"};
}

Tfrm_SwitchOperatorRecord::Tfrm_SwitchOperatorRecord(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_SwitchOperatorRecord), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    ui->DdtpBegTime->setDate(QDate::currentDate());
    ui->dtpEndTime->setDate(QDate::currentDate());
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { Search(); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, &Tfrm_SwitchOperatorRecord::PrintClick);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

Tfrm_SwitchOperatorRecord::~Tfrm_SwitchOperatorRecord() = default;

void Tfrm_SwitchOperatorRecord::Execute(QWidget *parent)
{
    // No connection is passed, so the constructor's ProgramConnection picks the connection from
    // the default QSqlDatabase.
    Tfrm_SwitchOperatorRecord form(parent);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}

bool Tfrm_SwitchOperatorRecord::Search()
{
    std::optional<int> room;
    // When the filter is refused, nothing is queried and both FRows and the grid keep the previous
    // search.
    if (!ParseRoomFilter(ui->edtRoom->text(), room)) {
        inform(VelText("frm_SwitchOperatorRecord", "RoomNotNumber", {ui->edtRoom->text().trimmed()}));
        ui->edtRoom->setFocus();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FRows = SwitchOperatorRecords(FDb, ui->DdtpBegTime->date(), ui->dtpEndTime->date(), room);
    } catch (const DbError &e) {
        // The return below skips the restore after the try, so the busy cursor must be restored
        // here, before the message box.
        QApplication::restoreOverrideCursor();
        DebugLog.SaveError(QStringLiteral("Power-switch log not read: ") + e.message());
        inform(e.message(), NoticeError);
        return false;
    }
    QApplication::restoreOverrideCursor();
    // The row count follows FRows, so rows left from a longer earlier search are dropped and each
    // remaining cell gets a new item.
    ui->DBGrid1->setRowCount(FRows.rowCount());
    for (int r = 0; r < FRows.rowCount(); ++r)
        for (int c = 0; c < int(std::size(Columns)); ++c)
            ui->DBGrid1->setItem(r, c, new QTableWidgetItem(FRows.text(r, QLatin1String(Columns[c]))));
    // The status line is the record caption followed by the count, e.g. 12 rows gives the caption,
    // then "12" and two blanks.
    ui->Panel3->setText(VelLang.GetValue(TextRecordPosition) + QString::number(FRows.rowCount())
                        + QStringLiteral("  "));
    return true;
}

void Tfrm_SwitchOperatorRecord::PrintClick()
{
    // Entry 0 is the report title and entries 1 to 5 are the column captions; QStringList::value
    // gives an empty string when the list is shorter.
    const QStringList captions = VelLang.SwitchRecord();
    TPrintField fields;
    fields.Field1 = captions.value(1);
    fields.Field2 = captions.value(2);
    fields.Field3 = captions.value(3);
    fields.Field4 = captions.value(4);
    fields.Field5 = captions.value(5);
    TPrint print;
    print.setParentWidget(this);
    print.setHotelName(LockSystemInfo.HotelName);
    print.setTitle(captions.value(0));
    print.setPrintField(fields);
    print.setPrintType(ptSwitchRecord);
    print.setRecordset(FRows);
    print.Print();
}
