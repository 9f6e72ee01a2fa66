#include "frontdesk/RoomQuery.h"

#include "hotel/CardType.h"
#include "core/DbSchema.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/SqlRowReader.h"
#include "frontdesk/RoomModel.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using namespace Db::Tables;

constexpr int WaitingDone = 2;

// "?, ?, ?": one placeholder per value.
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return marks.join(QStringLiteral(", "));
}

// The rooms of the chosen room types and states in the order the table
// holds them (usually by room number: run() sorts only when not), each with
// its room type's ID. The type and state catalogues are applied by the
// choice itself (chosenInCatalogue()) and the short names come from
// shortNames(): joining both tables cost a lookup per room, and reading the
// short name a conversion and an allocation per room for the same few
// names. For the same reason a lock's MAC and IP address are read only for
// the lock types that use them (MakeRoomLock()). Only schema constants and
// placeholders go into the text. The unary plus on the type and the state
// keeps SQLite from reading the rooms through the type or the state index:
// out of room order, and with a look into the table for every room, which
// at 50,000 rooms took four times as long as reading the table through.
QString roomSql(qsizetype typeCount, qsizetype stateCount)
{
    const QString tcp = QString::number(lkTCPNetworkLock);
    const QString rs485 = QString::number(lkRS485NetworkLock);
    const QString columns =
        QStringList{QStringLiteral("I.") + R::room,
                    QStringLiteral("I.") + R::building,
                    QStringLiteral("I.") + R::floor,
                    QStringLiteral("I.") + R::room_str,
                    QStringLiteral("I.") + R::roomstate,
                    QStringLiteral("I.") + R::roomtype,
                    QStringLiteral("I.") + R::locktype,
                    QStringLiteral("CASE WHEN I.%1 IN (%2, %3) THEN I.%4 END").arg(R::locktype, tcp, rs485, R::mac),
                    QStringLiteral("CASE WHEN I.%1 = %2 THEN I.%3 END").arg(R::locktype, tcp, R::ipadder),
                    QStringLiteral("I.") + R::Longopendoor,
                    QStringLiteral("I.") + R::switchmac}
            .join(QStringLiteral(", "));
    return QStringLiteral("SELECT ") + columns
           + QStringLiteral(" FROM %1 I JOIN %2 B ON I.%3 = B.%4").arg(R::table, B::table, R::building, B::building_id)
           + QStringLiteral(" WHERE +I.%1 IN (%2)").arg(R::roomtype, placeholders(typeCount))
           + QStringLiteral(" AND +I.%1 IN (%2)").arg(R::roomstate, placeholders(stateCount));
}

// Which counts a row of countSql() carries.
enum CountKind { CardCounts = 0, WaitingOperations = 1 };

// Per room its open waiting card operations, of the rooms `roomCondition`
// lets through (after the bound status that is done).
QString waitingSql(const QString &roomCondition = QString())
{
    return QStringLiteral("SELECT %1, %2, COUNT(*), 0 FROM %3 WHERE %4 <> ?%5 GROUP BY %2")
        .arg(QString::number(WaitingOperations), W::room, W::table, W::cardstatus, roomCondition);
}

// Per room: its valid guest cards and how many of them ended before a
// limit (one pass over the cards), and its open waiting card operations.
// Binds: the limit, the guest card type, the waiting status that is done.
QString countSql()
{
    return QStringLiteral(
               "SELECT %1 AS kind, %2 AS room, COUNT(*) AS n, SUM(CASE WHEN %3 < ? THEN 1 ELSE 0 END) AS ended "
               "FROM %4 WHERE %5 = 0 AND %6 = ? GROUP BY %2")
               .arg(QString::number(CardCounts), M::room, M::endtime, M::table, M::cardstatus, M::cardtype)
           + QStringLiteral(" UNION ALL ") + waitingSql();
}

// Room type ID -> short name (logogram), one string shared by all its rooms.
QHash<int, QString> shortNames(const QSqlDatabase &db)
{
    SqlRowReader query(db, QStringLiteral("SELECT %1, %2 FROM %3").arg(T::ID, T::logogram, T::table));
    QHash<int, QString> names;
    while (query.next())
        names.insert(query.toInt(0), query.text(1));
    return names;
}

// The room states the state catalogue holds.
QSet<int> knownStates(const QSqlDatabase &db)
{
    SqlRowReader query(db, QStringLiteral("SELECT %1 FROM %2").arg(RS::ID, RS::table));
    QSet<int> states;
    while (query.next())
        states.insert(query.toInt(0));
    return states;
}

// The chosen values that have a catalogue row, as values to bind: a room
// whose type or state has none is not shown.
QVariantList chosenInCatalogue(const QList<int> &chosen, const QSet<int> &known)
{
    QVariantList values;
    for (int value : chosen)
        if (known.contains(value))
            values.append(value);
    return values;
}

