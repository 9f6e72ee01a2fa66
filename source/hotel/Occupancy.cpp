/*
 * Builds SQL fragments for open, closed and unclosed stays and open bookings from the one
 * enoverride flag, and asks the database whether a room has an open stay. Flag values enter the
 * text as numbers taken from the constants.
 */
#include "hotel/Occupancy.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"

using namespace Db::Tables;

namespace Occupancy {

namespace {

QString qualified(const QString &alias, const QString &column)
{
    return alias.isEmpty() ? column : alias + QLatin1Char('.') + column;
}

QString openFlag(const QString &alias, const QString &column)
{
    return QStringLiteral("%1 = %2").arg(qualified(alias, column), QString::number(OpenStay));
}

}

bool hasOpenStay(const QSqlDatabase &db, int room)
{
    // SELECT 1 gives a valid value only when a matching row exists; the invalid default means
    // none.
    return Sql::scalar(db,
                       QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 LIMIT 1")
                           .arg(G::table, G::room, openStayCondition()),
                       {room}, QVariant())
        .isValid();
}

QString openStayCondition(const QString &alias) { return openFlag(alias, G::enoverride); }

QString closedStayCondition(const QString &alias)
{
    return QStringLiteral("%1 = %2").arg(qualified(alias, G::enoverride), QString::number(ClosedStay));
}

QString closeStayAssignment() { return closedStayCondition(); }

QString unclosedStayCondition(const QString &alias)
{
    // Rows with a NULL flag count as unclosed, so a check-out closes them, though
    // openStayCondition never selects them.
    return QStringLiteral("(%1 OR %2 IS NULL)").arg(openStayCondition(alias), qualified(alias, G::enoverride));
}

QString openStayCountSql(const QString &roomColumn)
{
    // An alias of its own, so it never captures one of the outer statement.
    const QString alias = QStringLiteral("OSX");
    return QStringLiteral("(SELECT COUNT(*) FROM %1 %2 WHERE %2.%3 = %4 AND %5)")
        .arg(G::table, alias, G::room, roomColumn, openStayCondition(alias));
}

QString openBookingCondition(const QString &alias) { return openFlag(alias, GC::enoverride); }

}
