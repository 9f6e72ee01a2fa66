#pragma once

#include "frontdesk/RoomModel.h"

#include <QList>

// The room numbers the grid's model shows, in its order.
QList<int> shownRooms(const TRoomModel &model);
