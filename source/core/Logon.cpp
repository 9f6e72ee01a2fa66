/*
 * Holds the operator logon's database work and the start-up renaming of seeded lookup titles.
 * OperatorLogon reads the operator table through bound values, and the OperatorPassword helpers
 * check a typed password against either an Argon2 hash or a legacy plain value. A legacy value
 * that matches is replaced by its hash during verify. KeepLoggedOnOperator and
 * RecheckLoggedOnOperator rebuild the logged-on operator from whichever database is current.
 * InitData builds the lookupTables list and passes each table to renameTable, one transaction per
 * table, so one table's failure leaves the others' renaming intact.
 */
#include "core/Logon.h"

#include "core/DataModule.h"
#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

#include <functional>
#include <utility>

namespace {

bool sodiumReady()
{
    // The static local makes sodium_init run only on the first call. It returns 0 on success, 1
    // when libsodium was already initialised and -1 on failure, so any non-negative result counts
    // as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

}

namespace OperatorPassword {

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX))
           || stored.startsWith(QLatin1String(crypto_pwhash_argon2i_STRPREFIX));
}

bool matches(const QString &stored, const QString &typed)
{
    // A stored value without an Argon2 prefix is a legacy plain password, and it must match
    // exactly, case included.
    if (!isHash(stored))
        return stored == typed;
    if (!sodiumReady())
        return false;
    // Argon2 hash strings are plain ASCII, so Latin-1 keeps every byte. The password is taken as
    // UTF-8, matching what PasswordHash::hash is given on rehashing.
    const QByteArray hash = stored.toLatin1();
    const QByteArray password = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

bool storeHash(const QSqlDatabase &db, const QString &id, const QString &hash, const QVariant &expected)
{
    using namespace Db;
    QString sql =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(Operator::table, Operator::pass, Operator::ID);
    QVariantList values{hash, id};
    // With `expected` given, the UPDATE matches nothing once another writer has changed the
    // password, so the row count is 0 and the result false.
    if (expected.isValid()) {
        sql += QStringLiteral(" AND %1 = ?").arg(Operator::pass);
        values << expected;
    }
    return Sql::run(db, sql, values).numRowsAffected() == 1;
}

}

OperatorLogon::OperatorLogon(QSqlDatabase db) : FDb(db) {}

QStringList OperatorLogon::operatorIds(QString *error) const
{
    using namespace Db;
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    QStringList ids;
    // On a failed query the empty list comes back with error filled in, so callers cannot tell a
    // failure from an empty table unless they pass error.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(Operator::ID, Operator::table))) {
        setError(error, q.lastError().text());
        return ids;
    }
    while (q.next())
        ids << q.value(0).toString();
    ids.sort(Qt::CaseInsensitive);
    return ids;
}

QByteArray OperatorLogon::photo(const QString &id) const
{
    using namespace Db;
    QSqlQuery q(FDb);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(Operator::photo, Operator::table, Operator::ID));
    q.addBindValue(id);
    // A failed query and a missing operator both give an empty array, the same as an operator
    // without a photo.
    if (!q.exec() || !q.next())
        return QByteArray();
    return q.value(0).toByteArray();
}

OperatorLogon::Result OperatorLogon::verify(const QString &id, const QString &password) const
{
    using namespace Db;
    // Result starts as Refused, so an unknown ID and a wrong password both return Refused with no
    // error text and cannot be told apart.
    Result result;
    QSqlQuery q(FDb);
    q.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = ?")
                  .arg(Operator::pass, Operator::groupid, Operator::MustHaveCard, Operator::table, Operator::ID));
    q.addBindValue(id);
    if (!q.exec()) {
        result.status = Status::Failed;
        result.error = q.lastError().text();
        return result;
    }
    if (!q.next())
        return result;
    const QString stored = q.value(0).toString();
    if (!OperatorPassword::matches(stored, password))
        return result;

    result.status = Status::Accepted;
    result.logonOperator.ID = id;
    result.logonOperator.GroupID = q.value(1).toInt();
    result.logonOperator.MustHaveCard = q.value(2).toInt() != 0;
    // Releases the SELECT's result set before the UPDATE in storeHash runs on the same connection.
    q.finish();

    // Only a legacy plain value gets a hash here. The logon stays Accepted whatever happens to the
    // rehash, and only the log records a failure.
    if (!OperatorPassword::isHash(stored)) {
        const QString hash = PasswordHash::hash(password);
        QString why = QStringLiteral("hashing failed");
        try {
            // The hash is stored only when Tdm::OperatorRowProblem gives 0 for the new row. The
            // old plain value is passed as `expected`, so a password changed meanwhile elsewhere
            // is not overwritten.
            result.rehashed = Tdm::OperatorRowProblem(id, hash, result.logonOperator.GroupID) == 0
                              && OperatorPassword::storeHash(FDb, id, hash, stored);
            // An empty hash leaves the reason as "hashing failed". Otherwise a false result is put
            // down to the row having changed; a thrown DbError replaces either reason with its own
            // message.
            if (!hash.isEmpty())
                why = QStringLiteral("the row changed meanwhile");
        } catch (const DbError &e) {
            why = e.message();
        }
        if (!result.rehashed)
            DebugLog.SaveError(
                QStringLiteral("The password of operator %1 could not be stored as a hash: %2").arg(id, why));
    }
    return result;
}

