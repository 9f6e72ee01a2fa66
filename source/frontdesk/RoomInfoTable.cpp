/*
 * Reads and writes the room table for the room-information form. It lists rows, fills choice
 * lists, checks and saves an edited row, deletes a room and appends the next room of a series.
 * save checks the service right and runs check to normalise and validate the row. It then refuses
 * a duplicate room number, a renumbered room still in use or a device code held elsewhere, and
 * finally calls store inside a transaction. appendSeries derives the next row from the
 * highest-numbered room through nextInSeries and stores it after the same device-code check. save,
 * remove and appendSeries turn database errors into refusals.
 */
#include "frontdesk/RoomInfoTable.h"

#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/TextNumbers.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/Occupancy.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {
using namespace Db::Tables;
using Sql::run;
using Sql::toInt;

// DeviceCode::next refuses codes at or above this value, so a series ends there.
constexpr quint64 LastDeviceCode = 0xFFFFFFFFu;
// LastOctet bounds the third address part; from OctetCarry on, the fourth part wraps to 1.
constexpr int LastOctet = 255, OctetCarry = 254;

// The columns a room is stored with, in the order of rowValues().
const QList<Db::Name> &storedColumns()
{
    // The order must match rowValues(), because insert and update bind the values by position.
    static const QList<Db::Name> columns{R::room,          R::room_str,     R::building,
                                         R::floor,         R::district,     R::roomtype,
                                         R::roomstate,     R::ipadder,      R::SubnetMask,
                                         R::Gateway,       R::mac,          R::locktype,
                                         R::doordelaytime, R::datasavemode, R::hostilitybrushcard,
                                         R::switchmac};
    return columns;
}

// Blank addresses and codes are stored as NULL rather than as empty text.
QVariant textOrNull(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

QVariantList rowValues(const TRoomInfoRow &r)
{
    return {r.Room,
            r.RoomStr,
            r.Building,
            r.Floor,
            r.District,
            r.RoomType,
            r.RoomState,
            textOrNull(r.IpAdder),
            textOrNull(r.SubnetMask),
            textOrNull(r.Gateway),
            textOrNull(r.Mac),
            r.LockType,
            r.DoorDelayTime,
            r.DataSaveMode,
            r.HostilityBrushCard,
            textOrNull(r.SwitchMac)};
}

QString joined(const QList<Db::Name> &names)
{
    QStringList list;
    for (Db::Name n : names)
        list << QString(n);
    return list.join(QStringLiteral(", "));
}

TRoomInfoRow readRow(const QSqlQuery &q)
{
    TRoomInfoRow r;
    // Column positions follow selectRows(): ID first, then the stored columns in order, then Flag.
    r.ID = q.value(0);
    r.Room = toInt(q.value(1));
    r.RoomStr = q.value(2).toString();
    r.Building = toInt(q.value(3));
    r.Floor = toInt(q.value(4));
    r.District = toInt(q.value(5), 1);
    r.RoomType = toInt(q.value(6));
    r.RoomState = toInt(q.value(7));
    r.IpAdder = q.value(8).toString();
    r.SubnetMask = q.value(9).toString();
    r.Gateway = q.value(10).toString();
    r.Mac = q.value(11).toString();
    r.LockType = toInt(q.value(12));
    // The lock parameters stay as QVariant, so a typed value that is not a number reaches check()
    // and is refused there.
    r.DoorDelayTime = q.value(13);
    r.DataSaveMode = q.value(14);
    r.HostilityBrushCard = q.value(15);
    r.SwitchMac = q.value(16).toString();
    r.Flag = toInt(q.value(17));
    return r;
}

QString selectRows()
{
    return QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(R::ID, joined(storedColumns()), R::Flag, R::table);
}

// A number typed into an edit, when it is one.
std::optional<int> typedNumber(const QVariant &value)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 5 " gives 5, while "5s" gives none.
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The address that follows in a series: the fourth part counts on, and from
// 254 on the third part does with the fourth starting at 1. An address that
// is not four dotted numbers is copied; none when the third part would pass 255.
std::optional<QString> nextAddress(const QString &address)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
    const QRegularExpressionMatch m = dotted.match(address);
    if (!m.hasMatch())
        return address;
    int third = m.captured(3).toInt(), fourth = m.captured(4).toInt();
    if (fourth >= OctetCarry) {
        ++third;
        fourth = 1;
    } else {
        ++fourth;
    }
    if (third > LastOctet)
        return std::nullopt;
    // The first two parts are copied exactly as typed.
    return QStringLiteral("%1.%2.%3.%4").arg(m.captured(1), m.captured(2)).arg(third).arg(fourth);
}

