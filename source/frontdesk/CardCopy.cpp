#include "frontdesk/CardCopy.h"

#include "hotel/CardLookup.h"
#include "core/DbSchema.h"
#include "hotel/GuestInfo.h"
#include "hotel/Occupancy.h"
#include "core/LookupSupport.h"
#include "core/SqlDate.h"

using namespace LookupSupport;
using namespace Db::Tables;

CardCopyService::CardCopyService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                 TCardPrompts prompts, std::function<QDateTime()> clock)
    : FDb(db), FCheckIn(db, encoder, network, std::move(prompts), std::move(clock))
{
}

QList<TOpenStay> CardCopyService::OpenStays(int room)
{
    QString sql = QStringLiteral("SELECT S.%1, I.%2, S.%3, S.%4, S.%5, S.%6, S.%7, S.%8 FROM %9 S "
                                 "LEFT JOIN %10 I ON I.%11 = S.%1 WHERE %12")
                      .arg(G::room, R::room_str, G::guestname, G::guestid, G::rom, G::guestintime, G::guestleaveTime,
                           G::group_id, G::table)
                      .arg(R::table, R::room, Occupancy::openStayCondition(QStringLiteral("S")));
    QVariantList values;
    if (room > 0) {
        sql += QStringLiteral(" AND S.%1 = ?").arg(G::room);
        values << room;
    }
    QSqlQuery query = run(FDb, sql + QStringLiteral(" ORDER BY S.%1, S.%2").arg(G::room, G::ID), values);
    QList<TOpenStay> stays;
    while (query.next()) {
        TOpenStay stay;
        stay.Room = toInt(query.value(0));
        stay.RoomName = query.value(1).toString();
        stay.GuestName = query.value(2).toString();
        stay.GuestId = query.value(3).toString();
        stay.Rom = query.value(4).toString();
        stay.Start = SqlDate::fromSql(query.value(5));
        stay.End = SqlDate::fromSql(query.value(6));
        stay.GroupId = toInt(query.value(7));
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
    request.GuestId = stay.GuestId == QLatin1String("Empty") ? QString() : stay.GuestId;
    request.Override = override;
    request.GroupId = stay.GroupId;
    request.Copy = true;
    request.Explain = CardCopyExplain;
    try {
        request.LiftRights = FCheckIn.DefaultLiftRights(stay.Room);
    } catch (const DbError &) {
        // The lift block keeps no rights; the card itself is unaffected.
    }
    return FCheckIn.CheckIn(request);
}
