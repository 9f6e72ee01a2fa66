/*
 * Reads the rooms through RoomQuery, drops those the tree's choice does not show and hands the
 * rest to the model; the legend is counted separately through RoomLookup, so each reports its own
 * database failure.
 */
#include "frontdesk/RoomReload.h"

#include "core/DbError.h"
#include "hotel/RoomLookup.h"
#include "frontdesk/RoomModel.h"

bool RoomReload::fill(TRoomModel &model, const TRoomTreeChoice &choice, int sortKind, QString *error,
                      const QDateTime &now) const
{
    TRoomQueryResult result = RoomQuery(FDb).run(choice.Filter, now);
    if (!result.ok) {
        if (error)
            *error = result.error;
        return false;
    }
    // The rows shows() rejects are dropped before the model is touched, so a failed read above
    // leaves the model unchanged.
    result.rows.removeIf([&choice](const TRoomRow &row) { return !choice.shows(row); });
    model.Sort(sortKind);
    model.applyRooms(result.rows);
    return true;
}

std::optional<TRoomLegend> RoomReload::legend(QString *error) const
{
    try {
        const RoomLookup::StateCounts counts = RoomLookup(FDb).GetRoomCountsByState();
        TRoomLegend legend;
        // Every state gets an entry, and a state missing from ByState takes value()'s default.
        for (int state = 0; state < kRoomStateCount; ++state)
            legend.StateCounts[size_t(state)] = counts.ByState.value(state);
        legend.TotalRooms = counts.Total;
        return legend;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}
