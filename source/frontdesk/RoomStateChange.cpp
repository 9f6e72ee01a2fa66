#include "frontdesk/RoomStateChange.h"

#include "core/DataModule.h"
#include "core/LookupSupport.h"
#include "core/RoomLookup.h"
#include "core/RoomPermission.h"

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
    LookupSupport::Transaction transaction(FDb);
    RoomLookup lookup(FDb);
    QList<int> changed;
    for (int room : rooms)
        if (room > 0 && !changed.contains(room) && lookup.SetStateOfRoomWithoutStay(state, room))
            changed << room;
    if (!changed.isEmpty() && Tdm::SetMultiUserUpdateFlag(FDb).isEmpty())
        throw LookupSupport::DbError(QStringLiteral("The change flag could not be moved."));
    transaction.commit();
    return changed;
}
