/*
 * Builds the SQL of the two export lists from the schema's table and column names. One shared
 * subquery joins each room to its room type, building and floor. Statement wraps that subquery
 * either as the ordered room list or as the left-joined partner of the valid guest cards. Nothing
 * runs here: the caller runs the returned statement with its bound values.
 */
#include "records/DataExport.h"

#include "hotel/CardType.h"
#include "core/DbSchema.h"

using namespace Db::Tables;

namespace DataExport {

namespace {

// Every room with its names, as a row source of both lists.
QString roomsWithNames()
{
    // These are inner joins, so a room whose type, building or floor row is missing drops out of
    // this source. In the guest list, its cards then get empty room details.
    return QStringLiteral("SELECT R.%1, R.%2, R.%3, R.%4, B.%5, F.%6, R.%7, T.%8 ")
               .arg(R::room, R::room_str, R::building, R::floor, B::building_name, F::floor_name, R::district, T::title)
           + QStringLiteral("FROM %1 R JOIN %2 T ON R.%3 = T.%4 JOIN %5 B ON R.%6 = B.%7 JOIN %8 F ON R.%9 = F.")
                 .arg(R::table, T::table, R::roomtype, T::ID, B::table, R::building, B::building_id, F::table, R::floor)
           + F::floor_id;
}

}

TBoundSql Statement(List list)
{
    if (list == List::Rooms)
        return {QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM (%7) RI ORDER BY %8, %9, %1")
                    .arg(R::room, R::room_str, B::building_name, F::floor_name, R::district, T::title, roomsWithNames(),
                         R::building, R::floor),
                {}};
    const int validCard = 0;
    // The two placeholders take the guest card type and then the valid status, so only valid guest
    // cards are listed.
    return {QStringLiteral("SELECT MC.%1, MC.%2, MC.%3, RI.%4, RI.%5, RI.%6, RI.%7, MC.%8, MC.%9, ")
                    .arg(M::holder, M::GuestCode, M::room, R::room_str, B::building_name, F::floor_name, R::district,
                         M::rom, M::starttime)
                + QStringLiteral("MC.%1 FROM %2 MC LEFT JOIN (%3) RI ON MC.%4 = RI.%5 WHERE MC.%6 = ? AND MC.%7 = ? ")
                      .arg(M::endtime, M::table, roomsWithNames(), M::room, R::room, M::cardtype, M::cardstatus)
                // Cards of rooms that no longer exist last, on both engines.
                + QStringLiteral("ORDER BY (RI.%1 IS NULL), RI.%1, RI.%2, MC.%3").arg(R::building, R::floor, M::room),
            {int(ctGuest), validCard}};
}

}
