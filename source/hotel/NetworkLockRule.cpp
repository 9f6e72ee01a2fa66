/*
 * Applies the network-lock rule to one room's values, and also expresses it as an SQL condition,
 * so code checks and queries agree on lock types and on a blank device code.
 */
#include "hotel/NetworkLockRule.h"

#include "core/DbSchema.h"

namespace NetworkLockRule {

bool isNetworkLock(int lockType, const QString &mac)
{
    return (lockType == TcpIpLock || lockType == Rs485Lock) && !mac.trimmed().isEmpty();
}

QString sqlCondition(const QString &alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    const QString lockType = p + Db::RoomInfo::locktype;
    const QString mac = p + Db::RoomInfo::mac;
    // %4 appears twice, so both the NULL test and the trimmed-empty test use the same qualified
    // mac column.
    return QStringLiteral("(%1 IN (%2, %3) AND %4 IS NOT NULL AND TRIM(%4) <> '')")
        .arg(lockType, QString::number(TcpIpLock), QString::number(Rs485Lock), mac);
}

}
