/*
 * Shows the rooms returned by a query in a grid, filtered by the name edit, the building and floor
 * boxes and the occupancy buttons. A proxy over the list model paints rows with a guest red. Each
 * query replaces the model's rows, and a reset or a change of row refreshes the detail label and
 * the record counter. Accepting goes through done, which checks every selected room against the
 * operator's room limit before the dialog closes. PickRoom runs the dialog as a picker and returns
 * the first selected room; ShowOverview runs it where a double click checks a guest into the
 * current room.
 */
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "ui_RoomList_Unit.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "hotel/RoomPermission.h"
#include "hotel/ServiceRights.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"

#include <QIdentityProxyModel>

#include <span>

namespace {

// Rows of rooms with a guest are drawn on a red brush.
class GuestRowColours : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Asking index.data for HasGuestRole comes back into this method and falls through to the
        // source model; every other role passes through unchanged.
        if (role == Qt::BackgroundRole && index.data(TRoomListModel::HasGuestRole).toBool())
            return QBrush(Qt::red);
        return QIdentityProxyModel::data(index, role);
    }
};

// Fills a combo box with the lookup names and the closing entry meaning all.
void fillWithAll(QComboBox *box, int kind, int allText)
{
    QStringList items;
    // Without a data module the box holds only the entry meaning all.
    if (dm)
        dm->GetDataTypeItems(kind, items, QString());
    box->clear();
    box->addItems(items);
    box->addItem(VelLang.GetValue(allText));
    // No entry is current, so chosenName gives empty and the first query is unfiltered on this
    // box.
    box->setCurrentIndex(-1);
}

// The chosen name, or empty when nothing or the entry meaning all is chosen.
QString chosenName(const QComboBox *box)
{
    const int index = box->currentIndex();
    // With three names plus the all entry, count is 4: index -1 or 3 gives empty, and 0 to 2 give
    // the name.
    return index < 0 || index == box->count() - 1 ? QString() : box->currentText();
}

}

TRoomList_Form::TRoomList_Form(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TRoomList_Form), FDb(ProgramConnection(db)), FModel(this)
{
    ui->setupUi(this);
    auto *colours = new GuestRowColours(this);
    colours->setSourceModel(&FModel);
    ui->RoomInfo_DBGrid->setModel(colours);
    connect(ui->Query_Bt, &QPushButton::clicked, this, &TRoomList_Form::FindRoomList);
    connect(ui->Confirm_Bt, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RoomInfo_DBGrid, &QAbstractItemView::doubleClicked, this, &TRoomList_Form::RowDoubleClicked);
    connect(ui->RoomInfo_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TRoomList_Form::RowChanged);
    // After a reset the current index may be invalid, and RowChanged then clears the label and the
    // status bar.
    connect(&FModel, &QAbstractItemModel::modelReset, this, &TRoomList_Form::RowChanged);
    FormCreate();
    applyLanguage();
}

TRoomList_Form::~TRoomList_Form() = default;

void TRoomList_Form::FormCreate()
{
    fillWithAll(ui->Buiding_CB, liBuidingType, 73);
    fillWithAll(ui->Floor_CB, liFloorType, 74);
    fillWithAll(ui->RoomType_CB, liRoomType, 75);
    FindRoomList();
    // This runs inside the constructor, so a caller wanting the picker must call setIsMrok
    // afterwards, as PickRoom does.
    FIsMrok = false;
}

int TRoomList_Form::PickRoom(QWidget *parent, const QSqlDatabase &db)
{
    TRoomList_Form form(parent, db);
    form.setIsMrok(true);
    if (form.exec() != QDialog::Accepted)
        return 0;
    const QList<int> rooms = form.SelectedRooms();
    // Only the first room in list order is returned, even when several are selected.
    return rooms.isEmpty() ? 0 : rooms.first();
}

void TRoomList_Form::ShowOverview(QWidget *parent, const QSqlDatabase &db)
{
    TRoomList_Form form(parent, db);
    form.exec();
}

