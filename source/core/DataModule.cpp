/*
 * Keeps the global data module `dm` and its one connection. It opens, closes and switches that
 * connection, and a switch runs creation and upgrade first. It fills lookup lists from the
 * database and runs checks made before a row is stored. It also keeps the shared change flag as a
 * counter in one row, which a single upsert moves on after a repair step. Connect, switch and
 * disconnect all replace FConnectionName and FConn together.
 */
#include "core/DataModule.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/LockSystemInfo.h"
#include "core/Logon.h"
#include "core/SqlStatements.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QThread>

Tdm *dm = nullptr;

// Falls back to dm's connection, and gives an invalid one when neither exists.
QSqlDatabase ProgramConnection(const QSqlDatabase &db)
{
    if (db.isValid())
        return db;
    return dm ? dm->conn() : QSqlDatabase();
}

DbPrepareResult PrepareDatabase(const DbSettings &settings, const UpgradeConsent &consent)
{
    DbPrepareResult result;
    result.create = CreateLockDatabase(settings);
    // The upgrade is checked only when creation succeeded; otherwise upgrade keeps its default
    // value.
    if (result.create.ok())
        result.upgrade = CheckDatabaseVersion(settings, consent);
    return result;
}

Tdm::Tdm(QObject *parent) : QObject(parent), FDialect(&SqlDialect::sqlite())
{
    // Only the first instance claims dm; later ones leave it as it is.
    if (!dm)
        dm = this;
}

Tdm::~Tdm()
{
    disconnectDatabase();
    if (dm == this)
        dm = nullptr;
}

bool Tdm::ConnectDatabase(const DbSettings &settings, QString *error)
{
    const QString name = DbConnection::uniqueName(QStringLiteral("dm-conn"));
    QSqlDatabase db = DbConnection::open(settings, name, error);
    // The new connection opens under a fresh name before the old one closes. On failure the
    // current connection therefore stays as it was.
    if (!db.isOpen())
        return false;
    disconnectDatabase();
    FConnectionName = name;
    FConn = db;
    FSettings = settings;
    FDialect = settings.dialect();
    return true;
}

bool Tdm::isConnected() const { return FConn.isOpen(); }

void Tdm::disconnectDatabase()
{
    if (FConnectionName.isEmpty())
        return;
    // Drops this handle first, so nothing here still refers to the named connection while it is
    // closed.
    FConn = QSqlDatabase();
    DbConnection::close(FConnectionName);
    FConnectionName.clear();
}

bool Tdm::SwitchDatabase(const DbSettings &settings, TSwitchKind kind, QString *message, const UpgradeConsent &consent,
                         TOperatorRecheck *operatorCheck)
{
    DbPrepareResult prepared;
    if (kind == TSwitchKind::OtherDatabase) {
        prepared = PrepareDatabase(settings, consent);
    } else {
        prepared.create.status = DbCreateResult::Existed;
        prepared.upgrade = CheckDatabaseVersion(settings, consent);
    }
    if (message)
        *message = prepared.message();
    if (!prepared.ok())
        return false;
    QString error;
    if (!ConnectDatabase(settings, &error)) {
        if (message)
            *message = error;
        return false;
    }
    // Before anybody re-reads what is shown: the rights and the name rows
    // carry are the new database's, or nobody's.
    TOperatorRecheck check;
    if (kind == TSwitchKind::RestoredFile) {
        check = RecheckLoggedOnOperator(FConn, LockSystemInfo);
    } else {
        // For another database, the previous operator's ID is recorded and nobody stays logged on.
        check.operatorId = LockSystemInfo.MakeUser;
        SetLoggedOnOperator(TLogonOperator(), LockSystemInfo);
    }
    if (operatorCheck)
        *operatorCheck = check;
    emit connectionChanged();
    return true;
}

QSqlDatabase Tdm::conn() const
{
    // Asserts only in debug builds.
    Q_ASSERT_X(QThread::currentThread() == thread(), "Tdm::conn",
               "a worker thread opens its own connection (ScopedDbConnection)");
    return FConn;
}

