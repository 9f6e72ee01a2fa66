/*
 * Converts packet fields to and from their stored text forms and keeps packets and their rooms in
 * the packet info and packet room tables. Every PacketStore method that changes data first calls
 * EnsureServiceRight with the store's service. All of these except RemoveRoom then open a
 * Transaction, and every refusal returns before commit(). Save and SaveListRow check the packet
 * number inside that transaction. Save then writes the packet row and hands the room list to
 * storeRooms, which deletes only the rooms dropped and inserts only the rooms added. Reads bind
 * every value and fill SQL only with table and column names.
 */
#include "frontdesk/Packets.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "hotel/Occupancy.h"
#include "hotel/StayPeriod.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

using namespace Sql;
using namespace Db::Tables;

namespace {

// In the stored lift text this building value means "no building".
constexpr quint16 NoBuilding = 0xFF;
// Two hex digits per value; with 24 digits the text holds twelve values.
constexpr int LiftAccessDigits = 24;

// Builds one placeholder per bound value, so marks(3) gives "?, ?, ?".
QString marks(qsizetype count)
{
    QStringList list;
    for (qsizetype i = 0; i < count; ++i)
        list << QStringLiteral("?");
    return list.join(QStringLiteral(", "));
}

}

namespace PacketText {

QString commonDoors(const TCommonDoorMask &mask)
{
    quint32 number = 0;
    // Each entry's low 8 bits land in byte g. For example, 0x05 at index 0 and 0x01 at index 1
    // give 0x105, written as "00000105".
    for (size_t g = 0; g < mask.size(); ++g)
        number |= quint32(mask[g] & 0xFF) << (8 * g);
    return QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
}

TCommonDoorMask commonDoorsOf(const QString &text)
{
    bool ok = false;
    // Text that is not hexadecimal leaves every entry 0.
    const quint32 number = text.trimmed().toUInt(&ok, 16);
    TCommonDoorMask mask{};
    if (!ok)
        return mask;
    for (size_t g = 0; g < mask.size(); ++g)
        mask[g] = quint16((number >> (8 * g)) & 0xFF);
    return mask;
}

QString liftAccess(const TLiftRights &rights)
{
    QString text;
    for (size_t i = 0; i < rights.size(); ++i) {
        // A building number that does not fit beside "FF" counts as none.
        const bool building = i % 3 == 0;
        const quint16 value = building && (rights[i] == 0 || rights[i] >= NoBuilding)
                                  ? NoBuilding
                                  : quint16(std::min<int>(rights[i], 0xFF));
        // Each value becomes two upper-case hex digits, with floors capped at 0xFF. For example,
        // building 3 with floors 1 and 300 gives "0301FF".
        text += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

std::optional<TLiftRights> liftAccessOf(const QString &text)
{
    const QString digits = text.trimmed();
    // The length is checked first, so every mid() below gets a full pair.
    if (digits.size() != LiftAccessDigits)
        return std::nullopt;
    TLiftRights rights{};
    for (size_t i = 0; i < rights.size(); ++i) {
        bool ok = false;
        const uint value = digits.mid(qsizetype(i) * 2, 2).toUInt(&ok, 16);
        // Pairs containing a space are refused explicitly, so padded text such as " 5" is not
        // accepted as a value.
        if (!ok || digits.mid(qsizetype(i) * 2, 2).contains(u' '))
            return std::nullopt;
        // A building of "FF" reads back as 0, the in-memory "none", so none survives a round trip
        // through liftAccess.
        rights[i] = i % 3 == 0 && value == NoBuilding ? 0 : quint16(value);
    }
    return rights;
}

std::optional<int> packetNumber(const QString &text)
{
    bool ok = false;
    // "12" gives 12; "-1" and "abc" give none.
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

}

TPacketProblem AddPacketRooms(QList<int> &chosen, const QList<int> &adding)
{
    for (int room : adding) {
        // Duplicates are skipped before the limit check, so an already chosen room never causes
        // ppTooManyRooms. Rooms added before the overflow stay in the list.
        if (chosen.contains(room))
            continue;
        if (chosen.size() >= PacketCardRooms)
            return ppTooManyRooms;
        chosen << room;
    }
    return ppNone;
}

TPacket NewPacket(const QDateTime &now, int days, const QTime &leaveTime, bool deadbolt)
{
    // Only the validity and deadbolt come from the arguments; every other field keeps TPacket's
    // default.
    const StayPeriod::TPeriod period = StayPeriod::defaultPeriod(now, days, leaveTime);
    TPacket packet;
    packet.start = period.start;
    packet.stop = period.end;
    packet.deadbolt = deadbolt;
    return packet;
}

TPacketCardRequest PacketCardRequest(const TPacket &packet)
{
    TPacketCardRequest request;
    // Holder and validity are left unset for the operator, as are the packet's start and stop.
    request.packetId = packet.packetId;
    request.packetType = packet.type;
    request.rooms = packet.rooms;
    request.override = packet.override;
    request.deadbolt = packet.deadbolt;
    request.passage = packet.passage;
    request.commonDoors = packet.commonDoors;
    request.lift = packet.lift;
    request.windowStart = packet.timeStart;
    request.windowEnd = packet.timeStop;
    return request;
}

// A plain packet store checks the Packets right.
PacketStore::PacketStore(const QSqlDatabase &db) : PacketStore(db, TService::Packets) {}

PacketStore::PacketStore(const QSqlDatabase &db, TService service) : FDb(db), FService(service) {}

QList<TPacketListRow> PacketStore::List(const QString &nameFilter) const
{
    // The column order fixes the value indices read in the loop below.
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6")
                      .arg(PI::packet_info_id, PI::packet_id, PI::packet_name, PI::remarks, PI::PacketType, PI::table);
    QVariantList values;
    if (!nameFilter.isEmpty()) {
        // Both sides are upper-cased for a case-insensitive match. escapeLike lets the filter's
        // own wildcard characters match literally.
        sql += QStringLiteral(" WHERE UPPER(%1) LIKE UPPER(?) ESCAPE '\\'").arg(PI::packet_name);
        values << QStringLiteral("%") + escapeLike(checkTypedFilter(nameFilter, PI::table, PI::packet_name))
                      + QStringLiteral("%");
    }
    sql += QStringLiteral(" ORDER BY %1").arg(PI::packet_id);
    QSqlQuery q = run(FDb, sql, values);
    QList<TPacketListRow> rows;
    while (q.next())
        rows.append(
            {toInt(q.value(0)), toInt(q.value(1)), q.value(2).toString(), q.value(3).toString(), toInt(q.value(4))});
    return rows;
}

std::optional<TPacket> PacketStore::Load(int packetInfoId) const
{
    // The first arg() call fills the nine lowest placeholders, including both uses of %1, and the
    // second fills %10 to %16.
    QSqlQuery q =
        run(FDb,
            QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, %15 FROM %16 "
                           "WHERE %1 = ?")
                .arg(PI::packet_info_id, PI::packet_id, PI::packet_name, PI::remarks, PI::PacketType, PI::Deadbold,
                     PI::Overridable, PI::PassageMode, PI::CommonDoors)
                .arg(PI::LiftAccess, PI::StartTime, PI::StopTime, PI::Holder, PI::TimeStart, PI::TimeStop, PI::table),
            {packetInfoId});
    if (!q.next())
        return std::nullopt;
    TPacket packet;
    packet.packetInfoId = toInt(q.value(0));
    packet.packetId = toInt(q.value(1));
    packet.name = q.value(2).toString();
    packet.remarks = q.value(3).toString();
    packet.type = toInt(q.value(4));
    packet.deadbolt = toBool(q.value(5));
    packet.override = toBool(q.value(6));
    packet.passage = toBool(q.value(7));
    // Stored text that is not hexadecimal loads as no common doors.
    packet.commonDoors = PacketText::commonDoorsOf(q.value(8).toString());
    // A packet without usable lift access has none.
    packet.lift = PacketText::liftAccessOf(q.value(9).toString()).value_or(TLiftRights{});
    packet.start = SqlDate::fromSql(q.value(10));
    packet.stop = SqlDate::fromSql(q.value(11));
    packet.holder = q.value(12).toString();
    // A time that is not valid keeps the defaults of 00:00:00 and 23:59:59.
    if (const QTime start = SqlDate::timeFromSql(q.value(13)); start.isValid())
        packet.timeStart = start;
    if (const QTime stop = SqlDate::timeFromSql(q.value(14)); stop.isValid())
        packet.timeStop = stop;
    // The rooms come back ordered by room number from Rooms().
    for (const auto &room : Rooms(packetInfoId))
        packet.rooms << room.first;
    return packet;
}

QList<std::pair<int, QString>> PacketStore::Rooms(int packetInfoId) const
{
    // The LEFT JOIN keeps packet rooms that have no room row; their name comes back empty.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT R.%1, I.%2 FROM %3 R LEFT JOIN %4 I ON R.%1 = I.%5 WHERE R.%6 = ? "
                                     "ORDER BY R.%1")
                          .arg(PR::room, R::room_str, PR::table, R::table, R::room, PR::packet_info_id),
                      {packetInfoId});
    QList<std::pair<int, QString>> rooms;
    while (q.next())
        rooms.append({toInt(q.value(0)), q.value(1).toString()});
    return rooms;
}

