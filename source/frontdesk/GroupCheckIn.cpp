/*
 * Runs group bookings from booking to check-out. It lists open bookings and their rooms, creates
 * and edits bookings, adds and removes rooms, encodes one card per room through the wrapped
 * check-in service, and checks a whole booking out through the check-out service. Edits first
 * check the operator's group check-in right and the stay period, and every refusal is told through
 * the check-in prompts with the notice caption. Writes that must agree with other workstations run
 * inside RunCardStayWrite under CardStayLocks, and they read the booking again there before
 * changing anything. Only Encode and CheckOut catch DbError; the other methods let it propagate.
 */
#include "frontdesk/GroupCheckIn.h"

#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/NoticeSink.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"
#include "frontdesk/CatalogueTables.h"
#include "hotel/CardStayLocks.h"
#include "hotel/Occupancy.h"
#include "hotel/StayPeriod.h"

#include <QSqlError>

using namespace Sql;
using namespace Db::Tables;

namespace {

QString caption() { return VelLang.GetValue(TextNoticeCaption); }

}

// FCheckIn and FCheckOut are built from the FPrompts member, not from the moved-from argument. The
// check-out service reports through inform, so its messages share the check-in prompts and
// caption.
GroupCheckInService::GroupCheckInService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                         TGroupCheckInPrompts prompts, std::function<QDateTime()> clock)
    : FDb(db), FPrompts(std::move(prompts)), FClock(std::move(clock)),
      FCheckIn(db, encoder, network, FPrompts.checkIn, FClock),
      FCheckOut(db, encoder, network,
                TCheckOutPrompts{FPrompts.confirm, [this](const QString &text, int icon) { inform(text, icon); }},
                FClock)
{
}

bool GroupCheckInService::PeriodAccepted(const QDateTime &in, const QDateTime &out)
{
    // An invalid start is refused whatever the end; StayPeriod decides whether the end lies after
    // the start.
    if (in.isValid() && StayPeriod::endsAfterStart(in, out))
        return true;
    inform(CheckInTexts::text("EndNotAfterStart"), NoticeWarning);
    return false;
}

bool GroupCheckInService::permitted()
{
    // An empty refusal means the right is granted; any other text is shown as a warning and the
    // caller gets false.
    const QString refusal = RequireServiceRight(FDb, TService::GroupCheckIn);
    if (!refusal.isEmpty())
        inform(refusal, NoticeWarning);
    return refusal.isEmpty();
}

QList<TGroupBooking> GroupCheckInService::Bookings()
{
    // Gives one row per open booking, ordered by booking number. The group name comes from a left
    // join, so it is empty when the group row is missing. The earliest in and out times over the
    // booking's rows are taken as the booking's period.
    QSqlQuery query = run(FDb, QStringLiteral("SELECT B.%1, B.%2, G.%3, MIN(B.%4), MIN(B.%5) FROM %6 B "
                                              "LEFT JOIN %7 G ON G.%8 = B.%2 WHERE %9 "
                                              "GROUP BY B.%1, B.%2, G.%3 ORDER BY B.%1")
                                   .arg(GC::rec_id, GC::group_id, GI::group_name, GC::in_time, GC::out_time, GC::table,
                                        GI::table, GI::group_id, Occupancy::openBookingCondition(QStringLiteral("B"))));
    QList<TGroupBooking> bookings;
    while (query.next()) {
        TGroupBooking booking;
        booking.RecId = toInt(query.value(0));
        booking.GroupId = toInt(query.value(1));
        booking.GroupName = query.value(2).toString();
        booking.InTime = SqlDate::fromSql(query.value(3));
        booking.OutTime = SqlDate::fromSql(query.value(4));
        bookings << booking;
    }
    return bookings;
}

std::optional<TGroupBooking> GroupCheckInService::Booking(int recId)
{
    // Reads every open booking and picks the match, so a closed or unknown number gives nullopt.
    for (const TGroupBooking &booking : Bookings())
        if (booking.RecId == recId)
            return booking;
    return std::nullopt;
}

