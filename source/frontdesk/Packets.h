#pragma once

#include "cards/Lock.h"
#include "cards/LockMake.h"
#include "cards/PacketCard.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/ServiceRights.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

#include <optional>

// The packet kinds as stored in Packet_Info.PacketType.
enum TPacketType : int { ptStaff = 1, ptGuest = 2 };

// One packet: a named set of rooms with the options its cards get.
struct TPacket {
    int packetInfoId = 0;   // the row's identity; 0 for a packet not stored yet
    int packetId = 0;       // the number the operator gave it; packet cards carry it
    QString name, remarks;
    int type = ptStaff;
    bool deadbolt = false, override = false, passage = false;
    TCommonDoorMask commonDoors{};
    // Four rows (building number, first floor, last floor); building 0: none.
    TLiftRights lift{};
    QDateTime start, stop;   // validity of its cards
    QString holder;
    QTime timeStart{0, 0, 0}, timeStop{23, 59, 59};   // daily window of staff packet cards
    QList<int> rooms;                                 // room numbers, in room order
};

// One line of the packet list.
struct TPacketListRow {
    int packetInfoId = 0;
    int packetId = 0;
    QString name, remarks;
    int type = 0;
};

// One room of the wizard's room grid.
struct TPacketRoomChoice {
    int room = 0;
    QString roomStr, building, floor, roomType, state;
    int guestCount = 0;
    bool occupied = false;   // the room has an open stay
};

// The wizard's room filter; empty texts and 0 mean "any".
struct TPacketRoomFilter {
    enum Status { AllRooms = 0, Vacant = 1, Occupied = 2 };
    enum OddEven { NotSet, Odd, Even };
    QString roomName;          // part of the room's name
    QString building, floor;   // names, compared whole
    int status = AllRooms;
    OddEven oddEven = NotSet;
};

// Why a packet or a room of it was refused: language text numbers.
enum TPacketProblem : int {
    ppNone = 0,
    ppTooManyRooms = 144,        // more than PacketCardRooms
    ppRoomInPacket = 145,        // the room is already in the packet
    ppNumberMissing = 192,       // the wizard's
    ppListNumberMissing = 156,   // the packet list's
    ppNumberUnusable = 191,      // not a non-negative integer, or another packet's
    ppNoRoom = 193,
};

// The packet rows' text forms. The common doors are one 32-bit number with
// bit ID-1 for door ID, as 8 upper-case hexadecimal digits. Lift access is
// 24 upper-case hexadecimal digits: four groups of building number, first
// and last floor, "FF" as the building meaning none; the building number is
// what the card carries, unchanged.
namespace PacketText {
QString commonDoors(const TCommonDoorMask &mask);
// 0 doors for a text that is no hexadecimal number.
TCommonDoorMask commonDoorsOf(const QString &text);
QString liftAccess(const TLiftRights &rights);
// None for a text that is not twelve two-digit hexadecimal values.
std::optional<TLiftRights> liftAccessOf(const QString &text);
// The packet number a text gives, none when it is no non-negative integer.
std::optional<int> packetNumber(const QString &text);
}

// Adds rooms to a chosen list in order, skipping those already there; stops
// at PacketCardRooms. Returns ppTooManyRooms when a room did not fit.
TPacketProblem AddPacketRooms(QList<int> &chosen, const QList<int> &adding);

// Packets and their rooms in the database, as the packet editor keeps them:
// every change of a packet and its rooms is one transaction, and every value
// reaches SQL bound. Raises DbError on a database failure.
// Every change needs the packet editor's right (Packets); a refusal raises
// TServiceRefused and changes nothing.
class PacketStore {
public:
    explicit PacketStore(const QSqlDatabase &db);

    // The packets by number; nameFilter limits them to names containing it.
    QList<TPacketListRow> List(const QString &nameFilter = QString()) const;
    std::optional<TPacket> Load(int packetInfoId) const;
    // The packet's rooms with their names, by room number.
    QList<std::pair<int, QString>> Rooms(int packetInfoId) const;

    // Whether the number may be given to the packet: unused, or its own.
    bool NumberUsable(int packetId, int ownPacketInfoId) const;
    // Checks and stores the packet with its rooms (a new one gets its
    // packetInfoId). A refusal changes nothing.
    TPacketProblem Save(TPacket &packet) const;
    // The packet list editor's row: number (as typed), name and remarks
    // alone; a new packet gets its packetInfoId and no rooms yet.
    TPacketProblem SaveListRow(TPacketListRow &row, const QString &number) const;
    // Removes the packet and its rooms.
    void Remove(int packetInfoId) const;
    // One room more, or one less, for the packet.
    TPacketProblem AddRoom(int packetInfoId, int room) const;
    void RemoveRoom(int packetInfoId, int room) const;

    // The rooms the wizard offers, by building, floor and room.
    QList<TPacketRoomChoice> RoomChoices(const TPacketRoomFilter &filter) const;

protected:
    // A window that keeps packets as part of its own work: its changes need
    // its own right.
    PacketStore(const QSqlDatabase &db, TService service);

private:
    void storeRooms(int packetInfoId, const QList<int> &rooms) const;

    QSqlDatabase FDb;
    TService FService;
};

// The packets as the packet-card window keeps them itself: the same store,
// whose changes need the packet-card right (PacketCards).
class PacketCardPackets : public PacketStore {
public:
    explicit PacketCardPackets(const QSqlDatabase &db) : PacketStore(db, TService::PacketCards) {}
};

// A packet as the wizard starts a new one: valid from `now`, to `days`
// days later at `leaveTime`, deadbolt override as the settings say.
TPacket NewPacket(const QDateTime &now, int days, const QTime &leaveTime, bool deadbolt);

// The packet's part of a card request: number, kind, rooms, options, common
// doors, lift rights and daily window. The holder and validity are the
// operator's.
TPacketCardRequest PacketCardRequest(const TPacket &packet);
