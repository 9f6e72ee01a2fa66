#pragma once

#include "records/PersonnelOutcome.h"
#include "records/PersonnelRights.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// One operator as the editor shows him. The password is never read: it is
// only ever written, as its hash.
struct TOperatorRow {
    QString ID;
    QString Staffer;
    QVariant GroupId;   // null: none chosen
    QVariant Branch;    // department ID; null: none
    bool MustHaveCard = false;
    QByteArray Photo;   // JPEG; empty: none
};

// A choice of a lookup list: the ID stored and the text shown.
using TLookupChoice = QPair<int, QString>;

// The operators (`Operator`) as the operator editor reads and stores them.
// Every change is checked first against the TPersonnelRights of the operator
// logged on at that moment. Reading failures raise DbError.
class OperatorService {
public:
    explicit OperatorService(QSqlDatabase db);

    // The logged-on operator's rights, read now (TPersonnelRights::loggedOn).
    TPersonnelRights rights() const { return TPersonnelRights::loggedOn(FDb); }

    // Every operator, by ID.
    QList<TOperatorRow> operators() const;
    std::optional<TOperatorRow> find(const QString &id) const;
    // The permission groups and departments to choose from.
    QList<TLookupChoice> groups() const;
    QList<TLookupChoice> departments() const;

    // Whether the editor may put an operator into the group: every right and
    // every room of it are his own (TPersonnelRights).
    bool mayChooseGroup(int groupId) const;
    // The groups he may put an operator into, for the editor's list.
    QSet<int> choosableGroups() const;
    // Whether the records (issued cards, stays, group bookings, manual power
    // switching) name the ID as the operator who did it. IDs are compared
    // without regard to case, as a reader of the records would.
    bool nameHasRecords(const QString &id) const;

    // Stores a new row (originalId empty) or changes the row that had the ID
    // originalId. An empty password keeps the stored hash; a new row needs
    // one. Refusals: 169 no ID, 170 no password, 171 no group, 172 the row
    // could not be stored (an ID in use), or a [Personnel] key.
    //
    // A name the records carry stays with the person who did the work: an
    // operator with records keeps his ID, and no new or renamed operator
    // takes an ID the records carry (one deleted since). Rewriting the
    // records instead would change history that others rely on.
    TPersonnelOutcome save(const TOperatorRow &row, const QString &originalId, const QString &password);
    TPersonnelOutcome remove(const QString &id);

private:
    bool mayChooseGroup(const TPersonnelRights &editor, int groupId) const;

    QSqlDatabase FDb;
};

// An operator changes his own password: the old one must match what is
// stored; the new one is stored as its hash, never as typed. The texts are
// taken trimmed.
enum class TPasswordChange {
    Changed,
    Mismatch,           // new and repeated password differ (text 51)
    WrongOldPassword,   // (text 53)
    Failed,             // the database failed (error says why)
};

TPasswordChange ChangeOwnPassword(const QSqlDatabase &db, const QString &operatorId, const QString &oldPassword,
                                  const QString &newPassword, const QString &repeatedPassword,
                                  QString *error = nullptr);

// The common message number of an outcome (51, 52, 53); -1 for Failed.
int PasswordChangeText(TPasswordChange outcome);