namespace {

// A booking's room as the room query joins it: the room's name, building,
// floor and type, and whether anyone stays in it.
QString roomDetailsSql(const QString &roomColumn)
{
    // The column order must match readRooms: room, name, building, floor, type, then the open stay
    // count.
    return QStringLiteral("%1, I.%2, D.%3, F.%4, T.%5, %6")
        .arg(roomColumn, R::room_str, B::building_name, F::floor_name, T::title,
             Occupancy::openStayCountSql(roomColumn));
}

QString roomDetailsJoins(const QString &roomColumn)
{
    // Left joins keep a room whose room, building, floor or type row is missing, with those
    // columns empty.
    return QStringLiteral(" LEFT JOIN %1 I ON I.%2 = %3 LEFT JOIN %4 D ON D.%5 = I.%6"
                          " LEFT JOIN %7 F ON F.%8 = I.%9 LEFT JOIN %10 T ON T.%11 = I.%12")
        .arg(R::table, R::room, roomColumn, B::table, B::building_id, R::building, F::table, F::floor_id, R::floor)
        .arg(T::table, T::ID, R::roomtype);
}

QList<TGroupRoom> readRooms(QSqlQuery &query)
{
    QList<TGroupRoom> rooms;
    while (query.next()) {
        TGroupRoom room;
        room.Room = toInt(query.value(0));
        room.RoomName = query.value(1).toString();
        room.Building = query.value(2).toString();
        room.Floor = query.value(3).toString();
        room.RoomType = query.value(4).toString();
        // A room counts as occupied when at least one open stay is in it.
        room.Occupied = toInt(query.value(5)) > 0;
        rooms << room;
    }
    return rooms;
}

}

QList<TGroupRoom> GroupCheckInService::BookingRooms(int recId)
{
    const QString room = QStringLiteral("B.") + GC::room;
    // DISTINCT merges repeated rows of the same room within the booking.
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT DISTINCT %1 FROM %2 B%3 WHERE B.%4 = ? AND %5 ORDER BY %6")
                              .arg(roomDetailsSql(room), GC::table, roomDetailsJoins(room), GC::rec_id,
                                   Occupancy::openBookingCondition(QStringLiteral("B")), room),
                          {recId});
    return readRooms(query);
}

QList<TGroupRoom> GroupCheckInService::RoomDetails(const QList<int> &rooms)
{
    // Zero, negative and repeated numbers are dropped, and nothing left means no query is run.
    // Example: {3, 0, 3, 5} gives {3, 5}.
    QList<int> distinct;
    for (int room : rooms)
        if (room > 0 && !distinct.contains(room))
            distinct << room;
    if (distinct.isEmpty())
        return {};
    // One placeholder per room, with the values bound in the same order.
    QStringList marks;
    QVariantList values;
    for (int room : std::as_const(distinct)) {
        marks << QStringLiteral("?");
        values << room;
    }
    const QString room = QStringLiteral("P.") + R::room;
    QSqlQuery query =
        run(FDb,
            QStringLiteral("SELECT %1 FROM %2 P%3 WHERE P.%4 IN (%5) ORDER BY %6")
                .arg(roomDetailsSql(room), R::table, roomDetailsJoins(room), R::room, marks.join(u','), room),
            values);
    return readRooms(query);
}

QString GroupCheckInService::GroupName(int groupId)
{
    // An unknown group gives a null variant, so the returned name is empty.
    return scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(GI::group_name, GI::table, GI::group_id),
                  {groupId}, QVariant())
        .toString();
}

