/*
 * Builds the stay-list statement from a TStayRecordFilter and hands it to the stay model to run.
 * The fixed SQL pieces are built once, into function-local statics. Each call appends the pieces
 * the filter enables and pushes their values in placeholder order: the name pattern, the room
 * number, then the check-in, planned-departure and departure day bounds.
 */
#include "records/StayRecordQuery.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "hotel/Occupancy.h"

using namespace Db::Tables;

namespace {

// " AND column >= first midnight AND column < the midnight after the last day".
QString dayCondition(Db::Name column) { return QStringLiteral(" AND GIR.%1 >= ? AND GIR.%1 < ?").arg(column); }

// Appends two bounds per span: midnight of from and, exclusive, midnight after to, so a one-day
// span covers that whole day.
void addDays(TBoundSql &bound, const QString &condition, const TDaySpan &days)
{
    bound.sql += condition;
    bound.values << SqlDate::dayStartToSql(days.from) << SqlDate::dayStartToSql(days.to.addDays(1));
}

}

namespace StayRecordQuery {

TBoundSql Statement(const TStayRecordFilter &filter)
{
    // The texts are made once: a room's stays are looked up often, and
    // making the text cost as much as a tenth of the lookup.
    static const QString select =
        QStringLiteral("SELECT GIR.%1, GIR.%2, GIR.%3, RI.%4, GIR.%5, GIR.%6, GIR.%7, GIR.%8, GIR.%9, ")
            .arg(G::guestname, G::guestid, G::room, R::room_str, G::guestintime, G::guestleaveTime, G::leavetime,
                 G::inputuser, G::inputtime)
        + QStringLiteral("GIR.%1, GIR.%2, GIR.%3 FROM %4 GIR LEFT JOIN %5 RI ON GIR.%6 = RI.%7 ")
              .arg(G::rom, G::enoverride, G::ID, G::table, R::table, G::room, R::room)
        // Typed text is found literally, in any case, on both engines.
        + QStringLiteral("WHERE UPPER(GIR.%1) LIKE UPPER(?) ESCAPE '\\'").arg(G::guestname);
    static const QString roomCondition = QStringLiteral(" AND GIR.%1 = ?").arg(G::room);
    static const QString checkIn = dayCondition(G::guestintime);
    static const QString plannedDeparture = dayCondition(G::guestleaveTime);
    static const QString departure = dayCondition(G::leavetime);
    static const QString order = QStringLiteral(" ORDER BY GIR.%1, GIR.%2").arg(G::guestintime, G::ID);

    TBoundSql bound;
    bound.sql = select;
    // The name placeholder in select is always bound, so every statement starts with this value.
    bound.values << QStringLiteral("%")
                        + Sql::escapeLike(Sql::checkTypedFilter(filter.name.trimmed(), G::table, G::guestname))
                        + QStringLiteral("%");

    const QString room = filter.room.trimmed();
    if (!room.isEmpty()) {
        if (const std::optional<qint64> number = RoomNumberFilter(room)) {
            bound.sql += roomCondition;
            bound.values << *number;
        } else {
            // Text that is no room number adds no condition and no value; the statement is still
            // built and only flagged.
            bound.matchesNothing = true;
        }
    }
    addDays(bound, checkIn, filter.checkIn);
    if (filter.plannedDeparture)
        addDays(bound, plannedDeparture, *filter.plannedDeparture);
    if (filter.departure)
        addDays(bound, departure, *filter.departure);
    // The state condition is appended after every bound value and binds none of its own here.
    if (filter.state != TStayRecordFilter::All) {
        const QString alias = QStringLiteral("GIR");
        bound.sql += QStringLiteral(" AND ")
                     + (filter.state == TStayRecordFilter::Left ? Occupancy::closedStayCondition(alias)
                                                                : Occupancy::openStayCondition(alias));
    }
    // Ordering by check-in time and then ID lists stays that share a check-in time the same way on
    // each run.
    bound.sql += order;
    return bound;
}

}

void TStayRecordModel::setFilter(const QSqlDatabase &db, const TStayRecordFilter &filter)
{
    runQuery(db, StayRecordQuery::Statement(filter));
}
