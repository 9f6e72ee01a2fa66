/*
 * Lists the room number of each model row, top to bottom.
 */
#include "support/ShownRooms.h"

QList<int> shownRooms(const TRoomModel &model)
{
    QList<int> rooms;
    for (int row = 0; row < model.rowCount(); ++row)
        rooms << model.roomAt(row).RoomNo();
    return rooms;
}