bool PacketStore::NumberUsable(int packetId, int ownPacketInfoId) const
{
    // A negative number is never usable.
    if (packetId < 0)
        return false;
    // Any other row holding the number makes it unusable. Excluding ownPacketInfoId lets a packet
    // keep its current number.
    return !scalar(FDb,
                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %1 <> ?")
                       .arg(PI::packet_info_id, PI::table, PI::packet_id),
                   {packetId, ownPacketInfoId}, QVariant())
                .isValid();
}

TPacketProblem PacketStore::Save(TPacket &packet) const
{
    EnsureServiceRight(FDb, FService);
    // The room checks run before the transaction starts, so storeRooms always gets at least one
    // room.
    if (packet.rooms.isEmpty())
        return ppNoRoom;
    if (packet.rooms.size() > PacketCardRooms)
        return ppTooManyRooms;
    Transaction transaction(FDb);
    // Returning here leaves the transaction uncommitted.
    if (!NumberUsable(packet.packetId, packet.packetInfoId))
        return ppNumberUnusable;
    // The values follow the order of the columns list below; the INSERT and the UPDATE both rely
    // on that.
    const QVariantList values{packet.packetId,
                              packet.name,
                              packet.remarks,
                              packet.type,
                              SqlDialect::bit(packet.deadbolt),
                              SqlDialect::bit(packet.override),
                              SqlDialect::bit(packet.passage),
                              PacketText::commonDoors(packet.commonDoors),
                              PacketText::liftAccess(packet.lift),
                              SqlDate::toSql(packet.start),
                              SqlDate::toSql(packet.stop),
                              packet.holder,
                              SqlDate::timeToSql(packet.timeStart),
                              SqlDate::timeToSql(packet.timeStop)};
    const QString columns =
        QStringList{PI::packet_id,   PI::packet_name, PI::remarks,     PI::PacketType, PI::Deadbold,
                    PI::Overridable, PI::PassageMode, PI::CommonDoors, PI::LiftAccess, PI::StartTime,
                    PI::StopTime,    PI::Holder,      PI::TimeStart,   PI::TimeStop}
            .join(QStringLiteral(", "));
    if (packet.packetInfoId == 0) {
        // The new row's own id, never the highest one: another workstation
        // may have added a packet meanwhile.
        const SqlDialect &dialect = *SqlDialect::forDriver(FDb.driverName());
        QSqlQuery q =
            run(FDb,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(PI::table, columns, marks(values.size()))
                    + dialect.returning(PI::packet_info_id),
                values);
        // When the dialect's RETURNING clause yields no row, the driver's lastInsertId is used
        // instead.
        const int id = q.next() ? toInt(q.value(0)) : toInt(q.lastInsertId());
        q.finish();   // SQLite commits only once no statement is running
        // Throwing here skips commit(), so the inserted row is not committed.
        if (id <= 0)
            throw DbError(QStringLiteral("The new packet got no id"));
        storeRooms(id, packet.rooms);
        transaction.commit();
        packet.packetInfoId = id;
        return ppNone;
    }
    QString assignments = columns;
    // For example, "a, b" becomes "a = ?, b = ?". The packet's own id is bound last, for the WHERE
    // clause.
    assignments.replace(QStringLiteral(", "), QStringLiteral(" = ?, ")).append(QStringLiteral(" = ?"));
    QSqlQuery q =
        run(FDb, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(PI::table, assignments, PI::packet_info_id),
            values + QVariantList{packet.packetInfoId});
    // The row count is read before finish(). Zero rows means the packet is gone, and the throw
    // skips commit().
    const bool updated = q.numRowsAffected() > 0;
    q.finish();
    if (!updated)
        throw DbError(QStringLiteral("Packet %1 no longer exists").arg(packet.packetId));
    storeRooms(packet.packetInfoId, packet.rooms);
    transaction.commit();
    return ppNone;
}

