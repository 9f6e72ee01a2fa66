#pragma once

#include "frontdesk/Room.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class TRoomModel;

// The rooms the room tree selects: the room types and the states whose
// boxes are set. A list left empty selects no room at all.
struct TRoomFilter {
    QList<int> RoomTypes;    // roomtype IDs
    QList<int> RoomStates;   // TRoomState codes
};

struct TRoomQueryResult {
    bool ok = false;
    QString error;          // the engine's message when not ok
    QList<TRoomRow> rows;   // by room number
};

// Reads the rooms for the room grid from the database: each room with its
// building, floor, name, room type short name, state and device columns, its
// number of valid guest cards and of those expired, and the number of card
// operations still waiting for its network lock. The counts come from the
// card and waiting-card rows themselves, whether or not the room has an
// open stay.
class RoomQuery {
public:
    explicit RoomQuery(const QSqlDatabase &db) : FDb(db) {}

    // A guest card counts as expired once its end lies in an earlier minute
    // than now.
    TRoomQueryResult run(const TRoomFilter &filter, const QDateTime &now = QDateTime::currentDateTime()) const;
    // The same rooms handed to take one by one as they are read, in the
    // order the table holds them (not sorted); nothing is kept. On a
    // database failure returns false with the reason (take may have had
    // some rooms).
    bool each(const TRoomFilter &filter, const QDateTime &now, const std::function<void(TRoomRow &&)> &take,
              QString *error) const;

    // Runs the query and hands its rows to the model in the given sort
    // order (TRoomModel::SortByRoomNo or by state). On a database failure the
    // model stays as it was and false is returned with the reason.
    bool fill(TRoomModel &model, const TRoomFilter &filter, int sortKind, QString *error = nullptr,
              const QDateTime &now = QDateTime::currentDateTime()) const;

    // The open waiting card operations of each of these rooms, as run()
    // counts them (rooms without any are left out). Raises DbError.
    QHash<int, int> waitingOperations(const QList<int> &rooms) const;

private:
    QSqlDatabase FDb;
};
