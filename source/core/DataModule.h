#pragma once

#include "core/DbConnection.h"
#include "core/DbCreate.h"
#include "core/DbUpgrade.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// The kinds of lookup list GetDataTypeItems fills.
enum TLockItem {
    liUserList = 0,       // operator IDs
    liRoomType = 1,       // room type titles
    liType = 2,           // card type titles
    liCardType = 3,       // card type titles
    liBuidingType = 4,    // building names, by building number
    liFloorType = 5,      // floor names, by floor number
    liDistrictType = 6,   // the distinct districts of the rooms
    liStaffer = 7,        // the distinct staff names
};

struct TOperatorRecheck;

// Why the program moves to another database.
enum class TSwitchKind {
    // The connection dialog's choice: created when missing, then upgraded.
    // Its operators are its own, so nobody is logged on until a logon on it
    // succeeds.
    OtherDatabase,
    // A restore put a checked copy in the database file's place (its journal
    // stays until the copy has been opened): upgraded, never created nor
    // taken for an interrupted restore, and the logged-on operator read
    // again from it (RecheckLoggedOnOperator: his group there, or nobody).
    RestoredFile,
};

// Creation and upgrade together, as the start-up and a switch of database run them.
struct DbPrepareResult {
    DbCreateResult create;
    DbUpgradeResult upgrade;
    bool ok() const { return create.ok() && upgrade.ok; }
    // The failure for the user, or the upgrade's report; empty when there is nothing to say.
    QString message() const
    {
        if (!create.ok())
            return create.message;
        return create.notice.isEmpty() || upgrade.message.isEmpty() ? create.notice + upgrade.message
                                                                    : create.notice + u'\n' + upgrade.message;
    }
};

// Creates the database when it is missing, then upgrades it (consent: see
// CheckDatabaseVersion).
DbPrepareResult PrepareDatabase(const DbSettings &settings, const UpgradeConsent &consent = {});

// The data module: the program's one connection on the user-interface thread
// (`conn`), its dialect and settings, the lookup lists and the shared change
// flag. One instance, `dm`, made by the start-up.
//
// Threads: conn() belongs to the thread that made the data module. A worker
// copies settings() before it starts and opens its own connection with
// ScopedDbConnection (same session set-up: SQLite foreign keys, WAL and busy
// time-out; PostgreSQL time zone), or hands its results to the UI thread.
//
// Writing SQL: table and column names only from Db:: constants (DbSchema.h),
// every value bound; dates through SqlDate (toSql/fromSql, dateDiffRange);
// bits through SqlDialect::bit(); new ids with dialect().returning(); several
// statements that belong together in a DbTransaction on conn().
class Tdm : public QObject {
    Q_OBJECT
public:
    // The first data module made becomes the global `dm`.
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    // Opens conn with the given settings (ConnectDatabase of the start-up).
    // A missing SQLite file is an error here, never created.
    bool ConnectDatabase(const DbSettings &settings, QString *error = nullptr);
    bool isConnected() const;
    void disconnectDatabase();

    // Moves the program to another database: prepares it (see TSwitchKind)
    // and opens it; only when all of that succeeded are conn, dialect and
    // settings replaced together, the logged-on operator settled as the kind
    // says (operatorCheck: who was logged on, and whether he still is), and
    // connectionChanged() emitted. On failure the current connection and
    // operator stay as they were.
    bool SwitchDatabase(const DbSettings &settings, TSwitchKind kind, QString *message,
                        const UpgradeConsent &consent = {}, TOperatorRecheck *operatorCheck = nullptr);

    // The UI thread's connection (invalid before ConnectDatabase).
    QSqlDatabase conn() const;
    // The dialect of conn (SQLite before any connection).
    const SqlDialect &dialect() const { return *FDialect; }
    // The settings conn was opened with; copy them for a worker.
    const DbSettings &settings() const { return FSettings; }
    // A new query on conn.
    QSqlQuery query() const { return QSqlQuery(conn()); }

    // Fills list with the first column of the kind's rows and returns the
    // 1-based number of the last row whose text equals text exactly; -1 when
    // none does, or (list untouched) when kind is unknown.
    int GetDataTypeItems(int kind, QStringList &list, const QString &text);

    // The change stamp of the shared flag; "0" when there is none or on error.
    QString ReadMultiUserUpdateFlag();
    // Advances the shared flag to a new stamp and returns it (empty on error,
    // nothing shown). The stamp is a counter the database increments, so two
    // workstations never write the same value and it never wraps; the flag's
    // row is made when missing, and a value that is no counter is reset
    // (logged) instead of failing the caller's transaction.
    QString SetMultiUserUpdateFlag();
    // The same on another thread's connection.
    static QString ReadMultiUserUpdateFlag(QSqlDatabase db);
    static QString SetMultiUserUpdateFlag(QSqlDatabase db);
    // The same inside a write that must not go on without it: a failure
    // raises DbError with the engine's cause (a deadlock
    // keeps its code, so the write is retried and never misreported).
    static QString MoveMultiUserUpdateFlag(QSqlDatabase db);

    // Checks made before a row is stored; each gives the language text number
    // to show, 0 when the row may be stored.
    // Operator: 169 no ID, 170 no password, 171 no group.
    static int OperatorRowProblem(const QString &id, const QString &pass, const QVariant &groupId);
    // Packet: 156 no packet number.
    static int PacketInfoRowProblem(const QVariant &packetId);
    // Room type: true when the title is missing ("请输入房号！").
    static bool RoomTypeTitleMissing(const QVariant &title);

signals:
    // conn now reaches another database; re-read what is shown.
    void connectionChanged();

private:
    QString FConnectionName;
    QSqlDatabase FConn;
    DbSettings FSettings;
    const SqlDialect *FDialect;
};

// The data module of the program (null before the start-up made it).
extern Tdm *dm;

// The connection a window works on: db when it is valid (a test's), else the
// data module's (invalid while there is none).
QSqlDatabase ProgramConnection(const QSqlDatabase &db);
