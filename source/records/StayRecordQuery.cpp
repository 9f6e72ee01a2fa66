#include "records/StayRecordQuery.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "hotel/Occupancy.h"

using namespace Db::Tables;

namespace {

// "column >= first midnight AND column < the midnight after the last day".
void addDays(TBoundSql &bound, Db::Name column, const TDaySpan &days)
{
    bound.sql += QStringLiteral(" AND GIR.%1 >= ? AND GIR.%1 < ?").arg(column);
    bound.values << SqlDate::dayStartToSql(days.from) << SqlDate::dayStartToSql(days.to.addDays(1));
}

}

namespace StayRecordQuery {

TBoundSql Statement(const TStayRecordFilter &filter)
{
    TBoundSql bound;
    bound.sql = QStringLiteral("SELECT GIR.%1, GIR.%2, GIR.%3, RI.%4, GIR.%5, GIR.%6, GIR.%7, GIR.%8, GIR.%9, ")
                    .arg(G::guestname, G::guestid, G::room, R::room_str, G::guestintime, G::guestleaveTime,
                         G::leavetime, G::inputuser, G::inputtime)
                + QStringLiteral("GIR.%1, GIR.%2, GIR.%3 FROM %4 GIR LEFT JOIN %5 RI ON GIR.%6 = RI.%7 ")
                      .arg(G::rom, G::enoverride, G::ID, G::table, R::table, G::room, R::room);
    // Typed text is found literally, in any case, on both engines.
    bound.sql += QStringLiteral("WHERE UPPER(GIR.%1) LIKE UPPER(?) ESCAPE '\\'").arg(G::guestname);
    bound.values << QStringLiteral("%")
                        + Sql::escapeLike(Sql::checkTypedFilter(filter.name.trimmed(), G::table, G::guestname))
                        + QStringLiteral("%");

    const QString room = filter.room.trimmed();
    if (!room.isEmpty()) {
        if (const std::optional<qint64> number = RoomNumberFilter(room)) {
            bound.sql += QStringLiteral(" AND GIR.%1 = ?").arg(G::room);
            bound.values << *number;
        } else {
            bound.matchesNothing = true;
        }
    }
    addDays(bound, G::guestintime, filter.checkIn);
    if (filter.plannedDeparture)
        addDays(bound, G::guestleaveTime, *filter.plannedDeparture);
    if (filter.departure)
        addDays(bound, G::leavetime, *filter.departure);
    if (filter.state != TStayRecordFilter::All) {
        const QString alias = QStringLiteral("GIR");
        bound.sql += QStringLiteral(" AND ")
                     + (filter.state == TStayRecordFilter::Left ? Occupancy::closedStayCondition(alias)
                                                                : Occupancy::openStayCondition(alias));
    }
    bound.sql += QStringLiteral(" ORDER BY GIR.%1, GIR.%2").arg(G::guestintime, G::ID);
    return bound;
}

}

void TStayRecordModel::setFilter(const QSqlDatabase &db, const TStayRecordFilter &filter)
{
    runQuery(db, StayRecordQuery::Statement(filter));
}
