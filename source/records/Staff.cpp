/*
 * Reads and writes staff members, their room rights on TCP/IP locks, and departments. Each change
 * follows the same order: check the logged-on operator's right and the input, read what is needed
 * (turning DbError into a failed outcome), run the writes in one transaction through storing(),
 * and only after a commit send 1041 through takeOff(). Where a card leaves locks, their reach is
 * read before the transaction rewrites or removes the rights it comes from. Staff queries work by
 * column position, so staffColumns(), staffOf() and staffValues() must keep one order.
 */
#include "records/Staff.h"

#include "hotel/CardReach.h"
#include "hotel/NetworkLockRule.h"
#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Db::Tables;

using Sql::run;

namespace {

// ID comes first, then the twelve stored fields. The INSERT drops the first entry with section()
// and binds staffValues() in this order, and the UPDATE names the same twelve fields.
QString staffColumns()
{
    return QStringList{S::ID,    S::staffername, S::sex,        S::InputDateTime, S::deptid, S::duty, S::papernumber,
                       S::phone, S::address,     S::cardnumber, S::email,         S::remark, S::photo}
        .join(QStringLiteral(", "));
}

// Values are read by position, in staffColumns() order. The card number is trimmed, so padding in
// stored numbers does not count as a difference.
TStafferRow staffOf(const QSqlQuery &q)
{
    TStafferRow row;
    row.ID = Sql::toInt(q.value(0));
    row.staffername = q.value(1).toString();
    row.sex = Sql::toInt(q.value(2));
    row.InputDateTime = SqlDate::fromSql(q.value(3));
    row.deptid = Sql::toInt(q.value(4));
    row.duty = q.value(5).toString();
    row.papernumber = q.value(6).toString();
    row.phone = q.value(7).toString();
    row.address = q.value(8).toString();
    row.cardnumber = q.value(9).toString().trimmed();
    row.email = q.value(10).toString();
    row.remark = q.value(11).toString();
    row.photo = q.value(12).toByteArray();
    return row;
}

QVariant blob(const QByteArray &bytes)
{
    // An empty photo is bound as a null of byte-array type rather than as empty bytes, so the
    // column holds NULL.
    return bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
}

QVariantList staffValues(const TStafferRow &row)
{
    // Card numbers are stored trimmed and in upper case, which is the form
    // S70RecordService::staffName() compares against.
    return {row.staffername.trimmed(),
            row.sex,
            SqlDate::toSql(row.InputDateTime),
            row.deptid,
            row.duty,
            row.papernumber,
            row.phone,
            row.address,
            row.cardnumber.trimmed().toUpper(),
            row.email,
            row.remark,
            blob(row.photo)};
}

bool cardChanged(const QString &before, const QString &after)
{
    // Only a real change counts: " 1a2b3c4d" and "1A2B3C4D" are the same card, so editing only the
    // case or padding sends no 1041.
    return before.trimmed().compare(after.trimmed(), Qt::CaseInsensitive) != 0;
}

template <typename Work>
TPersonnelOutcome storing(const QSqlDatabase &db, const QString &what, Work work)
{
    // Only DbError is caught. When work() raises it, commit() is skipped and the message gets the
    // prefix, as in "staff member not stored: ...". Any other exception passes through.
    try {
        Sql::Transaction transaction(db);
        work();
        transaction.commit();
        return TPersonnelOutcome::done();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(what + QStringLiteral(": ") + e.message());
    }
}

}

StaffService::StaffService(QSqlDatabase db, INetworkCommands &network) : FDb(std::move(db)), FFollower(network) {}

QList<TStafferRow> StaffService::staff() const
{
    QSqlQuery q = run(FDb, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(staffColumns(), S::table, S::ID));
    QList<TStafferRow> rows;
    while (q.next())
        rows << staffOf(q);
    return rows;
}

std::optional<TStafferRow> StaffService::find(int id) const
{
    QSqlQuery q = run(FDb, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(staffColumns(), S::table, S::ID), {id});
    if (!q.next())
        return std::nullopt;
    return staffOf(q);
}

QList<TLookupChoice> StaffService::departments() const { return DepartmentService(FDb).departments(); }

