#pragma once

// The hotel of the network-lock tests:
//   room building floor district lock  ip           mac       switch
//   101  1        1     1        TCP   127.0.0.101  A1000101  S101
//   110  1        10    2        TCP   127.0.0.110  A1000110  ''
//   111  1        11    1        TCP   127.0.0.111  A1000111
//   127  1        127   3        TCP   127.0.0.127  A1000127
//   201  2        1     2        TCP   127.0.0.201  A1000201
//   301  3        1     3        RS485              A1000301
//   302  3        2     3        none
// Common doors: 1 and 32 TCP (CD000001, CD000032), 2 without network,
// 5 TCP sharing room 101's device code.

#include "support/LookupFixture.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QVariant>

class NetworkLockHotel {
public:
    // The validity of every card and stay the helpers add.
    static QDateTime start();
    static QDateTime end();

    // Fills a new fixture with the rooms and doors above (a HotelCache builder).
    static void build(LookupFixture &fixture);

    explicit NetworkLockHotel(LookupFixture &fixture) : FFixture(fixture) {}

    QSqlDatabase db() const { return FFixture.db(); }
    void exec(const QString &sql, const QVariantList &values = {});

    void addRoom(int room, int building, int floor, int district, int lockType, const QString &ip, const QString &mac,
                 const QVariant &switchMac = QVariant());
    // A new database has the 32 common doors, none of them networked.
    void addDoor(int id, int lockType, const QVariant &ip, const QString &mac);
    void addCard(const QString &rom, int room, int cardType, int cardStatus = 0, int building = 0,
                 const QString &explain = QString(), const QString &commonDoors = QString(), bool deadbolt = false);
    void addStay(const QString &rom, int room, int enoverride = 0);

private:
    LookupFixture &FFixture;
};

// Inside a data-driven test: the fixture `f` holding the hotel above in the
// row's engine.
#define OPEN_NETWORK_LOCK_HOTEL(f, engine) \
    LookupFixture f;                       \
    OPEN_FIXTURE(f, engine);               \
    NetworkLockHotel::build(f)
