/*
 * Builds and reads the ticked room lists of the network-lock windows. Each top-level line keeps
 * its room number as column 0's user-role data and its tick in column 0, so Ticked reads rooms
 * back without parsing the shown cells. TickOnClick and ConnectButtons only wire signals, each
 * with the list as context, so the connections end with the list; a second call on the same list
 * adds a second set of handlers.
 */
#include "network/dialogs/RoomTicks.h"

#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <utility>

namespace RoomTicks {

namespace {

// Applies change to the tick of each top-level line and leaves child lines alone, which fits the
// flat lists AddRoom builds; e.g. invert over ticks [on, off] gives [off, on].
template <typename Change>
void setTicks(QTreeWidget *list, Change change)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        item->setCheckState(0, change(item->checkState(0)));
    }
}

}

void AddRoom(QTreeWidget *list, int room, const QStringList &cells, bool ticked)
{
    // Passing the list to the constructor gives the list ownership, so clear() on the list deletes
    // the line.
    auto *item = new QTreeWidgetItem(list, cells);
    item->setData(0, Qt::UserRole, room);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Partly checked lines are not counted, and the room comes from the user-role data, not from the
// first cell's text.
QList<int> Ticked(const QTreeWidget *list)
{
    QList<int> rooms;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            rooms.append(item->data(0, Qt::UserRole).toInt());
    }
    return rooms;
}

void TickOnClick(QTreeWidget *list)
{
    // The box's own click changes the tick before the line's click is
    // reported; the tick seen at the press tells the two apart.
    auto pressedState = std::make_shared<std::optional<Qt::CheckState>>();
    // The shared optional is kept alive by both lambdas' copies and holds the tick seen at the
    // press until the following click uses it.
    QObject::connect(list, &QTreeWidget::itemPressed, list,
                     [pressedState](QTreeWidgetItem *item) { *pressedState = item->checkState(0); });
    QObject::connect(list, &QTreeWidget::itemClicked, list, [pressedState](QTreeWidgetItem *item) {
        // exchange empties the stored press, so a click without a press before it changes nothing.
        // E.g. a press on an unticked line stores Unchecked; if the box's own toggle already made
        // it Checked, the tick differs and is left alone, while a press on the text leaves it
        // Unchecked, equal to before, so it is set to Checked.
        const std::optional<Qt::CheckState> before = std::exchange(*pressedState, std::nullopt);
        if (before && item->checkState(0) == *before)
            item->setCheckState(0, *before == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

void ConnectButtons(QTreeWidget *list, QPushButton *tickAll, QPushButton *untickAll, QPushButton *invert)
{
    QObject::connect(tickAll, &QPushButton::clicked, list,
                     [list] { setTicks(list, [](Qt::CheckState) { return Qt::Checked; }); });
    QObject::connect(untickAll, &QPushButton::clicked, list,
                     [list] { setTicks(list, [](Qt::CheckState) { return Qt::Unchecked; }); });
    QObject::connect(invert, &QPushButton::clicked, list, [list] {
        setTicks(list, [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
    });
}

}
