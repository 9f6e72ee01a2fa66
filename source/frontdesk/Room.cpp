/*
 * Builds and reads the room model's values. It maps a room's state from its stored code, builds
 * its lock from its device columns and picks its cell colour from guest counts and state. TRoom
 * holds its lock in a variant, so the accessors select the alternative by type, and the non-const
 * accessors reuse the const ones. UpdateFrom copies a reloaded record and reports whether any
 * shown column changed.
 */
#include "frontdesk/Room.h"

#include <array>
#include <type_traits>
#include <utility>

TRoomState RoomStateFromCode(int code)
{
    // Codes outside 0 to kRoomStateCount - 1 show as FstNormal: -1 and 7 both give FstNormal,
    // while 4 gives Dirty.
    if (code < 0 || code >= kRoomStateCount)
        return FstNormal;
    return static_cast<TRoomState>(code);
}

const TLock *TRoom::Lock() const
{
    return std::visit(
        [](const auto &lock) -> const TLock * {
            // Any alternative derived from TLock, including both network locks, yields a pointer
            // to it; monostate yields null.
            if constexpr (std::is_base_of_v<TLock, std::decay_t<decltype(lock)>>)
                return &lock;
            else
                return nullptr;
        },
        FLock);
}

// Reuses the const lookup; the pointer refers into this room's own variant.
TLock *TRoom::Lock() { return const_cast<TLock *>(std::as_const(*this).Lock()); }

const TNetworkLock *TRoom::NetworkLock() const
{
    // The two network alternatives are tried in turn, so a plain TLock or no lock gives null.
    if (const auto *tcp = std::get_if<TTCPNetworkLock>(&FLock))
        return tcp;
    return std::get_if<TRS485NetwokLock>(&FLock);
}

TNetworkLock *TRoom::NetworkLock() { return const_cast<TNetworkLock *>(std::as_const(*this).NetworkLock()); }

const TTCPNetworkLock *TRoom::TCPLock() const { return std::get_if<TTCPNetworkLock>(&FLock); }

bool TRoom::UpdateFrom(const TRoomRec &rec)
{
    // Compared before copying so that the result reflects the old values; device columns and
    // switch visibility are not part of the record.
    const bool changed = FRoomName != rec.RoomName || FRoomType != rec.RoomType || FGuestCount != rec.GuestCount
                         || ExpiryCount != rec.ExpiryCount || FExistfailedCard != rec.ExistfailedCard
                         || FRoomState != rec.RoomState || FBuilding != rec.Building || FFloor != rec.Floor;
    FRoomName = rec.RoomName;
    FRoomType = rec.RoomType;
    FGuestCount = rec.GuestCount;
    ExpiryCount = rec.ExpiryCount;
    FExistfailedCard = rec.ExistfailedCard;
    FRoomState = rec.RoomState;
    FBuilding = rec.Building;
    FFloor = rec.Floor;
    return changed;
}

TRoomLock MakeRoomLock(const TRoomDeviceColumns &devices)
{
    // Wireless (3), unknown or negative types fall to the default and get no lock object.
    switch (devices.LockType) {
    case lkStandard: return TLock{};
    case lkTCPNetworkLock: return TTCPNetworkLock{};
    case lkRS485NetworkLock: {
        TRS485NetwokLock lock;
        // A long-open code outside 0 to omOpen leaves the default NoShow mode.
        if (devices.LongOpenDoor >= 0 && devices.LongOpenDoor <= static_cast<int>(TNLockOpenDoorMode::omOpen))
            lock.FNLockOpenDoor = static_cast<TNLockOpenDoorMode>(devices.LongOpenDoor);
        return lock;
    }
    default: return std::monostate{};
    }
}

TRoomStateColorIndex CellColorIndex(const TRoom &room)
{
    // Guests with no expired card take precedence over the stored state. A Dirty room with
    // GuestCount 2 and ExpiryCount 0 shows rcCheckedIn; with ExpiryCount 1 it shows rcDirty.
    if (room.GuestCount() > 0 && room.GetExpiryCount() == 0)
        return rcCheckedIn;
    switch (room.RoomState()) {
    case FstNormal: return rcNormal;
    case Bad: return rcService;
    case Booked: return rcBooked;
    case Reserved: return rcReserved;
    case Dirty: return rcDirty;
    case Occupied: return rcCheckedIn;
    case Expiry: return rcExpiry;
    }
    // Reached only for a value outside the enum's named states.
    return rcNormal;
}