// A digits-only name counts on; any other name is copied.
QString nextName(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(name).hasMatch())
        return name;
    // The name is counted as a number, so "0899" becomes "900" and its leading zero is lost.
    return QString::number(name.toLongLong() + 1);
}
}

TRoomEditSettings TRoomEditSettings::from(const TLockSystemInfo &info)
{
    // Only the value 1 turns the network lock or the network switch on.
    return {info.NetWorkLock == 1, info.NetWorkSwitch == 1, info.DoorDelayTime, info.DataSaveMode,
            info.HostilityBrushCard};
}

namespace DeviceCode {

bool isHex(const QString &code)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    return hex.match(code).hasMatch();
}

std::optional<QString> normalised(const QString &code)
{
    const QString trimmed = code.trimmed();
    // The code must be exactly Length hex digits after trimming; it is returned in upper case.
    if (trimmed.size() != Length || !isHex(trimmed))
        return std::nullopt;
    return trimmed.toUpper();
}

std::optional<QString> next(const QString &code)
{
    // A code with non-hex characters is copied unchanged instead of refused.
    if (!isHex(code))
        return code;
    bool ok = false;
    const quint64 value = code.toULongLong(&ok, 16);
    if (!ok || value >= LastDeviceCode)
        return std::nullopt;
    // The result is zero-padded to Length digits in upper case, so a code ending in 0F is followed
    // by one ending in 10.
    return QStringLiteral("%1").arg(value + 1, Length, 16, QLatin1Char('0')).toUpper();
}

}

TRoomInfoTable::TRoomInfoTable(const QSqlDatabase &db) : FDb(db) {}

QList<TRoomInfoRow> TRoomInfoTable::rows()
{
    // The rows come back ordered by room number.
    QSqlQuery q = run(FDb, selectRows() + QStringLiteral(" ORDER BY %1").arg(R::room));
    QList<TRoomInfoRow> result;
    while (q.next())
        result << readRow(q);
    return result;
}

std::optional<TRoomInfoRow> TRoomInfoTable::row(int room)
{
    QSqlQuery q = run(FDb, selectRows() + QStringLiteral(" WHERE %1 = ?").arg(R::room), {room});
    if (!q.next())
        return std::nullopt;
    return readRow(q);
}

QList<QPair<int, QString>> TRoomInfoTable::choices(TRoomChoice kind)
{
    static const QHash<TRoomChoice, std::tuple<Db::Name, Db::Name, Db::Name>> sources{
        {TRoomChoice::Buildings, {B::table, B::building_id, B::building_name}},
        {TRoomChoice::Floors, {F::table, F::floor_id, F::floor_name}},
        {TRoomChoice::RoomTypes, {T::table, T::ID, T::title}},
        {TRoomChoice::RoomStates, {RS::table, RS::ID, RS::state_title}},
        {TRoomChoice::LockTypes, {LT::table, LT::ID, LT::Type_title}},
        {TRoomChoice::DataSaveModes, {DS::table, DS::ID, DS::Mode_title}},
    };
    const auto &[table, key, title] = sources.value(kind);
    // The code tables' own titles are placeholders: the language names
    // their codes, by position, as everywhere else in the program.
    const QStringList named = kind == TRoomChoice::RoomStates      ? VelLang.RoomState()
                              : kind == TRoomChoice::LockTypes     ? VelLang.Locktype()
                              : kind == TRoomChoice::DataSaveModes ? VelLang.DataSaveMode()
                                                                   : QStringList();
    QSqlQuery q = run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(key, title, table));
    QList<QPair<int, QString>> result;
    while (q.next()) {
        const int id = toInt(q.value(0));
        result.append({id, id >= 0 && id < named.size() ? named.at(id) : q.value(1).toString()});
    }
    return result;
}

int TRoomInfoTable::baseDataMissing() { return RoomLookup(FDb).CheckBaseDataExists(); }

TRoomInfoRow TRoomInfoTable::newRow()
{
    TRoomInfoRow r;
    // Number 1 of each catalogue when it exists, else its first entry.
    const auto firstOr = [this](Db::Name table, Db::Name key, int wanted) {
        if (toInt(Sql::scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {wanted}, 0))
            > 0)
            return wanted;
        return toInt(Sql::scalar(FDb, QStringLiteral("SELECT MIN(%1) FROM %2").arg(key, table), {}, wanted), wanted);
    };
    r.Building = firstOr(B::table, B::building_id, 1);
    r.Floor = firstOr(F::table, F::floor_id, 1);
    r.RoomType = firstOr(T::table, T::ID, 1);
    return r;
}

