/*
 * Keeps rooms in blocks from AllocateLargeBlock, built with placement new and destroyed by hand,
 * and builds TRoomSet: add() stores or updates a room per row by number, finish() orders the shown
 * indexes and builds the reverse and switch indexes, and rows() turns the rooms back into rows.
 */
#include "frontdesk/RoomStore.h"

#include "core/LargePages.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

TRoomStore::~TRoomStore()
{
    // Rooms were built with placement new, so each of the first FSize slots is destroyed before
    // its block is freed.
    for (std::size_t index = 0; index < FSize; ++index)
        slot(index)->~TRoom();
    for (const Block &block : FBlocks)
        FreeLargeBlock(block.Rooms);
}

void TRoomStore::reserve(std::size_t rooms)
{
    // Only the first block takes the asked size; once a block exists the call does nothing.
    if (FBlocks.empty() && rooms > 0)
        addBlock(rooms);
}

void TRoomStore::addBlock(std::size_t capacity)
{
    // The first load fills its block at once: large pages spare it most of
    // its page faults (AllocateLargeBlock).
    void *memory = AllocateLargeBlock(capacity * sizeof(TRoom));
    if (!memory)
        throw std::bad_alloc();
    // The first block's size fixes slot()'s arithmetic for every later index.
    if (FBlocks.empty())
        FFirstCapacity = capacity;
    FBlocks.push_back({static_cast<TRoom *>(memory), capacity});
}

TRoom *TRoomStore::slot(std::size_t index)
{
    if (index < FFirstCapacity)
        return FBlocks.front().Rooms + index;
    // Example: with a first block of 3000, index 5000 is 2000 past it, so it lands in block 1 + 1
    // = 2 at offset 976.
    const std::size_t later = index - FFirstCapacity;
    return FBlocks[1 + later / kBlockRooms].Rooms + later % kBlockRooms;
}

TRoom &TRoomStore::emplace_back(int roomNo)
{
    // Capacity is the first block plus kBlockRooms per later block; when it is full a fixed-size
    // block is added and no room moves.
    const std::size_t capacity = FBlocks.empty() ? 0 : FFirstCapacity + (FBlocks.size() - 1) * kBlockRooms;
    if (FSize == capacity)
        addBlock(kBlockRooms);
    TRoom *room = new (slot(FSize)) TRoom(roomNo);
    ++FSize;
    return *room;
}

void SortStores(const TRoomStore &rooms, int sortKind, QList<int> &stores)
{
    // Sorted by one number each, read once per room: comparing the rooms
    // themselves reads them from all over the store for every comparison.
    // Room numbers are distinct, so no two keys are equal.
    const bool byState = sortKind != kSortByRoomNo;
    std::vector<std::pair<quint64, int>> keyed;
    keyed.reserve(size_t(stores.size()));
    for (int store : std::as_const(stores)) {
        const TRoom &room = rooms[size_t(store)];
        // The highest state first, then by room number.
        const quint64 state = byState ? quint64(kRoomStateCount - 1 - int(room.RoomState())) : 0;
        // Subtracting INT_MIN maps any int onto 0 to 2^32 - 1 in the same order (-1 becomes 2^31 -
        // 1, 0 becomes 2^31), leaving the upper 32 bits to the state.
        const quint64 number = quint64(qint64(room.RoomNo()) - qint64(std::numeric_limits<int>::min()));
        keyed.emplace_back((state << 32) | number, store);
    }
    std::sort(keyed.begin(), keyed.end());
    for (qsizetype k = 0; k < stores.size(); ++k)
        stores[k] = keyed[size_t(k)].second;
}

void TRoomSet::reserve(qsizetype rooms)
{
    Rooms.reserve(size_t(rooms));
    StoreByNo.reserve(rooms);
    Shown.reserve(rooms);
}

void TRoomSet::add(const TRoomRow &row)
{
    const qsizetype known = StoreByNo.size();
    // operator[] inserts an unknown room number; the size change tells a new room with one hash
    // lookup.
    int &slot = StoreByNo[row.RoomNo];
    const bool isNew = StoreByNo.size() != known;
    if (isNew) {
        slot = int(Rooms.size());
        Rooms.emplace_back(row.RoomNo);
        Shown.append(slot);
    }
    TRoom &room = Rooms[size_t(slot)];
    room.UpdateFrom(row);
    // The lock is remade only for a new room or changed device columns, so an unchanged room keeps
    // its lock.
    if (isNew || room.FDevices != row.Devices) {
        room.FDevices = row.Devices;
        room.FLock = MakeRoomLock(room.FDevices);
    }
}

void TRoomSet::finish(int sortKind)
{
    SortKind = sortKind;
    const auto before = [this](int a, int b) {
        const TRoom &x = Rooms[size_t(a)];
        const TRoom &y = Rooms[size_t(b)];
        return RoomSortsBefore(SortKind, x.RoomState(), x.RoomNo(), y.RoomState(), y.RoomNo());
    };
    // Sorting runs only when Shown is out of the grid's order.
    if (!std::is_sorted(Shown.cbegin(), Shown.cend(), before))
        SortStores(Rooms, sortKind, Shown);
    // Every store is in Shown, since add() appends each new one, so each RowByStore entry gets
    // set.
    RowByStore.resize(Rooms.size());
    for (int row = 0; row < Shown.size(); ++row)
        RowByStore[size_t(Shown.at(row))] = row;
    SwitchStores.clear();
    // A switch MAC of only blanks counts as no switch.
    for (int store = 0; store < int(Rooms.size()); ++store)
        if (!Rooms[size_t(store)].FDevices.SwitchMac.trimmed().isEmpty())
            SwitchStores.append(store);
}

TRoomSet TRoomSet::build(const QList<TRoomRow> &rows, int sortKind)
{
    TRoomSet set;
    set.reserve(rows.size());
    for (const TRoomRow &row : rows)
        set.add(row);
    set.finish(sortKind);
    return set;
}

QList<TRoomRow> TRoomSet::rows() const
{
    QList<TRoomRow> rows;
    rows.reserve(qsizetype(Rooms.size()));
    for (const TRoom &room : Rooms) {
        TRoomRow row;
        row.RoomNo = room.RoomNo();
        row.GuestCount = room.GuestCount();
        row.ExpiryCount = room.GetExpiryCount();
        row.ExistfailedCard = room.ExistfailedCard();
        row.Building = room.Building();
        row.Floor = room.Floor();
        row.RoomState = room.RoomState();
        row.RoomName = room.RoomName();
        row.RoomType = room.RoomType();
        row.Devices = room.Devices();
        rows.append(std::move(row));
    }
    return rows;
}