int GroupCheckInService::GroupForName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // An empty name or a missing right returns 0, meaning no group.
    if (trimmed.isEmpty() || !permitted())
        return 0;
    // When several groups share the name, MIN picks the lowest id.
    const QVariant known =
        scalar(FDb, QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 = ?").arg(GI::group_id, GI::table, GI::group_name),
               {trimmed}, QVariant());
    if (!known.isNull())
        return toInt(known);
    // Otherwise a new group row is stored through the catalogue. The catalogue may refuse it, in
    // which case 0 is returned; on success its new key becomes the id.
    TCatalogueTable groups(TCatalogue::Groups, FDb);
    TCatalogueRow row = groups.newRow();
    row.values[groups.columnIndex(GI::group_name)] = trimmed;
    if (const TEditRefusal refused = groups.save(row); refused.refused()) {
        inform(refused.message(), NoticeWarning);
        return 0;
    }
    return toInt(row.key);
}

void GroupCheckInService::insertRoom(int recId, const TGroupBooking &booking, int room, const QDateTime &now)
{
    // Each room of a booking is its own row, repeating the booking's number, group and period
    // along with the user and time it was added.
    run(FDb,
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(GC::table, GC::rec_id, GC::group_id, GC::room, GC::in_time, GC::out_time, GC::add_user, GC::add_dt),
        {recId, booking.GroupId, room, SqlDate::toSql(booking.InTime), SqlDate::toSql(booking.OutTime),
         LockSystemInfo.MakeUser, SqlDate::toSql(now)});
}

int GroupCheckInService::CreateBooking(int groupId, const QList<int> &rooms, const QDateTime &in, const QDateTime &out)
{
    // Example: rooms {101, 0, 101, 102} give {101, 102}. When none are left, or the right or the
    // period is refused, nothing is stored and 0 is returned.
    QList<int> distinct;
    for (int room : rooms)
        if (room > 0 && !distinct.contains(room))
            distinct << room;
    if (distinct.isEmpty() || !permitted() || !PeriodAccepted(in, out))
        return 0;
    // One clock reading is shared by every row of the new booking.
    const QDateTime now = FClock();
    const TGroupBooking booking{0, groupId, QString(), in, out};
    Transaction transaction(FDb, Transaction::Write);
    // The next number after the highest booking's, checked out or not; other
    // workstations that store a booking meanwhile wait, so none shares it.
    const QString lock = SqlDialect::forDriver(FDb.driverName())->lockTableWriters(GC::table);
    // An empty statement means the dialect gives no table lock, and none is taken.
    if (!lock.isEmpty()) {
        // A statement PostgreSQL does not prepare; it holds no value.
        QSqlQuery query(FDb);
        // A failure throws before the commit, so no row of the booking is committed.
        if (!query.exec(lock))
            throw DbError(query.lastError().text(), query.lastError().nativeErrorCode());
    }
    // Example: a highest number of 41 gives 42, and an empty table gives 1.
    const int recId =
        toInt(scalar(FDb, QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(GC::rec_id, GC::table), {}, 1));
    for (int room : std::as_const(distinct))
        insertRoom(recId, booking, room, now);
    transaction.commit();
    return recId;
}

bool GroupCheckInService::SaveBooking(int recId, int groupId, const QDateTime &in, const QDateTime &out)
{
    if (!permitted() || !PeriodAccepted(in, out))
        return false;
    // Only rows of an open booking change, and every room row takes the new group and period.
    const int changed =
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ? AND %6")
                .arg(GC::table, GC::group_id, GC::in_time, GC::out_time, GC::rec_id, Occupancy::openBookingCondition()),
            {groupId, SqlDate::toSql(in), SqlDate::toSql(out), recId})
            .numRowsAffected();
    if (changed > 0)
        return true;
    // Checked out or emptied at another workstation meanwhile.
    bookingGone(recId);
    return false;
}