void TRoomInfoTable::applyLockType(TRoomInfoRow &row, int lockType, const TRoomEditSettings &settings)
{
    row.LockType = lockType;
    // A stand-alone lock drops its network settings. Network locks take their lock parameters from
    // the settings, and an RS-485 lock keeps no IP address.
    if (lockType == NetworkLockRule::StandaloneLock) {
        NetworkLockRule::clearNetworkSettings(row, row.IpAdder);
        return;
    }
    row.DoorDelayTime = settings.doorDelayTime;
    row.DataSaveMode = settings.dataSaveMode;
    row.HostilityBrushCard = settings.hostilityBrushCard;
    if (lockType == NetworkLockRule::Rs485Lock)
        row.IpAdder.clear();
}

TEditRefusal TRoomInfoTable::check(TRoomInfoRow &row, const TRoomEditSettings &settings)
{
    // The fields are trimmed in place, so the caller's row holds the normalised values that
    // store() writes.
    row.IpAdder = row.IpAdder.trimmed();
    row.Mac = row.Mac.trimmed();
    row.SwitchMac = row.SwitchMac.trimmed();
    // Only a TCP/IP lock needs an address, a code and lock parameters in range. The checks run in
    // order, and the first failure is returned with the field to focus.
    if (row.LockType == NetworkLockRule::TcpIpLock) {
        if (row.IpAdder.isEmpty())
            return TEditRefusal::number(TextLockIpMissing, R::ipadder);
        if (row.Mac.isEmpty())
            return TEditRefusal::number(TextDeviceCodeMissing, R::mac);
        // The lock's parameters have no field on this form (they come from
        // the settings for a new lock), so the refusal focuses none.
        const std::optional<int> delay = typedNumber(row.DoorDelayTime);
        if (!delay || !NetworkLockRule::doorDelayAccepted(*delay))
            return TEditRefusal::number(TextDoorDelayRange);
        if (!NetworkLockLists::IsValidIPAddress(row.IpAdder))
            return TEditRefusal::number(TextInvalidAddress, R::ipadder);
        const std::optional<int> invalidCards = typedNumber(row.HostilityBrushCard);
        if (!invalidCards || !NetworkLockRule::invalidCardsAccepted(*invalidCards))
            return TEditRefusal::number(TextInvalidCardCountRange);
    }
    // Events and commands find a lock by its code: it must be a whole code.
    if (row.LockType != NetworkLockRule::StandaloneLock && !row.Mac.isEmpty()) {
        const std::optional<QString> code = DeviceCode::normalised(row.Mac);
        if (!code)
            return TEditRefusal::named("DeviceCodeFormat", {}, R::mac);
        row.Mac = *code;
    }
    if (settings.networkSwitch && !row.SwitchMac.isEmpty()) {
        // A switch code of the wrong length gets its own message before the hex check.
        if (row.SwitchMac.size() != DeviceCode::Length)
            return TEditRefusal::number(TextSwitchCodeLength, R::switchmac);
        const std::optional<QString> code = DeviceCode::normalised(row.SwitchMac);
        if (!code)
            return TEditRefusal::named("DeviceCodeFormat", {}, R::switchmac);
        row.SwitchMac = *code;
    }
    // The room number is checked after the device codes, so a device error is reported first.
    if (row.Room <= 0)
        return TEditRefusal::number(TextRoomNumberMissing, R::room);
    // A blank name takes the number (room 305 is named "305"), and a district of 0 or less becomes
    // 1.
    if (row.RoomStr.trimmed().isEmpty())
        row.RoomStr = QString::number(row.Room);
    if (row.District <= 0)
        row.District = 1;
    return TEditRefusal::none();
}

TEditRefusal TRoomInfoTable::deviceCodeTaken(const TRoomInfoRow &row)
{
    // For a stored row its own ID is excluded from the searches; a new row uses -1 instead.
    const QVariant self = row.ID.isNull() ? QVariant(-1) : row.ID;
    // Gives the lowest room number whose column holds the code in any letter case, or 0 when no
    // other room does.
    const auto roomWith = [&](Db::Name column, const QString &code) {
        return toInt(Sql::scalar(FDb,
                                 QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(%3) = ? AND %4 <> ? ORDER BY %1")
                                     .arg(R::room, R::table, column, R::ID),
                                 {code.toUpper(), self}, 0));
    };
    if (row.LockType != NetworkLockRule::StandaloneLock && !row.Mac.isEmpty()) {
        if (const int other = roomWith(R::mac, row.Mac))
            return TEditRefusal::named("DeviceCodeUsed", {row.Mac, other}, R::mac);
        // A lock code must also not be a door's code in the CD table; that door's title is named
        // in the refusal.
        const QVariant door =
            Sql::scalar(FDb,
                        QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(%3) = ?").arg(CD::cd_title, CD::table, CD::mac),
                        {row.Mac.toUpper()}, QVariant());
        if (door.isValid())
            return TEditRefusal::named("DeviceCodeUsedByDoor", {row.Mac, door.toString()}, R::mac);
    }
    // Switch codes are compared only with other rooms' switch codes.
    if (!row.SwitchMac.isEmpty())
        if (const int other = roomWith(R::switchmac, row.SwitchMac))
            return TEditRefusal::named("DeviceCodeUsed", {row.SwitchMac, other}, R::switchmac);
    return TEditRefusal::none();
}

