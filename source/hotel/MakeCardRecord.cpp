/*
 * Writes, revokes and restores the issue records of cards in table M, where a row is valid while
 * its cardstatus is 0 and revoking sets it to 1 and stamps its explain text with the revoke time.
 * Writes that change a card's stay state run inside RunCardStayWrite after CardStayLocks has
 * locked the card's rows or its room. Several of them then call moveChangeFlag. RowsBefore takes a
 * snapshot of a card before a write so that UndoCardWrite can put it back later. Every statement
 * here binds a card number in its normalized form.
 */
#include "hotel/MakeCardRecord.h"

#include "hotel/Occupancy.h"
#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/CardType.h"
#include "hotel/RoomLookup.h"
#include "hotel/StayRecords.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"

#include <QSqlQuery>

#include <algorithm>

using namespace Sql;
using namespace Db::Tables;

namespace {

// No window binds NULL, and an invalid time throws DbError before anything is written. Seconds are
// dropped, so 08:30:45 is stored as 08:30.
QVariant timeWindowValue(const std::optional<QTime> &time)
{
    if (!time)
        return QVariant();
    if (!time->isValid())
        throw DbError(QStringLiteral("Invalid time window on the card"));
    return SqlDate::timeToSql(QTime(time->hour(), time->minute()));
}

QVariant optionalInt(const std::optional<int> &value) { return value ? QVariant(*value) : QVariant(); }

// A time read back, bound again as the engine stores it.
QVariant sameTime(const QVariant &value)
{
    return value.isNull() ? QVariant() : SqlDate::toSql(SqlDate::fromSql(value));
}

QString revokeText(const QDateTime &now) { return QStringLiteral("Revoke time:") + SqlDate::toText(now); }

}

MakeCardRecords::MakeCardRecords(const QSqlDatabase &db) : FDb(db) {}

// Builds the columns, their placeholders and their values in step, so a column can simply be left
// out of the INSERT. That happens to holder when it is blank, to makeuser when it is empty, and to
// Picture unless the row is a guest card with a photo. Unset room, building, floor and district
// bind NULL. The input time is always `now`.
void MakeCardRecords::SaveMakeCardRecord(const TMakeCardRow &row, const QDateTime &now)
{
    QStringList columns;
    QVariantList values;
    QStringList marks;
    auto add = [&](QLatin1String column, const QVariant &value) {
        columns << column;
        marks << QStringLiteral("?");
        values << value;
    };
    add(M::rom, CardNumber::normalized(row.Rom));
    add(M::enoverride, row.EnOverride);
    if (!row.Holder.trimmed().isEmpty())
        add(M::holder, row.Holder);
    add(M::explain, row.Explain);
    add(M::cardtype, row.CardType);
    if (!row.MakeUser.isEmpty())
        add(M::makeuser, row.MakeUser);
    add(M::inputtime, SqlDate::toSql(now));
    add(M::Deadboltoverride, row.Deadboltoverride ? 1 : 0);
    add(M::override, row.Override ? 1 : 0);
    add(M::Passagemode, row.Passagemode ? 1 : 0);
    add(M::GuestCode, row.GuestCode);
    add(M::CommonDoors, row.CommonDoors);
    add(M::guestcourse, row.GuestCourse);
    if (row.CardType == ctGuest && !row.Picture.isEmpty())
        add(M::Picture, row.Picture);
    add(M::room, optionalInt(row.Room));
    add(M::building, optionalInt(row.Building));
    add(M::floor, optionalInt(row.Floor));
    add(M::district, optionalInt(row.District));
    add(M::timebegintable, timeWindowValue(row.TimeBegin));
    add(M::timeendtable, timeWindowValue(row.TimeEnd));
    add(M::starttime, SqlDate::toSql(row.StartTime));
    add(M::endtime, SqlDate::toSql(row.EndTime));
    add(M::cardstatus, row.CardStatus);
    run(FDb, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(M::table, columns.join(u','), marks.join(u',')),
        values);
}