// A room's counts (countSql()).
struct TRoomCounts {
    int guests = 0;
    int expired = 0;
    int waiting = 0;
};

TRoomRow rowFrom(const SqlRowReader &query, const QHash<int, QString> &shortNames)
{
    TRoomRow row;
    row.RoomNo = query.toInt(0);
    row.Building = query.toInt(1);
    row.Floor = query.toInt(2);
    row.RoomName = query.text(3);
    row.RoomState = RoomStateFromCode(query.toInt(4));
    row.RoomType = shortNames.value(query.toInt(5));
    row.Devices.LockType = query.toInt(6);
    row.Devices.Mac = query.text(7);
    row.Devices.IpAddress = query.text(8);
    row.Devices.LongOpenDoor = query.toInt(9);
    row.Devices.SwitchMac = query.text(10);
    return row;
}

}

bool RoomQuery::each(const TRoomFilter &filter, const QDateTime &now, const std::function<void(TRoomRow &&)> &take,
                     QString *error) const
{
    if (filter.RoomTypes.isEmpty() || filter.RoomStates.isEmpty())
        return true;
    const QDateTime expiredBefore = *SqlDate::dateDiffRange(SqlDate::Unit::Minutes, now, SqlDate::Compare::Less).before;
    static const QString counting = countSql();
    try {
        // The catalogues before the rooms: a room given a type that is
        // added in between shows from the next reload on.
        const QHash<int, QString> names = shortNames(FDb);
        const QVariantList types = chosenInCatalogue(filter.RoomTypes, QSet<int>(names.keyBegin(), names.keyEnd()));
        const QVariantList chosenStates = chosenInCatalogue(filter.RoomStates, knownStates(FDb));
        if (types.isEmpty() || chosenStates.isEmpty())
            return true;
        // The counts before the rooms, so that each room goes out whole as
        // it is read: nobody has to hold every room of a large hotel at once.
        QHash<int, TRoomCounts> counts;
        SqlRowReader countRows(FDb, counting, {SqlDate::toSql(expiredBefore), ctGuest, WaitingDone});
        while (countRows.next()) {
            TRoomCounts &room = counts[countRows.toInt(1)];
            const int n = countRows.toInt(2);
            if (countRows.toInt(0) == CardCounts) {
                room.guests = n;
                room.expired = countRows.toInt(3);
            } else {
                room.waiting = n;
            }
        }
        SqlRowReader rooms(FDb, roomSql(types.size(), chosenStates.size()), types + chosenStates);
        while (rooms.next()) {
            TRoomRow row = rowFrom(rooms, names);
            if (const auto found = counts.constFind(row.RoomNo); found != counts.constEnd()) {
                row.GuestCount = found->guests;
                row.ExpiryCount = found->expired;
                row.ExistfailedCard = found->waiting;
            }
            take(std::move(row));
        }
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

TRoomQueryResult RoomQuery::run(const TRoomFilter &filter, const QDateTime &now) const
{
    TRoomQueryResult result;
    result.ok = each(
        filter, now, [&result](TRoomRow &&row) { result.rows.append(std::move(row)); }, &result.error);
    if (!result.ok) {
        result.rows.clear();
        return result;
    }
    const auto byRoomNo = [](const TRoomRow &a, const TRoomRow &b) { return a.RoomNo < b.RoomNo; };
    if (!std::is_sorted(result.rows.cbegin(), result.rows.cend(), byRoomNo))
        std::sort(result.rows.begin(), result.rows.end(), byRoomNo);
    return result;
}

bool RoomQuery::fill(TRoomModel &model, const TRoomFilter &filter, int sortKind, QString *error,
                     const QDateTime &now) const
{
    const TRoomQueryResult result = run(filter, now);
    if (!result.ok) {
        if (error)
            *error = result.error;
        return false;
    }
    model.Sort(sortKind);
    model.applyRooms(result.rows);
    return true;
}

QHash<int, int> RoomQuery::waitingOperations(const QList<int> &rooms) const
{
    QHash<int, int> counts;
    constexpr qsizetype chunk = 500;
    for (qsizetype at = 0; at < rooms.size(); at += chunk) {
        const QList<int> part = rooms.mid(at, chunk);
        QVariantList values{WaitingDone};
        for (int room : part)
            values << room;
        SqlRowReader rows(FDb, waitingSql(QStringLiteral(" AND %1 IN (%2)").arg(W::room, placeholders(part.size()))),
                          values);
        while (rows.next())
            counts.insert(rows.toInt(1), rows.toInt(2));
    }
    return counts;
}