bool GroupCheckInService::AddRoom(int recId, int room)
{
    // This early read supplies the group and period for the new row; whether the booking is still
    // open is decided again under the lock.
    const std::optional<TGroupBooking> booking = Booking(recId);
    if (!booking || room <= 0 || !permitted())
        return false;
    // Under the booking's lock: a booking checked out meanwhile takes no room.
    bool present = false;
    // RunCardStayWrite returns the lambda's result: false when the booking is closed or the room
    // is already in it.
    const bool added = RunCardStayWrite(FDb, [&] {
        const TLockedBooking locked = CardStayLocks(FDb).lockBooking(recId);
        present = locked.rooms.contains(room);
        if (!locked.open() || present)
            return false;
        insertRoom(recId, *booking, room, FClock());
        return true;
    });
    // A room already in the booking is told as information rather than as a lost booking.
    if (present)
        inform(VelFormat(VelLang.GetValue(TextRoomInBooking), {QString::number(room)}), NoticeInformation);
    else if (!added)
        bookingGone(recId);
    return added;
}

bool GroupCheckInService::roomHasGroupStay(int groupId, int room)
{
    // Any row means the group holds an open stay in the room; no row gives an invalid variant,
    // hence false.
    return scalar(FDb,
                  QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 = ? AND %4 = ?")
                      .arg(G::table, Occupancy::openStayCondition(), G::room, G::group_id),
                  {room, groupId}, QVariant())
        .isValid();
}

bool GroupCheckInService::roomHasOtherStay(const TGroupBooking &booking, int room)
{
    // An open stay in the room with no group or another group counts; a stay of the booking's own
    // group does not.
    return scalar(FDb,
                  QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 = ? AND (%4 IS NULL OR %4 <> ?)")
                      .arg(G::table, Occupancy::openStayCondition(), G::room, G::group_id),
                  {room, booking.GroupId}, QVariant())
        .isValid();
}

bool GroupCheckInService::RemoveRoom(int recId, int room)
{
    const std::optional<TGroupBooking> booking = Booking(recId);
    if (!booking || !permitted())
        return false;
    // A room left out of the booking would never be checked out with it.
    if (booking->GroupId != 0 && roomHasGroupStay(booking->GroupId, room)) {
        informRoomHasGroupCard(room);
        return false;
    }
    // Without a confirm prompt, or when the operator declines, the room stays in the booking.
    if (!FPrompts.confirm || !FPrompts.confirm(VelFormat(VelLang.GetValue(TextRemoveRoom), {QString::number(room)})))
        return false;
    // Decided again under the booking's and the room's locks: a group card
    // being recorded for the room meanwhile keeps it in the booking.
    bool cardMeanwhile = false;
    RunCardStayWrite(FDb, [&] {
        CardStayLocks locks(FDb);
        const TLockedBooking locked = locks.lockBooking(recId);
        locks.lockRooms({room});
        // The group is read from the locked booking, so a group changed meanwhile is the one
        // checked.
        cardMeanwhile = locked.groupId != 0 && roomHasGroupStay(locked.groupId, room);
        if (cardMeanwhile)
            return false;
        // Deletes the room's row only while the booking is open.
        run(FDb,
            QStringLiteral("DELETE FROM %1 WHERE %2 AND %3 = ? AND %4 = ?")
                .arg(GC::table, Occupancy::openBookingCondition(), GC::room, GC::rec_id),
            {room, recId});
        return true;
    });
    if (cardMeanwhile)
        informRoomHasGroupCard(room);
    return !cardMeanwhile;
}

