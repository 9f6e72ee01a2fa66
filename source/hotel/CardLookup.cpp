/*
 * Answers card questions from the issued-card table (M), joined with the room (R), room-type (T)
 * and packet (PI) tables. It reports a card's type, holder, rooms, packet kind and display record,
 * searches by number ending, and checks guest-card quotas, fail-safe card state and switch access.
 * Valid rows have cardstatus 0, and most queries filter through validRowsBy. Card numbers go
 * through CardNumber::normalized before binding, and lookups by ROM words turn them into hex text
 * and use the text overloads. Display records come from cardSelect, whose column order the Col
 * enum mirrors, and cardOfRow reads them from either QSqlQuery or SqlRowReader.
 */
#include "hotel/CardLookup.h"

#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/NetworkLockRule.h"
#include "hotel/RoomLookup.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/SqlRowReader.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>

using namespace Sql;
using namespace Db::Tables;

namespace {

// How many days ahead of now GetFailSafeCardDaysLeft looks for the next fail-safe card end.
constexpr int FailSafeDaysAhead = 60;

// "<column> = ? AND cardstatus = 0": the valid rows of one card number or room.
QString validRowsBy(QLatin1String column, const QString &alias = QString())
{
    // With alias "A" the text reads "A.<column> = ? AND A.cardstatus = 0". Its single placeholder
    // takes the card number, room or type being matched.
    const QString p = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral("%1%2 = ? AND %1%3 = 0").arg(p, column, M::cardstatus);
}

// The columns of a card's display record, with the room's own building,
// floor and name beside the row's; `Col` numbers them in this order.
QString cardColumns()
{
    // clang-format off
    const QList<QLatin1String> rowColumns{M::room, M::rom, M::cardtype, M::holder, M::guestcourse, M::GuestCode,
                                          M::building, M::floor, M::starttime, M::endtime, M::explain, M::override,
                                          M::Passagemode, M::Deadboltoverride, M::CommonDoors, M::timebegintable,
                                          M::timeendtable, M::Picture};
    // clang-format on
    QStringList columns;
    // Every row column is qualified with A, the card table. The three room columns follow them, so
    // cRoomBuilding to cRoomName are positions 18 to 20.
    for (QLatin1String c : rowColumns)
        columns << QStringLiteral("A.") + c;
    columns << QStringLiteral("B.") + R::building << QStringLiteral("B.") + R::floor
            << QStringLiteral("B.") + R::room_str;
    return columns.join(QStringLiteral(", "));
}
// Positions into cardColumns, in the same order. A column added there needs an entry here at the
// same place.
enum Col {
    cRoom,
    cRom,
    cCardType,
    cHolder,
    cGuestCourse,
    cGuestCode,
    cBuilding,
    cFloor,
    cStart,
    cEnd,
    cExplain,
    cOverride,
    cPassage,
    cDeadbolt,
    cCommonDoors,
    cTimeBegin,
    cTimeEnd,
    cPicture,
    cRoomBuilding,
    cRoomFloor,
    cRoomName
};
// The columns of a room's valid cards, in the order LoadRoomGuestCards reads them.
QString guestCardColumns()
{
    // LoadRoomGuestCards reads these by position 0 to 11, so their order must not change.
    const QList<QLatin1String> columns{M::room,        M::starttime,   M::endtime,          M::rom,
                                       M::holder,      M::GuestCode,   M::Deadboltoverride, M::override,
                                       M::Passagemode, M::CommonDoors, M::guestcourse,      M::Picture};
    QStringList names;
    for (QLatin1String c : columns)
        names << c;
    return names.join(QStringLiteral(", "));
}

QString cardSelect()
{
    // The LEFT JOIN keeps cards whose room has no room row; their room columns come back NULL.
    return QStringLiteral("SELECT %1 FROM %2 A LEFT JOIN %3 B ON A.%4 = B.%5 ")
        .arg(cardColumns(), M::table, R::table, M::room, R::room);
}

// The value of a hexadecimal text; characters that are not hexadecimal
// digits are skipped.
quint64 hexValue(const QString &text)
{
    // For example, "0a-1F" gives 0x0A1F. Past sixteen digits, the earliest digits are shifted out
    // of the 64-bit value.
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (digit >= 0)
            value = (value << 4) | quint64(digit);
    }
    return value;
}

