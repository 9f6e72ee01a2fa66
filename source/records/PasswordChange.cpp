/*
 * Lets an operator replace his own password. The new and repeated texts are compared first; then
 * the stored hash is read and checked against the old password; only then is the new hash written.
 * The write is conditional on the stored value still being the one just checked, and every DbError
 * becomes Failed with its message.
 */
#include "records/PasswordChange.h"

#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/Logon.h"
#include "core/LookupSupport.h"

#include <QSqlQuery>

namespace O = Db::Operator;

TPasswordChange ChangeOwnPassword(const QSqlDatabase &db, const QString &operatorId, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword, QString *error)
{
    // The texts are compared after trimming, so "abc " and "abc" repeat each other, and the
    // trimmed text is the one hashed.
    const QString typedNew = newPassword.trimmed();
    if (typedNew != repeatedPassword.trimmed())
        return TPasswordChange::Mismatch;
    try {
        const QVariant stored = LookupSupport::scalar(
            db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(O::pass, O::table, O::ID), {operatorId}, QVariant());
        if (!stored.isValid() || !OperatorPassword::matches(stored.toString(), oldPassword.trimmed()))
            return TPasswordChange::WrongOldPassword;
        const QString hash = HashPassword(typedNew);
        if (hash.isEmpty()) {
            if (error)
                *error = QStringLiteral("the password could not be hashed");
            return TPasswordChange::Failed;
        }
        // Only the value just checked is replaced: a change made meanwhile
        // elsewhere makes the old password wrong.
        const QSqlQuery update = LookupSupport::run(
            db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?").arg(O::table, O::pass, O::ID),
            {hash, operatorId, stored.toString()});
        // No row changed means the ID no longer holds the value checked above, which is reported
        // as a wrong old password.
        return update.numRowsAffected() == 1 ? TPasswordChange::Changed : TPasswordChange::WrongOldPassword;
    } catch (const LookupSupport::DbError &e) {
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
    return -1;
}
