#include "records/OldDataClearing.h"

#include "hotel/CardType.h"
#include "hotel/GroupRights.h"
#include "hotel/Occupancy.h"
#include "hotel/ServiceRights.h"
#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"

#include <QSqlQuery>

using namespace Sql;
using namespace Db::Tables;

namespace {

constexpr int CardCancelled = 1;   // cardstatus of a card no longer valid

// One table's condition: its rows up to the cut-off, in the state that may go.
struct ClearedRows {
    Db::Name table;
    QString condition;
    QVariantList values;
};

int apply(const QSqlDatabase &db, const ClearedRows &rows, bool remove)
{
    if (!remove)
        return toInt(scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(rows.table, rows.condition),
                            rows.values, 0));
    QSqlQuery query = run(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(rows.table, rows.condition), rows.values);
    return query.numRowsAffected();
}

}

bool OldDataClearing::mayClear(int groupId) { return MayClearOldData(groupId); }

TOldDataCounts OldDataClearing::run(const TOldDataChoice &choice, bool remove) const
{
    // Everything before the midnight after the cut-off day.
    const QVariant before = SqlDate::toSql(choice.upTo.addDays(1).startOfDay());
    TOldDataCounts counts;
    if (choice.stays)
        counts.stays = apply(FDb,
                             {G::table,
                              QStringLiteral("%1 AND (%2 < ? OR %3 < ?)")
                                  .arg(Occupancy::closedStayCondition(), G::guestleaveTime, G::leavetime),
                              {before, before}},
                             remove);
    // A card still valid keeps its cancelled rows: a packet card's rows
    // name its rooms, and a rewrite that failed gives the card its earlier
    // rows back.
    if (choice.issuedCards)
        counts.issuedCards = apply(FDb,
                                   {M::table,
                                    QStringLiteral("%1 = ? AND %2 < ? AND %3 NOT IN "
                                                   "(SELECT V.%3 FROM %4 V WHERE V.%1 = 0 AND V.%3 IS NOT NULL)")
                                        .arg(M::cardstatus, M::inputtime, M::rom, M::table),
                                    {CardCancelled, before}},
                                   remove);
    if (choice.doorRecords)
        counts.doorRecords = apply(FDb, {O::table, QStringLiteral("%1 < ?").arg(O::opentime), {before}}, remove);
    return counts;
}

TOldDataCounts OldDataClearing::count(const TOldDataChoice &choice) const { return run(choice, false); }

TOldDataCounts OldDataClearing::clear(const TOldDataChoice &choice)
{
    EnsureServiceRight(FDb, TService::OldDataClearing);
    Transaction transaction(FDb);
    const TOldDataCounts counts = run(choice, true);
    transaction.commit();
    return counts;
}