// The bound limit of DateDiff(minutes, reference, column) <op> 0 when that
// condition reads "column < limit".
QVariant minuteLimit(const QDateTime &reference, SqlDate::Compare op)
{
    // Only the upper bound ("before") of the range for the condition is bound, so "column < limit"
    // selects the same rows as the DateDiff test.
    return SqlDate::toSql(*SqlDate::dateDiffRange(SqlDate::Unit::Minutes, reference, op).before);
}

bool exists(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // scalar gives an invalid QVariant when no row comes back, and LIMIT 1 stops at the first
    // match.
    return scalar(db, sql + QStringLiteral(" LIMIT 1"), values, QVariant()).isValid();
}

}

// The explain value that marks card copies; CheckGuestCardLimit leaves such rows out of the count.
const QString CardCopyExplain = QStringLiteral("Copy");
// The explain value of loss rows whose latest start time HasNewFailSafeCards takes as its
// reference point.
const QString FailSafeLossExplain = QStringLiteral("FailSafeCardFlag");

CardLookup::CardLookup(const QSqlDatabase &db) : FDb(db) {}

bool CardLookup::IsGuestCard(std::span<const quint16> rom) { return GetCardTypeByRom(rom) == ctGuest; }

int CardLookup::GetCardTypeByRom(std::span<const quint16> rom) { return GetCardType(CardNumber::RomToHex(rom)); }

int CardLookup::GetCardType(const QString &rom)
{
    // The text is built once. When the number has several valid rows, the earliest by ID gives the
    // type; with none, the result is 0.
    static const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                   .arg(M::cardtype, M::table, validRowsBy(M::rom), M::ID);
    return toInt(scalar(FDb, sql, {CardNumber::normalized(rom)}, 0));
}

QString CardLookup::UnauthorizedHolder()
{
    return SectionText(QStringLiteral("CardLookup"), QStringLiteral("Unauthorized"),
                       QStringLiteral("Unauthorization card"));
}

QString CardLookup::GetCardHolder(const QString &rom)
{
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                              .arg(M::holder, M::table, validRowsBy(M::rom), M::ID),
                          {CardNumber::normalized(rom)});
    // An unknown number gives the translated unauthorized-card text rather than an empty string.
    return query.next() ? query.value(0).toString() : UnauthorizedHolder();
}

QString CardLookup::GetCardHolderByRom(std::span<const quint16> rom)
{
    return GetCardHolder(CardNumber::RomToHex(rom));
}

bool CardLookup::HasExpiredGuestCard(const QString &rom, const QDateTime &now)
{
    // A valid guest row of the number counts as expired when its end time lies before the minute
    // limit worked out for now.
    return exists(FDb,
                  QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 = ? AND %4 < ?")
                      .arg(M::table, validRowsBy(M::rom), M::cardtype, M::endtime),
                  {CardNumber::normalized(rom), ctGuest, minuteLimit(now, SqlDate::Compare::Less)});
}

std::array<int, 8> CardLookup::GetCardRooms(const QString &rom)
{
    // The array starts zero-filled, so a card with fewer than eight valid rows keeps trailing
    // zeros. Rows after the eighth by ID are dropped.
    std::array<int, 8> rooms{};
    QSqlQuery query = run(FDb,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 8")
                              .arg(M::room, M::table, validRowsBy(M::rom), M::ID),
                          {CardNumber::normalized(rom)});
    for (size_t i = 0; i < rooms.size() && query.next(); ++i)
        rooms[i] = toInt(query.value(0));
    return rooms;
}

static QString cardRoomsSubquery()
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(M::room, M::table, validRowsBy(M::rom));
}

int CardLookup::CountCardLocks(int lockType, const QString &rom)
{
    // Counts the rooms of the given lock type among the card's valid rows. Values bind in text
    // order: the lock type, then the card number used by the subquery.
    return toInt(scalar(FDb,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 IN (%4)")
                            .arg(R::table, R::locktype, R::room, cardRoomsSubquery()),
                        {lockType, CardNumber::normalized(rom)}, 0));
}

int CardLookup::CountCardNetworkLocks(const QString &rom)
{
    // The only value bound is the card number, which the subquery uses.
    return toInt(scalar(FDb,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 IN (%4)")
                            .arg(R::table, NetworkLockRule::sqlCondition(), R::room, cardRoomsSubquery()),
                        {CardNumber::normalized(rom)}, 0));
}

