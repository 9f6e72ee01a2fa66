/*
 * Fills the room filter dialog's building and floor lists from the room tables, each headed by the
 * translated "all" entry, then maps a TPacketRoomFilter onto the widgets and back. SetFilter and
 * Filter mirror each other: a building or floor not in the list shows as entry 0, and entry 0
 * reads back as an empty name.
 */
#include "frontdesk/dialogs/uRoomFilterCond.h"
#include "ui_uRoomFilterCond.h"

#include "core/DataModule.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/TextNumbers.h"
#include "hotel/RoomLookup.h"

TfmRoomFilter::TfmRoomFilter(QWidget *parent, const QSqlDatabase &db)
    : TranslatedDialog(parent), ui(new Ui::TfmRoomFilter)
{
    ui->setupUi(this);
    ui->cbBuilding->addItem(VelLang.GetValue(TextAllBuildings));
    ui->cbFloor->addItem(VelLang.GetValue(TextAllFloors));
    // A database error is reported and leaves only the "all" entries, and the dialog still opens.
    try {
        RoomLookup rooms(ProgramConnection(db));
        for (const TBuildingChoice &building : rooms.GetBuildings())
            ui->cbBuilding->addItem(building.name);
        ui->cbFloor->addItems(rooms.FillFloorNames());
    } catch (const DbError &e) {
        inform(e.message(), NoticeError);
    }
    // The room states come with the window's texts (all, vacant, occupied).
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
}

TfmRoomFilter::~TfmRoomFilter() = default;

void TfmRoomFilter::SetFilter(const TPacketRoomFilter &filter)
{
    // findText gives -1 for a name that is not in the list, and std::max turns that into entry 0,
    // the "all" entry.
    ui->cbBuilding->setCurrentIndex(std::max(ui->cbBuilding->findText(filter.building), 0));
    ui->cbFloor->setCurrentIndex(std::max(ui->cbFloor->findText(filter.floor), 0));
    ui->edtRoomName->setText(filter.roomName);
    ui->cbStatus->setCurrentIndex(filter.status);
    // The radio buttons are set even when the group is unchecked, so Odd is preselected unless
    // Even was stored.
    ui->gbOddEven->setChecked(filter.oddEven != TPacketRoomFilter::NotSet);
    (filter.oddEven == TPacketRoomFilter::Even ? ui->rbEven : ui->rbOdd)->setChecked(true);
}

TPacketRoomFilter TfmRoomFilter::Filter() const
{
    TPacketRoomFilter filter;
    // Index 0 is the "all" entry, so building keeps its default there; floor below works the same
    // way.
    if (ui->cbBuilding->currentIndex() > 0)
        filter.building = ui->cbBuilding->currentText();
    if (ui->cbFloor->currentIndex() > 0)
        filter.floor = ui->cbFloor->currentText();
    filter.roomName = ui->edtRoomName->text();
    // currentIndex is -1 when nothing is selected, so it is clamped to the first status.
    filter.status = std::max(ui->cbStatus->currentIndex(), 0);
    // oddEven keeps its default unless the group box is checked.
    if (ui->gbOddEven->isChecked())
        filter.oddEven = ui->rbEven->isChecked() ? TPacketRoomFilter::Even : TPacketRoomFilter::Odd;
    return filter;
}
