#pragma once

#include <QSqlDatabase>
#include <QString>

// The one rule for "this room is occupied": the room has an open stay, a
// guestinrecord row whose enoverride is still 0 (check-out, a new guest's
// override or a loss report set it to 1; a stay is closed, never deleted).
// Group bookings (group_checkin_rec) keep the same flag with the same meaning.
// The room states that follow from a stay live here too, so the room grid,
// the state editor and the check-in agree on them.
namespace Occupancy {

// roominfo.roomstate of a room with a guest, and of one whose guest's card
// ran out; the five states below them are the ones a room has without a stay.
constexpr int OccupiedState = 5;
constexpr int ExpiredState = 6;

// guestinrecord.enoverride (and group_checkin_rec.enoverride).
constexpr int OpenStay = 0;
constexpr int ClosedStay = 1;

// Whether the room has an open stay. Raises DbError.
bool hasOpenStay(const QSqlDatabase &db, int room);

// The same rule as an SQL condition over guestinrecord: `alias` qualifies the
// column ("G" gives "G.enoverride"); empty for none. Holds no value from
// outside.
QString openStayCondition(const QString &alias = QString());

// A stay that ended, as a condition with the same alias rule.
QString closedStayCondition(const QString &alias = QString());
// The assignment that closes a stay (or a booking) in an UPDATE's SET list.
QString closeStayAssignment();

// The stays a check-out closes: open ones, and rows an older installation
// left without a flag.
QString unclosedStayCondition(const QString &alias = QString());

// An SQL expression counting the open stays of the room that `roomColumn`
// names in the outer statement ("I.room"): 0 for a vacant room.
QString openStayCountSql(const QString &roomColumn);

// The open-booking condition over group_checkin_rec, with the same alias rule.
QString openBookingCondition(const QString &alias = QString());

}