int CardLookup::GetPacketType(const QString &rom, int packetId, bool validOnly)
{
    // A nonzero packet id wins over the card number. An unknown packet gives 0.
    if (packetId != 0)
        return toInt(
            scalar(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(PI::PacketType, PI::table, PI::packet_id),
                   {packetId}, 0));
    // With validOnly only the card's valid rows count. Otherwise any row with the number counts,
    // cancelled ones included, and the earliest by ID decides.
    const QString validity = validOnly ? QStringLiteral(" AND B.%1 = 0").arg(M::cardstatus) : QString();
    return toInt(
        scalar(FDb,
               QStringLiteral("SELECT A.%1 FROM %2 A JOIN %3 B ON A.%4 = B.%5 WHERE B.%6 = ?%7 "
                              "ORDER BY B.%8 LIMIT 1")
                   .arg(PI::PacketType, PI::table, M::table, PI::packet_id, M::district, M::rom, validity, M::ID),
               {CardNumber::normalized(rom)}, 0));
}

QString CardLookup::GetPacketTypeName(const QString &rom, int packetId, bool validOnly)
{
    // Only packet types 1 and 2 have names. Any other value, including 0 when nothing was found,
    // gives an empty string.
    switch (GetPacketType(rom, packetId, validOnly)) {
    case 1: return VelLang.GetValue(TextDistrictCard);
    case 2: return VelLang.GetValue(TextPacketCard);
    default: return QString();
    }
}

int CardLookup::GetGuestCardCount(int room)
{
    static const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = ?").arg(M::table, validRowsBy(M::room), M::cardtype);
    return toInt(scalar(FDb, sql, {room, ctGuest}, 0));
}

int CardLookup::GetExpiredGuestCardCount(int room, const QDateTime &now)
{
    // Uses the same minute-based limit as HasExpiredGuestCard, applied to every valid guest card
    // of the room.
    return toInt(scalar(FDb,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = ? AND %4 < ?")
                            .arg(M::table, validRowsBy(M::room), M::cardtype, M::endtime),
                        {room, ctGuest, minuteLimit(now, SqlDate::Compare::Less)}, 0));
}

QStringList CardLookup::GetOtherGuestCards(std::span<const int> rooms, const QString &exceptRom)
{
    // An empty list returns early, because "IN ()" is not valid SQL.
    if (rooms.empty())
        return {};
    QStringList marks;
    QVariantList values;
    for (int room : rooms) {
        marks << QStringLiteral("?");
        values << room;
    }
    // One placeholder per room, then the guest type, then the excluded number, matching the order
    // of the values list. DISTINCT lists a card once even when it opens several of the rooms.
    QSqlQuery query =
        run(FDb,
            QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 IN (%4) AND %5 = 0 AND %6 = ? AND %1 <> ?")
                .arg(M::rom, M::table, M::room, marks.join(u','), M::cardstatus, M::cardtype),
            values + QVariantList{int(ctGuest), CardNumber::normalized(exceptRom)});
    QStringList roms;
    while (query.next())
        roms << query.value(0).toString();
    return roms;
}

TGuestCardList CardLookup::LoadRoomGuestCards(int room)
{
    static const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                   .arg(guestCardColumns(), M::table, validRowsBy(M::room), M::ID);
    // Asked at every card of a room: read with the engine's own interface.
    SqlRowReader query(FDb, sql, {room});
    TGuestCardList cards;
    while (query.next()) {
        TGuestInfo card;
        // Positions follow guestCardColumns.
        card.RoomNo = query.toInt(0);
        card.StartTime = SqlDate::fromSql(query.value(1));
        card.EndTime = SqlDate::fromSql(query.value(2));
        card.Rom = query.text(3);
        card.CardHolder = query.text(4);
        card.guestid = query.text(5);
        card.Deadbolt = toBool(query.value(6));
        card.rOverride = toBool(query.value(7));
        card.rPasswordmode = toBool(query.value(8));
        card.Commondoors = query.text(9);
        card.GuestCourse = query.text(10);
        card.Picture = query.value(11).toByteArray();
        cards.append(card);
    }
    return cards;
}

bool CardLookup::RoomRecordExists(int room) { return RoomLookup(FDb).RoomExists(room); }

