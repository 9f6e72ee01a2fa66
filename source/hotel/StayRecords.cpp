/*
 * Writes the stay rows of table G through Sql::run on the given connection. The conditions for an
 * open or unclosed stay come from Occupancy, and card numbers pass through CardNumber::normalized
 * before they are stored or matched.
 */
#include "hotel/StayRecords.h"

#include "hotel/CardNumber.h"
#include "hotel/Occupancy.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

using namespace Sql;
using namespace Db::Tables;

StayRecords::StayRecords(const QSqlDatabase &db) : FDb(db) {}

bool StayRecords::HasOpenStay(int room) { return Occupancy::hasOpenStay(FDb, room); }

void StayRecords::OpenStay(const TStayRow &stay, const QDateTime &now)
{
    QStringList columns{G::guestid, G::room, G::rom, G::guestintime, G::guestleaveTime, G::inputuser, G::inputtime};
    QVariantList values{stay.GuestId,
                        stay.Room,
                        CardNumber::normalized(stay.Rom),
                        SqlDate::toSql(stay.Start),
                        SqlDate::toSql(stay.End),
                        stay.InputUser,
                        SqlDate::toSql(now)};
    // The group and name columns are added only when set, so otherwise the table's default
    // applies. Columns and values are appended in step, and one "?" is added per column.
    if (stay.GroupId != 0) {
        columns << G::group_id;
        values << stay.GroupId;
    }
    if (!stay.GuestName.isEmpty()) {
        columns << G::guestname;
        values << stay.GuestName;
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    run(FDb, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(G::table, columns.join(u','), marks.join(u',')),
        values);
}

void StayRecords::CloseRoomStays(int room, const QDateTime &now)
{
    // Selects by Occupancy's unclosed-stay condition, not its open-stay condition, and sets the
    // closing assignment and the leave time together.
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2, %3 = ? WHERE %4 = ? AND %5")
            .arg(G::table, Occupancy::closeStayAssignment(), G::leavetime, G::room, Occupancy::unclosedStayCondition()),
        {SqlDate::toSql(now), room});
}

void StayRecords::SetStayEndByCard(const QString &rom, const QDateTime &end, const QList<int> &rooms)
{
    // One UPDATE per listed room, so an empty list changes nothing. The card number is normalized
    // as OpenStay stored it, so that the match finds the row.
    for (int room : rooms)
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 AND %4 = ? AND %5 = ?")
                .arg(G::table, G::guestleaveTime, Occupancy::openStayCondition(), G::rom, G::room),
            {SqlDate::toSql(end), CardNumber::normalized(rom), room});
}

void StayRecords::SetRoomStayEnd(int room, const QDateTime &end)
{
    // Changes every open stay of the room, whichever card opened it.
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 AND %4 = ?")
            .arg(G::table, G::guestleaveTime, Occupancy::openStayCondition(), G::room),
        {SqlDate::toSql(end), room});
}