TRoomListFilter TRoomList_Form::Filter() const
{
    TRoomListFilter filter;
    filter.RoomName = ui->edtRoomName->text().trimmed();
    filter.BuildingName = chosenName(ui->Buiding_CB);
    filter.FloorName = chosenName(ui->Floor_CB);
    filter.Rooms = ui->rbVacant->isChecked()     ? TRoomListFilter::VacantRooms
                   : ui->rbOccupied->isChecked() ? TRoomListFilter::OccupiedRooms
                                                 : TRoomListFilter::AllRooms;
    return filter;
}

void TRoomList_Form::FindRoomList()
{
    try {
        // The global query function, not this method, builds the rows from the filter.
        FModel.setRows(::FindRoomList(FDb, Filter()));
    } catch (const DbError &e) {
        // On a database error the grid is emptied rather than left showing the rows of the
        // previous query.
        FModel.setRows({});
        inform(e.message(), NoticeError);
    }
    // Dates and titles whole, so every column fits the window.
    ui->RoomInfo_DBGrid->resizeColumnsToContents();
    if (FModel.rowCount() > 0)
        ui->RoomInfo_DBGrid->setCurrentIndex(ui->RoomInfo_DBGrid->model()->index(0, 0));
}

QList<int> TRoomList_Form::SelectedRooms() const
{
    QList<int> rooms;
    const QModelIndex current = ui->RoomInfo_DBGrid->currentIndex();
    QModelIndexList rows = ui->RoomInfo_DBGrid->selectionModel()->selectedRows();
    // selectedRows comes in the order of selection; sorting by row gives list order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : std::as_const(rows))
        rooms << row.data(TRoomListModel::RoomRole).toInt();
    // When nothing is selected, the current row alone stands for the choice.
    if (rooms.isEmpty() && current.isValid())
        rooms << current.data(TRoomListModel::RoomRole).toInt();
    return rooms;
}

void TRoomList_Form::RowChanged()
{
    const QModelIndex current = ui->RoomInfo_DBGrid->currentIndex();
    if (!current.isValid()) {
        ui->lblDetail->clear();
        ui->StatusBar1->clear();
        return;
    }
    ui->lblDetail->setText(
        VelText("RoomList_Form", current.data(TRoomListModel::HasGuestRole).toBool() ? "Checked" : "Vacant"));
    // The record text gets the 1-based row and the total, for example 3 and 40 on the third of 40
    // rows.
    ui->StatusBar1->setText(VelText("RoomList_Form", "Record", {current.row() + 1, FModel.rowCount()}));
}

void TRoomList_Form::RowDoubleClicked()
{
    const QModelIndex current = ui->RoomInfo_DBGrid->currentIndex();
    // In picker mode a double click only accepts; in both modes accept then passes through done
    // and its room check.
    if (!FIsMrok && current.isValid()) {
        // The overview needs only its own right; a check-in needs the check-in right.
        if (const QString refusal = RequireServiceRight(FDb, TService::CheckIn); !refusal.isEmpty()) {
            inform(refusal, NoticeWarning);
            return;
        }
        TGuestQuickIn_Form::Execute({current.data(TRoomListModel::RoomRole).toInt()}, this);
    }
    accept();
}

void TRoomList_Form::done(int result)
{
    if (result == QDialog::Accepted) {
        // Every chosen room must be one the operator may work on.
        try {
            for (int room : SelectedRooms()) {
                // Each room is checked alone as a one-element span, so the refusal names no room
                // and comes at the first room that fails.
                if (!CheckOperatorRoomLimit(FDb, std::span<const int>(&room, 1))) {
                    inform(VelLang.GetValue(RoomPermissionRefusalText(0)), 0);
                    return;
                }
            }
        } catch (const DbError &e) {
            inform(e.message(), NoticeError);
            // On a database error the dialog stays open.
            return;
        }
    }
    // A rejection closes without any room check.
    TranslatedDialog::done(result);
}
