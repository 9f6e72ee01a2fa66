/*
 * Builds the check-out list of valid guest cards and serves it as a table model. FindGuestInData
 * checks the optional room filter. It then selects the issued guest cards with a room, each with
 * its room's latest open stay, and copies them into TGuestLeaveRow values. setRows swaps in a
 * whole new list together with the moment that decides expiry. data() serves the display columns
 * plus the card-number and expired roles.
 */
#include "frontdesk/GuestLeaveList.h"

#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/Occupancy.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <QRegularExpression>
#include <QSqlQuery>

using namespace Sql;
using namespace Db::Tables;

QList<TGuestLeaveRow> FindGuestInData(const QSqlDatabase &db, const QString &room)
{
    const QString filter = room.trimmed();
    // The pattern is built once; with GuestLeaveRoomDigits at 10 it takes one to ten digits, so a
    // filter such as "12a" or an eleven-digit one returns an empty list before any query runs.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,%1}$").arg(GuestLeaveRoomDigits));
    if (!filter.isEmpty() && !digits.match(filter).hasMatch())
        return {};

    // Each row names the stay it shows: its room's open stay (the latest,
    // should a room have two).
    QString sql = QStringLiteral("SELECT MC.%1, MC.%2, MC.%3, MC.%4, RI.%5, MC.%6, MC.%7, MC.%8, MC.%9, ")
                      .arg(M::rom, M::holder, M::GuestCode, M::room, R::room_str, M::starttime, M::endtime, M::makeuser,
                           M::inputtime)
                  + QStringLiteral("MC.%1, (SELECT MAX(G.%2) FROM %3 G WHERE G.%4 = MC.%5 AND %6) "
                                   "FROM %7 MC LEFT JOIN %8 RI ON MC.%5 = RI.%9 ")
                        .arg(M::ID, G::ID, G::table, G::room, M::room,
                             Occupancy::openStayCondition(QStringLiteral("G")), M::table, R::table, R::room);
    // A guest task card has no room of its own (room 0): it is nobody's
    // stay, so it is not checked out here.
    sql += QStringLiteral("WHERE MC.%1 = 0 AND MC.%2 = ? AND MC.%3 <> 0").arg(M::cardstatus, M::cardtype, M::room);
    // The card type is the first bound value; the room, when filtered, is appended second,
    // matching the order in which its placeholder is added to the SQL.
    QVariantList values{int(ctGuest)};
    if (!filter.isEmpty()) {
        sql += QStringLiteral(" AND MC.%1 = ?").arg(M::room);
        // A ten-digit room number can exceed the int range, so the filter is bound as a 64-bit
        // integer.
        values << filter.toLongLong();
    }
    sql += QStringLiteral(" ORDER BY MC.%1, MC.%2").arg(M::room, M::rom);

    QSqlQuery query = run(db, sql, values);
    QList<TGuestLeaveRow> rows;
    while (query.next()) {
        TGuestLeaveRow row;
        // Values are read by position, so this order must match the SELECT list; position 10 is
        // the subquery's highest open stay id for the card's room.
        row.Rom = CardNumber::normalized(query.value(0).toString());
        row.Holder = query.value(1).toString();
        row.GuestCode = query.value(2).toString();
        row.Room = toInt(query.value(3));
        row.RoomStr = query.value(4).toString();
        row.StartTime = SqlDate::fromSql(query.value(5));
        row.EndTime = SqlDate::fromSql(query.value(6));
        row.MakeUser = query.value(7).toString();
        row.InputTime = SqlDate::fromSql(query.value(8));
        row.RowId = toInt(query.value(9));
        row.StayId = toInt(query.value(10));
        rows << row;
    }
    return rows;
}

void TGuestLeaveModel::setRows(QList<TGuestLeaveRow> rows, const QDateTime &now)
{
    // A full reset makes attached views drop and re-read every row, since both the rows and the
    // expiry moment change at once.
    beginResetModel();
    FRows = std::move(rows);
    FNow = now;
    endResetModel();
}

int TGuestLeaveModel::findRom(const QString &rom) const
{
    if (rom.isEmpty())
        return -1;
    // A card with several rooms has one row per room; the scan is case-insensitive and returns the
    // first of them.
    for (qsizetype i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Rom.compare(rom, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TTakeBackTarget TGuestLeaveModel::target(const QModelIndex &index) const
{
    // An invalid index or a row past the end yields a default-constructed target.
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    return FRows.at(index.row()).target();
}

int TGuestLeaveModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FRows.size()); }

int TGuestLeaveModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TGuestLeaveModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TGuestLeaveRow &r = FRows.at(index.row());
    // An invalid end time never counts as expired; an end of 10:00 with FNow at 10:30 does.
    const bool expired = r.EndTime.isValid() && r.EndTime < FNow;
    // Only the two custom roles and the display role carry data; every other role returns an empty
    // value.
    switch (role) {
    case RomRole: return r.Rom;
    case ExpiredRole: return expired;
    case Qt::DisplayRole: break;
    default: return {};
    }
    switch (index.column()) {
    case ColRom: return r.Rom;
    case ColHolder: return r.Holder;
    case ColGuestCode: return r.GuestCode;
    case ColRoom: return r.Room;
    case ColRoomStr: return r.RoomStr;
    case ColStart: return SqlDate::toText(r.StartTime);
    case ColEnd: return SqlDate::toText(r.EndTime);
    case ColMakeUser: return r.MakeUser;
    case ColInput: return SqlDate::toText(r.InputTime);
    default: return {};
    }
}