TPersonnelOutcome StaffService::save(TStafferRow &row)
{
    if (!mayChange())
        return TPersonnelOutcome::refused("NoRight");
    if (row.staffername.trimmed().isEmpty())
        return TPersonnelOutcome::problem(TextNameMissing);
    std::optional<TStafferRow> stored;
    TTCPIPLockInfos oldCardLocks;
    try {
        // A non-zero ID must still exist; a row that was deleted in the meantime fails the save
        // instead of being inserted again.
        if (row.ID != 0 && !(stored = find(row.ID)))
            return TPersonnelOutcome::failed(QStringLiteral("staff member %1 is gone").arg(row.ID));
        // The old card leaves every lock his rights were downloaded to.
        if (stored && !stored->cardnumber.isEmpty() && cardChanged(stored->cardnumber, row.cardnumber))
            oldCardLocks = GetStaffRightsReach(FDb, row.ID, stored->cardnumber);
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    // The card is normalised once for the rights rows, in the same way staffValues() normalises it
    // for the staff row.
    const QString card = row.cardnumber.trimmed().toUpper();
    const TPersonnelOutcome outcome = storing(FDb, QStringLiteral("staff member not stored"), [&] {
        QVariantList values = staffValues(row);
        if (!stored) {
            const SqlDialect &dialect = *SqlDialect::forDriver(FDb.driverName());
            QSqlQuery q = run(FDb,
                              QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      .arg(S::table, staffColumns().section(QStringLiteral(", "), 1))
                                  + dialect.returning(S::ID),
                              values);
            // If the statement returns a row, its first value is the new ID; otherwise
            // lastInsertId() gives it.
            row.ID = q.next() ? q.value(0).toInt() : q.lastInsertId().toInt();
            // A new member has no rights yet, so nothing else is written.
            return;
        }
        // The ID is bound last, for the WHERE clause after the twelve SET placeholders.
        values << row.ID;
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ?, %6 = ?, %7 = ?, %8 = ?, %9 = ?, %10 = ?, "
                           "%11 = ?, %12 = ?, %13 = ? WHERE %14 = ?")
                .arg(S::table, S::staffername, S::sex, S::InputDateTime, S::deptid, S::duty, S::papernumber, S::phone,
                     S::address)
                .arg(S::cardnumber, S::email, S::remark, S::photo, S::ID),
            values);
        // His rights name the card he holds now, and his name.
        run(FDb,
            QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?")
                .arg(SR::table, SR::cardnumber, SR::staffername, SR::stafferid),
            {card, row.staffername.trimmed(), row.ID});
    });
    // The old card is taken off only after the commit, so a failed save leaves the locks
    // untouched. The result of the send does not change the outcome.
    if (outcome.ok())
        takeOff(oldCardLocks);
    return outcome;
}

TPersonnelOutcome StaffService::remove(int id)
{
    if (!mayChange())
        return TPersonnelOutcome::refused("NoRight");
    TTCPIPLockInfos locks;
    try {
        const std::optional<TStafferRow> stored = find(id);
        if (!stored)
            return TPersonnelOutcome::done();
        if (!stored->cardnumber.isEmpty())
            locks = GetStaffRightsReach(FDb, id, stored->cardnumber);
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    const TPersonnelOutcome outcome = storing(FDb, QStringLiteral("staff member not deleted"), [&] {
        // The rights rows go first and then the staff row, inside one transaction.
        run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(SR::table, SR::stafferid), {id});
        run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(S::table, S::ID), {id});
    });
    if (outcome.ok())
        takeOff(locks);
    return outcome;
}

QList<TStafferRight> StaffService::rightsOf(int id) const
{
    // The inner join keeps only rights on rooms of the TCP/IP lock type, so rights on other rooms,
    // or on rooms with no row, are left out.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT B.%1, B.%2, B.%3, B.%4 FROM %5 A INNER JOIN %6 B ON A.%7 = B.%1 "
                                     "WHERE A.%8 = ? AND B.%9 = ? ORDER BY B.%1")
                          .arg(SR::room, SR::begdatetime, SR::enddatetime, SR::ReverseLock, R::table, SR::table,
                               R::room, R::locktype, SR::stafferid),
                      {NetworkLockRule::TcpIpLock, id});
    QList<TStafferRight> rights;
    while (q.next())
        rights << TStafferRight{Sql::toInt(q.value(0)), SqlDate::fromSql(q.value(1)), SqlDate::fromSql(q.value(2)),
                                Sql::toBool(q.value(3))};
    return rights;
}

QList<TStaffRoomChoice> StaffService::roomChoices(int id) const
{
    // IS NOT NULL matters here: a single null room in the NOT IN list would make every comparison
    // unknown, and no room would be listed.
    QSqlQuery q = run(FDb,
                      QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %1 NOT IN "
                                     "(SELECT %5 FROM %6 WHERE %7 = ? AND %5 IS NOT NULL) ORDER BY %1")
                          .arg(R::room, R::room_str, R::table, R::locktype, SR::room, SR::table, SR::stafferid),
                      {NetworkLockRule::TcpIpLock, id});
    QList<TStaffRoomChoice> rooms;
    while (q.next())
        rooms << TStaffRoomChoice{Sql::toInt(q.value(0)), q.value(1).toString()};
    return rooms;
}

