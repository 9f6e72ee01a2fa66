/*
 * Builds the statistics queries over issued guest cards from shared condition builders, each of
 * which returns a SQL fragment and appends its bound values to a list. Fragments must be joined
 * into the statement in the same order their values were appended, because the placeholders are
 * positional. CurrentOccupancy and PeriodOccupancy run their statement and read fixed columns into
 * rows. RoomTypeGuests, Ranking, RankingStays and GuestStays only return the statement with its
 * values, for a model to run.
 */
#include "records/Statistics.h"

#include "hotel/CardType.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

#include <QSqlQuery>

using namespace Sql;
using namespace Db::Tables;

namespace {

// guestCards compares the status column with 0 for guests in the house and with 1 for guests who
// left.
constexpr int ValidCard = 0;
constexpr int CancelledCard = 1;
const QString NoHolder = QStringLiteral("empty");

// The guest cards of a state, as a condition on MC with its values.
QString guestCards(TGuestState state, QVariantList &values)
{
    QString condition = QStringLiteral("MC.%1 = ?").arg(M::cardtype);
    values << int(ctGuest);
    // All adds no status condition, so valid and cancelled guest cards both count, and only the
    // card type is bound.
    if (state != TGuestState::All) {
        condition += QStringLiteral(" AND MC.%1 = ?").arg(M::cardstatus);
        values << (state == TGuestState::InHouse ? ValidCard : CancelledCard);
    }
    return condition;
}

// Stays that began on the days from..to: [first midnight, midnight after the last).
QString period(const QDate &from, const QDate &to, QVariantList &values)
{
    // The upper bound is the midnight after to and is exclusive, so from equal to to covers
    // exactly that one day; a from after to gives an empty range.
    values << SqlDate::toSql(from.startOfDay()) << SqlDate::toSql(to.addDays(1).startOfDay());
    return QStringLiteral("MC.%1 >= ? AND MC.%1 < ?").arg(M::starttime);
}

// The holders of guest cards: all but the placeholder, or those whose name contains `name`.
QString holders(const QString &name, QVariantList &values)
{
    values << int(ctGuest);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        values << NoHolder;
        return QStringLiteral("MC.%1 = ? AND MC.%2 <> ?").arg(M::cardtype, M::holder);
    }
    // The text is wrapped in % on both sides so it matches anywhere in the holder; UPPER on both
    // sides ignores case, and the condition names backslash as the LIKE escape character.
    values << QStringLiteral("%") + escapeLike(checkTypedFilter(trimmed, M::table, M::holder)) + QStringLiteral("%");
    return QStringLiteral("MC.%1 = ? AND UPPER(MC.%2) LIKE UPPER(?) ESCAPE '\\'").arg(M::cardtype, M::holder);
}

}