int Tdm::GetDataTypeItems(int kind, QStringList &list, const QString &text)
{
    using namespace Db;
    QString sql;
    switch (kind) {
    case liUserList: sql = QStringLiteral("SELECT %1 FROM %2").arg(Operator::ID, Operator::table); break;
    case liRoomType: sql = QStringLiteral("SELECT %1 FROM %2").arg(RoomType::title, RoomType::table); break;
    case liType:
    case liCardType: sql = QStringLiteral("SELECT %1 FROM %2").arg(CardType::c_title, CardType::table); break;
    case liBuidingType:   // in the order of their IDs, as every building list shows them
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                  .arg(Building::building_name, Building::table, Building::building_id);
        break;
    case liFloorType:
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(Floor::floor_name, Floor::table, Floor::floor_id);
        break;
    case liDistrictType:
        sql = QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(RoomInfo::district, RoomInfo::table);
        break;
    case liStaffer: sql = QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(Staffer::staffername, Staffer::table); break;
    // An unknown kind returns before list.clear(), so the list stays untouched. A failed query
    // returns -1 with the list already cleared.
    default: return -1;
    }
    list.clear();
    QSqlQuery q(conn());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return -1;
    while (q.next())
        list << q.value(0).toString();
    // For rows "a","b","a" and text "a", lastIndexOf gives 2, so 3 is returned.
    const qsizetype found = list.lastIndexOf(text);
    return found < 0 ? -1 : int(found) + 1;
}

QString Tdm::ReadMultiUserUpdateFlag() { return ReadMultiUserUpdateFlag(conn()); }
QString Tdm::SetMultiUserUpdateFlag() { return SetMultiUserUpdateFlag(conn()); }

QString Tdm::ReadMultiUserUpdateFlag(QSqlDatabase db)
{
    using namespace Db;
    QSqlQuery q(db);
    // Reads the row with the lowest ID; no row or a failed query gives "0".
    if (q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT 1")
                   .arg(MultiUserUpdated::UpdateFlag, MultiUserUpdated::table, MultiUserUpdated::ID))
        && q.next())
        return q.value(0).toString();
    return QStringLiteral("0");
}

namespace {
// The flag counts; a value that is no counter (a hand edit, an older
// program's text) would make the increment fail, and on PostgreSQL abort the
// transaction it runs in: it is reset to a number first, and the log says so.
void repairChangeFlag(QSqlDatabase db)
{
    using namespace Db;
    // Up to 18 digits, so the value always fits the BIGINT cast in the upsert.
    static const QRegularExpression counter(QStringLiteral("^[0-9]{1,18}$"));
    QSqlQuery read = Sql::run(db,
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(MultiUserUpdated::UpdateFlag, MultiUserUpdated::table, MultiUserUpdated::ID),
                              {1});
    // A missing row needs no repair, because the upsert inserts it.
    if (!read.next())
        return;
    const QVariant value = read.value(0);
    // Null, "abc" or "-5" fail the test and are reset to "0".
    if (!value.isNull() && counter.match(value.toString()).hasMatch())
        return;
    Sql::run(db,
             QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                 .arg(MultiUserUpdated::table, MultiUserUpdated::UpdateFlag, MultiUserUpdated::ID),
             {QStringLiteral("0"), 1});
    DebugLog.SaveError(QStringLiteral("The change flag held \"%1\", which is no counter; it was reset to 0.")
                           .arg(value.isNull() ? QStringLiteral("<null>") : value.toString()));
}
}

QString Tdm::SetMultiUserUpdateFlag(QSqlDatabase db)
{
    try {
        // Only DbError is turned into an empty result; any other exception passes to the caller.
        return MoveMultiUserUpdateFlag(db);
    } catch (const DbError &) {
        return QString();
    }
}

QString Tdm::MoveMultiUserUpdateFlag(QSqlDatabase db)
{
    using namespace Db;
    repairChangeFlag(db);
    // One statement, so the engine serialises concurrent writers: the row is
    // made when missing, otherwise its counter moves on by one.
    QSqlQuery q = Sql::run(db, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, '1') "
                                              "ON CONFLICT (%2) DO UPDATE SET %3 = "
                                              "CAST(CAST(%1.%3 AS BIGINT) + 1 AS VARCHAR(100)) RETURNING %3")
                                   .arg(MultiUserUpdated::table, MultiUserUpdated::ID, MultiUserUpdated::UpdateFlag));
    if (!q.next())
        throw DbError(QStringLiteral("The change flag's row was not written."));
    return q.value(0).toString();
}

int Tdm::OperatorRowProblem(const QString &id, const QString &pass, const QVariant &groupId)
{
    // The checks run in order and the first failure wins, so an empty ID with an empty password
    // gives 169.
    if (id.isEmpty())
        return 169;
    if (pass.isEmpty())
        return 170;
    if (groupId.isNull() || !groupId.isValid() || groupId.toString().isEmpty())
        return 171;
    return 0;
}

int Tdm::PacketInfoRowProblem(const QVariant &packetId)
{
    // A null, invalid or empty packet number gives 156.
    return packetId.isNull() || !packetId.isValid() || packetId.toString().isEmpty() ? 156 : 0;
}

bool Tdm::RoomTypeTitleMissing(const QVariant &title)
{
    return title.isNull() || !title.isValid() || title.toString().isEmpty();
}
