/*
 * A two-list room chooser: the left list holds the rooms TaskCardRoomChoices offers that are not
 * already chosen, the right list the chosen rooms, starting with those passed in. Rows move
 * between the lists by buttons or double-click, and both counts are updated after every move. On
 * accept the right list is read back into FRoomItems, which the opener reads; rooms are rebuilt
 * from row text, so the column positions in Column tie writing and reading together.
 */
#include "cards/dialogs/frm_MoreRoomItems.h"
#include "ui_frm_MoreRoomItems.h"

#include "core/DataModule.h"
#include "core/DbError.h"

#include <QPushButton>
#include <QSet>
#include <QTreeWidgetItem>

namespace {

// The column order of each row; AddRoomRow writes and roomOf reads by these positions.
enum Column { FloorColumn, NameColumn, RoomColumn };

TMoreRoomItems roomOf(const QTreeWidgetItem *item)
{
    // Numbers are parsed back from the row text; text that is not a number gives 0.
    return {item->text(NameColumn), item->text(RoomColumn).toInt(), item->text(FloorColumn).toInt()};
}

}

void AddRoomRow(QTreeWidget *list, const TMoreRoomItems &room)
{
    // The list given as parent takes ownership of the item, which is appended at the end.
    new QTreeWidgetItem(list, {QString::number(room.Floor), room.RoomName, QString::number(room.RoomNumber)});
}

Tfrm_MoreRoomItems::Tfrm_MoreRoomItems(QWidget *parent, const QSqlDatabase &db, const QList<TMoreRoomItems> &rooms)
    : TranslatedDialog(parent), FRoomItems(rooms), ui(new Ui::Tfrm_MoreRoomItems)
{
    ui->setupUi(this);
    connect(ui->btnAdd, &QPushButton::clicked, this, [this] { MoveSelected(true); });
    connect(ui->btnRemove, &QPushButton::clicked, this, [this] { MoveSelected(false); });
    connect(ui->btnAddAll, &QPushButton::clicked, this, [this] { MoveAll(true); });
    connect(ui->btnRemoveAll, &QPushButton::clicked, this, [this] { MoveAll(false); });
    connect(ui->lvwLeftRoomItems, &QTreeWidget::itemDoubleClicked, this, [this] { MoveSelected(true); });
    connect(ui->lvwRightRoomItems, &QTreeWidget::itemDoubleClicked, this, [this] { MoveSelected(false); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tfrm_MoreRoomItems::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    applyLanguage();
    Fill(ProgramConnection(db));
}

Tfrm_MoreRoomItems::~Tfrm_MoreRoomItems() = default;

void Tfrm_MoreRoomItems::Fill(const QSqlDatabase &db)
{
    // Chosen rooms are matched by number, so a room offered again does not show in both lists.
    QSet<int> chosen;
    for (const TMoreRoomItems &room : std::as_const(FRoomItems)) {
        AddRoomRow(ui->lvwRightRoomItems, room);
        chosen.insert(room.RoomNumber);
    }
    try {
        for (const TMoreRoomItems &room : TaskCardRoomChoices(db))
            if (!chosen.contains(room.RoomNumber))
                AddRoomRow(ui->lvwLeftRoomItems, room);
    } catch (const DbError &e) {
        // The chosen list is already filled when the offered rooms fail to load, so the passed-in
        // choice still shows.
        inform(e.message(), NoticeError);
    }
    UpdateCounts();
}

void Tfrm_MoreRoomItems::MoveSelected(bool toChosen)
{
    QTreeWidget *from = toChosen ? ui->lvwLeftRoomItems : ui->lvwRightRoomItems;
    QTreeWidget *to = toChosen ? ui->lvwRightRoomItems : ui->lvwLeftRoomItems;
    for (QTreeWidgetItem *item : from->selectedItems())
        to->addTopLevelItem(from->takeTopLevelItem(from->indexOfTopLevelItem(item)));
    UpdateCounts();
}

void Tfrm_MoreRoomItems::MoveAll(bool toChosen)
{
    QTreeWidget *from = toChosen ? ui->lvwLeftRoomItems : ui->lvwRightRoomItems;
    QTreeWidget *to = toChosen ? ui->lvwRightRoomItems : ui->lvwLeftRoomItems;
    // takeChildren empties the source list in one step and keeps the rows in order.
    to->addTopLevelItems(from->invisibleRootItem()->takeChildren());
    UpdateCounts();
}

void Tfrm_MoreRoomItems::UpdateCounts()
{
    ui->Label1->setText(QString::number(ui->lvwLeftRoomItems->topLevelItemCount()));
    ui->Label2->setText(QString::number(ui->lvwRightRoomItems->topLevelItemCount()));
}

QList<TMoreRoomItems> Tfrm_MoreRoomItems::ChosenRooms() const
{
    QList<TMoreRoomItems> rooms;
    for (int i = 0; i < ui->lvwRightRoomItems->topLevelItemCount(); ++i)
        rooms.append(roomOf(ui->lvwRightRoomItems->topLevelItem(i)));
    return rooms;
}

void Tfrm_MoreRoomItems::accept()
{
    const QList<TMoreRoomItems> rooms = ChosenRooms();
    // More than TaskCardRooms rooms keeps the dialog open with a warning and FRoomItems unchanged;
    // exactly TaskCardRooms is accepted.
    if (rooms.size() > TaskCardRooms) {
        inform(TaskCardTexts::text("TooManyRooms"), NoticeWarning);
        return;
    }
    // FRoomItems is set before the base accept, so it holds the new choice once exec returns
    // Accepted; after a reject it still holds the rooms passed in.
    FRoomItems = rooms;
    TranslatedDialog::accept();
}
