/*
 * Operates a meal terminal through IMealTerminal and manages the meal records it yields. One tab
 * shows and sets the terminal's password, number, clock and sectors. The other tab downloads
 * records into the database through MealRecords, and queries or deletes them with an optional
 * date-time filter. Each terminal action checks present() first and reports the device's state
 * code through showDeviceState.
 */
#include "cards/dialogs/unt_Qv52.h"
#include "ui_unt_Qv52.h"

#include "cards/MealRecords.h"
#include "cards/MealTerminal.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/SqlDate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTimer>

namespace {
const QString kClockFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

Tfrm_Qv52::Tfrm_Qv52(IMealTerminal &terminal, QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_Qv52), FTerminal(terminal), FDb(ProgramConnection(db))
{
    ui->setupUi(this);
    // Allows up to eight hexadecimal digits while typing. SetPasswordClick then requires exactly
    // eight.
    ui->edtQv52Password->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), ui->edtQv52Password));
    // Grid columns: room, terminal number, card time and card number, filled by QueryClick.
    FRows = new QStandardItemModel(0, 4, this);
    FRows->setHorizontalHeaderLabels(
        {Text("ColumnRoom"), Text("ColumnTerminal"), Text("ColumnDate"), Text("ColumnCard")});
    ui->DBGrid1->setModel(FRows);
    ui->Begin_Dtp->setDate(QDate::currentDate());
    ui->End_Dtp->setDate(QDate::currentDate());

    // Both tab buttons read the terminal again when they switch tabs.
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] {
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
        RefreshTerminal();
    });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] {
        ui->PageControl1->setCurrentWidget(ui->TabSheet2);
        RefreshTerminal();
    });
    connect(ui->BitBtn6, &QPushButton::clicked, this, &Tfrm_Qv52::SetClockClick);
    connect(ui->BitBtn9, &QPushButton::clicked, this, &Tfrm_Qv52::SetSectorsClick);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &Tfrm_Qv52::SetPasswordClick);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &Tfrm_Qv52::SetTerminalNumberClick);
    connect(ui->BitBtn10, &QPushButton::clicked, this, &Tfrm_Qv52::ClearTerminalClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Tfrm_Qv52::DownloadClick);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &Tfrm_Qv52::DeleteClick);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &Tfrm_Qv52::QueryClick);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &Tfrm_Qv52::DateFilterClick);

    // The workstation's clock in its own field, so a terminal whose clock is
    // wrong shows it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { ui->edtPCDateTime->setText(QDateTime::currentDateTime().toString(kClockFormat)); });
    Timer1->start();
    // Filled once here, so the field is not empty during the timer's first second.
    ui->edtPCDateTime->setText(QDateTime::currentDateTime().toString(kClockFormat));

    applyLanguage();
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    // Opens on the first tab with the terminal's current values.
    RefreshTerminal();
}

Tfrm_Qv52::~Tfrm_Qv52() = default;

void Tfrm_Qv52::Execute(QWidget *parent, IMealTerminal &terminal)
{
    Tfrm_Qv52 form(terminal, parent);
    form.exec();
}

// Texts of this window come from the frm_Qv52 section, filled with args.
QString Tfrm_Qv52::Text(const char *key, const QVariantList &args) { return VelText("frm_Qv52", key, args); }

QString Tfrm_Qv52::statusText() const { return ui->Panel3->text(); }

void Tfrm_Qv52::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed, so it never closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

bool Tfrm_Qv52::present() const { return FTerminal.HasHandset(); }

// The state code is shown as text in an information box, whatever the result was.
void Tfrm_Qv52::showDeviceState(int state) { inform(VelLang.HandsetEvtText(qint16(state)), NoticeInformation); }

void Tfrm_Qv52::RefreshTerminal()
{
    if (!present())
        return;
    // The password field shows the password held in LockSystemInfo, not one read from the
    // terminal.
    ui->edtQv52Password->setText(LockSystemInfo.Pass);
    const int id = FTerminal.Qv52ID();
    // An id below the spin box minimum is not shown, and the previous value stays.
    if (id >= ui->upQv52ID->minimum())
        ui->upQv52ID->setValue(id);
    const QDateTime clock = FTerminal.DeviceDateTime();
    // An invalid device time leaves the field empty.
    ui->edtQv52DateTime->setText(clock.isValid() ? clock.toString(kClockFormat) : QString());
    ui->ectQv52Record->setText(QString::number(FTerminal.RecordCount()));
}

void Tfrm_Qv52::SetClockClick()
{
    if (!present())
        return;
    showDeviceState(FTerminal.SetDeviceDateTime(QDateTime::currentDateTime()));
    // The clock is read back after setting, so the field shows what the device now holds.
    const QDateTime clock = FTerminal.DeviceDateTime();
    ui->edtQv52DateTime->setText(clock.isValid() ? clock.toString(kClockFormat) : QString());
}

void Tfrm_Qv52::SetSectorsClick()
{
    if (!present())
        return;
    // The two sectors must differ. Equal values get a message and nothing is sent.
    if (ui->upQv52HotelSector->value() == ui->upQv52XiaoFeiSector->value()) {
        inform(VelLang.GetValue(133), NoticeInformation);
        return;
    }
    showDeviceState(FTerminal.SetSector(ui->upQv52HotelSector->value(), ui->upQv52XiaoFeiSector->value()));
}