TPacketProblem PacketStore::SaveListRow(TPacketListRow &row, const QString &number) const
{
    EnsureServiceRight(FDb, FService);
    // An empty entry gives its own problem, distinct from text that is not a number.
    if (number.trimmed().isEmpty())
        return ppListNumberMissing;
    const std::optional<int> packetId = PacketText::packetNumber(number);
    Transaction transaction(FDb);
    if (!packetId || !NumberUsable(*packetId, row.packetInfoId))
        return ppNumberUnusable;
    row.packetId = *packetId;
    if (row.packetInfoId == 0) {
        const SqlDialect &dialect = *SqlDialect::forDriver(FDb.driverName());
        QSqlQuery q = run(FDb,
                          QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                                  .arg(PI::table, PI::packet_id, PI::packet_name, PI::remarks)
                              + dialect.returning(PI::packet_info_id),
                          {row.packetId, row.name, row.remarks});
        // Only the packet row is written; no rooms are added.
        row.packetInfoId = q.next() ? toInt(q.value(0)) : toInt(q.lastInsertId());
        q.finish();   // SQLite commits only once no statement is running
    } else {
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ?")
                .arg(PI::table, PI::packet_id, PI::packet_name, PI::remarks, PI::packet_info_id),
            {row.packetId, row.name, row.remarks, row.packetInfoId});
    }
    transaction.commit();
    return ppNone;
}