TPersonnelOutcome StaffService::addRights(int id, const TStaffRightsRequest &request)
{
    if (!mayChange())
        return TPersonnelOutcome::refused("NoRight");
    std::optional<TStafferRow> stored;
    try {
        // The new rows copy the stored name and card number, so the staff row must exist.
        if (!(stored = find(id)))
            return TPersonnelOutcome::failed(QStringLiteral("staff member %1 is gone").arg(id));
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    return storing(FDb, QStringLiteral("staff rights not stored"), [&] {
        // One row is written per room, all with the same begin, end and reverse-lock flag; a
        // failure on any room stores none of them.
        for (int room : request.rooms)
            run(FDb,
                QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                    .arg(SR::table, SR::stafferid, SR::staffername, SR::cardnumber, SR::begdatetime, SR::enddatetime,
                         SR::ReverseLock, SR::room),
                {id, stored->staffername, stored->cardnumber.toUpper(), SqlDate::toSql(request.begin),
                 SqlDate::toSql(request.end), SqlDialect::bit(request.reverseLock), room});
    });
}

TPersonnelOutcome StaffService::deleteRights(int id, const QList<int> &rooms)
{
    if (!mayChange())
        return TPersonnelOutcome::refused("NoRight");
    // With no rooms, this returns done without touching the database or the locks.
    if (rooms.isEmpty())
        return TPersonnelOutcome::done();
    TTCPIPLockInfos locks;
    try {
        const std::optional<TStafferRow> stored = find(id);
        // A member who is gone or has no card has no locks to tell, but his rows for these rooms
        // are still deleted.
        if (stored && !stored->cardnumber.isEmpty())
            locks = GetStaffRightsReach(FDb, id, stored->cardnumber, rooms);
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    const TPersonnelOutcome outcome = storing(FDb, QStringLiteral("staff rights not deleted"), [&] {
        for (int room : rooms)
            run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?").arg(SR::table, SR::stafferid, SR::room),
                {id, room});
    });
    if (outcome.ok())
        takeOff(locks);
    return outcome;
}

bool StaffService::download(int id)
{
    const std::optional<TStafferRow> stored = find(id);
    if (!stored || stored->cardnumber.isEmpty())
        return false;
    const TTCPIPLockInfos locks = GetStaffRightsReach(FDb, id, stored->cardnumber);
    // Sends only when some lock is reached; the result is also false when the follower does not
    // send.
    return !locks.isEmpty() && FFollower.send(CmdAdderUser, locks);
}

QString StaffService::progressText(const TNetworkCommandNotice &notice) const
{
    // The add and delete steps share one done text; the follower reports whether the notice's
    // command was refused.
    const QString done = VelLang.GetValue(TextDone);
    return CommandProgressText(notice,
                               {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, done},
                                {CommandNotice::CardDeleteStep, TextDeletingCard, TextCardDeleted, done}},
                               FFollower.refused(notice.ticket));
}

bool StaffService::takeOff(const TTCPIPLockInfos &locks)
{
    // With no locks, nothing is sent and the result is false.
    return !locks.isEmpty() && FFollower.send(CmdDeleteUser, locks);
}

DepartmentService::DepartmentService(QSqlDatabase db) : FDb(std::move(db)) {}

QList<TLookupChoice> DepartmentService::departments() const
{
    QSqlQuery q = run(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(D::ID, D::description, D::table));
    QList<TLookupChoice> list;
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

TPersonnelOutcome DepartmentService::save(int &id, const QString &description)
{
    if (!rights().mayManageDepartments())
        return TPersonnelOutcome::refused("NoRight");
    const QString name = description.trimmed();
    if (name.isEmpty())
        return TPersonnelOutcome::problem(TextDepartmentMissing);
    return storing(FDb, QStringLiteral("department not stored"), [&] {
        // A non-zero id renames the department in place and leaves id unchanged.
        if (id != 0) {
            run(FDb, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(D::table, D::description, D::ID),
                {name, id});
            return;
        }
        const SqlDialect &dialect = *SqlDialect::forDriver(FDb.driverName());
        QSqlQuery q = run(FDb,
                          QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(D::table, D::description)
                              + dialect.returning(D::ID),
                          {name});
        // As for staff: the ID from the returned row if there is one, otherwise lastInsertId().
        id = q.next() ? q.value(0).toInt() : q.lastInsertId().toInt();
    });
}

TPersonnelOutcome DepartmentService::mayRemove(int id) const
{
    if (!rights().mayManageDepartments())
        return TPersonnelOutcome::refused("NoRight");
    // Staff and operators of the department would point at nothing: it goes
    // only once nobody belongs to it, and the refusal names who does.
    QStringList members;
    try {
        QSqlQuery staff =
            run(FDb,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1").arg(S::staffername, S::table, S::deptid),
                {id});
        while (staff.next())
            members << staff.value(0).toString();
        // Operators are listed by their ID after the staff names. For example, two staff members
        // and one operator give three entries joined by commas.
        QSqlQuery operators = run(FDb,
                                  QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                                      .arg(Db::Operator::ID, Db::Operator::table, Db::Operator::branch),
                                  {id});
        while (operators.next())
            members << operators.value(0).toString();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(QStringLiteral("department not deleted: ") + e.message());
    }
    if (!members.isEmpty())
        return TPersonnelOutcome::refused("DepartmentInUse", {members.join(QStringLiteral(", "))});
    return TPersonnelOutcome::done();
}

TPersonnelOutcome DepartmentService::remove(int id)
{
    // The same check runs again at delete time, so a member added after the window asked still
    // blocks the delete.
    if (const TPersonnelOutcome check = mayRemove(id); !check.ok())
        return check;
    return storing(FDb, QStringLiteral("department not deleted"),
                   [&] { run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(D::table, D::ID), {id}); });
}
