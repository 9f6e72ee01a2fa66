/*
 * Fills a LookupFixture's database with the network-lock hotel through a thin wrapper whose
 * helpers name columns by the Db schema constants. build() adds the extra floors before the rooms
 * that use them, then changes four of the existing common doors. Cards and stays share the
 * validity of start() and end().
 */
#include "support/NetworkLockHotel.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"

// start() and end() are 46 hours apart, and start() is also the input time of every card and stay.
QDateTime NetworkLockHotel::start() { return QDateTime(QDate(2026, 4, 1), QTime(14, 0)); }

QDateTime NetworkLockHotel::end() { return QDateTime(QDate(2026, 4, 3), QTime(12, 0)); }

void NetworkLockHotel::build(LookupFixture &fixture)
{
    NetworkLockHotel hotel(fixture);
    // Floors 10, 11 and 127 are added before the rooms on them, each named by its number, such as
    // "10".
    for (int floor : {10, 11, 127})
        hotel.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                       .arg(Db::Floor::table, Db::Floor::floor_id, Db::Floor::floor_name),
                   {floor, QString::number(floor)});
    hotel.addRoom(101, 1, 1, 1, 1, "127.0.0.101", "A1000101", "S101");
    // The empty switch code stays an empty string, unlike the NULL that the default argument gives
    // the other rooms.
    hotel.addRoom(110, 1, 10, 2, 1, "127.0.0.110", "A1000110", "");
    hotel.addRoom(111, 1, 11, 1, 1, "127.0.0.111", "A1000111");
    hotel.addRoom(127, 1, 127, 3, 1, "127.0.0.127", "A1000127");
    hotel.addRoom(201, 2, 1, 2, 1, "127.0.0.201", "A1000201");
    hotel.addRoom(301, 3, 1, 3, 2, "", "A1000301");
    hotel.addRoom(302, 3, 2, 3, 0, "", "");
    hotel.addDoor(1, 1, "127.0.0.251", "CD000001");
    hotel.addDoor(32, 1, "127.0.0.252", "CD000032");
    hotel.addDoor(2, 0, QVariant(), "CD000002");
    hotel.addDoor(5, 1, QVariant(), "A1000101");
}

void NetworkLockHotel::exec(const QString &sql, const QVariantList &values) { Sql::run(FFixture.db(), sql, values); }

void NetworkLockHotel::addRoom(int room, int building, int floor, int district, int lockType, const QString &ip,
                               const QString &mac, const QVariant &switchMac)
{
    namespace R = Db::RoomInfo;
    // An empty ip or mac is stored as NULL, but the switch code is passed as given, so only a null
    // QVariant gives NULL.
    exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
             .arg(R::table, R::room, R::building, R::floor, R::district, R::locktype, R::ipadder, R::mac, R::switchmac),
         {room, building, floor, district, lockType, ip.isEmpty() ? QVariant() : QVariant(ip),
          mac.isEmpty() ? QVariant() : QVariant(mac), switchMac});
}

void NetworkLockHotel::addDoor(int id, int lockType, const QVariant &ip, const QString &mac)
{
    namespace C = Db::CommonDoor;
    // This is an update, not an insert: the id must be one of the doors a new database already
    // has, or no row changes.
    exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ?")
             .arg(C::table, C::locktype, C::ipaddress, C::mac, C::ID),
         {lockType, ip, mac, id});
}

void NetworkLockHotel::addCard(const QString &rom, int room, int cardType, int cardStatus, int building,
                               const QString &explain, const QString &commonDoors, bool deadbolt)
{
    namespace M = Db::MakeCardRecord;
    // The column list is split over two arg() calls because QString::arg takes at most nine
    // strings at once.
    exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
             .arg(M::table, M::rom, M::room, M::cardtype, M::cardstatus, M::building, M::explain, M::CommonDoors,
                  M::Deadboltoverride, M::starttime)
             .arg(M::endtime, M::inputtime),
         {rom, room, cardType, cardStatus, building, explain, commonDoors, deadbolt ? 1 : 0, SqlDate::toSql(start()),
          SqlDate::toSql(end()), SqlDate::toSql(start())});
}

void NetworkLockHotel::addStay(const QString &rom, int room, int enoverride)
{
    namespace G = Db::GuestInRecord;
    exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
             .arg(G::table, G::rom, G::room, G::guestintime, G::guestleaveTime, G::inputtime, G::enoverride),
         {rom, room, SqlDate::toSql(start()), SqlDate::toSql(end()), SqlDate::toSql(start()), enoverride});
}
