#pragma once

#include "hotel/CommandFollower.h"
#include "records/Operators.h"
#include "records/PersonnelOutcome.h"
#include "records/PersonnelRights.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One staff member (`staffer`) as the staff editor shows him.
struct TStafferRow {
    int ID = 0;   // 0: not stored yet
    QString staffername;
    int sex = 0;               // index of the sex choice (0 male, 1 female)
    QDateTime InputDateTime;   // entry date
    int deptid = 0;            // a department's ID; 0 none
    QString duty, papernumber, phone, address;
    QString cardnumber;   // 8 hexadecimal digits; empty: no card yet
    QString email, remark;
    QByteArray photo;   // JPEG; empty: none
};

// One room right of a staff card (`stafferroom` on a TCP/IP-lock room).
struct TStafferRight {
    int room = 0;
    QDateTime begin, end;
    bool reverseLock = false;   // the card also opens the deadlocked door
};

// A room a staff member may be given a right to.
struct TStaffRoomChoice {
    int room = 0;
    QString roomName;
};

// New rights of one staff member: the rooms and their common validity.
struct TStaffRightsRequest {
    QList<int> rooms;
    QDateTime begin, end;
    bool reverseLock = false;
};

// The staff (`staffer`) and their room rights (`stafferroom`) on network
// locks, with no widgets. A right reaches the locks only by a download
// (command 1040); a right deleted, a staff member deleted and a card number
// replaced take the card off the locks that had it (command 1041) in the
// same action, so no card keeps opening a door that no row shows. The locks
// of a right come from GetStaffRightsReach. Changes are checked against the
// staff right of the operator logged on at that moment; database failures
// come back as outcomes.
class StaffService {
public:
    StaffService(QSqlDatabase db, INetworkCommands &network);

    // The logged-on operator's rights, read now (TPersonnelRights::loggedOn).
    TPersonnelRights rights() const { return TPersonnelRights::loggedOn(FDb); }
    // Follows the commands this service sent (the window's progress line).
    TCommandFollower &commands() { return FFollower; }
    // The progress line's text of a notice of a download or a deletion.
    QString progressText(const TNetworkCommandNotice &notice) const;

    // Every staff member, by ID. Raises DbError.
    QList<TStafferRow> staff() const;
    std::optional<TStafferRow> find(int id) const;
    QList<TLookupChoice> departments() const;

    // Stores a new row (ID 0; row.ID then holds the new ID) or changes one.
    // Refusal: text 39 for a missing name. A new card number takes the old
    // card off the locks of his rights; the rights then name the new card,
    // which the locks learn with the next download.
    TPersonnelOutcome save(TStafferRow &row);
    // Deletes the staff member with his rights and takes his card off their locks.
    TPersonnelOutcome remove(int id);

    // His rights on rooms that have a TCP/IP lock, by room.
    QList<TStafferRight> rightsOf(int id) const;
    // The TCP/IP-lock rooms he has no right to yet.
    QList<TStaffRoomChoice> roomChoices(int id) const;
    // Stores the rights; nothing is sent to the locks.
    TPersonnelOutcome addRights(int id, const TStaffRightsRequest &request);
    // Deletes the rights to those rooms and takes his card off their locks
    // (a room that is gone meanwhile has no lock to tell; its row goes too).
    TPersonnelOutcome deleteRights(int id, const QList<int> &rooms);
    // Sends his rights to the locks (1040). False when there was nothing to
    // send (no card number, no right on a network lock) or no command went.
    bool download(int id);

private:
    bool mayChange() const { return rights().mayManageStaff(); }
    // Sends 1041 for these locks; false when nothing went.
    bool takeOff(const TTCPIPLockInfos &locks);

    QSqlDatabase FDb;
    TCommandFollower FFollower;
};

// The departments (`dept`). Missing name: text 38. Changes are checked
// against the department right of the operator logged on at that moment.
class DepartmentService {
public:
    explicit DepartmentService(QSqlDatabase db);

    // The logged-on operator's rights, read now (TPersonnelRights::loggedOn).
    TPersonnelRights rights() const { return TPersonnelRights::loggedOn(FDb); }
    // Raises DbError.
    QList<TLookupChoice> departments() const;
    // Stores a new department (id 0; id then holds the new ID) or renames one.
    TPersonnelOutcome save(int &id, const QString &description);
    // Whether the department may go: refused while staff or operators still
    // belong to it (the refusal names them), so the window can say so before
    // it asks to delete. remove() checks the same.
    TPersonnelOutcome mayRemove(int id) const;
    TPersonnelOutcome remove(int id);

private:
    QSqlDatabase FDb;
};