TCheckInResult GroupCheckInService::Encode(int recId, int room, bool override)
{
    TCheckInResult result;
    std::optional<TGroupBooking> booking;
    try {
        booking = Booking(recId);
    } catch (const DbError &e) {
        result.status = TCheckInStatus::DatabaseFailed;
        result.error = e.message();
        inform(e.message(), NoticeError);
        return result;
    }
    // An unknown booking, one without a group, or one with an invalid time gives NoRoom, and no
    // card is made.
    if (!booking || booking->GroupId == 0 || !booking->InTime.isValid() || !booking->OutTime.isValid()) {
        result.status = TCheckInStatus::NoRoom;
        return result;
    }
    // A card joining another party's stay would belong to that stay, and
    // the group's check-out would never take it back.
    try {
        // With override set, the occupancy check is skipped and Override is passed on to the
        // check-in.
        if (!override && roomHasOtherStay(*booking, room)) {
            inform(VelFormat(SectionText(TextSection, QStringLiteral("RoomOccupied"),
                                         QStringLiteral("Room %s is occupied by other guests. Tick Override to "
                                                        "replace their cards.")),
                             {QString::number(room)}),
                   NoticeInformation);
            result.status = TCheckInStatus::Refused;
            return result;
        }
    } catch (const DbError &e) {
        result.status = TCheckInStatus::DatabaseFailed;
        result.error = e.message();
        inform(e.message(), NoticeError);
        return result;
    }
    TCheckInRequest request;
    // Only the first room slot is filled, so each call makes a card for one room.
    request.Rooms[0] = room;
    request.CheckInDate = booking->InTime.date();
    request.CheckInTime = booking->InTime.time();
    request.CheckOutDate = booking->OutTime.date();
    request.CheckOutTime = booking->OutTime.time();
    request.GuestName = booking->GroupName;
    // The group's id and name serve as the guest's id and name, and GroupId and BookingId tie the
    // stay to this booking.
    request.GuestId = QString::number(booking->GroupId);
    request.Override = override;
    request.Explain = QStringLiteral("Group check-in");
    request.GroupId = booking->GroupId;
    request.BookingId = recId;
    try {
        request.LiftRights = FCheckIn.DefaultLiftRights(room);
    } catch (const DbError &) {
        // The lift block keeps no rights; the card itself is unaffected.
    }
    // A BookingClosed result is also told to the operator; every result, whatever its status, is
    // returned to the caller.
    result = FCheckIn.CheckIn(request);
    if (result.status == TCheckInStatus::BookingClosed)
        inform(VelFormat(SectionText(TextSection, QStringLiteral("BookingClosedMeanwhile"),
                                     QStringLiteral("Booking %s was checked out or changed at another workstation "
                                                    "meanwhile; no card was made for room %s.")),
                         {QString::number(recId), QString::number(room)}),
               NoticeWarning);
    return result;
}

QList<TTakeBackTarget> GroupCheckInService::openGroupCards(const TGroupBooking &booking)
{
    // Selects the open stays of the group whose room is still among the open booking's rooms,
    // ordered by rom and stay ID. The first arg call fills %1 to %9, and the second fills %10 with
    // the stay ID column.
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT S.%1, S.%5, S.%10 FROM %2 S WHERE %3 AND S.%4 = ? AND S.%5 IN "
                                         "(SELECT %6 FROM %7 WHERE %8 = ? AND %9) ORDER BY S.%1, S.%10")
                              .arg(G::rom, G::table, Occupancy::openStayCondition(QStringLiteral("S")), G::group_id,
                                   G::room, GC::room, GC::table, GC::rec_id, Occupancy::openBookingCondition())
                              .arg(G::ID),
                          {booking.GroupId, booking.RecId});
    // Each card as its stay names it: a card written again since for
    // another stay is not taken from its new holder.
    QList<TTakeBackTarget> cards;
    while (query.next())
        if (!query.value(0).toString().trimmed().isEmpty())
            cards << TTakeBackTarget{query.value(0).toString().trimmed(), 0, toInt(query.value(1)),
                                     toInt(query.value(2))};
    return cards;
}

