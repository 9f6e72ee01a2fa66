#include "frontdesk/Room.h"

#include <array>
#include <type_traits>
#include <utility>

TRoomState RoomStateFromCode(int code)
{
    if (code < 0 || code >= kRoomStateCount)
        return FstNormal;
    return static_cast<TRoomState>(code);
}

const TLock *TRoom::Lock() const
{
    return std::visit(
        [](const auto &lock) -> const TLock * {
            if constexpr (std::is_base_of_v<TLock, std::decay_t<decltype(lock)>>)
                return &lock;
            else
                return nullptr;
        },
        FLock);
}

TLock *TRoom::Lock() { return const_cast<TLock *>(std::as_const(*this).Lock()); }

const TNetworkLock *TRoom::NetworkLock() const
{
    if (const auto *tcp = std::get_if<TTCPNetworkLock>(&FLock))
        return tcp;
    return std::get_if<TRS485NetwokLock>(&FLock);
}

TNetworkLock *TRoom::NetworkLock() { return const_cast<TNetworkLock *>(std::as_const(*this).NetworkLock()); }

const TTCPNetworkLock *TRoom::TCPLock() const { return std::get_if<TTCPNetworkLock>(&FLock); }

bool TRoom::UpdateFrom(const TRoomRec &rec)
{
    const bool changed = FRoomName != rec.RoomName || FRoomType != rec.RoomType || FGuestCount != rec.GuestCount
        || ExpiryCount != rec.ExpiryCount || FExistfailedCard != rec.ExistfailedCard || FRoomState != rec.RoomState
        || FBuilding != rec.Building || FFloor != rec.Floor;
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
    switch (devices.LockType) {
    case lkStandard:
        return TLock{};
    case lkTCPNetworkLock: {
        TTCPNetworkLock lock;
        lock.FMACAddress = devices.Mac;
        lock.FIPAddress = devices.IpAddress;
        return lock;
    }
    case lkRS485NetworkLock: {
        TRS485NetwokLock lock;
        lock.FMACAddress = devices.Mac;
        if (devices.LongOpenDoor >= 0 && devices.LongOpenDoor <= static_cast<int>(TNLockOpenDoorMode::omOpen))
            lock.FNLockOpenDoor = static_cast<TNLockOpenDoorMode>(devices.LongOpenDoor);
        return lock;
    }
    default:
        return std::monostate{};
    }
}

TRoomStateColorIndex CellColorIndex(const TRoom &room)
{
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
    return rcNormal;
}

namespace {

// The colours Windows gives its system colour indexes 0..30 by default.
constexpr std::array<quint32, 31> kWindowsSystemColors = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x0078D7, // 13 highlight
    0xFFFFFF, // 14 highlighted text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3-D dark shadow
    0xE3E3E3, // 22 3-D light
    0x000000, // 23 tool-tip text
    0xFFFFE1, // 24 tool-tip background
    0x000000, // 25 unused
    0x0066CC, // 26 hot-tracked item
    0xB9D1EA, // 27 gradient of an active caption
    0xD7E4F2, // 28 gradient of an inactive caption
    0x3399FF, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

}

quint32 RgbFromTColor(TColor color)
{
    const quint32 opaque = 0xFF000000u;
    if ((color >> 24) == 0xFF) {
        const quint32 index = color & 0xFFu;
        const quint32 rgb = index < kWindowsSystemColors.size() ? kWindowsSystemColors[index] : 0xF0F0F0u;
        return opaque | rgb;
    }
    // A colour reference holds blue, green, red from the high byte down.
    const quint32 red = color & 0xFFu;
    const quint32 green = (color >> 8) & 0xFFu;
    const quint32 blue = (color >> 16) & 0xFFu;
    return opaque | (red << 16) | (green << 8) | blue;
}
