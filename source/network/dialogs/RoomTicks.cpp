#include "network/dialogs/RoomTicks.h"

#include <QPushButton>
#include <QTreeWidget>

namespace RoomTicks {

namespace {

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
    auto *item = new QTreeWidgetItem(list, cells);
    item->setData(0, Qt::UserRole, room);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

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