// Room 0 entries are empty slots and are skipped.
bool CardLookup::HasNetworkLockRoom(std::span<const int> rooms)
{
    RoomLookup lookup(FDb);
    for (int room : rooms)
        if (room != 0 && lookup.IsNetworkLockRoom(room))
            return true;
    return false;
}

bool CardLookup::HasOfflineLockRoom(std::span<const int> rooms)
{
    RoomLookup lookup(FDb);
    for (int room : rooms)
        if (room != 0 && lookup.GetRoomLockType(room) == NetworkLockRule::StandaloneLock)
            return true;
    return false;
}

namespace {

// A card's display record from a row of cardSelect(), read through Qt's
// driver or with the engine's own interface (both give the same values).
template <typename Row>
TGuestInfo cardOfRow(const Row &query)
{
    TGuestInfo card;
    card.RoomNo = toInt(query.value(cRoom));
    card.Rom = query.value(cRom).toString();
    card.CardType = toInt(query.value(cCardType));
    card.CardHolder = query.value(cHolder).toString();
    // A card of a room takes that room's building and floor; other cards
    // carry their own.
    const bool ofRoom = card.RoomNo != 0;
    // For example, a card of room 0 keeps its own row's building and floor, while a card of any
    // other room takes its room row's values, which are NULL when the room row is missing.
    card.Building = toInt(query.value(ofRoom ? cRoomBuilding : cBuilding));
    card.Floor = toInt(query.value(ofRoom ? cRoomFloor : cFloor));
    card.StartTime = SqlDate::fromSql(query.value(cStart));
    card.EndTime = SqlDate::fromSql(query.value(cEnd));
    card.Explain = query.value(cExplain).toString();
    card.rOverride = toBool(query.value(cOverride));
    card.rPasswordmode = toBool(query.value(cPassage));
    card.rDeadboltoverride = toBool(query.value(cDeadbolt));
    return card;
}

}

// The QSqlQuery form, which searchBySuffix uses.
TGuestInfo CardLookup::cardFromRow(const QSqlQuery &query) { return cardOfRow(query); }

std::optional<TGuestInfo> CardLookup::LoadCardInfo(std::span<const quint16> rom)
{
    return LoadCardInfo(CardNumber::RomToHex(rom));
}

std::optional<TGuestInfo> CardLookup::LoadCardInfo(const QString &rom)
{
    // Rows are ordered by ID. The first row gives the record, and each row adds its room's name.
    static const QString sql =
        cardSelect() + QStringLiteral("WHERE %1 ORDER BY A.%2").arg(validRowsBy(M::rom, QStringLiteral("A")), M::ID);
    // Asked at every card laid on the encoder: read with the engine's own interface.
    SqlRowReader query(FDb, sql, {CardNumber::normalized(rom)});
    if (!query.next())
        return std::nullopt;
    TGuestInfo card = cardOfRow(query);
    card.GuestCourse = query.value(cGuestCourse).toString();
    card.guestid = query.value(cGuestCode).toString();
    card.Commondoors = query.value(cCommonDoors).toString();
    card.timebegtable = SqlDate::timeFromSql(query.value(cTimeBegin));
    card.timeendtable = SqlDate::timeFromSql(query.value(cTimeEnd));
    card.Picture = query.value(cPicture).toByteArray();
    QStringList names;
    // This is a do-while because next() already stands on the first row. A row without a matching
    // room adds an empty name between the commas.
    do
        names << query.value(cRoomName).toString();
    while (query.next());
    card.RoomName = names.join(u',');
    return card;
}

TCardSearchResult CardLookup::searchBySuffix(const QString &suffix)
{
    TCardSearchResult result;
    const QString ending = CardNumber::normalized(suffix);
    // A number that is empty after normalizing returns the default result with no candidates.
    if (ending.isEmpty())
        return result;
    // An end as long as the indexed one is found through that index, not by
    // reading every issued card; it means the same as the pattern.
    const bool indexedEnd = ending.size() == Db::kIndexedCardEnd;
    const QString match = indexedEnd ? Db::upperEndKey(QStringLiteral("A.") + M::rom, Db::kIndexedCardEnd) + " = ?"
                                     : QStringLiteral("A.%1 LIKE ? ESCAPE '\\'").arg(M::rom);
    QSqlQuery query =
        run(FDb, cardSelect() + QStringLiteral("WHERE %1 AND A.%2 = 0 ORDER BY A.%3").arg(match, M::cardstatus, M::ID),
            {indexedEnd ? ending : QStringLiteral("%") + Sql::escapeLike(ending)});
    while (query.next()) {
        const QString number = query.value(cRom).toString();
        // The card comes from the first row, the lowest ID.
        if (result.candidates.isEmpty())
            result.card = cardFromRow(query);
        if (!result.candidates.contains(number))
            result.candidates << number;
    }
    // One distinct number gives Found, with candidates cleared. Several give Ambiguous, with the
    // card reset and each number listed once. None leaves the status at its default.
    if (result.candidates.size() == 1) {
        result.status = TCardSearchResult::Found;
        result.candidates.clear();
    } else if (result.candidates.size() > 1) {
        result.status = TCardSearchResult::Ambiguous;
        result.card = TGuestInfo();
    }
    return result;
}

