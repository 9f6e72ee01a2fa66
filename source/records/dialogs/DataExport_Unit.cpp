/*
 * Dialog holding two grids, rooms and in-house guests, each with its own model. ShowList shows one
 * grid, reads its list again and makes it the grid the export button writes.
 */
#include "records/dialogs/DataExport_Unit.h"
#include "ui_DataExport_Unit.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/DbError.h"
#include "core/dialogs/ListViewExport.h"
#include "records/dialogs/RecordWindows.h"

TDataExport_Form::TDataExport_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TDataExport_Form), FDb(ProgramConnection(db)), FRooms(this), FGuests(this)
{
    ui->setupUi(this);
    ui->Rooms_DBGrid->setModel(&FRooms);
    ui->Guests_DBGrid->setModel(&FGuests);
    // Both lists are read at start, guests first, so the dialog opens on the rooms with both
    // models filled.
    ShowList(DataExport::List::GuestsInHouse);
    ShowList(DataExport::List::Rooms);
    ShowListPosition(ui->Rooms_DBGrid, ui->StatusBar1);
    ShowListPosition(ui->Guests_DBGrid, ui->StatusBar1);
    // Only rbRooms is connected; toggled also fires when it is unchecked, so switching to guests
    // still reads that list.
    connect(ui->rbRooms, &QRadioButton::toggled, this,
            [this](bool rooms) { ShowList(rooms ? DataExport::List::Rooms : DataExport::List::GuestsInHouse); });
    connect(ui->BtnExportToExcel, &QPushButton::clicked, this, [this] { ExportGridToExcelFile(FExportGrid); });
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

TDataExport_Form::~TDataExport_Form() = default;

void TDataExport_Form::Execute(QWidget *parent)
{
    TDataExport_Form form(parent);
    form.exec();
}

void TDataExport_Form::ShowList(DataExport::List list)
{
    const bool rooms = list == DataExport::List::Rooms;
    // The grid and visibility change before the query, so a failed read still leaves the chosen
    // grid shown and the one exported.
    FExportGrid = rooms ? ui->Rooms_DBGrid : ui->Guests_DBGrid;
    ui->Rooms_DBGrid->setVisible(rooms);
    ui->Guests_DBGrid->setVisible(!rooms);
    try {
        (rooms ? FRooms : FGuests).runQuery(FDb, DataExport::Statement(list));
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Data export: ") + e.message());
        inform(e.message(), NoticeError);
    }
}
