/*
 * Builds the search of issued-card records. CardTypeChoices fills the card-type picker from the
 * database and adds the packet choices and "all". Statement turns a filter into SQL with ?
 * placeholders; the bound values are appended in the same order as the placeholders.
 * TCardRecordModel runs that statement and keeps the connection, because its first column is
 * worked out per row, and packet cards need a further lookup for that.
 */
#include "records/CardRecordQuery.h"

#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>

using namespace Db::Tables;

namespace {

// The values matched against the packet table's PacketType column for the staff and guest packet
// choices.
constexpr int StaffPacketKind = 1;
constexpr int GuestPacketKind = 2;

}

namespace CardRecordQuery {

QList<TCardTypeChoice> CardTypeChoices(const QSqlDatabase &db)
{
    QList<TCardTypeChoice> choices;
    QSqlQuery query = Sql::run(db, QStringLiteral("SELECT %1, %2 FROM %3").arg(C::c_title, C::ID, C::table));
    while (query.next()) {
        const QString title = query.value(0).toString();
        const int id = Sql::toInt(query.value(1));
        // The district type is left out because the two packet choices below stand for it; titles
        // are compared without regard to case.
        if (id == ctDistrict || title.compare(u"AUTHORIZED CARD", Qt::CaseInsensitive) == 0
            || title.compare(u"CARD", Qt::CaseInsensitive) == 0)
            continue;
        choices << TCardTypeChoice{TCardTypeChoice::CardType, id, title};
    }
    // Both packet choices carry ctDistrict and differ only by kind; "all" carries id 0, which
    // Statement never uses.
    choices << TCardTypeChoice{TCardTypeChoice::StaffPacket, ctDistrict, VelLang.GetValue(TextDistrictCard)}
            << TCardTypeChoice{TCardTypeChoice::GuestPacket, ctDistrict, VelLang.GetValue(TextPacketCard)}
            << TCardTypeChoice{TCardTypeChoice::AllTypes, 0, VelLang.GetValue(TextAll)};
    return choices;
}

TBoundSql Statement(const TCardRecordFilter &filter)
{
    TBoundSql bound;
    // CardTypeString comes first because the model replaces column 0 with its own card-type text.
    bound.sql = QStringLiteral("SELECT C.%1 AS CardTypeString, M.%2, M.%3, M.%4, M.%5, RI.%6, M.%7, M.%8, M.%9, ")
                    .arg(C::c_title, M::rom, M::holder, M::makeuser, M::room, R::room_str, M::inputtime, M::starttime,
                         M::endtime)
                + QStringLiteral("M.%1, M.%2, M.%3, M.%4, M.%5, M.%6, M.%7 ")
                      .arg(M::explain, M::cardtype, M::district, M::building, M::floor, M::enoverride, M::GuestCode)
                + QStringLiteral("FROM %1 M LEFT JOIN %2 C ON M.%3 = C.%4 LEFT JOIN %5 RI ON M.%6 = RI.%7 ")
                      .arg(M::table, C::table, M::cardtype, C::ID, R::table, M::room, R::room);
    // Whole days: from the first day's midnight up to the midnight after the last.
    bound.sql += QStringLiteral("WHERE M.%1 >= ? AND M.%1 < ?").arg(M::inputtime);
    // A range whose first and last day are the same covers that one day: on or after its midnight
    // and before the next midnight.
    bound.values << SqlDate::toSql(filter.from.startOfDay()) << SqlDate::toSql(filter.to.addDays(1).startOfDay());

    // Staff-only ignores the chosen type; it only rules out guest cards further down.
    switch (filter.staffOnly ? TCardTypeChoice::AllTypes : filter.type.kind) {
    case TCardTypeChoice::CardType:
        bound.sql += QStringLiteral(" AND M.%1 = ?").arg(M::cardtype);
        bound.values << filter.type.cardType;
        break;
    case TCardTypeChoice::StaffPacket:
    case TCardTypeChoice::GuestPacket:
        // A packet card must have the district type, and its district must be a packet of the
        // chosen kind; the two values follow that placeholder order.
        bound.sql += QStringLiteral(" AND M.%1 = ? AND M.%2 IN (SELECT P.%3 FROM %4 P WHERE P.%5 = ?)")
                         .arg(M::cardtype, M::district, PI::packet_id, PI::table, PI::PacketType);
        bound.values << int(ctDistrict)
                     << (filter.type.kind == TCardTypeChoice::StaffPacket ? StaffPacketKind : GuestPacketKind);
        break;
    case TCardTypeChoice::AllTypes: break;
    }
    if (filter.staffOnly) {
        bound.sql += QStringLiteral(" AND M.%1 <> ?").arg(M::cardtype);
        bound.values << int(ctGuest);
    }
    if (filter.room) {
        // A room filter that is present but blank matches cards with no room. A number that parses
        // compares for equality. Anything else adds no condition and only sets matchesNothing.
        if (filter.room->trimmed().isEmpty()) {
            bound.sql += QStringLiteral(" AND M.%1 IS NULL").arg(M::room);
        } else if (const std::optional<qint64> room = RoomNumberFilter(*filter.room)) {
            bound.sql += QStringLiteral(" AND M.%1 = ?").arg(M::room);
            bound.values << *room;
        } else {
            bound.matchesNothing = true;
        }
    }
    if (filter.guestCode) {
        bound.sql += QStringLiteral(" AND M.%1 = ?").arg(M::GuestCode);
        bound.values << Sql::checkTypedFilter(*filter.guestCode, M::table, M::GuestCode);
    }
    if (filter.cardNo) {
        bound.sql += QStringLiteral(" AND M.%1 = ?").arg(M::rom);
        // The card number is trimmed and checked, then normalized, so it compares in the form the
        // rom column holds.
        bound.values << CardNumber::normalized(Sql::checkTypedFilter(filter.cardNo->trimmed(), M::table, M::rom));
    }
    // The ID orders records that share an input time, so the result order stays the same each
    // time.
    bound.sql += QStringLiteral(" ORDER BY M.%1, M.%2").arg(M::inputtime, M::ID);
    return bound;
}

}