void Tfrm_Qv52::SetPasswordClick()
{
    if (!present())
        return;
    const QString password = ui->edtQv52Password->text().trimmed();
    // Empty and wrong-length passwords get different messages. For example, "ABC" has 3 characters
    // and gets the length message.
    if (password.isEmpty() || password.size() != 8) {
        inform(password.isEmpty() ? VelLang.GetValue(131) : Text("PasswordLength"), NoticeInformation,
               Text("InformationCaption"));
        ui->edtQv52Password->setFocus();
        return;
    }
    showDeviceState(FTerminal.SetMifareCardPassword(password));
}

void Tfrm_Qv52::SetTerminalNumberClick()
{
    if (present())
        showDeviceState(FTerminal.SetQv52ID(ui->upQv52ID->value()));
}

void Tfrm_Qv52::ClearTerminalClick()
{
    if (!present())
        return;
    showDeviceState(FTerminal.ClearRecord());
    // Record count is read again after clearing.
    ui->ectQv52Record->setText(QString::number(FTerminal.RecordCount()));
}

void Tfrm_Qv52::DownloadClick()
{
    if (!present())
        return;
    // The button is disabled and the wait cursor is shown for the whole blocking download. The
    // progress callback ignores its two counts and only changes the status text.
    ui->BitBtn3->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->Panel3->setText(VelLang.GetValue(135));
    using MealRecords::TDownload;
    const TDownload outcome =
        MealRecords::Download(FTerminal, FDb, [this](int, int) { ui->Panel3->setText(VelLang.GetValue(134)); });
    QApplication::restoreOverrideCursor();
    ui->BitBtn3->setEnabled(true);
    ui->Panel3->clear();
    // NoTerminal returns silently. DeviceError, Empty and DatabaseError report and stop.
    // NotCleared warns that records were stored but not cleared, then carries on like Stored.
    switch (outcome.result) {
    case TDownload::NoTerminal: return;
    case TDownload::DeviceError:
        inform(Text("ReadFailed", {VelLang.HandsetEvtText(qint16(outcome.deviceState))}), NoticeError);
        return;
    case TDownload::Empty: inform(VelLang.GetValue(132), NoticeInformation); return;
    case TDownload::DatabaseError:
        DebugLog.SaveError(QStringLiteral("Meal terminal records not stored: ") + outcome.error);
        inform(Text("NotStored", {outcome.error}), NoticeError);
        return;
    case TDownload::NotCleared:
        inform(Text("NotCleared", {outcome.stored, VelLang.HandsetEvtText(qint16(outcome.deviceState))}),
               NoticeWarning);
        break;
    case TDownload::Stored: break;
    }
    // Records refused by the download are reported after the main outcome.
    if (outcome.rejected > 0)
        inform(Text("Rejected", {outcome.rejected}), NoticeWarning);
    ui->ectQv52Record->setText(QString::number(FTerminal.RecordCount()));
    // Queries again, so the grid shows the newly stored records.
    QueryClick();
}

void Tfrm_Qv52::QueryClick()
{
    MealRecords::TFilter filter;
    // The date-time range applies only while the filter box is checked. The room text is always
    // passed on.
    if (ui->CheckBox1->isChecked()) {
        filter.from = QDateTime(ui->Begin_Dtp->date(), ui->Begin_time->time());
        filter.before = QDateTime(ui->End_Dtp->date(), ui->End_time->time());
    }
    filter.room = ui->edtQv52Room->text();
    QList<MealRecords::TRow> rows;
    try {
        rows = MealRecords::Query(FDb, filter);
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
        return;
    }
    // The grid is cleared only after a successful query, so a failed query keeps the old rows.
    FRows->removeRows(0, FRows->rowCount());
    for (const MealRecords::TRow &row : std::as_const(rows))
        FRows->appendRow({new QStandardItem(QString::number(row.Room)), new QStandardItem(QString::number(row.Qv52ID)),
                          new QStandardItem(row.BrushCardDate.toString(kClockFormat)), new QStandardItem(row.Rom)});
    // The status line shows the count of rows found.
    ui->Panel3->setText(VelFormat(QStringLiteral("%s%d"), {VelLang.GetValue(45), int(rows.size())}));
}

void Tfrm_Qv52::DeleteClick()
{
    // Deletes every stored record after a yes. The grid is queried again either way.
    if (ask(VelLang.GetValue(102), NoticeQuestion | NoticeYesNo)) {
        try {
            MealRecords::DeleteAll(FDb);
        } catch (const DbError &e) {
            inform(e.message(), NoticeError);
        }
    }
    QueryClick();
}

void Tfrm_Qv52::DateFilterClick(bool checked)
{
    // The four date and time pickers follow the filter check box.
    for (QWidget *picker : std::initializer_list<QWidget *>{ui->Begin_Dtp, ui->Begin_time, ui->End_Dtp, ui->End_time})
        picker->setEnabled(checked);
}