// The inserts share one transaction, and commit is reached only after every one of them has
// returned. Room 0 is skipped. Each row is the given card turned into a valid district card whose
// district is the packet ID, with the fields such a card does not carry cleared.
void MakeCardRecords::SavePacketCardRecords(const TMakeCardRow &card, const QList<int> &rooms, int packetId,
                                            const QDateTime &now)
{
    Transaction transaction(FDb);
    for (int room : rooms) {
        if (room == 0)
            continue;
        TMakeCardRow row = card;
        row.Room = room;
        row.CardType = ctDistrict;
        row.District = packetId;
        row.CardStatus = 1;
        row.Explain = QStringLiteral("PacketId:%1").arg(packetId);
        row.Building.reset();
        row.Floor.reset();
        row.TimeBegin.reset();
        row.TimeEnd.reset();
        row.GuestCode.clear();
        row.GuestCourse.clear();
        row.Picture.clear();
        SaveMakeCardRecord(row, now);
    }
    transaction.commit();
}

// Revokes every still-valid row of the card in one statement and returns how many rows changed, 0
// when there were none. Rows revoked earlier keep their first revoke text because of the
// cardstatus = 0 condition.
int MakeCardRecords::RevokeCardRecord(const QString &rom, const QDateTime &now)
{
    QSqlQuery query = run(FDb,
                          QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %2 = 0")
                              .arg(M::table, M::cardstatus, M::explain, M::rom),
                          {revokeText(now), CardNumber::normalized(rom)});
    return query.numRowsAffected();
}

// When the lock returns no rows for the card there is nothing to revoke, and the change flag is
// left alone.
void MakeCardRecords::RevokeCard(const QString &rom, const QDateTime &now)
{
    RunCardStayWrite(FDb, [&] {
        CardStayLocks locks(FDb);
        if (locks.lockCard(rom).isEmpty())
            return true;
        RevokeCardRecord(rom, now);
        locks.moveChangeFlag();
        return true;
    });
}

int MakeCardRecords::LastCardRowId(const QString &rom)
{
    return toInt(scalar(FDb, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ?").arg(M::ID, M::table, M::rom),
                        {CardNumber::normalized(rom)}, 0));
}

// Together with LastCardRowId, this and RevokeCardRowsAfter split a card's valid rows at an ID.
// For example, with rowId 40, valid rows 38 and 40 fall to UpTo, and row 41, added later, falls to
// After.
int MakeCardRecords::RevokeCardRowsUpTo(const QString &rom, int rowId, const QDateTime &now)
{
    return run(FDb,
               QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %2 = 0 AND %5 <= ?")
                   .arg(M::table, M::cardstatus, M::explain, M::rom, M::ID),
               {revokeText(now), CardNumber::normalized(rom), rowId})
        .numRowsAffected();
}

int MakeCardRecords::RevokeCardRowsAfter(const QString &rom, int rowId, const QDateTime &now)
{
    return run(FDb,
               QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %2 = 0 AND %5 > ?")
                   .arg(M::table, M::cardstatus, M::explain, M::rom, M::ID),
               {revokeText(now), CardNumber::normalized(rom), rowId})
        .numRowsAffected();
}

// Without a scope only the end time of the valid rows changes. With one, their explain text and
// window end change too, and an invalid WindowEnd writes NULL. Throws when no valid row changed.
void MakeCardRecords::SetValidCardEnd(const QString &rom, const QDateTime &end,
                                      const std::optional<TCardScopeChange> &scope)
{
    const QString number = CardNumber::normalized(rom);
    int changed = 0;
    if (!scope) {
        changed = run(FDb,
                      QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 0 AND %4 = ?")
                          .arg(M::table, M::endtime, M::cardstatus, M::rom),
                      {SqlDate::toSql(end), number})
                      .numRowsAffected();
    } else {
        const QVariant windowEnd = scope->WindowEnd.isValid() ? SqlDate::timeToSql(scope->WindowEnd) : QVariant();
        changed = run(FDb,
                      QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ? AND %6 = 0")
                          .arg(M::table, M::endtime, M::explain, M::timeendtable, M::rom, M::cardstatus),
                      {SqlDate::toSql(end), scope->Explain, windowEnd, number})
                      .numRowsAffected();
    }
    if (changed <= 0)
        throw DbError(QStringLiteral("Card %1 has no valid issue record to change.").arg(number));
}

// Revokes the room's other valid guest cards; keepRom's rows and the room's non-guest cards stay
// as they are.
void MakeCardRecords::RevokeOtherGuestCards(int room, const QString &keepRom, const QDateTime &now)
{
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %5 = ? AND %2 = 0 AND %6 <> ?")
            .arg(M::table, M::cardstatus, M::explain, M::room, M::cardtype, M::rom),
        {revokeText(now), room, int(ctGuest), CardNumber::normalized(keepRom)});
}

