#pragma once

#include "cards/Handset.h"
#include "cards/EncoderLibrary.h"
#include "cards/LockMake.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkLockInfo.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class IniFile;

// What set-up cards and the handheld's room table teach a lock besides its
// room: the alarm byte and the motor byte, from [SystemInfo] of the
// workstation's settings file.
namespace SetupCardBytes {
quint8 AlarmByte(const IniFile &ini);
quint8 MotorByte(const IniFile &ini);
// Both, from the settings file as it is now on disk.
quint8 AlarmByte();
quint8 MotorByte();
}

// One room of the set-up dialog's room list.
struct TSetupRoom {
    int Room = 0;
    QString RoomStr;
    int Building = 0;
    int Floor = 0;
    int District = 0;
    QString BuildingName, FloorName, RoomType;
    bool Occupied = false;
    QString Price;          // the room type's price, as the catalogue holds it
    int LockType = 0;       // 0 an offline lock; else the network lock's kind
    QString IpAdder, Mac;   // the network lock's address and device code
};

// The filters of the room list; empty texts and All take every room.
struct TSetupRoomFilter {
    enum State { EmptyRooms = 0, AllRooms = 1, OccupiedRooms = 2 };
    State state = AllRooms;
    QString roomType, building, floor;
};

// The rooms in building, floor and room order. Raises DbError.
QList<TSetupRoom> SetupRooms(const QSqlDatabase &db, const TSetupRoomFilter &filter);

// The room tables the lock programmer carries to the locks.
namespace HandheldRoomTables {
TRoomList GuestRooms(const QList<TSetupRoom> &rooms, quint8 alarm, quint8 motor);
TRoomList CommonDoors(quint8 alarm, quint8 motor);

struct TOutcome {
    bool ok = false;
    int state = 0;       // the device's state when not ok
    int roomsSent = 0;   // guest rooms in the table written
};

// Sends the guest-room table and, when that went through, the common-door
// table (switched on with the data extension, else only marked). An empty
// guest-room list sends nothing and counts as done. Of more guest rooms than
// the device holds, the first TTavik::GuestRoomsMax are sent.
TOutcome SendGuestAndCommon(TTavik &device, const QList<TSetupRoom> &rooms, bool dataExtension);
// Only the common-door table.
TOutcome SendCommon(TTavik &device, bool dataExtension);
}

class ICardEncoder;
struct TCardReusePrompts;

// One set-up card: for a guest room, or (room 0 in `room`) for a common door.
struct TSetupCardRequest {
    std::optional<TSetupRoom> room;   // the guest room; none for a common door
    int commonDoor = 0;               // the common door's ID (1-32)
    QDateTime start, end;             // validity, tolerance already applied
    QString holder;
    bool applyLoss = false;   // the card obeys loss reports
};

struct TSetupCardResult {
    int code = 0;    // the encoder's result (1 written); 0 when stopped before
    QString error;   // a database failure, or the operator's group lacks the set-up card right
    // The lift block's result once the card is written (1 written, or no
    // lift block is due: a common door's card, or lifts are off).
    int liftCode = 1;
    // A reused card: the network locks and common doors told to forget it
    // (command 1041), and what to say when they could not be told.
    TCardReach oldCardDeletes;
    QString warning;
    bool ok() const { return code == 1 && error.isEmpty() && liftCode == 1; }
    // The result the operator is shown: the lift block's when the card was
    // written and the block failed, else the card's.
    int shownCode() const { return code == 1 && liftCode != 1 ? liftCode : code; }
};

// The lift block of a room's set-up card: the room, its building and floor,
// the card's validity and the set-up card's marks.
TCardBlock SetupLiftBlock(int room, int building, int floor, const TLock_Make &card);

// The clock of a room's network lock (command 1043): whether the room has
// one to set, and the one-entry device list of the command.
bool HasLockClock(const TSetupRoom &room);
TTCPIPLockInfos LockClockDevices(const TSetupRoom &room);

// Makes a set-up card (type 11) on the encoder and records it: the card on
// the encoder is read and prepared as every card maker does (a card still
// registered is taken back whole, unasked with EncodeDirectly 1), the
// network locks and common doors that knew it are told through `network`
// to forget it, and the new row is written in the same step as the card.
// A common door's row names room 0 and the door in its explain text.
TSetupCardResult MakeSetupCard(const QSqlDatabase &db, ICardEncoder &encoder, TCommandFollower &network,
                               const TSetupCardRequest &request, const TCardReusePrompts &prompts,
                               const QDateTime &now = QDateTime::currentDateTime());
