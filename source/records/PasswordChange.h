#pragma once

#include <QSqlDatabase>
#include <QString>

// An operator changes his own password: the old one must match what is
// stored; the new one is stored as its hash, never as typed. The texts are
// taken trimmed.
enum class TPasswordChange {
    Changed,
    Mismatch,          // new and repeated password differ (text 51)
    WrongOldPassword,  // (text 53)
    Failed,            // the database failed (error says why)
};

TPasswordChange ChangeOwnPassword(const QSqlDatabase &db, const QString &operatorId, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword, QString *error = nullptr);

// The common message number of an outcome (51, 52, 53); -1 for Failed.
int PasswordChangeText(TPasswordChange outcome);
