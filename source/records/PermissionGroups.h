#pragma once

#include "core/GroupRights.h"
#include "records/PersonnelOutcome.h"
#include "records/PersonnelRights.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

struct TPermissionGroup {
    int ID = 0;
    QString groupname;
    QString explain;
};

// The permission groups (`groups`) with their rights and room limits
// (`OperatorRoomLimit`), as the group editor reads and stores them. Every
// change is checked against the editing operator's TPersonnelRights first.
// Reading failures raise LookupSupport::DbError; storing reports through
// TPersonnelOutcome.
class PermissionGroupService {
public:
    // networkLock: whether the network-lock right is offered (NetWorkLock = 1).
    PermissionGroupService(QSqlDatabase db, TPersonnelRights rights, bool networkLock);

    const TPersonnelRights &rights() const { return FRights; }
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

    // A new group; newId receives its ID.
    TPersonnelOutcome addGroup(const QString &name, const QString &explain, int *newId = nullptr);
    TPersonnelOutcome renameGroup(int groupId, const QString &name, const QString &explain);
    // ticks: one per offered right; a right not offered keeps its value.
    TPersonnelOutcome storeRights(int groupId, const QList<bool> &ticks);
    // Replaces the group's rooms in one transaction.
    TPersonnelOutcome storeRoomLimits(int groupId, const QList<int> &rooms);
    // Refused while an operator is in the group; its room limits go with it.
    TPersonnelOutcome deleteGroup(int groupId);

private:
    QSqlDatabase FDb;
    TPersonnelRights FRights;
    QList<TGroupRight> FOffered;
};