void TCardRecordModel::setFilter(const QSqlDatabase &db, const TCardRecordFilter &filter)
{
    FDb = db;
    // The connection is kept for the packet-name lookups in cardTypeText.
    runQuery(db, CardRecordQuery::Statement(filter));
}

QString TCardRecordModel::rom(int row) const { return value(row, Db::fieldName(M::rom)).toString(); }

QVariant TCardRecordModel::shownValue(const TRowValues &row, int column) const
{
    if (column == 0)
        return cardTypeText(row);
    return TRecordQueryModel::shownValue(row, column);
}

QString TCardRecordModel::cardTypeText(const TRowValues &row) const
{
    // Asked once for every row an export writes: the names are made once.
    static const QString cardTypeName = Db::fieldName(M::cardtype);
    static const QString districtName = Db::fieldName(M::district);
    static const QString romName = Db::fieldName(M::rom);
    // A missing or unreadable type becomes -1, which matches no case below, so the joined title is
    // used.
    const int type = Sql::toInt(row.value(column(cardTypeName)), -1);
    const int district = Sql::toInt(row.value(column(districtName)));
    // Packet cards are named from the packet lookup by card number and district. Lost cards of the
    // close-open district get a fixed text. All other cards show the card-type title from the
    // join.
    if (type == ctDistrict) {
        CardLookup cards(FDb);
        return cards.GetPacketTypeName(row.value(column(romName)).toString(), district, false);
    }
    if (type == ctLoss && district == ltCloseOpenCard)
        return VelLang.GetValue(TextCloseOpenCard);
    return row.value(column(QStringLiteral("CardTypeString"))).toString();
}
