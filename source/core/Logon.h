#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class TVelLanguage;
struct TLockSystemInfo;

// The operator that a successful logon puts into the settings record.
struct TLogonOperator {
    QString ID;
    int GroupID = 0;
    bool MustHaveCard = false;
};

// Operator passwords: Argon2id hash strings (libsodium crypto_pwhash_str).
// A row written before passwords were hashed still holds the password
// itself; such a row is accepted once when it matches exactly and is given a
// hash on that logon.
namespace OperatorPassword {

// True when the stored value is a password hash rather than a legacy
// plain password.
bool isHash(const QString &stored);
// Whether the typed password is the one the stored value stands for.
bool matches(const QString &stored, const QString &typed);
// The one writer of an operator's password: stores the hash in his row.
// With `expected` given, only while the stored value is still that one, so a
// change made meanwhile elsewhere wins. True when the row took it. Database
// failures raise DbError.
bool storeHash(const QSqlDatabase &db, const QString &id, const QString &hash, const QVariant &expected = {});

}

// The logon's work on the operator table, without any window: the list of
// operators, an operator's photo, and the check of name and password. Every
// value reaches SQL bound; the operator is looked up by his ID alone and the
// password is compared here, so nothing typed can change what a query does.
class OperatorLogon {
public:
    explicit OperatorLogon(QSqlDatabase db);

    // Every operator ID, sorted without regard to case.
    QStringList operatorIds(QString *error = nullptr) const;
    // The operator's photo as stored (JPEG); empty when there is none.
    QByteArray photo(const QString &id) const;

    enum class Status {
        Accepted,
        Refused,   // no such operator, or the wrong password
        Failed,    // the database could not be read (see error)
    };
    struct Result {
        Status status = Status::Refused;
        TLogonOperator logonOperator;
        bool rehashed = false;   // a legacy plain password was replaced by its hash
        QString error;           // database trouble; never anything about the password
        bool accepted() const { return status == Status::Accepted; }
    };
    // Checks the typed password of the operator `id`. A legacy plain password
    // that matches is replaced by its hash (a failure to store the hash is
    // logged; the logon still succeeds).
    Result verify(const QString &id, const QString &password) const;

private:
    QSqlDatabase FDb;
};

// Puts the operator into the settings record: MakeUser, GroupID,
// MustHaveCardOut.
void SetLoggedOnOperator(const TLogonOperator &logonOperator, TLockSystemInfo &info);

// The operator who was logged on stays, with his group and card rule as the
// database db holds them. False when it has no row for him or cannot be read
// (error says why): then nobody is logged on, and a logon is needed.
bool KeepLoggedOnOperator(const QSqlDatabase &db, const QString &operatorId, TLockSystemInfo &info,
                          QString *error = nullptr);

// What became of the logged-on operator when the program moved to another
// database (Tdm::SwitchDatabase).
struct TOperatorRecheck {
    QString operatorId;   // who was logged on before (empty: nobody)
    bool kept = false;    // he is logged on there too, with its group and rights
    // He was logged on and is not now: nobody is logged on, and the operator
    // must be told and asked to log on.
    bool lost() const { return !operatorId.isEmpty() && !kept; }
};

// The road after a restore put a copy of the database in place (inside
// Tdm::SwitchDatabase): the logged-on operator is read again from db
// (KeepLoggedOnOperator), so his group number, rights and card rule are
// never those of the file he logged on to. Logs when he is not there.
TOperatorRecheck RecheckLoggedOnOperator(const QSqlDatabase &db, TLockSystemInfo &info);

// InitData of the logon: the titles of the seeded lookup rows (card types,
// key kinds, lock types, data-save modes, room states and, for
// a new database, room types) take the texts of the current language.
// Entry i of a language list names the row with the i-th seeded ID, so rows
// are matched by ID, never by their position in a query. Each table is
// renamed in one transaction through temporary unique titles, so swapped
// titles cannot collide with the unique card-type titles; when a table's
// renaming fails (two equal titles, say) its old titles stay, the reason is
// logged, and the other tables are still renamed. Surplus language entries
// are ignored; rows without an entry keep their titles.
// Returns false when some table kept its old titles (errors lists why).
bool InitData(QSqlDatabase db, TVelLanguage &language, bool newDatabase, QStringList *errors = nullptr);

// InitData as each logon form runs it: the room types of a new database take
// the language's names at the first logon on it only, so the names the hotel
// gives them afterwards survive a change of operator. The database carries
// the mark (systemInfos NewDatabaseFlag) from its creation until that logon,
// whichever run or workstation it comes from; the mark goes with the
// renaming's transaction.
bool InitDataForLogon(QSqlDatabase db, TVelLanguage &language, QStringList *errors = nullptr);
