/*
 * Re-runs or drops pending network-lock card operations. Waiting rows are grouped by card, room
 * and lock address, and only each group's latest row counts. Older rows in a group are closed as
 * superseded. Deletes are sent before adds, and an add is sent only if it is still valid; the
 * result lists which row ids were sent, rejected or superseded.
 */
#include "cards/WaitingCardOperations.h"

#include "cards/Lock.h"
#include "hotel/CardType.h"
#include "hotel/ServiceRights.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/SqlStatements.h"

#include <QHash>

namespace {

// A card on a lock: the key of a waiting row.
QString keyOf(const TGuestInfo &info)
{
    // ROM and MAC are trimmed and the MAC upper-cased, so " ab12 " and "AB12" name the same lock.
    return info.Rom.trimmed() + u'|' + QString::number(info.RoomNo) + u'|' + info.Mac.trimmed().toUpper();
}

}

WaitingCardOperations::WaitingCardOperations(const QSqlDatabase &db, INetworkCommands &network)
    : TFollowedCommands(network), FDb(db)
{
}

void WaitingCardOperations::Drop(const QList<int> &ids)
{
    EnsureServiceRight(FDb, TService::WaitingCardOperations);
    FinishWaitMakeCard(FDb, ids);
}

QString WaitingCardOperations::KindTitle(const TGuestInfo &operation, const QSqlDatabase &db)
{
    // Staff-right operations have no card-type title of their own.
    if (operation.CardType == StaffRightCardType)
        return VelLang.GetValue(TextStaffRightKind);
    return GetCardTypeTitle(operation.CardType, db);
}

TWaitingRerun WaitingCardOperations::Rerun(const QList<int> &ids)
{
    EnsureServiceRight(FDb, TService::WaitingCardOperations);
    TWaitingRerun rerun;
    // The latest open row of each card and lock decides; rows are read in
    // the order they were written.
    QHash<QString, TWaitingCardOperation> latest;
    QStringList order;
    for (const TWaitingCardOperation &row : LoadWaitingOperations(FDb, ids)) {
        const QString key = keyOf(row.info);
        // A later row for the same key replaces the earlier one, and the earlier id is marked
        // superseded; order keeps the first-seen position.
        if (latest.contains(key))
            rerun.superseded << latest.value(key).id;
        else
            order << key;
        latest.insert(key, row);
    }
    if (!rerun.superseded.isEmpty())
        FinishWaitMakeCard(FDb, rerun.superseded);

    TTCPIPLockInfos adds, deletes;
    QList<int> addIds, deleteIds;
    for (const QString &key : std::as_const(order)) {
        const TWaitingCardOperation &row = latest[key];
        if (row.info.cardstatus == WaitingCardStatus::Delete) {
            deletes << WaitingDeviceOf(row.info);
            deleteIds << row.id;
        } else if (WaitingAddStillValid(FDb, row.info)) {
            adds << WaitingDeviceOf(row.info);
            addIds << row.id;
        } else {
            // Adds that are no longer valid are only reported here; their rows are left open.
            rerun.notValid << row.id;
        }
    }
    if (!deletes.isEmpty()) {
        // Ids count as sent only when their batch was accepted; a failed batch sets notSent and
        // its ids appear nowhere.
        if (FFollower.send(CmdDeleteUser, deletes))
            rerun.sent << deleteIds;
        else
            rerun.notSent = true;
    }
    if (!adds.isEmpty()) {
        if (FFollower.send(CmdAdderUser, adds))
            rerun.sent << addIds;
        else
            rerun.notSent = true;
    }
    return rerun;
}