void PacketStore::storeRooms(int packetInfoId, const QList<int> &rooms) const
{
    // The packet id is bound first, then each room for NOT IN. For example, stored {101, 102} and
    // rooms {102, 103} deletes 101 and inserts 103, while 102 keeps its row.
    QVariantList kept{packetInfoId};
    for (int room : rooms)
        kept << room;
    run(FDb,
        QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 NOT IN (%4)")
            .arg(PR::table, PR::packet_info_id, PR::room, marks(rooms.size())),
        kept);
    QList<int> stored;
    QSqlQuery q =
        run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(PR::room, PR::table, PR::packet_info_id),
            {packetInfoId});
    while (q.next())
        stored << toInt(q.value(0));
    for (int room : rooms)
        if (!stored.contains(room))
            run(FDb,
                QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(PR::table, PR::packet_info_id, PR::room),
                {packetInfoId, room});
}

void PacketStore::Remove(int packetInfoId) const
{
    EnsureServiceRight(FDb, FService);
    Transaction transaction(FDb);
    // The rooms are deleted before their packet row, inside one transaction.
    run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(PR::table, PR::packet_info_id), {packetInfoId});
    run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(PI::table, PI::packet_info_id), {packetInfoId});
    transaction.commit();
}

TPacketProblem PacketStore::AddRoom(int packetInfoId, int room) const
{
    EnsureServiceRight(FDb, FService);
    Transaction transaction(FDb);
    QList<int> rooms;
    for (const auto &stored : Rooms(packetInfoId))
        rooms << stored.first;
    // A duplicate is reported before the limit is checked.
    if (rooms.contains(room))
        return ppRoomInPacket;
    if (rooms.size() >= PacketCardRooms)
        return ppTooManyRooms;
    run(FDb, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(PR::table, PR::packet_info_id, PR::room),
        {packetInfoId, room});
    transaction.commit();
    return ppNone;
}