void SetLoggedOnOperator(const TLogonOperator &logonOperator, TLockSystemInfo &info)
{
    info.MakeUser = logonOperator.ID;
    info.GroupID = logonOperator.GroupID;
    info.MustHaveCardOut = logonOperator.MustHaveCard;
}

bool KeepLoggedOnOperator(const QSqlDatabase &db, const QString &operatorId, TLockSystemInfo &info, QString *error)
{
    using namespace Db;
    // Clears the operator first, so every false return below leaves nobody logged on.
    SetLoggedOnOperator(TLogonOperator(), info);
    if (operatorId.isEmpty())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                  .arg(Operator::groupid, Operator::MustHaveCard, Operator::table, Operator::ID));
    q.addBindValue(operatorId);
    if (!q.exec()) {
        setError(error, q.lastError().text());
        return false;
    }
    if (!q.next())
        return false;
    SetLoggedOnOperator({operatorId, q.value(0).toInt(), q.value(1).toInt() != 0}, info);
    return true;
}

TOperatorRecheck RecheckLoggedOnOperator(const QSqlDatabase &db, TLockSystemInfo &info)
{
    TOperatorRecheck check;
    check.operatorId = info.MakeUser;
    QString why;
    // With nobody logged on before, operatorId is empty: kept is false but lost() is false too, so
    // nothing is logged.
    check.kept = KeepLoggedOnOperator(db, check.operatorId, info, &why);
    if (check.lost())
        DebugLog.SaveError(QStringLiteral("Operator %1 is not an operator of the database now in use%2")
                               .arg(check.operatorId, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    return check;
}

namespace {

// One lookup table whose seeded rows take language texts: the column to
// rename, the key column, and the IDs of the seeded rows in the order of the
// language list's entries.
struct TitleColumn {
    Db::Name column;
    std::function<QStringList(TVelLanguage &)> texts;
    // The check a row must pass before it is stored; none: every text.
    std::function<bool(const QString &)> accepts = {};
};
struct LookupTitles {
    Db::Name table;
    Db::Name key;
    QList<int> seededIds;
    QList<TitleColumn> columns;
    // More work that stands or falls with the renaming (in its transaction).
    std::function<bool(QSqlDatabase, QString *)> alsoDone = {};
};

// The room types have their titles: the mark of a new database goes.
bool clearNewDatabaseFlag(QSqlDatabase db, QString *error)
{
    using namespace Db;
    // Runs as alsoDone inside the room types' renaming transaction, so the mark disappears only if
    // that renaming commits.
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(SystemInfos::table, SystemInfos::varName));
    remove.addBindValue(QString(SystemInfos::NewDatabaseFlag));
    if (remove.exec())
        return true;
    setError(error, remove.lastError().text());
    return false;
}

// Whether the database still carries the mark of a new database. A database
// that cannot be read is taken as unmarked (logged): its titles stay.
bool hasNewDatabaseFlag(QSqlDatabase db)
{
    using namespace Db;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(SystemInfos::table, SystemInfos::varName));
    q.addBindValue(QString(SystemInfos::NewDatabaseFlag));
    // The mark counts as present when its systemInfos row exists at all; its value is not read.
    if (q.exec())
        return q.next();
    DebugLog.SaveError(QStringLiteral("The mark of a new database could not be read: ") + q.lastError().text());
    return false;
}

// For example idRange(1, 15, 13) gives the 14 IDs 1 to 12, 14 and 15.
QList<int> idRange(int from, int to, int skip = -1)
{
    QList<int> ids;
    for (int id = from; id <= to; ++id)
        if (id != skip)
            ids << id;
    return ids;
}

QList<LookupTitles> lookupTables(bool newDatabase)
{
    using namespace Db;
    // Each ID list gives, in order, the row that the language list's entry at the same position
    // renames.
    QList<LookupTitles> tables{
        // Card type codes: the program makes no card of type 13.
        {CardType::table,
         CardType::ID,
         idRange(1, 15, 13),
         {{CardType::c_title, [](TVelLanguage &l) { return l.CardType(); }}}},
        {KeyKindTable::table,
         KeyKindTable::keyid,
         idRange(2, 10),
         {{KeyKindTable::keykind, [](TVelLanguage &l) { return l.Keykind(); }}}},
        {LockType::table,
         LockType::ID,
         idRange(0, 3),
         {{LockType::Type_title, [](TVelLanguage &l) { return l.Locktype(); }}}},
        {DataSaveMode::table,
         DataSaveMode::ID,
         idRange(0, 1),
         {{DataSaveMode::Mode_title, [](TVelLanguage &l) { return l.DataSaveMode(); }}}},
        {RoomStateType::table,
         RoomStateType::ID,
         idRange(0, 6),
         {{RoomStateType::state_title, [](TVelLanguage &l) { return l.RoomState(); }}}},
    };
    // Room types are the hotel's own once it has named them.
    if (newDatabase)
        tables.append({RoomType::table,
                       RoomType::ID,
                       idRange(1, 4),
                       {{RoomType::title, [](TVelLanguage &l) { return l.RoomType(); },
                         [](const QString &title) { return !Tdm::RoomTypeTitleMissing(title); }},
                        {RoomType::logogram, [](TVelLanguage &l) { return l.SortRoomType(); }}},
                       &clearNewDatabaseFlag});
    // Room types come last, so the new-database mark is cleared only after the other tables have
    // been tried.
    return tables;
}

// Renames one table's rows in one transaction: first every row to be renamed
// takes a temporary title of its own, then its final one, so no step meets a
// title that another row still holds.
bool renameTable(QSqlDatabase db, const LookupTitles &table, TVelLanguage &language, QString *error)
{
    // A text its row's check refuses is not stored: that row keeps its title.
    QList<QPair<Db::Name, QList<QPair<int, QString>>>> columns;
    // First collects every column's accepted rows, so the language texts are read before any
    // statement runs.
    for (const TitleColumn &c : table.columns) {
        const QStringList texts = c.texts(language);
        QList<QPair<int, QString>> rows;
        // The shorter of the two lists decides. Twelve texts for 14 seeded card types rename IDs 1
        // to 12 and leave 14 and 15 alone, while surplus texts are ignored.
        for (qsizetype i = 0; i < std::min(texts.size(), table.seededIds.size()); ++i) {
            const int id = table.seededIds.at(i);
            if (!c.accepts || c.accepts(texts.at(i)))
                rows.append({id, texts.at(i)});
            else
                DebugLog.SaveError(QStringLiteral("Row %1 of table %2 keeps its %3: the language file gives no value")
                                       .arg(id)
                                       .arg(table.table, c.column));
        }
        columns.append({c.column, rows});
    }

    // Made before the transaction, so a failed statement is rolled back
    // before its query is released (PostgreSQL refuses to release a
    // statement inside an aborted transaction).
    QSqlQuery update(db);
    DbTransaction transaction(db);
    if (!transaction.isActive()) {
        setError(error, transaction.error());
        return false;
    }
    // The first pass gives every row a title unique to its ID, such as "~InitData~3", and the
    // second pass sets the real texts. Two rows whose titles are swapped therefore never hold the
    // same title at once.
    for (bool temporary : {true, false}) {
        for (const auto &[column, rows] : columns) {
            update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table.table, column, table.key));
            for (const auto &[id, text] : rows) {
                update.addBindValue(temporary ? QStringLiteral("~InitData~%1").arg(id) : text);
                update.addBindValue(id);
                // A failed statement returns without commit, so the transaction is not committed
                // and this table keeps its old titles.
                if (!update.exec()) {
                    setError(error, update.lastError().text());
                    return false;
                }
            }
        }
    }
    // Extra work such as clearing the new-database mark fails the whole table when it fails,
    // before anything is committed.
    if (table.alsoDone && !table.alsoDone(db, error))
        return false;
    return transaction.commit(error);
}

}

bool InitData(QSqlDatabase db, TVelLanguage &language, bool newDatabase, QStringList *errors)
{
    bool ok = true;
    // A table that fails is logged and reported, and the loop goes on with the next one.
    for (const LookupTitles &table : lookupTables(newDatabase)) {
        QString error;
        if (renameTable(db, table, language, &error))
            continue;
        ok = false;
        const QString text = QStringLiteral("The titles of table %1 were left unchanged: %2").arg(table.table, error);
        DebugLog.SaveError(text);
        if (errors)
            errors->append(text);
    }
    return ok;
}

bool InitDataForLogon(QSqlDatabase db, TVelLanguage &language, QStringList *errors)
{
    // The mark read here decides whether room types are renamed. Once the first logon has
    // committed their renaming, the mark is gone and later logons leave the hotel's room-type
    // names alone.
    return InitData(db, language, hasNewDatabaseFlag(db), errors);
}
