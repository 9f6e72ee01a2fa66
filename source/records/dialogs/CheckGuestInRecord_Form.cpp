/*
 * Dialog for searching guest stays. Filter reads the name, room, date pairs and state buttons into
 * a TStayRecordFilter, and FindGuestInData runs it on the stay model shown in the grid. Checkbox
 * and state toggles only enable or disable controls; the list is read again only from the search
 * button or a call to FindGuestInData. Printing and export use what the model holds.
 */
#include "records/dialogs/CheckGuestInRecord_Form.h"
#include "ui_CheckGuestInRecord_Form.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/DbError.h"
#include "core/dialogs/ListViewExport.h"
#include "core/dialogs/Print.h"
#include "cards/dialogs/SharedWindows.h"
#include "records/dialogs/RecordWindows.h"

#include <QRegularExpressionValidator>

namespace {

// GuestName ... InputTime are shown; Rom, enOverride and ID stay hidden.
constexpr int ShownColumns = 9;

}

TCheckGuestInRecord_Form::TCheckGuestInRecord_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TCheckGuestInRecord_Form), FDb(ProgramConnection(db)), FModel(this)
{
    ui->setupUi(this);
    ui->GuestInRecord_DBGrid->setModel(&FModel);
    // The validator allows empty text or up to ten digits.
    ui->E_RoomNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), ui->E_RoomNo));
    // The room picker button is usable only when a room picker is registered.
    ui->SpeedButton1->setEnabled(bool(SharedWindows().pickRoom));
    const QDate today = QDate::currentDate();
    for (QDateEdit *date : {ui->Start_Date_GI, ui->End_Date_GI, ui->Input_Start_Date_GL, ui->Input_End_Date_GL,
                            ui->Start_Date_GL, ui->End_Date_GL})
        date->setDate(today);
    // UpdateControls must run before the first search, because Filter checks whether the departure
    // box is enabled.
    UpdateControls();
    FindGuestInData();
    ShowListPosition(ui->GuestInRecord_DBGrid, ui->StatusBar1);

    // These toggles only refresh which controls are enabled; they do not list again.
    for (QAbstractButton *control :
         std::initializer_list<QAbstractButton *>{ui->CheckBox2, ui->CheckBox3, ui->rbInHouse, ui->rbAllGuests,
                                                  ui->rbLeft})
        connect(control, &QAbstractButton::toggled, this, &TCheckGuestInRecord_Form::UpdateControls);
    connect(ui->Find_Bt, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::FindGuestInData);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::BrowseRoomClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TCheckGuestInRecord_Form::PrintClick);
    connect(ui->BtnExportToExcel, &QPushButton::clicked, this,
            [this] { ExportGridToExcelFile(ui->GuestInRecord_DBGrid); });
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

TCheckGuestInRecord_Form::~TCheckGuestInRecord_Form() = default;

void TCheckGuestInRecord_Form::Execute(QWidget *parent)
{
    TCheckGuestInRecord_Form form(parent);
    form.exec();
}

TStayRecordFilter TCheckGuestInRecord_Form::Filter() const
{
    TStayRecordFilter filter;
    filter.name = ui->E_GuestName->text();
    filter.room = ui->E_RoomNo->text();
    filter.checkIn = {ui->Start_Date_GI->date(), ui->End_Date_GI->date()};
    if (ui->CheckBox2->isChecked())
        filter.plannedDeparture = TDaySpan{ui->Input_Start_Date_GL->date(), ui->Input_End_Date_GL->date()};
    // A disabled box does not filter: stays in the house have not departed.
    if (ui->CheckBox3->isChecked() && ui->CheckBox3->isEnabled())
        filter.departure = TDaySpan{ui->Start_Date_GL->date(), ui->End_Date_GL->date()};
    // All wins over Left, and with neither checked the state is InHouse.
    filter.state = ui->rbAllGuests->isChecked() ? TStayRecordFilter::All
                   : ui->rbLeft->isChecked()    ? TStayRecordFilter::Left
                                                : TStayRecordFilter::InHouse;
    return filter;
}

void TCheckGuestInRecord_Form::FindGuestInData()
{
    try {
        FModel.setFilter(FDb, Filter());
    } catch (const DbError &e) {
        // A failed query is logged and reported, and the column hiding below still runs over
        // whatever columns the model has.
        DebugLog.SaveError(QStringLiteral("Stay query: ") + e.message());
        inform(e.message(), NoticeError);
    }
    // A new list gives the header new sections.
    for (int c = ShownColumns; c < FModel.columnCount(); ++c)
        ui->GuestInRecord_DBGrid->setColumnHidden(c, true);
}

// A date pair follows its box; departures exist only for stays that ended.
void TCheckGuestInRecord_Form::UpdateControls()
{
    ui->CheckBox3->setEnabled(!ui->rbInHouse->isChecked());
    for (QDateEdit *date : {ui->Input_Start_Date_GL, ui->Input_End_Date_GL})
        date->setEnabled(ui->CheckBox2->isChecked());
    for (QDateEdit *date : {ui->Start_Date_GL, ui->End_Date_GL})
        date->setEnabled(ui->CheckBox3->isChecked());
}

void TCheckGuestInRecord_Form::BrowseRoomClick()
{
    // A result of zero or less leaves the room text unchanged.
    if (const int room = SharedWindows().pickRoom(this, FDb); room > 0)
        ui->E_RoomNo->setText(QString::number(room));
}

void TCheckGuestInRecord_Form::PrintClick()
{
    TPrint print;
    print.setParentWidget(this);
    print.setPrintType(ptGuestInRecord);
    // Prints a snapshot of the model's current rows as the guest-stay report.
    print.setRecordset(TReportRows::fromModel(FModel));
    print.Print();
}
