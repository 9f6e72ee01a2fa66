/*
 * Checks the operator's room limit and sets room states inside one card-and-stay write that locks
 * the rooms, tries each room through the lookup and moves the change flag only when a row changed.
 */
#include "frontdesk/RoomStateChange.h"

#include "hotel/CardStayLocks.h"
#include "hotel/RoomLookup.h"
#include "hotel/RoomPermission.h"
#include "core/DataModule.h"
#include "core/SqlStatements.h"

#include <span>
#include <stdexcept>

bool RoomStateChange::Permitted(const QList<int> &rooms) const
{
    return CheckOperatorRoomLimit(FDb, std::span<const int>(rooms.data(), size_t(rooms.size())), true);
}

QList<int> RoomStateChange::SetRoomStates(const QList<int> &rooms, int state)
{
    if (!IsEditableState(state))
        throw std::invalid_argument("not a state the room-state editor gives");
    QList<int> changed;
    // The rooms are locked in the one order of card and stay writes, the
    // change flag moved last.
    RunCardStayWrite(FDb, [&] {
        // Emptied on each call of the lambda, so rooms from an earlier call are not reported.
        changed.clear();
        CardStayLocks locks(FDb);
        locks.lockRooms(rooms);
        RoomLookup lookup(FDb);
        // Numbers of 0 or less are skipped, and a room already changed is not set again.
        for (int room : rooms)
            if (room > 0 && !changed.contains(room) && lookup.SetStateOfRoomWithoutStay(state, room))
                changed << room;
        if (!changed.isEmpty())
            locks.moveChangeFlag();
        return true;
    });
    return changed;
}
