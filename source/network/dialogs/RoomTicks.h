#pragma once

#include <QList>
#include <QStringList>

class QPushButton;
class QTreeWidget;

// The room lists with a tick per room of the network-lock windows: the
// room number in the first column's data, the tick beside it.
namespace RoomTicks {

// Adds a line for the room with these cells (the room number first).
void AddRoom(QTreeWidget *list, int room, const QStringList &cells, bool ticked = false);
// The rooms ticked, in list order.
QList<int> Ticked(const QTreeWidget *list);
// A click anywhere on a line turns its tick over (a click on the tick box
// itself does so once, not twice).
void TickOnClick(QTreeWidget *list);
// The tick-all, untick-all and invert buttons work on the list.
void ConnectButtons(QTreeWidget *list, QPushButton *tickAll, QPushButton *untickAll, QPushButton *invert);

}