// Locks the card, and its room when it has one, then revokes all the card's valid rows before
// inserting the new row, so the new row replaces them.
void MakeCardRecords::RecordCard(const TMakeCardRow &row, const QDateTime &now)
{
    RunCardStayWrite(FDb, [&] {
        CardStayLocks locks(FDb);
        locks.lockCard(row.Rom, row.Room ? QList<int>{*row.Room} : QList<int>{});
        RevokeCardRecord(row.Rom, now);
        SaveMakeCardRecord(row, now);
        return true;
    });
}

// Gathers the rooms of the card's valid rows in ID order, and a row without a room adds an empty
// entry. It asks only when that text is not empty and the newest valid row is a guest card. With
// no valid rows or no callback it confirms without asking. For example, rows for rooms 101 and 102
// ask with "101,102".
bool MakeCardRecords::ConfirmValidGuestCard(const QString &rom, const std::function<bool(const QString &)> &ask)
{
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %5 = 0 ORDER BY %6")
                              .arg(M::room, M::cardtype, M::table, M::rom, M::cardstatus, M::ID),
                          {CardNumber::normalized(rom)});
    QStringList rooms;
    int lastType = 0;
    while (query.next()) {
        rooms << (query.value(0).isNull() ? QString() : query.value(0).toString());
        lastType = toInt(query.value(1));
    }
    const QString roomText = rooms.join(u',');
    if (roomText.isEmpty() || lastType != ctGuest || !ask)
        return true;
    return ask(roomText);
}

// For each distinct number, a card with no locked rows goes on the returned list. Otherwise each
// of its guest rows frees its room, closing the open stays and setting state 0, unless another
// valid guest card still holds that room. The walk stops at the first non-guest row. The revoke
// count must then equal the locked rows, or the rows changed under the lock and this throws.
QStringList MakeCardRecords::TakeBackLocked(CardStayLocks &locks, const QStringList &roms, const QDateTime &now)
{
    const QList<TLockedCardRow> rows = locks.lockCards(roms);
    QStringList numbers;
    for (const QString &rom : roms)
        if (!rom.isEmpty() && !numbers.contains(CardNumber::normalized(rom)))
            numbers << CardNumber::normalized(rom);

    RoomLookup rooms(FDb);
    StayRecords stays(FDb);
    QStringList missing;
    for (const QString &number : std::as_const(numbers)) {
        QList<TLockedCardRow> own;
        for (const TLockedCardRow &row : rows)
            if (row.rom == number)
                own << row;
        if (own.isEmpty()) {
            missing << number;
            continue;
        }
        for (const TLockedCardRow &row : std::as_const(own)) {
            if (row.cardType != ctGuest)
                break;
            if (!row.room)
                continue;
            const int room = *row.room;
            // The room is locked: no other workstation adds or takes back a
            // card of it until this write ends.
            const bool otherGuestHolds =
                scalar(FDb,
                       QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = 0 AND %4 = ? AND %5 <> ? LIMIT 1")
                           .arg(M::table, M::room, M::cardstatus, M::cardtype, M::rom),
                       {room, ctGuest, number}, QVariant())
                    .isValid();
            if (otherGuestHolds)
                continue;
            stays.CloseRoomStays(room, now);
            rooms.SetRoomState(0, room);
        }
        if (RevokeCardRecord(number, now) != own.size())
            throw DbError(QStringLiteral("The records of card %1 changed while they were locked.").arg(number));
    }
    return missing;
}

// True only when the card had locked rows and was taken back; only then does the change flag move.
bool MakeCardRecords::TakeBackCard(const QString &rom, const QDateTime &now)
{
    bool found = false;
    RunCardStayWrite(FDb, [&] {
        CardStayLocks locks(FDb);
        found = TakeBackLocked(locks, {rom}, now).isEmpty();
        if (found)
            locks.moveChangeFlag();
        return true;
    });
    return found;
}