TCardSearchResult CardLookup::FindCardByNumber(const QString &cardNo) { return searchBySuffix(cardNo); }

TCardSearchResult CardLookup::LookupReportedCard(const QString &cardNo)
{
    // The first two characters of the reported number are dropped before the ending search.
    TCardSearchResult result = searchBySuffix(cardNo.mid(2));
    if (result.status == TCardSearchResult::Found) {
        // A reported card carries the row's own building and floor.
        QSqlQuery query = run(FDb,
                              QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %5 LIMIT 1")
                                  .arg(M::building, M::floor, M::table, validRowsBy(M::rom), M::ID),
                              {result.card.Rom});
        if (query.next()) {
            result.card.Building = toInt(query.value(0));
            result.card.Floor = toInt(query.value(1));
        }
    }
    return result;
}

TCardQuotaCheck CardLookup::CheckGuestCardLimit(std::span<const int> rooms)
{
    // Values bind as the guest type, the copy explain and the room. Rows marked as copies are not
    // counted, while rows with a NULL explain are.
    static const QString sql =
        QStringLiteral("SELECT T.%1, T.%2, T.%3, (SELECT COUNT(*) FROM %4 C WHERE C.%5 = R.%6 AND C.%7 = 0 "
                       "AND C.%8 = ? AND (C.%12 IS NULL OR C.%12 <> ?)) FROM %9 R LEFT JOIN %10 T ON T.%3 = R.%11 "
                       "WHERE R.%6 = ?")
            .arg(T::Limit, T::cardqty, T::ID, M::table, M::room, R::room, M::cardstatus, M::cardtype, R::table)
            .arg(T::table, R::roomtype, M::explain);
    for (int room : rooms) {
        if (room == 0)
            continue;
        QSqlQuery query = run(FDb, sql, {ctGuest, CardCopyExplain, room});
        // A room without a room row stops the check as UnknownRoom.
        if (!query.next())
            return {TCardQuotaCheck::UnknownRoom, room, 0};
        const int cardCount = toInt(query.value(3));
        // Without a room type there is no quota to hold the room to.
        if (query.value(2).isNull())
            return {TCardQuotaCheck::NoRoomType, room, cardCount};
        // NULL settings take the column defaults: no limit; one card.
        const bool unlimited = toBool(query.value(0), true);
        const int quota = toInt(query.value(1), 1);
        // For example, a quota of 2 with 2 valid guest cards gives QuotaReached, while an
        // unlimited type passes at any count.
        if (!unlimited && quota <= cardCount)
            return {TCardQuotaCheck::QuotaReached, room, cardCount};
    }
    // Room 0 entries are skipped. When every room passes, the default result comes back.
    return {};
}

int CardLookup::GetFailSafeCardCount(int room)
{
    return toInt(scalar(FDb,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 = ?")
                            .arg(M::table, validRowsBy(M::room), M::cardtype),
                        {room, ctFailSafe}, 0));
}

bool CardLookup::HasNewFailSafeCards()
{
    // The latest start time among valid loss rows carrying the fail-safe explain.
    const QVariant lastCancel = scalar(FDb,
                                       QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 AND %4 = ?")
                                           .arg(M::starttime, M::table, validRowsBy(M::cardtype), M::explain),
                                       {ctLoss, FailSafeLossExplain}, QVariant());
    const QDateTime flag = SqlDate::fromSql(lastCancel);
    // Without such a row, any valid fail-safe card counts as new.
    if (!flag.isValid())
        return exists(FDb, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(M::table, validRowsBy(M::cardtype)),
                      {ctFailSafe});
    // Cards count as new from the lower bound ("from") of the range after that time.
    const auto madeAfter = SqlDate::dateDiffRange(SqlDate::Unit::Minutes, flag, SqlDate::Compare::Greater);
    return exists(FDb,
                  QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 >= ?")
                      .arg(M::table, validRowsBy(M::cardtype), M::starttime),
                  {ctFailSafe, SqlDate::toSql(*madeAfter.from)});
}

