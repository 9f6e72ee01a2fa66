#pragma once

#include "core/LockSystemInfo.h"
#include "hotel/Occupancy.h"
#include "hotel/RoomDevices.h"

#include <QString>

#include <variant>

// The states a room can be in, stored as roominfo.roomstate.
enum TRoomState : uint8_t {
    FstNormal = 0,
    Bad = 1,
    Booked = 2,
    Reserved = 3,
    Dirty = 4,
    Occupied = Occupancy::OccupiedState,
    Expiry = Occupancy::ExpiredState
};
constexpr int kRoomStateCount = 7;

// roominfo.locktype: 3 and above carry no lock object.
enum TLockType : uint8_t { lkStandard = 0, lkTCPNetworkLock = 1, lkRS485NetworkLock = 2, lkWireless = 3 };
// Which device reports the door contact when a room has both a network lock and a power switch.
enum TCheckMCDevice : uint8_t { cmcNetWorkSwitch = 0, cmcNetWorkLock = 1 };

// Clamps a stored state code to a known state (anything unknown shows as vacant).
TRoomState RoomStateFromCode(int code);

// The lock of a room. Plain values: the room model copies them freely. A
// network lock's MAC and a TCP lock's IP address are the room's device
// columns (TRoom::Devices()): 50,000 rooms kept a second copy of each.
struct TLock {
    TLockType FLockType = lkStandard;
    TLockType LockType() const { return FLockType; }
};

struct TNetworkLock : TLock {
    TNLockConnect FNLockConnect = TNLockConnect::OFF;
    TNLockOpenDoorMode FNLockOpenDoor = TNLockOpenDoorMode::NoShow;
    TNLockConnect NLockConnect() const { return FNLockConnect; }
    TNLockOpenDoorMode NLockOpenDoor() const { return FNLockOpenDoor; }
};

struct TTCPNetworkLock : TNetworkLock {
    TTCPNetworkLock() { FLockType = lkTCPNetworkLock; }
};

struct TRS485NetwokLock : TNetworkLock {
    TRS485NetwokLock() { FLockType = lkRS485NetworkLock; }
};

// No lock (lock type 3 or more), a stand-alone lock, or one of the network locks.
using TRoomLock = std::variant<std::monostate, TLock, TTCPNetworkLock, TRS485NetwokLock>;

// The room columns a reload or a single-room refresh brings. The numbers
// stand before the texts so that no padding lies between them: a large
// hotel keeps tens of thousands of these. A column added here goes into the
// room loader's fingerprint of a row too (RoomRowFingerprint).
struct TRoomRec {
    int RoomNo = 0;
    int GuestCount = 0;        // valid guest cards of the room
    int ExpiryCount = 0;       // valid guest cards whose end time has passed
    int ExistfailedCard = 0;   // card operations still waiting for the room's network lock
    int Building = 0;
    int Floor = 0;
    TRoomState RoomState = FstNormal;
    QString RoomName;
    QString RoomType;   // the room type's short name (logogram)

    bool operator==(const TRoomRec &) const = default;
};

// The device columns of a room as stored in roominfo, as far as its lock
// uses them.
struct TRoomDeviceColumns {
    int LockType = 0;
    int LongOpenDoor = 0;
    QString Mac;         // lock MAC; network locks only
    QString IpAddress;   // lock IP address (ipadder); TCP network locks only
    QString SwitchMac;   // power switch MAC, blank when none

    bool operator==(const TRoomDeviceColumns &) const = default;
};

// One row of the room query: a room with its device columns.
struct TRoomRow : TRoomRec {
    TRoomDeviceColumns Devices;

    bool operator==(const TRoomRow &) const = default;
};

// How the grid orders its rooms (the layout setting RoomCompositor).
constexpr int kSortByRoomNo = 0;
constexpr int kSortByState = 1;

// The one order of the grid: by room number, or (any other kind) by state,
// the highest state first, room number within a state.
inline bool RoomSortsBefore(int sortKind, TRoomState stateA, int roomA, TRoomState stateB, int roomB)
{
    if (sortKind != kSortByRoomNo && stateA != stateB)
        return stateA > stateB;
    return roomA < roomB;
}

// One room of the hotel as the grid shows it. Selection is kept by the
// view's selection model, the cell geometry by the view, the power switch
// (it has a timer) by the room model.
class TRoom {
public:
    explicit TRoom(int roomNo = 0) : FRoomNo(roomNo) {}

    int RoomNo() const { return FRoomNo; }
    const QString &RoomName() const { return FRoomName; }
    int Building() const { return FBuilding; }
    int Floor() const { return FFloor; }
    const QString &RoomType() const { return FRoomType; }
    TRoomState RoomState() const { return FRoomState; }
    int GuestCount() const { return FGuestCount; }
    int GetExpiryCount() const { return ExpiryCount; }
    int ExistfailedCard() const { return FExistfailedCard; }
    bool SwitchVisible() const { return FSwitchVisible; }
    bool Refreshed() const { return FRefreshed; }
    const TRoomDeviceColumns &Devices() const { return FDevices; }

    // The lock, or null for a room without one.
    const TLock *Lock() const;
    TLock *Lock();
    // The network lock (TCP or RS-485), or null.
    const TNetworkLock *NetworkLock() const;
    TNetworkLock *NetworkLock();
    // The TCP network lock, or null.
    const TTCPNetworkLock *TCPLock() const;
    bool HasNetworkLock() const { return NetworkLock() != nullptr; }

    // Copies the shown columns of a record (a reload of an existing room).
    // Returns whether anything shown changed.
    bool UpdateFrom(const TRoomRec &rec);

    // Numbers first, then texts (no padding between them).
    int FRoomNo = 0;
    int FBuilding = 0;
    int FFloor = 0;
    int FGuestCount = 0;
    int ExpiryCount = 0;
    int FExistfailedCard = 0;
    TRoomState FRoomState = FstNormal;
    bool FSwitchVisible = false;
    bool FRefreshed = true;
    QString FRoomName;
    QString FRoomType;
    TRoomDeviceColumns FDevices;   // as last loaded; a change rebuilds lock and switch
    TRoomLock FLock;
};

// The lock object for a room's device columns: none for type 3 or more;
// an RS-485 lock starts in the room's stored long-open mode.
TRoomLock MakeRoomLock(const TRoomDeviceColumns &devices);

// Which of the seven room colours a cell shows when it is not selected:
// a room with guests and no expired card shows occupied, else its state.
TRoomStateColorIndex CellColorIndex(const TRoom &room);
