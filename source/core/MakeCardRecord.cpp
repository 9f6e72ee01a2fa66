/*
 * Writes the makecardrecord rows of issued cards, and changes their status, on the connection
 * given to the constructor. Each statement is built from the Db::MakeCardRecord column names and
 * run through LookupSupport::run, which raises DbError on failure. A card stays valid while one of
 * its rows has cardstatus 0, so cancelling sets it to 1 and rewrites the explain instead of
 * deleting the row. Composite steps open a Transaction and then call the single steps; any nested
 * Transaction joins the outer one, and a throw before commit() rolls all of it back. Card numbers
 * passed in go through CardNumber::normalized before they are compared or stored.
 */
#include "core/MakeCardRecord.h"

#include "core/CardNumber.h"
#include "core/CardType.h"
#include "core/DbSchema.h"
#include "core/LookupSupport.h"
#include "core/RoomLookup.h"
#include "core/SqlDate.h"
#include "core/StayRecords.h"

#include <QSqlQuery>

using namespace LookupSupport;
namespace M = Db::MakeCardRecord;

namespace {

// Turns an optional daily window time into a bound value: none becomes a null value (SQL NULL),
// and seconds are dropped, so 08:30:45 is stored as 08:30. Because values are collected before
// run() is called, an invalid time throws before any statement is sent.
QVariant timeWindowValue(const std::optional<QTime> &time)
{
    if (!time)
        return QVariant();
    if (!time->isValid())
        throw DbError(QStringLiteral("Invalid time window on the card"));
    return SqlDate::timeToSql(QTime(time->hour(), time->minute()));
}

// An unset optional binds as a null value, so the column is written as SQL NULL rather than 0.
QVariant optionalInt(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The explain text every revoking method writes: the label followed directly by the time text.
QString revokeText(const QDateTime &now)
{
    return QStringLiteral("Revoke time:") + SqlDate::toText(now);
}

}

MakeCardRecords::MakeCardRecords(const QSqlDatabase &db) : FDb(db) {}

void MakeCardRecords::SaveMakeCardRecord(const TMakeCardRow &row, const QDateTime &now)
{
    // Columns, placeholders and values are built in step, so an omitted column (blank holder,
    // empty maker, a picture on a non-guest card) is absent from the INSERT and keeps the table's
    // default.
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
    // Booleans are stored as 1 or 0.
    add(M::Deadboltoverride, row.Deadboltoverride ? 1 : 0);
    add(M::override, row.Override ? 1 : 0);
    add(M::Passagemode, row.Passagemode ? 1 : 0);
    add(M::GuestCode, row.GuestCode);
    add(M::CommonDoors, row.CommonDoors);
    add(M::guestcourse, row.GuestCourse);
    // A picture is written only for guest cards; on any other card type it is dropped.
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

void MakeCardRecords::SavePacketCardRecords(const TMakeCardRow &card, const QList<int> &rooms, int packetId,
                                            const QDateTime &now)
{
    // When called inside a caller's transaction this joins it, so the packet rows are written
    // together with the caller's other steps or not at all.
    Transaction transaction(FDb);
    for (int room : rooms) {
        // A room number of 0 gets no row.
        if (room == 0)
            continue;
        TMakeCardRow row = card;
        row.Room = room;
        row.CardType = ctDistrict;
        row.District = packetId;
        // Every packet row is written already cancelled, so it lists a room of the packet without
        // ever counting as a valid card.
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

int MakeCardRecords::RevokeCardRecord(const QString &rom, const QDateTime &now)
{
    // Only rows still at status 0 are touched, so rows cancelled earlier keep their own explain
    // text; the count comes from the driver's numRowsAffected().
    QSqlQuery query = run(FDb,
                          QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %2 = 0")
                              .arg(M::table, M::cardstatus, M::explain, M::rom),
                          {revokeText(now), CardNumber::normalized(rom)});
    return query.numRowsAffected();
}

void MakeCardRecords::RevokeCard(const QString &rom, const QDateTime &now) { RevokeCardRecord(rom, now); }

int MakeCardRecords::LastCardRowId(const QString &rom)
{
    // Used with the two methods below: take this ID before writing a new card, then cancel on
    // either side of it. For example, with the last ID 40 and new rows 41 and 42,
    // RevokeCardRowsUpTo(40) cancels the older rows and RevokeCardRowsAfter(40) cancels 41 and 42.
    return toInt(scalar(FDb, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ?").arg(M::ID, M::table, M::rom),
                        {CardNumber::normalized(rom)}, 0));
}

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

void MakeCardRecords::SetValidCardEnd(const QString &rom, const QDateTime &end,
                                      const std::optional<TCardScopeChange> &scope)
{
    const QString number = CardNumber::normalized(rom);
    // Without a scope change only the end time of the valid rows moves; explain and window end
    // stay as they are.
    if (!scope) {
        run(FDb, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 0 AND %4 = ?").arg(M::table, M::endtime, M::cardstatus, M::rom),
            {SqlDate::toSql(end), number});
        return;
    }
    // An invalid window end is written as NULL, which clears the daily window's end.
    const QVariant windowEnd = scope->WindowEnd.isValid() ? SqlDate::timeToSql(scope->WindowEnd) : QVariant();
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ? AND %6 = 0")
            .arg(M::table, M::endtime, M::explain, M::timeendtable, M::rom, M::cardstatus),
        {SqlDate::toSql(end), scope->Explain, windowEnd, number});
}

void MakeCardRecords::RevokeOtherGuestCards(int room, const QString &keepRom, const QDateTime &now)
{
    // Cancels every valid guest row of the room whose number differs from keepRom; rows of keepRom
    // itself, and non-guest cards of the room, are left valid.
    run(FDb,
        QStringLiteral("UPDATE %1 SET %2 = 1, %3 = ? WHERE %4 = ? AND %5 = ? AND %2 = 0 AND %6 <> ?")
            .arg(M::table, M::cardstatus, M::explain, M::room, M::cardtype, M::rom),
        {revokeText(now), room, int(ctGuest), CardNumber::normalized(keepRom)});
}

void MakeCardRecords::RecordCard(const TMakeCardRow &row, const QDateTime &now)
{
    Transaction transaction(FDb);
    // Revoking comes before saving so the new row is the only valid one; if the save throws, the
    // transaction also undoes the revoke.
    RevokeCardRecord(row.Rom, now);
    SaveMakeCardRecord(row, now);
    transaction.commit();
}

bool MakeCardRecords::ConfirmValidGuestCard(const QString &rom, const std::function<bool(const QString &)> &ask)
{
    // Rows come in ID order, so after the loop lastType is the type of the newest valid row, and
    // rooms lists their rooms in that order, with an empty entry for a row that has no room.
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
    // No valid rows, a newest row that is not a guest card, or no callback: the reuse goes ahead
    // without asking.
    if (roomText.isEmpty() || lastType != ctGuest || !ask)
        return true;
    return ask(roomText);
}

void MakeCardRecords::CloseGuestCheckInByCard(const QString &rom, const QDateTime &now)
{
    const QString number = CardNumber::normalized(rom);
    Transaction transaction(FDb);
    QSqlQuery rows = run(FDb,
                         QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %5 = 0 ORDER BY %6")
                             .arg(M::cardtype, M::room, M::table, M::rom, M::cardstatus, M::ID),
                         {number});
    // The result is read completely before the loop runs further statements on the same
    // connection.
    QList<std::pair<int, QVariant>> cardRows;
    while (rows.next())
        cardRows.append({toInt(rows.value(0)), rows.value(1)});

    RoomLookup rooms(FDb);
    StayRecords stays(FDb);
    for (const auto &[cardType, roomValue] : cardRows) {
        // Rows are in ID order; the first non-guest row ends the loop, and later rows are not
        // examined even if they are guest rows.
        if (cardType != ctGuest)
            break;
        if (roomValue.isNull())
            continue;
        const int room = roomValue.toInt();
        // A valid guest row of a different number in the same room means the room is still
        // occupied, so its stays stay open and its state is not changed.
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
    transaction.commit();
}

void MakeCardRecords::TakeBackCard(const QString &rom, const QDateTime &now)
{
    Transaction transaction(FDb);
    // Stays are closed first because CloseGuestCheckInByCard finds the rooms through the card's
    // valid rows; after RevokeCard there would be none left to find.
    CloseGuestCheckInByCard(rom, now);
    RevokeCard(rom, now);
    transaction.commit();
}

QStringList MakeCardRecords::CheckOutRoomHolder(int room, const QString &holder, const QDateTime &now)
{
    Transaction transaction(FDb);
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? AND %5 = 0 ORDER BY %6")
                              .arg(M::rom, M::table, M::room, M::holder, M::cardstatus, M::ID),
                          {room, holder});
    QStringList numbers;
    while (query.next()) {
        const QString number = query.value(0).toString();
        // A card can have several valid rows in the room, so each number is taken back once, in
        // the order of its first row.
        if (!numbers.contains(number))
            numbers << number;
    }
    // Each TakeBackCard joins this transaction, so a failure on any card leaves all the holder's
    // cards and stays as they were.
    for (const QString &number : numbers)
        TakeBackCard(number, now);
    transaction.commit();
    return numbers;
}