TEditRefusal TRoomInfoTable::store(TRoomInfoRow &row)
{
    const QList<Db::Name> &columns = storedColumns();
    Sql::Transaction transaction(FDb);
    // A new row is inserted and gets its ID back through RETURNING, so a later save of the same
    // row updates it instead of inserting again.
    if (row.ID.isNull()) {
        QStringList marks(columns.size(), QStringLiteral("?"));
        QSqlQuery q = run(FDb,
                          QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                              .arg(R::table, joined(columns), marks.join(QStringLiteral(", ")), R::ID),
                          rowValues(row));
        if (q.next())
            row.ID = q.value(0);
    } else {
        QStringList sets;
        for (Db::Name column : columns)
            sets << QStringLiteral("%1 = ?").arg(column);
        // Every stored column is rewritten, with the row's ID bound last for the WHERE clause.
        run(FDb, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(R::table, sets.join(u','), R::ID),
            rowValues(row) << row.ID);
    }
    // Both paths share one transaction; an exception from either statement skips this commit.
    transaction.commit();
    return TEditRefusal::none();
}

TEditRefusal TRoomInfoTable::rightRefusal() const
{
    const QString refusal = RequireServiceRight(FDb, TService::RoomInformation);
    return refusal.isEmpty() ? TEditRefusal::none() : TEditRefusal::engine(refusal);
}

TEditRefusal TRoomInfoTable::save(TRoomInfoRow &row, const TRoomEditSettings &settings)
{
    if (TEditRefusal refused = rightRefusal(); refused.refused())
        return refused;
    if (TEditRefusal refused = check(row, settings); refused.refused())
        return refused;
    try {
        const QVariant self = row.ID.isNull() ? QVariant(-1) : row.ID;
        // Another row with the same room number refuses the save.
        if (toInt(Sql::scalar(
                FDb, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 <> ?").arg(R::table, R::room, R::ID),
                {row.Room, self}, 0))
            > 0)
            return TEditRefusal::number(TextRoomNotSaved, R::room);
        if (!row.ID.isNull()) {
            const int stored =
                toInt(Sql::scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(R::room, R::table, R::ID),
                                  {row.ID}, 0));
            // Renumbering a stored room is refused while its old number is still in use, for
            // example room 101 with an open stay changed to 102. A stored number of 0 skips this
            // check.
            if (stored && stored != row.Room)
                if (TEditRefusal used = inUse(stored, true); used.refused())
                    return used;
        }
        if (TEditRefusal taken = deviceCodeTaken(row); taken.refused())
            return taken;
        return store(row);
    } catch (const DbError &) {
        return TEditRefusal::number(TextRoomNotSaved, R::room);
    }
}