namespace Statistics {

// Inner joins keep only room types with at least one valid guest card, while the correlated
// subquery counts every room of the type whether or not it has cards.
QList<TRoomTypeOccupancy> CurrentOccupancy(const QSqlDatabase &db)
{
    QVariantList values;
    const QString cards = guestCards(TGuestState::InHouse, values);
    // Occupied rooms beside the total of rooms: a room whose guests hold two
    // keys is one occupied room.
    const QString sql =
        QStringLiteral(
            "SELECT T.%1, T.%2, T.%3, (SELECT COUNT(*) FROM %4 RR WHERE RR.%5 = T.%1), COUNT(DISTINCT MC.%6) ")
            .arg(T::ID, T::title, T::logogram, R::table, R::roomtype, M::room)
        + QStringLiteral("FROM %1 MC JOIN %2 RI ON MC.%3 = RI.%4 JOIN %5 T ON RI.%6 = T.%7 WHERE ")
              .arg(M::table, R::table, M::room, R::room, T::table, R::roomtype, T::ID)
        + cards + QStringLiteral(" GROUP BY T.%1, T.%2, T.%3 ORDER BY T.%1").arg(T::ID, T::title, T::logogram);
    // Columns are read by position in SELECT order: id, title, logogram, total rooms, occupied
    // rooms.
    QSqlQuery query = run(db, sql, values);
    QList<TRoomTypeOccupancy> rows;
    while (query.next())
        rows << TRoomTypeOccupancy{toInt(query.value(0)), query.value(1).toString(), query.value(2).toString(),
                                   toInt(query.value(3)), toInt(query.value(4))};
    return rows;
}

// Counting through a LEFT JOIN keeps every room type, with 0 where no card began in the period,
// because COUNT skips the NULLs of unmatched types.
QList<TRoomTypeCount> PeriodOccupancy(const QSqlDatabase &db, const QDate &from, const QDate &to, TGuestState state)
{
    QVariantList values;
    const QString cards = guestCards(state, values);
    const QString days = period(from, to, values);
    const QString sql =
        QStringLiteral("SELECT T.%1, T.%2, T.%3, COUNT(C.%4) FROM %5 T LEFT JOIN (SELECT RI.%6, MC.%7 FROM %8 MC ")
            .arg(T::ID, T::title, T::logogram, M::ID, T::table, R::roomtype, M::ID, M::table)
        + QStringLiteral("JOIN %1 RI ON MC.%2 = RI.%3 WHERE ").arg(R::table, M::room, R::room) + cards
        + QStringLiteral(" AND ") + days
        + QStringLiteral(") C ON C.%1 = T.%2 GROUP BY T.%2, T.%3, T.%4 ORDER BY T.%2")
              .arg(R::roomtype, T::ID, T::title, T::logogram);
    QSqlQuery query = run(db, sql, values);
    QList<TRoomTypeCount> rows;
    while (query.next())
        rows << TRoomTypeCount{toInt(query.value(0)), query.value(1).toString(), query.value(2).toString(),
                               toInt(query.value(3))};
    return rows;
}

// The query is not run here; its values are the card type, the optional status, the two day
// bounds, then roomType, in placeholder order.
TBoundSql RoomTypeGuests(int roomType, const QDate &from, const QDate &to, TGuestState state)
{
    TBoundSql bound;
    const QString cards = guestCards(state, bound.values);
    const QString days = period(from, to, bound.values);
    bound.values << roomType;
    bound.sql =
        QStringLiteral("SELECT MC.%1, MC.%2, MC.%3, RI.%4, MC.%5, MC.%6, MC.%7, MC.%8 FROM %9 MC ")
            .arg(M::holder, M::rom, M::room, R::room_str, M::starttime, M::endtime, M::GuestCode, M::makeuser, M::table)
        + QStringLiteral("JOIN %1 RI ON MC.%2 = RI.%3 WHERE ").arg(R::table, M::room, R::room) + cards
        + QStringLiteral(" AND ") + days
        + QStringLiteral(" AND RI.%1 = ? ORDER BY MC.%2, MC.%3").arg(R::roomtype, M::starttime, M::room);
    return bound;
}

// Equal counts are ordered by holder, so ties list in a fixed order.
TBoundSql Ranking(const QString &name)
{
    TBoundSql bound;
    bound.sql = QStringLiteral("SELECT MC.%1, COUNT(*) AS holdercount FROM %2 MC WHERE ").arg(M::holder, M::table)
                + holders(name, bound.values)
                + QStringLiteral(" GROUP BY MC.%1 ORDER BY COUNT(*) DESC, MC.%1").arg(M::holder);
    return bound;
}

// The LEFT JOIN keeps stays whose room has no room row, giving them a null room_str.
TBoundSql RankingStays(const QString &name)
{
    TBoundSql bound;
    bound.sql =
        QStringLiteral(
            "SELECT MC.%1, MC.%2, MC.%3, RI.%4, MC.%5, MC.%6 FROM %7 MC LEFT JOIN %8 RI ON MC.%3 = RI.%9 WHERE ")
            .arg(M::holder, M::GuestCode, M::room, R::room_str, M::starttime, M::endtime, M::table, R::table, R::room)
        + holders(name, bound.values) + QStringLiteral(" ORDER BY MC.%1, MC.%2").arg(M::holder, M::starttime);
    return bound;
}

// The holder is matched exactly, not as a pattern; DISTINCT drops rows that are equal in all six
// columns.
TBoundSql GuestStays(const QString &holder)
{
    return {QStringLiteral(
                "SELECT DISTINCT MC.%1, RI.%2, MC.%3, MC.%4, MC.%5, MC.%6 FROM %7 MC LEFT JOIN %8 RI ON MC.%1 = RI.%9 ")
                    .arg(M::room, R::room_str, M::rom, M::starttime, M::endtime, M::holder, M::table, R::table, R::room)
                + QStringLiteral("WHERE MC.%1 = ? ORDER BY MC.%2").arg(M::holder, M::starttime),
            {holder}};
}

}
