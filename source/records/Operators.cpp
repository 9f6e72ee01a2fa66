/*
 * Reads and writes operator rows and lets an operator change their own password. OperatorService
 * checks the current editor's rights, taken from rights(), before any save or delete. A save
 * passes rights, fixed-operator, group and name checks in turn before one transaction writes the
 * row and, for an existing operator, any new password hash. Outcomes come back as
 * TPersonnelOutcome values: a DbError is caught and turned into failed. ChangeOwnPassword replaces
 * the stored hash only while it still equals the one just checked.
 */
#include "records/Operators.h"

#include "core/DataModule.h"
#include "core/PasswordHash.h"
#include "core/DbSchema.h"
#include "core/Logon.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"

#include <QSqlQuery>

using namespace Db::Tables;

namespace {

// Columns are read by position, so they must stay in selectRows' order. A null group or branch
// becomes an invalid QVariant, not 0.
TOperatorRow rowOf(const QSqlQuery &query)
{
    TOperatorRow row;
    row.ID = query.value(0).toString();
    row.Staffer = query.value(1).toString();
    row.GroupId = query.value(2).isNull() ? QVariant() : QVariant(query.value(2).toInt());
    row.Branch = query.value(3).isNull() ? QVariant() : QVariant(query.value(3).toInt());
    row.MustHaveCard = Sql::toBool(query.value(4));
    row.Photo = query.value(5).toByteArray();
    return row;
}

// The shared SELECT has no WHERE or ORDER BY, so each caller appends its own clause.
QString selectRows()
{
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7")
        .arg(OP::ID, OP::staffer, OP::groupid, OP::branch, OP::MustHaveCard, OP::photo, OP::table);
}

// Each row gives an integer ID and a name, kept in the query's order.
QList<TLookupChoice> choices(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query = Sql::run(db, sql);
    QList<TLookupChoice> list;
    while (query.next())
        list.append({query.value(0).toInt(), query.value(1).toString()});
    return list;
}

}

OperatorService::OperatorService(QSqlDatabase db) : FDb(std::move(db)) {}

QList<TOperatorRow> OperatorService::operators() const
{
    QSqlQuery query = Sql::run(FDb, selectRows() + QStringLiteral(" ORDER BY %1").arg(OP::ID));
    QList<TOperatorRow> rows;
    while (query.next())
        rows << rowOf(query);
    return rows;
}

// The ID must match exactly. No row gives nullopt rather than an error.
std::optional<TOperatorRow> OperatorService::find(const QString &id) const
{
    QSqlQuery query = Sql::run(FDb, selectRows() + QStringLiteral(" WHERE %1 = ?").arg(OP::ID), {id});
    if (!query.next())
        return std::nullopt;
    return rowOf(query);
}

QList<TLookupChoice> OperatorService::groups() const
{
    return choices(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(GP::ID, GP::groupname, GP::table));
}

QList<TLookupChoice> OperatorService::departments() const
{
    return choices(FDb, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(D::ID, D::description, D::table));
}

bool OperatorService::mayChooseGroup(int groupId) const { return mayChooseGroup(rights(), groupId); }

// The group-ID check comes first. An administrator then passes; anyone else must hold every right
// and every room of the group, and a group that can no longer be loaded is refused.
bool OperatorService::mayChooseGroup(const TPersonnelRights &editor, int groupId) const
{
    if (!editor.mayPutIntoGroup(groupId))
        return false;
    if (editor.isAdministrator())
        return true;
    const std::optional<TGroupRights> group = TGroupRights::load(FDb, groupId);
    return group && editor.holdsEveryRightOf(*group) && editor.holdsEveryRoomOf(FDb, groupId);
}

QSet<int> OperatorService::choosableGroups() const
{
    // The editor's rights are loaded once and reused for every group instead of being reloaded per
    // group.
    const TPersonnelRights editor = rights();
    QSet<int> open;
    for (const TLookupChoice &group : groups())
        if (mayChooseGroup(editor, group.first))
            open << group.first;
    return open;
}

