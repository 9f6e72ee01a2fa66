#pragma once

#include "hotel/Occupancy.h"

#include <QList>
#include <QSqlDatabase>

// The room-state editor's work without widgets: gives rooms one of the five
// states a room has without a stay (normal, out of order, booked, reserved,
// dirty). A room that is occupied or expired keeps its state; the test is
// made by the database in the same statement that changes the row, so a room
// checked in at another workstation since this one last read it is never
// set back to free.
class RoomStateChange {
public:
    static constexpr int OccupiedState = Occupancy::OccupiedState;
    static constexpr int ExpiredState = Occupancy::ExpiredState;

    explicit RoomStateChange(const QSqlDatabase &db) : FDb(db) {}

    // The states the editor offers (TRoomState 0 to 4).
    static bool IsEditableState(int state) { return state >= 0 && state < OccupiedState; }

    // May the logged-on operator change every one of these rooms?
    bool Permitted(const QList<int> &rooms) const;

    // Sets the state of every room that is neither occupied nor expired, in
    // one transaction, and moves the shared change flag when a room changed.
    // Returns the rooms whose row was changed, in the order given. Raises
    // DbError (nothing changed) and std::invalid_argument for
    // a state the editor does not offer.
    QList<int> SetRoomStates(const QList<int> &rooms, int state);

private:
    QSqlDatabase FDb;
};
