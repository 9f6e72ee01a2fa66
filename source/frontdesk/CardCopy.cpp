/*
 * Lists the open stays that can get a further key, and encodes that key through the guest
 * check-in. OpenStays runs one query over the stays, joined to rooms, room types and room states
 * and filtered by the open-stay condition. MakeCopy turns a listed stay back into a check-in
 * request marked as a copy. It hands that request to the CheckInService this object owns, which
 * prepares, records and writes the card.
 */
#include "frontdesk/CardCopy.h"

#include "hotel/CardLookup.h"
#include "hotel/GuestInfo.h"
#include "hotel/Occupancy.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

using namespace Sql;
using namespace Db::Tables;

CardCopyService::CardCopyService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                 TCardPrompts prompts, std::function<QDateTime()> clock)
    : FDb(db), FCheckIn(db, encoder, network, std::move(prompts), std::move(clock))
{
}

QList<TOpenStay> CardCopyService::OpenStays(int room)
{
    // Joined on the left, so a stay stays listed (and copyable) when its
    // room lost its type or state row.
    QString sql =
        QStringLiteral("SELECT S.%1, I.%2, I.%3, T.%4, T.%5, RS.%6, S.%7, S.%8, S.%9, ")
            .arg(G::room, R::building, R::floor, T::price, T::title, RS::state_title, G::rom, G::guestname, G::guestid)
        + QStringLiteral("S.%1, S.%2, S.%3, S.%4, S.%5, S.%6 FROM %7 S ")
              .arg(G::guestleaveTime, G::leavetime, G::guestintime, G::inputuser, G::inputtime, G::group_id, G::table)
        + QStringLiteral("LEFT JOIN %1 I ON I.%2 = S.%3 LEFT JOIN %4 T ON T.%5 = I.%6 ")
              .arg(R::table, R::room, G::room, T::table, T::ID, R::roomtype)
        + QStringLiteral("LEFT JOIN %1 RS ON RS.%2 = I.%3 WHERE %4")
              .arg(RS::table, RS::ID, R::roomstate, Occupancy::openStayCondition(QStringLiteral("S")));
    // The room filter is bound as a parameter; a room of 0 or below lists every open stay.
    QVariantList values;
    if (room > 0) {
        sql += QStringLiteral(" AND S.%1 = ?").arg(G::room);
        values << room;
    }
    QSqlQuery query =
        run(FDb, sql + QStringLiteral(" ORDER BY I.%1, I.%2, S.%3, S.%4").arg(R::building, R::floor, G::room, G::ID),
            values);
    QList<TOpenStay> stays;
    // Each index below matches a position in the SELECT list above, so a change to one needs the
    // same change to the other.
    while (query.next()) {
        TOpenStay stay;
        stay.Room = toInt(query.value(0));
        stay.Building = toInt(query.value(1));
        stay.Floor = toInt(query.value(2));
        stay.Price = query.value(3).toString();
        stay.RoomTypeTitle = query.value(4).toString();
        stay.RoomState = query.value(5).toString();
        stay.Rom = query.value(6).toString();
        stay.GuestName = query.value(7).toString();
        stay.GuestId = query.value(8).toString();
        stay.End = SqlDate::fromSql(query.value(9));
        stay.LeaveTime = SqlDate::fromSql(query.value(10));
        stay.Start = SqlDate::fromSql(query.value(11));
        stay.InputUser = query.value(12).toString();
        stay.InputTime = SqlDate::fromSql(query.value(13));
        stay.GroupId = toInt(query.value(14));
        stays << stay;
    }
    return stays;
}

TCheckInResult CardCopyService::MakeCopy(const TOpenStay &stay, bool override)
{
    // The check-in widens the entered stay by the tolerance again, so the
    // copy ends exactly where the stay does.
    TGuestInfo held;
    held.StartTime = stay.Start;
    held.EndTime = stay.End;
    const auto [start, end] = CheckInService::EnteredStay(held);
    TCheckInRequest request;
    request.Rooms[0] = stay.Room;
    request.CheckInDate = start.date();
    request.CheckInTime = start.time();
    request.CheckOutDate = end.date();
    request.CheckOutTime = end.time();
    request.GuestName = stay.GuestName;
    // The check-in records an empty guest id as "Empty", so that text is turned back into an empty
    // id rather than written onto the new card as a guest code.
    request.GuestId = stay.GuestId == QLatin1String("Empty") ? QString() : stay.GuestId;
    request.Override = override;
    request.GroupId = stay.GroupId;
    // Copy makes Plan and RecordCheckIn skip the quota and operator room-limit checks, and keeps
    // an override from closing the room's stays or revoking its other cards.
    request.Copy = true;
    request.Explain = CardCopyExplain;
    try {
        // DefaultLiftRights gives the room's building and its floor as both floor bounds. A failed
        // lookup must not stop the copy, so its error is swallowed here.
        request.LiftRights = FCheckIn.DefaultLiftRights(stay.Room);
    } catch (const DbError &) {
        // The lift block keeps no rights; the card itself is unaffected.
    }
    return FCheckIn.CheckIn(request);
}