void PacketStore::RemoveRoom(int packetInfoId, int room) const
{
    EnsureServiceRight(FDb, FService);
    // This runs as a single statement without a Transaction. The room is bound first, matching the
    // placeholder order.
    run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?").arg(PR::table, PR::room, PR::packet_info_id),
        {room, packetInfoId});
}

QList<TPacketRoomChoice> PacketStore::RoomChoices(const TPacketRoomFilter &filter) const
{
    // Two arg() calls again because of the nine-argument limit. Column 7 is the room's open-stay
    // count.
    QString sql = QStringLiteral("SELECT I.%1, I.%2, B.%3, F.%4, T.%5, T.%6, S.%7, %8 "
                                 "FROM %9 I JOIN %10 S ON I.%11 = S.%12 JOIN %13 T ON I.%14 = T.%15 ")
                      .arg(R::room, R::room_str, B::building_name, F::floor_name, T::guest_count, T::title,
                           RS::state_title, Occupancy::openStayCountSql(QStringLiteral("I.") + R::room))
                      .arg(R::table, RS::table, R::roomstate, RS::ID, T::table, R::roomtype, T::ID)
                  + QStringLiteral("JOIN %1 B ON I.%2 = B.%3 JOIN %4 F ON I.%5 = F.%6 WHERE 1 = 1")
                        .arg(B::table, R::building, B::building_id, F::table, R::floor, F::floor_id);
    QVariantList values;
    if (!filter.roomName.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(I.%1) LIKE UPPER(?) ESCAPE '\\'").arg(R::room_str);
        values << QStringLiteral("%") + escapeLike(checkTypedFilter(filter.roomName, R::table, R::room_str))
                      + QStringLiteral("%");
    }
    if (!filter.building.isEmpty()) {
        sql += QStringLiteral(" AND B.%1 = ?").arg(B::building_name);
        values << filter.building;
    }
    if (!filter.floor.isEmpty()) {
        sql += QStringLiteral(" AND F.%1 = ?").arg(F::floor_name);
        values << filter.floor;
    }
    // Odd keeps rooms where room % 2 is not 0; Even keeps those where it is 0.
    if (filter.oddEven != TPacketRoomFilter::NotSet)
        sql += QStringLiteral(" AND (I.%1 % 2) %2 0")
                   .arg(R::room, filter.oddEven == TPacketRoomFilter::Odd ? QStringLiteral("<>") : QStringLiteral("="));
    // Vacant is narrowed in SQL to room state id 0; the open-stay test follows in the loop.
    // Occupied is decided only in the loop.
    if (filter.status == TPacketRoomFilter::Vacant)
        sql += QStringLiteral(" AND S.%1 = 0").arg(RS::ID);
    sql += QStringLiteral(" ORDER BY I.%1, I.%2, I.%3").arg(R::building, R::floor, R::room);
    QSqlQuery q = run(FDb, sql, values);
    QList<TPacketRoomChoice> rooms;
    while (q.next()) {
        TPacketRoomChoice room;
        room.room = toInt(q.value(0));
        room.roomStr = q.value(1).toString();
        room.building = q.value(2).toString();
        room.floor = q.value(3).toString();
        room.guestCount = toInt(q.value(4));
        room.roomType = q.value(5).toString();
        room.state = q.value(6).toString();
        room.occupied = toInt(q.value(7)) > 0;
        // Vacant: the vacant state and no open stay; occupied: an open stay.
        if (filter.status == TPacketRoomFilter::Vacant && room.occupied)
            continue;
        if (filter.status == TPacketRoomFilter::Occupied && !room.occupied)
            continue;
        rooms << room;
    }
    return rooms;
}
