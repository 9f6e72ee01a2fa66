/*
 * Creates the lookup tests' database with the program's own creation code, opens it on a uniquely
 * named connection and adds the lookup indexes. The helpers and buildHotel() then write rows
 * through exec() with bound values. close(), which the destructor runs, releases the connection
 * and drops the database.
 */
#include "support/LookupFixture.h"

#include "support/DbTestSupport.h"

QDateTime fixtureNow() { return QDateTime(QDate(2024, 5, 10), QTime(12, 0, 30)); }

bool LookupFixture::create(Engine engine, QString *error)
{
    FEngine = engine;
    FName = DbConnection::uniqueName(QStringLiteral("lookup-fixture"));
    // Stored before creation so close() can drop the database even when a later step fails.
    FSettings = TestDatabaseSettings(engine, QStringLiteral("lookups"), FDir.filePath(QStringLiteral("lock.db")));
    const DbCreateResult created = CreateLockDatabase(FSettings);
    // Any status other than Created is a failure; `error` is written without a check, so it must
    // point to a string.
    if (created.status != DbCreateResult::Created) {
        *error = QStringLiteral("creation: ") + created.message;
        return false;
    }
    FDb = DbConnection::open(FSettings, FName, error);
    if (!FDb.isOpen())
        return false;
    // Index creation fails by throwing DbError, which is turned into the same false-plus-message
    // result as the other steps.
    try {
        CreateLookupIndexes(FDb);
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

void LookupFixture::exec(const QString &sql, const QVariantList &values)
{
    if (!values.isEmpty()) {
        Sql::run(FDb, sql, values);
        return;
    }
    QSqlQuery query(FDb);
    // A failed unprepared statement throws DbError carrying the driver's text.
    if (!query.exec(sql))
        throw DbError(query.lastError().text());
}

QVariant LookupFixture::scalar(const QString &sql, const QVariantList &values)
{
    // The invalid QVariant is the fallback value, which count() turns into 0.
    return Sql::scalar(FDb, sql, values, QVariant());
}

void LookupFixture::setRoomType(int id, bool unlimited, int quota)
{
    // Limit is quoted because it is an SQL keyword; for example, setRoomType(2, false, 2) writes 0
    // and 2.
    exec(QStringLiteral("UPDATE roomtype SET \"Limit\" = ?, cardqty = ? WHERE ID = ?"), {unlimited ? 1 : 0, quota, id});
}

void LookupFixture::addRoom(int room, int building, int floor, int roomType, int lockType, const QString &mac,
                            const QString &switchMac, int district, const QString &name)
{
    // A null mac or switch code becomes SQL NULL, while an empty or blank one is stored as given;
    // a null name becomes R plus the number, so room 101 is named R101.
    exec(QStringLiteral("INSERT INTO roominfo (room, building, floor, roomtype, roomstate, locktype, mac, "
                        "switchmac, district, room_str) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
         {room, building, floor, roomType, lockType, mac.isNull() ? QVariant() : QVariant(mac),
          switchMac.isNull() ? QVariant() : QVariant(switchMac), district,
          name.isNull() ? QStringLiteral("R%1").arg(room) : name});
}

void LookupFixture::addCard(const QString &rom, int type, const QVariant &room, const QDateTime &start,
                            const QDateTime &end, int status, const QString &holder, const QString &explain)
{
    exec(QStringLiteral("INSERT INTO makecardrecord (rom, cardtype, room, starttime, endtime, cardstatus, holder, "
                        "explain, makeuser, inputtime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'SYSTEM', ?)"),
         {rom, type, room, SqlDate::toSql(start), SqlDate::toSql(end), status, holder, explain,
          SqlDate::toSql(fixtureNow())});
}

void LookupFixture::addStay(int room, const QString &rom, bool open)
{
    // The stay runs from a day before fixtureNow() to a day after, so it is current at the fixed
    // clock; open gives enoverride 0 and closed gives 1.
    exec(QStringLiteral("INSERT INTO guestinrecord (room, rom, guestintime, guestleaveTime, enoverride, inputtime) "
                        "VALUES (?, ?, ?, ?, ?, ?)"),
         {room, rom, SqlDate::toSql(fixtureNow().addDays(-1)), SqlDate::toSql(fixtureNow().addDays(1)), open ? 0 : 1,
          SqlDate::toSql(fixtureNow().addDays(-1))});
}

void LookupFixture::buildHotel()
{
    // The seed rows of a new database: buildings, floors 1-3, room types 1-4.
    const QStringList buildings{QStringLiteral("Main"), QStringLiteral("East"), QStringLiteral("West")};
    // Buildings 1 to 3 are seed rows, so they are renamed rather than inserted.
    for (int n = 1; n <= 3; ++n)
        exec(QStringLiteral("UPDATE building SET building_name = ? WHERE building_id = ?"), {buildings[n - 1], n});
    exec(QStringLiteral("INSERT INTO floor (floor_id, floor_name) VALUES (?, ?)"), {127, QStringLiteral("G")});
    setRoomType(1, true, 1);
    setRoomType(2, false, 2);
    setRoomType(3, false, 0);
    exec(QStringLiteral("UPDATE roomtype SET \"Limit\" = NULL, cardqty = NULL WHERE ID = ?"), {4});
    addRoom(101, 1, 1, 1, 0, QString(), QStringLiteral("SW1"));
    addRoom(102, 1, 1, 2);
    addRoom(103, 1, 1, 3);
    addRoom(104, 1, 1, 4, 0, QString(), QStringLiteral("SW1"));
    addRoom(201, 1, 2, 1, 1, QStringLiteral("A1B2C3"), QString(), 2);
    addRoom(202, 2, 2, 1, 2, QStringLiteral("D4E5F6"));
    addRoom(203, 2, 2, 1, 1, QStringLiteral("  "));
    addRoom(204, 2, 127, 1, 3, QStringLiteral("070809"));
    addRoom(205, 2, 127, 1, 1, QStringLiteral("0A0B0C"));
    addRoom(301, 3, 3, 1);
}

void LookupFixture::close()
{
    // The handle is dropped first so the named connection is no longer in use when it is removed.
    FDb = QSqlDatabase();
    if (!FName.isEmpty())
        DbConnection::close(FName);
    DropTestDatabase(FSettings);
}