TCheckOutResult GroupCheckInService::CheckOut(int recId)
{
    TCheckOutResult result;
    if (!permitted()) {
        result.status = TCheckOutStatus::NotPermitted;
        return result;
    }
    // Without a confirm prompt, or when the operator declines, the status is Refused and nothing
    // changes.
    if (!FPrompts.confirm
        || !FPrompts.confirm(VelFormat(VelLang.GetValue(TextCheckOutBooking), {QString::number(recId)}))) {
        result.status = TCheckOutStatus::Refused;
        return result;
    }
    try {
        // A booking that is no longer open is reported as already checked out.
        const std::optional<TGroupBooking> booking = Booking(recId);
        if (!booking)
            return bookingCheckedOut(result, recId);
        const QList<TTakeBackTarget> cards =
            booking->GroupId != 0 ? openGroupCards(*booking) : QList<TTakeBackTarget>();
        if (!cards.isEmpty()) {
            // The group's cards are taken back before the booking is closed.
            result = FCheckOut.CheckOutCardsAgreed(cards);
            if (!result.ok())
                return result;   // the booking stays open: its cards are still valid
        }
        // Closed only when no card of the group is left in its rooms, decided
        // under the booking's and its rooms' locks: a card being recorded
        // meanwhile is either seen here or refused once the booking is closed.
        bool cardsLeft = false;
        bool closedElsewhere = false;
        RunCardStayWrite(FDb, [&] {
            CardStayLocks locks(FDb);
            const TLockedBooking locked = locks.lockBooking(recId);
            closedElsewhere = !locked.open();
            if (closedElsewhere)
                return false;
            locks.lockRooms(locked.rooms);
            TGroupBooking current = *booking;
            // The group comes from the locked row, so a group changed since the first read is the
            // one searched.
            current.GroupId = locked.groupId;
            cardsLeft = current.GroupId != 0 && !openGroupCards(current).isEmpty();
            if (cardsLeft)
                return false;
            // Closes every open row of the booking, setting the leave time to the current clock
            // time.
            run(FDb,
                QStringLiteral("UPDATE %1 SET %2, %3 = ? WHERE %4 = ? AND %5")
                    .arg(GC::table, Occupancy::closeStayAssignment(), GC::leavetime, GC::rec_id,
                         Occupancy::openBookingCondition()),
                {SqlDate::toSql(FClock()), recId});
            return true;
        });
        // Cards recorded between the take-back and the lock keep the booking open. This is
        // reported with DatabaseFailed status and asks for another check-out.
        if (cardsLeft) {
            result.status = TCheckOutStatus::DatabaseFailed;
            result.error = SectionText(TextSection, QStringLiteral("CardsLeft"),
                                       QStringLiteral("The group has new cards that are still valid; check out "
                                                      "again."));
            inform(result.error, NoticeWarning);
            return result;
        }
        // A booking closed elsewhere counts as already checked out only when this call took back
        // no cards; after a take-back the result is Done.
        if (closedElsewhere && cards.isEmpty())
            return bookingCheckedOut(result, recId);
        result.status = TCheckOutStatus::Done;
    } catch (const DbError &e) {
        result.status = TCheckOutStatus::DatabaseFailed;
        result.error = e.message();
        inform(e.message(), NoticeError);
    }
    return result;
}

void GroupCheckInService::informRoomHasGroupCard(int room)
{
    inform(VelFormat(SectionText(TextSection, QStringLiteral("RoomHasGroupCard"),
                                 QStringLiteral("Room %s still has a valid card of the group: check it out with "
                                                "the group.")),
                     {QString::number(room)}),
           NoticeInformation);
}

void GroupCheckInService::bookingGone(int recId)
{
    inform(VelFormat(SectionText(TextSection, QStringLiteral("BookingGone"),
                                 QStringLiteral("Booking %s is no longer open; nothing was saved.")),
                     {QString::number(recId)}),
           NoticeWarning);
}

// Takes the result by value and returns it with only the status changed, so fields already filled
// are kept.
TCheckOutResult GroupCheckInService::bookingCheckedOut(TCheckOutResult result, int recId)
{
    result.status = TCheckOutStatus::AlreadyCheckedOut;
    inform(VelFormat(SectionText(TextSection, QStringLiteral("BookingCheckedOut"),
                                 QStringLiteral("Booking %s was already checked out (at another workstation).")),
                     {QString::number(recId)}),
           NoticeInformation);
    return result;
}

// Every message of this service and of its check-out service goes through the check-in prompts'
// tell with the notice caption.
void GroupCheckInService::inform(const QString &text, int icon) { FPrompts.checkIn.tell(text, icon, caption()); }