TEditRefusal TRoomInfoTable::inUse(int room, bool renumbering)
{
    QStringList uses;
    if (Occupancy::hasOpenStay(FDb, room))
        uses << RoomCatalogueText("UsedByStay");
    // Runs a one-parameter query for the room and keeps each first-column value once, in query
    // order.
    const auto listOf = [&](const QString &sql) {
        QStringList items;
        QSqlQuery q = run(FDb, sql, {room});
        while (q.next())
            if (!items.contains(q.value(0).toString()))
                items << q.value(0).toString();
        return items;
    };
    // Cards with status 0 are listed by their rom value. At most five are named, followed by ",
    // ..." when there are more, so seven cards show the first five and ", ...".
    const QStringList cards = listOf(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = 0 ORDER BY %1")
                                         .arg(M::rom, M::table, M::room, M::cardstatus));
    if (!cards.isEmpty())
        uses << RoomCatalogueText("UsedByCards", {cards.mid(0, 5).join(QStringLiteral(", "))
                                                  + (cards.size() > 5 ? QStringLiteral(", ...") : QString())});
    const QStringList packets =
        listOf(QStringLiteral("SELECT P.%1 FROM %2 R JOIN %3 P ON P.%4 = R.%5 WHERE R.%6 = ? ORDER BY P.%1")
                   .arg(PI::packet_id, PR::table, PI::table, PI::packet_info_id, PR::packet_info_id, PR::room));
    if (!packets.isEmpty())
        uses << RoomCatalogueText("UsedByPackets", {packets.join(QStringLiteral(", "))});
    const QStringList staff =
        listOf(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1").arg(SR::staffername, SR::table, SR::room));
    if (!staff.isEmpty())
        uses << RoomCatalogueText("UsedByStaff", {staff.join(QStringLiteral(", "))});
    if (uses.isEmpty())
        return TEditRefusal::none();
    // Renumbering and deleting use different texts; both name the room and all its uses joined
    // with "; ".
    return TEditRefusal::named(renumbering ? "RoomRenumberInUse" : "RoomInUse", {room, uses.join(QStringLiteral("; "))},
                               R::room);
}

TEditRefusal TRoomInfoTable::remove(int room)
{
    if (TEditRefusal refused = rightRefusal(); refused.refused())
        return refused;
    try {
        if (TEditRefusal used = inUse(room); used.refused())
            return used;
        // The room is deleted only when inUse found nothing.
        run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(R::table, R::room), {room});
    } catch (const DbError &e) {
        return TEditRefusal::engine(e.message());
    }
    return TEditRefusal::none();
}

std::optional<TRoomInfoRow> TRoomInfoTable::nextInSeries(const TRoomInfoRow &last, const TRoomEditSettings &settings,
                                                         TEditRefusal *refusal)
{
    TRoomInfoRow next;
    // Room number, name, place and type continue from the last row, and the state resets to 0.
    next.Room = last.Room + 1;
    next.RoomStr = nextName(last.RoomStr);
    next.Building = last.Building;
    next.Floor = last.Floor;
    next.District = last.District;
    next.RoomType = last.RoomType;
    next.RoomState = 0;
    if (settings.networkLock) {
        next.IpAdder = last.IpAdder;
        if (last.LockType == NetworkLockRule::TcpIpLock) {
            const std::optional<QString> address = nextAddress(last.IpAdder);
            // A series that runs out of addresses or codes sets *refusal and gives no row.
            if (!address) {
                *refusal = TEditRefusal::named("SeriesAddressExhausted", {last.IpAdder});
                return std::nullopt;
            }
            next.IpAdder = *address;
        }
        next.Mac = last.Mac;
        if (!last.Mac.isEmpty()) {
            const std::optional<QString> code = DeviceCode::next(last.Mac);
            if (!code) {
                *refusal = TEditRefusal::named("SeriesCodeExhausted", {last.Mac});
                return std::nullopt;
            }
            next.Mac = *code;
        }
        next.SubnetMask = last.SubnetMask;
        next.Gateway = last.Gateway;
        next.LockType = last.LockType;
        next.DoorDelayTime = last.DoorDelayTime;
        next.DataSaveMode = last.DataSaveMode;
        next.HostilityBrushCard = last.HostilityBrushCard;
    }
    // The switch code counts on only when network switches are enabled and the last room had one.
    if (settings.networkSwitch && !last.SwitchMac.isEmpty()) {
        const std::optional<QString> code = DeviceCode::next(last.SwitchMac);
        if (!code) {
            *refusal = TEditRefusal::named("SeriesCodeExhausted", {last.SwitchMac});
            return std::nullopt;
        }
        next.SwitchMac = *code;
    }
    return next;
}

TEditRefusal TRoomInfoTable::appendSeries(const TRoomEditSettings &settings, TRoomInfoRow *added)
{
    if (TEditRefusal refused = rightRefusal(); refused.refused())
        return refused;
    try {
        // The series continues from the highest room number, not from the row added last.
        QSqlQuery q = run(FDb, selectRows() + QStringLiteral(" ORDER BY %1 DESC LIMIT 1").arg(R::room));
        // An empty table has no row to continue from.
        if (!q.next())
            return TEditRefusal::named("DatasetEmpty");
        TEditRefusal refusal;
        std::optional<TRoomInfoRow> next = nextInSeries(readRow(q), settings, &refusal);
        if (!next)
            return refusal;
        if (TEditRefusal taken = deviceCodeTaken(*next); taken.refused())
            return taken;
        // store() always returns no refusal, so its result is not checked; its failures arrive as
        // DbError.
        store(*next);
        // added may be null when the caller needs only the outcome.
        if (added)
            *added = *next;
    } catch (const DbError &) {
        return TEditRefusal::number(TextRoomNotSaved, R::room);
    }
    return TEditRefusal::none();
}