bool OperatorService::nameHasRecords(const QString &id) const
{
    // Manual switching has no card number; the holder of an automatic one is
    // the card's holder, not an operator.
    const QString manualSwitch = QStringLiteral(" AND (%1 IS NULL OR %1 = '')").arg(N::Rom);
    const std::pair<QString, QString> columns[] = {{M::table, M::makeuser},
                                                   {G::table, G::inputuser},
                                                   {GC::table, GC::add_user},
                                                   {N::table, N::Holder}};
    for (const auto &[table, column] : columns) {
        // Case is ignored on both sides, so an ID that differs only in case counts as having
        // records.
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(%2) = LOWER(?)").arg(table, column);
        if (table == QLatin1String(N::table))
            sql += manualSwitch;
        // Only the presence of a row counts, and the first table that has one ends the search.
        if (Sql::scalar(FDb, sql + QStringLiteral(" LIMIT 1"), {id}, QVariant()).isValid())
            return true;
    }
    return false;
}

TPersonnelOutcome OperatorService::save(const TOperatorRow &row, const QString &originalId, const QString &password)
{
    // An empty originalId means a new operator.
    const bool newRow = originalId.isEmpty();
    const TPersonnelRights editor = rights();
    std::optional<TOperatorRow> stored;
    try {
        // An existing row is reloaded so the checks below go by its stored ID and group, not by
        // those the form sends.
        if (!newRow && !(stored = find(originalId)))
            return TPersonnelOutcome::failed(QStringLiteral("operator %1 is gone").arg(originalId));
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
    const QString id = row.ID.trimmed();
    if (!editor.mayManageOperators() || (stored && !editor.mayEditOperator(stored->ID, stored->GroupId.toInt())))
        return TPersonnelOutcome::refused("NoRight");
    // The built-in operator keeps his name and group.
    if (stored && stored->ID == SystemOperator && (id != stored->ID || row.GroupId != stored->GroupId))
        return TPersonnelOutcome::refused("SystemFixed");
    // For a new row any group counts as a change, so a new row is always tested against the group
    // rules.
    const bool groupChanges = !stored || row.GroupId != stored->GroupId;
    if (groupChanges && !row.GroupId.isNull() && !editor.mayPutIntoGroup(row.GroupId.toInt()))
        return TPersonnelOutcome::refused("NoAdministratorRight");
    if (stored && groupChanges && !editor.mayChangeGroupOf(stored->ID))
        return TPersonnelOutcome::refused("OwnGroup");
    if (!password.isEmpty() && !editor.maySetPassword(newRow))
        return TPersonnelOutcome::refused("NoPasswordRight");
    // The stored hash stands in for the password an existing row keeps.
    if (const int problem = Tdm::OperatorRowProblem(id, newRow ? password : QStringLiteral("kept"), row.GroupId))
        return TPersonnelOutcome::problem(problem);
    try {
        if (groupChanges && !mayChooseGroup(editor, row.GroupId.toInt()))
            return TPersonnelOutcome::refused("GroupNotHeld");
        // Only a new ID or a changed one is checked. The old name must have no records, and a new
        // name not held by a live operator must not already appear in the records.
        if (!stored || id != stored->ID) {
            if (stored && nameHasRecords(stored->ID))
                return TPersonnelOutcome::refused("NameKept", {stored->ID});
            // An ID in use by a live operator is refused by the insert (172).
            if (!find(id) && nameHasRecords(id))
                return TPersonnelOutcome::refused("NameInRecords", {id});
        }
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }

    QString hash;
    // With no password given, hash stays empty, and an existing operator's stored password is then
    // left alone.
    if (!password.isEmpty() && (hash = PasswordHash::hash(password)).isEmpty())
        return TPersonnelOutcome::failed(QStringLiteral("the password could not be hashed"));
    // The built-in operator keeps his stored card requirement whatever the form says.
    const bool mustHaveCard = stored && stored->ID == SystemOperator ? stored->MustHaveCard : row.MustHaveCard;
    // A null branch and an empty photo are bound as typed null values, so NULL is written for
    // those columns.
    QVariantList values{id,
                        row.Staffer,
                        row.GroupId.toInt(),
                        row.Branch.isNull() ? QVariant(QMetaType::fromType<int>()) : row.Branch,
                        SqlDialect::bit(mustHaveCard),
                        row.Photo.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(row.Photo)};
    QString sql;
    // Only the insert writes the password column; an update leaves it to storeHash below.
    if (newRow) {
        sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                  .arg(OP::table, OP::ID, OP::staffer, OP::groupid, OP::branch, OP::MustHaveCard, OP::photo, OP::pass);
        values << hash;
    } else {
        sql = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ?, %6 = ?, %7 = ?")
                  .arg(OP::table, OP::ID, OP::staffer, OP::groupid, OP::branch, OP::MustHaveCard, OP::photo);
        sql += QStringLiteral(" WHERE %1 = ?").arg(OP::ID);
        // WHERE uses the original ID, so a rename updates the same row.
        values << originalId;
    }
    try {
        // The row and the new hash are committed together.
        Sql::Transaction transaction(FDb);
        Sql::run(FDb, sql, values);
        // The hash is stored under the new ID, because the update has already renamed the row.
        if (!newRow && !hash.isEmpty())
            OperatorPassword::storeHash(FDb, id, hash);
        transaction.commit();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(QStringLiteral("operator %1 not stored: %2").arg(id, e.message()),
                                         TextOperatorNotSaved);
    }
    return TPersonnelOutcome::done();
}

TPersonnelOutcome OperatorService::remove(const QString &id)
{
    try {
        const std::optional<TOperatorRow> stored = find(id);
        // A row that is already gone counts as removed.
        if (!stored)
            return TPersonnelOutcome::done();
        if (!rights().mayDeleteOperator(stored->ID, stored->GroupId.toInt()))
            return TPersonnelOutcome::refused("NoRight");
        Sql::run(FDb, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(OP::table, OP::ID), {id});
        return TPersonnelOutcome::done();
    } catch (const DbError &e) {
        return TPersonnelOutcome::failed(e.message());
    }
}

TPasswordChange ChangeOwnPassword(const QSqlDatabase &db, const QString &operatorId, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword, QString *error)
{
    // The new entries are trimmed before they are compared and hashed, and the old password before
    // it is checked.
    const QString typedNew = newPassword.trimmed();
    if (typedNew != repeatedPassword.trimmed())
        return TPasswordChange::Mismatch;
    try {
        const QVariant stored =
            Sql::scalar(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(OP::pass, OP::table, OP::ID),
                        {operatorId}, QVariant());
        // An unknown operator and a wrong password give the same outcome.
        if (!stored.isValid() || !OperatorPassword::matches(stored.toString(), oldPassword.trimmed()))
            return TPasswordChange::WrongOldPassword;
        const QString hash = PasswordHash::hash(typedNew);
        if (hash.isEmpty()) {
            if (error)
                *error = QStringLiteral("the password could not be hashed");
            return TPasswordChange::Failed;
        }
        // Only the value just checked is replaced: a change made meanwhile
        // elsewhere makes the old password wrong.
        return OperatorPassword::storeHash(db, operatorId, hash, stored.toString()) ? TPasswordChange::Changed
                                                                                    : TPasswordChange::WrongOldPassword;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return TPasswordChange::Failed;
    }
}

int PasswordChangeText(TPasswordChange outcome)
{
    switch (outcome) {
    case TPasswordChange::Changed: return 52;
    case TPasswordChange::Mismatch: return 51;
    case TPasswordChange::WrongOldPassword: return 53;
    case TPasswordChange::Failed: break;
    }
    // Failed has no text number and gives -1.
    return -1;
}
