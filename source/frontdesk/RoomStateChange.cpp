#include "frontdesk/RoomStateChange.h"

#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/LookupSupport.h"
#include "core/RoomPermission.h"

#include <QSqlQuery>

#include <span>
#include <stdexcept>

namespace R = Db::RoomInfo;

bool RoomStateChange::Permitted(const QList<int> &rooms) const
{
    return CheckOperatorRoomLimit(FDb, std::span<const int>(rooms.data(), size_t(rooms.size())), true);
}

QList<int> RoomStateChange::SetRoomStates(const QList<int> &rooms, int state)
{
    if (!IsEditableState(state))
        throw std::invalid_argument("not a state the room-state editor gives");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 NOT IN (?, ?)")
                            .arg(R::table, R::roomstate, R::room);
    LookupSupport::Transaction transaction(FDb);
    QList<int> changed;
    for (int room : rooms) {
        if (room <= 0 || changed.contains(room))
            continue;
        const QSqlQuery q = LookupSupport::run(FDb, sql, {state, room, OccupiedState, ExpiredState});
        if (q.numRowsAffected() > 0)
            changed << room;
    }
    if (!changed.isEmpty() && Tdm::SetMultiUserUpdateFlag(FDb).isEmpty())
        throw LookupSupport::DbError(QStringLiteral("The change flag could not be moved."));
    transaction.commit();
    return changed;
}