int CardLookup::GetFailSafeCardDaysLeft(const QDateTime &now)
{
    // A valid fail-safe card ending at or before now's minute gives -1.
    const bool expired = exists(FDb,
                                QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 < ?")
                                    .arg(M::table, validRowsBy(M::cardtype), M::endtime),
                                {ctFailSafe, minuteLimit(now, SqlDate::Compare::LessOrEqual)});
    if (expired)
        return -1;
    // Looks for the earliest fail-safe end after now and before FailSafeDaysAhead days later.
    const auto later = SqlDate::dateDiffRange(SqlDate::Unit::Minutes, now, SqlDate::Compare::Greater);
    const QVariant firstEnd = scalar(FDb,
                                     QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 AND %1 >= ? AND %1 < ?")
                                         .arg(M::endtime, M::table, validRowsBy(M::cardtype)),
                                     {ctFailSafe, SqlDate::toSql(*later.from),
                                      minuteLimit(now.addDays(FailSafeDaysAhead), SqlDate::Compare::Less)},
                                     QVariant());
    const QDateTime end = SqlDate::fromSql(firstEnd);
    // -2 when no end falls in that window.
    if (!end.isValid())
        return -2;
    // Part days round up: an end 36 hours ahead gives 129600 / 86400 = 1, plus 1, so 2. An end
    // exactly 24 hours ahead also gives 2.
    return int(now.secsTo(end) / 86400) + 1;
}

bool CardLookup::IsCardValidForSwitch(const QString &switchMac, const QString &rom, const QDateTime &now)
{
    const QString number = CardNumber::normalized(rom);
    // A number with no hexadecimal digits, or only zeros, is refused before any query runs.
    if (hexValue(number) == 0)
        return false;
    QSqlQuery first = run(FDb,
                          QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %5 LIMIT 1")
                              .arg(M::cardtype, M::endtime, M::table, validRowsBy(M::rom), M::ID),
                          {number});
    if (!first.next())
        return false;
    static const QList<int> houseWideTypes{3, 5, 6, 8, 9, 10};
    // Cards whose earliest valid row has one of these types pass at any switch until that row's
    // end time.
    if (houseWideTypes.contains(toInt(first.value(0))) && now < SqlDate::fromSql(first.value(1)))
        return true;
    const QString mac = switchMac.trimmed();
    // Every other card needs a switch MAC.
    if (mac.isEmpty())
        return false;
    // Passes when a valid row of the number has not ended and its room is one of the rooms
    // recorded with this switch MAC.
    return exists(FDb,
                  QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 > ? AND %4 IN (SELECT %5 FROM %6 WHERE %7 = ?)")
                      .arg(M::table, validRowsBy(M::rom), M::endtime, M::room, R::room, R::table, R::switchmac),
                  {number, SqlDate::toSql(now), mac});
}

QString CardLookup::RoomListToNames(std::span<const quint16> roomWords, bool roomExtension)
{
    // Indexes past the end of the span read as 0.
    auto word = [&](size_t i) { return i < roomWords.size() ? roomWords[i] : quint16(0); };
    QList<size_t> indexes;
    // For example, with the extension on and word 16 zero, slots 0 to 7 are read. With word 16
    // nonzero, slots 0 to 3 and 16 to 83 are read.
    const size_t firstBlock = (word(16) > 0 || !roomExtension) ? 4 : 8;
    for (size_t i = 0; i < firstBlock; ++i)
        indexes << i;
    if (word(16) > 0)
        for (size_t i = 16; i <= 83; ++i)
            indexes << i;
    RoomLookup lookup(FDb);
    QString names;
    for (size_t i : indexes)
        if (word(i) != 0)
            names += u',' + lookup.GetRoomStrById(word(i));
    // mid(1) drops the leading comma. When every slot is 0 the result is empty.
    return names.mid(1);
}
