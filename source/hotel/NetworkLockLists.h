#pragma once

#include "hotel/NetworkLockInfo.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

// The device lists that network commands are sent to (the locks a card
// opens, the cards a room's lock must know, every network lock, a card's
// common doors), the lookups by device code, and the counts and checks of
// the room and common-door editors. Every value is bound; table and column
// names come from the schema.
//
// "A room with a network lock" is NetworkLockRule's: a TCP/IP or RS-485 lock
// with a device code. The IP settings' list and checks take TCP/IP locks
// alone, and so do common doors, which are networked only as TCP/IP locks.
//
// Scope lists (buildings, floors, districts) are the first four numbers of
// the array; zeros are empty slots and never select a room, so a list with no
// number other than 0 selects nothing. Floor 127 is the ground floor "G".
//
// Works on the connection it is given (a worker thread passes its own);
// database failures raise DbError.
class NetworkLockLists {
public:
    explicit NetworkLockLists(const QSqlDatabase &db);

    // ---- Devices for one card (card add and delete) ----

    // The network locks of the rooms of the card's valid issued-card rows,
    // those that gave it a room (also a further key to a room whose stay is
    // another card's). Card number from the card.
    TTCPIPLockInfos GetCardNetworkLocks(const QString &rom);
    // Every room with a network lock (emergency, long-open and master cards). CardType 4.
    TTCPIPLockInfos GetAllLocksForCard(const QString &rom);
    // The network-lock rooms on those floors of one building, the floors
    // given as a floor card's codes (FloorCardCode). CardType 4, DoorNumber 1.
    TTCPIPLockInfos GetFloorLocksForCard(const QString &rom, int building, std::span<const quint16> floors);
    TTCPIPLockInfos GetBuildingLocksForCard(const QString &rom, std::span<const quint16> buildings);
    TTCPIPLockInfos GetDistrictLocksForCard(const QString &rom, std::span<const quint16> districts);
    // The network rooms of a packet card: the room rows recorded with its
    // valid row (the card's own rooms, whatever the packet holds now). None
    // when the card has no valid packet-card row.
    std::optional<TTCPIPLockInfos> GetPacketCardLocks(const QString &rom);
    // The network common doors of the card's common-door mask: its valid
    // rows' CommonDoors together (eight hexadecimal digits, byte 0 first), or the
    // given default doors when rom is empty or has no valid row. Bit b of
    // byte g names door g*8 + b + 1. A CommonDoors text that is not eight
    // hexadecimal digits names no door. CardType 4, DoorNumber 1, no card number.
    TTCPIPLockInfos GetCardCommonDoorLocks(const QString &rom, std::span<const quint16, 4> defaultCommonDoors);

    // ---- Devices without a card ----

    // Every TCP/IP network lock (lock type 1, device code or not), with subnet
    // mask and gateway: the locks the IP settings address.
    TTCPIPLockInfos GetNetworkLockRooms();
    TTCPIPLockInfos GetNetworkLockCommonDoors();
    TTCPIPLockInfos GetBuildingLocks(std::span<const quint16> buildings);
    TTCPIPLockInfos GetDistrictLocks(std::span<const quint16> districts);

    // ---- Cards for one room's lock ----

    // One entry per valid card of the room, while the room has an open stay,
    // when the room has a network lock.
    TTCPIPLockInfos GetRoomCardNetworkLocks(int room);
    // (Every card a room's lock must know: CardsReachingRoom, core/CardReach.h.)

    // ---- Lookups and checks ----

    // The room whose network lock has that device code (first by ID), else
    // the TCP/IP common door with it; nothing for an empty code. Device codes
    // match without regard to case.
    TLockPlace GetRoomByLockMac(const QString &mac);
    // The room whose power switch has that device code; 0 when none.
    int GetRoomBySwitchMac(const QString &switchMac);
    // The room's lock type, IP address, device code and switch code.
    std::optional<TRoomInfo> GetRoomInfo(int room);
    // The lock of each room (room, address, device code, lock type as the
    // device type), in the order given; a room that no longer exists is
    // left out and named in missing.
    TTCPIPLockInfos GetRoomLocks(const QList<int> &rooms, QList<int> *missing = nullptr);

    int GetRoomCountByLockType(int lockType);
    int GetAllRoomCount();
    int CountLocksOnFloors(int lockType, int building, std::span<const quint16> floors);   // floor codes
    int CountLocksInBuildings(int lockType, std::span<const quint16> buildings);
    int CountLocksInDistricts(int lockType, std::span<const quint16> districts);

    // Whether two TCP-lock rooms share an IP address or a device code (two
    // rooms without one count as sharing it).
    bool HasDuplicateLockIp();
    bool HasDuplicateLockMac();
    // The same over the network devices of rooms or common doors, leaving
    // out those whose address or code is not set (NULL).
    enum class DeviceTable { Rooms, CommonDoors };
    bool HasDuplicateIpAddress(DeviceTable table);
    bool HasDuplicateMac(DeviceTable table);

    // Digits and dots only, exactly four parts, each 0 to 255.
    static bool IsValidIPAddress(const QString &text);

    // The card number a lock knows: the last six hexadecimal digits of the
    // card number as decimal text (characters that are no hexadecimal digit
    // are skipped).
    static QString LockCardNumber(const QString &rom);
    // The first four numbers of a scope list without its zeros.
    static QList<int> ScopeNumbers(std::span<const quint16> numbers);

private:
    // Rooms with a lock whose scope column holds one of the numbers; the card
    // number of rom when given.
    TTCPIPLockInfos roomsInScope(const QString *rom, const QString &scopeColumn, std::span<const quint16> numbers,
                                 bool withDoorNumber);
    int countInScope(int lockType, const QString &scopeColumn, std::span<const quint16> numbers);
    bool hasDuplicates(const QString &table, const QString &column, bool skipNull);

    QSqlDatabase FDb;
};