// Locks the room, collects the distinct numbers of the holder's valid cards in it, takes them all
// back together and returns them. The list is cleared at the start of the body, so every run of it
// begins empty.
QStringList MakeCardRecords::CheckOutRoomHolder(int room, const QString &holder, const QDateTime &now)
{
    QStringList numbers;
    RunCardStayWrite(FDb, [&] {
        numbers.clear();
        CardStayLocks locks(FDb);
        locks.lockRooms({room});
        QSqlQuery query = run(FDb,
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? AND %5 = 0 ORDER BY %6")
                                  .arg(M::rom, M::table, M::room, M::holder, M::cardstatus, M::ID),
                              {room, holder});
        while (query.next()) {
            const QString number = query.value(0).toString();
            if (!numbers.contains(number))
                numbers << number;
        }
        TakeBackLocked(locks, numbers, now);
        locks.moveChangeFlag();
        return true;
    });
    return numbers;
}

// Takes a snapshot before a card write: the card's highest row ID, its valid rows with the fields
// a write may change, and the open stays of the card or of the given rooms. Only positive rooms
// count, each once. With no such room the stays are matched by card number alone.
TCardRowsBefore MakeCardRecords::RowsBefore(const QString &rom, const QList<int> &rooms)
{
    const QString number = CardNumber::normalized(rom);
    TCardRowsBefore before;
    before.lastRowId = LastCardRowId(number);
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ? AND %7 = 0 ORDER BY %1")
                              .arg(M::ID, M::endtime, M::explain, M::timeendtable, M::table, M::rom, M::cardstatus),
                          {number});
    while (query.next())
        before.rows.append({toInt(query.value(0)), query.value(1), query.value(2), query.value(3)});
    QList<int> stayRooms;
    for (int room : rooms)
        if (room > 0 && !stayRooms.contains(room))
            stayRooms << room;
    QStringList marks;
    QVariantList values{number};
    for (int room : std::as_const(stayRooms)) {
        marks << QStringLiteral("?");
        values << room;
    }
    const QString roomCondition =
        marks.isEmpty() ? QString() : QStringLiteral(" OR %1 IN (%2)").arg(G::room, marks.join(u','));
    QSqlQuery stays =
        run(FDb,
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 AND (%5 = ?%6) ORDER BY %1")
                .arg(G::ID, G::guestleaveTime, G::table, Occupancy::openStayCondition(), G::rom, roomCondition),
            values);
    while (stays.next())
        before.stays.append({toInt(stays.value(0)), stays.value(1)});
    return before;
}

// When the write added rows, with IDs above lastRowId, those rows are revoked. When it added none,
// the undo goes on only if every snapshot row is still valid, and gives up when there were none.
// The snapshot rows then become valid again with their old end time, explain text and window end,
// and open stays get their old leave time back.
bool MakeCardRecords::UndoCardWrite(const QString &rom, const TCardRowsBefore &before, const QDateTime &now)
{
    const QString number = CardNumber::normalized(rom);
    bool undone = false;
    RunCardStayWrite(FDb, [&] {
        undone = false;
        CardStayLocks locks(FDb);
        const QList<TLockedCardRow> rows = locks.lockCard(number);
        // The rows the write left valid: those it added, else those it changed.
        const bool added =
            std::any_of(rows.begin(), rows.end(), [&](const TLockedCardRow &row) { return row.id > before.lastRowId; });
        if (!added) {
            for (const TCardRowsBefore::Row &row : before.rows) {
                const bool valid =
                    std::any_of(rows.begin(), rows.end(), [&](const TLockedCardRow &r) { return r.id == row.id; });
                if (!valid)
                    return true;   // taken back meanwhile: nothing to give back
            }
            if (before.rows.isEmpty())
                return true;
        }
        RevokeCardRowsAfter(number, before.lastRowId, now);
        for (const TCardRowsBefore::Row &row : before.rows)
            run(FDb,
                QStringLiteral("UPDATE %1 SET %2 = 0, %3 = ?, %4 = ?, %5 = ? WHERE %6 = ?")
                    .arg(M::table, M::cardstatus, M::endtime, M::explain, M::timeendtable, M::ID),
                {sameTime(row.endTime), row.explain, row.windowEnd, row.id});
        for (const TCardRowsBefore::Stay &stay : before.stays)
            run(FDb,
                QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4")
                    .arg(G::table, G::guestleaveTime, G::ID, Occupancy::openStayCondition()),
                {sameTime(stay.leaveTime), stay.id});
        undone = true;
        return true;
    });
    return undone;
}
