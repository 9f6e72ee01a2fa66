/*
 * Builds one SQL query for the room list from a filter, runs it, turns each result row into a
 * TRoomListRow, and serves those rows to views through TRoomListModel. roomListSql grows the SQL
 * text and the list of bound values together, so each "?" it appends is matched by the value
 * appended right after it, in the same order. FindRoomList reads the columns by position, so its
 * indices must follow the order of the SELECT list. setRows replaces every row at once, inside a
 * model reset.
 */
#include "frontdesk/RoomList.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "hotel/Occupancy.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Db::Tables;

namespace {

// The room state ID a vacant room must have; it is bound as the value of the vacant filter.
constexpr int NormalState = 0;

// The LEFT JOIN on the open-stay condition keeps rooms that have no open stay, and their G columns
// come back null; the vacant and occupied filters both test that null through the check-in time.
QString roomListSql(const TRoomListFilter &filter, QVariantList &bound)
{
    QString sql = QStringLiteral("SELECT I.%1, I.%2, I.%3, I.%4, I.%5, T.%6, B.%7, F.%8, T.%9, S.%10, ")
                      .arg(R::room, R::room_str, R::building, R::floor, R::district, T::guest_count, B::building_name,
                           F::floor_name, T::title)
                      .arg(RS::state_title);
    sql += QStringLiteral("G.%1, G.%2, G.%3, G.%4, G.%5, G.%6 ")
               .arg(G::guestname, G::guestid, G::rom, G::inputuser, G::guestintime, G::guestleaveTime);
    sql += QStringLiteral("FROM %1 I INNER JOIN %2 S ON I.%3 = S.%4 INNER JOIN %5 T ON I.%6 = T.%7 ")
               .arg(R::table, RS::table, R::roomstate, RS::ID, T::table, R::roomtype, T::ID);
    sql += QStringLiteral("INNER JOIN %1 B ON I.%2 = B.%3 INNER JOIN %4 F ON I.%5 = F.%6 ")
               .arg(B::table, R::building, B::building_id, F::table, R::floor, F::floor_id);
    // "WHERE 1 = 1" lets each filter below add its clause with " AND" without tracking whether one
    // came before.
    sql += QStringLiteral("LEFT JOIN %1 G ON G.%2 = I.%3 AND %4 WHERE 1 = 1")
               .arg(G::table, G::room, R::room, Occupancy::openStayCondition(QStringLiteral("G")));

    const QString name = filter.RoomName.trimmed();
    if (!name.isEmpty()) {
        // Case-blind in every script, the same on both engines.
        sql += QStringLiteral(" AND UPPER(I.%1) LIKE UPPER(?) ESCAPE '\\'").arg(R::room_str);
        // The typed text is wrapped in "%" so it matches anywhere in the name, and escaping it
        // first makes its own "%" and "_" literal characters.
        bound << QStringLiteral("%") + Sql::escapeLike(Sql::checkTypedFilter(name, R::table, R::room_str))
                     + QStringLiteral("%");
    }
    if (!filter.BuildingName.isEmpty()) {
        sql += QStringLiteral(" AND B.%1 = ?").arg(B::building_name);
        bound << filter.BuildingName;
    }
    if (!filter.FloorName.isEmpty()) {
        sql += QStringLiteral(" AND F.%1 = ?").arg(F::floor_name);
        bound << filter.FloorName;
    }
    switch (filter.Rooms) {
    case TRoomListFilter::VacantRooms:
        // Vacant needs both conditions: a room in the normal state that still has an open stay is
        // left out here and counts as occupied.
        sql += QStringLiteral(" AND S.%1 = ? AND G.%2 IS NULL").arg(RS::ID, G::guestintime);
        bound << NormalState;
        break;
    case TRoomListFilter::OccupiedRooms: sql += QStringLiteral(" AND G.%1 IS NOT NULL").arg(G::guestintime); break;
    case TRoomListFilter::AllRooms: break;
    }
    sql += QStringLiteral(" ORDER BY I.%1, I.%2, I.%3").arg(R::building, R::floor, R::room);
    return sql;
}

}

QList<TRoomListRow> FindRoomList(const QSqlDatabase &db, const TRoomListFilter &filter)
{
    using Sql::toInt;
    QVariantList bound;
    const QString sql = roomListSql(filter, bound);
    QSqlQuery q = Sql::run(db, sql, bound);
    QList<TRoomListRow> rows;
    while (q.next()) {
        TRoomListRow row;
        row.Room = toInt(q.value(0));
        row.RoomStr = q.value(1).toString();
        row.Building = toInt(q.value(2));
        row.Floor = toInt(q.value(3));
        row.District = toInt(q.value(4));
        row.InMax = toInt(q.value(5));
        row.BuildingName = q.value(6).toString();
        row.FloorName = q.value(7).toString();
        row.RoomType = q.value(8).toString();
        row.RoomState = q.value(9).toString();
        row.GuestName = q.value(10).toString();
        row.GuestId = q.value(11).toString();
        row.Rom = q.value(12).toString();
        row.InputUser = q.value(13).toString();
        // HasGuest comes from the check-in column being non-null, the same test the occupied
        // filter uses.
        row.HasGuest = !q.value(14).isNull();
        row.GuestInTime = SqlDate::fromSql(q.value(14));
        row.GuestLeaveTime = SqlDate::fromSql(q.value(15));
        rows << row;
    }
    return rows;
}

void TRoomListModel::setRows(QList<TRoomListRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

// The table is flat: a valid parent stands for a child level, which has no rows or columns.
int TRoomListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FRows.size()); }

int TRoomListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TRoomListModel::data(const QModelIndex &index, int role) const
{
    // An index past the end of FRows, such as one left from before a reset, yields an empty value.
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TRoomListRow &r = FRows.at(index.row());
    // The custom roles answer for any column, so a view can read the room number or the guest flag
    // from whichever cell was used.
    if (role == RoomRole)
        return r.Room;
    if (role == HasGuestRole)
        return r.HasGuest;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColRoom: return r.Room;
    case ColRoomStr: return r.RoomStr;
    case ColBuilding: return r.BuildingName;
    case ColFloor: return r.FloorName;
    case ColRoomType: return r.RoomType;
    case ColState: return r.RoomState;
    case ColGuest: return r.GuestName;
    case ColIn: return SqlDate::toText(r.GuestInTime);
    case ColLeave: return SqlDate::toText(r.GuestLeaveTime);
    default: return {};
    }
}
