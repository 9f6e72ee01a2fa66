#pragma once

#include "hotel/GroupRights.h"
#include "records/PersonnelOutcome.h"
#include "records/PersonnelRights.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>

struct TPermissionGroup {
    int ID = 0;
    QString groupname;
    QString explain;
};

// The permission groups (`groups`) with their rights and room limits
// (`OperatorRoomLimit`), as the group editor reads and stores them. Every
// change is checked first against the TPersonnelRights of the operator
// logged on at that moment. Reading failures raise DbError; storing reports
// through TPersonnelOutcome.
class PermissionGroupService {
public:
    // networkLock: whether the network-lock right is offered (NetWorkLock = 1).
    PermissionGroupService(QSqlDatabase db, bool networkLock);

    // The logged-on operator's rights, read now (TPersonnelRights::loggedOn).
    TPersonnelRights rights() const { return TPersonnelRights::loggedOn(FDb); }
    // The rights the editor lists, in order (entry i named by SystemMenu i).
    const QList<TGroupRight> &offeredRights() const { return FOffered; }

    QList<TPermissionGroup> groups() const;

    // The group's ticks, one per offered right; every right for the
    // administrator group.
    QList<bool> groupRights(int groupId) const;
    // Every room of the hotel, in room order.
    QList<int> rooms() const;
    // The rooms the group may work on: those with exactly one row (every room
    // for the administrator group).
    QSet<int> limitedRooms(int groupId) const;

    // What the editor may tick that is not ticked yet: the rights he holds
    // (one per offered right) and the rooms of his own group (none: every
    // room, for an administrator). A tick may always be taken away.
    QList<bool> grantableRights() const;
    std::optional<QSet<int>> grantableRooms() const;

    // A new group; newId receives its ID.
    TPersonnelOutcome addGroup(const QString &name, const QString &explain, int *newId = nullptr);
    TPersonnelOutcome renameGroup(int groupId, const QString &name, const QString &explain);
    // ticks: one per offered right; a right not offered keeps its value. A
    // right the group lacks is added only when the editor holds it.
    TPersonnelOutcome storeRights(int groupId, const QList<bool> &ticks);
    // Replaces the group's rooms in one transaction. A room the group lacks
    // is added only when the editor's own group may work on it.
    TPersonnelOutcome storeRoomLimits(int groupId, const QList<int> &rooms);
    // Refused while an operator is in the group; its room limits go with it.
    TPersonnelOutcome deleteGroup(int groupId);

private:
    QSqlDatabase FDb;
    QList<TGroupRight> FOffered;
};
