#include "frontdesk/RoomStore.h"

#include "core/LargePages.h"

#include <new>

TRoomStore::~TRoomStore()
{
    for (std::size_t index = 0; index < FSize; ++index)
        slot(index)->~TRoom();
    for (const Block &block : FBlocks)
        FreeLargeBlock(block.Rooms);
}

void TRoomStore::reserve(std::size_t rooms)
{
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
    if (FBlocks.empty())
        FFirstCapacity = capacity;
    FBlocks.push_back({static_cast<TRoom *>(memory), capacity});
}

TRoom *TRoomStore::slot(std::size_t index)
{
    if (index < FFirstCapacity)
        return FBlocks.front().Rooms + index;
    const std::size_t later = index - FFirstCapacity;
    return FBlocks[1 + later / kBlockRooms].Rooms + later % kBlockRooms;
}

TRoom &TRoomStore::emplace_back(int roomNo)
{
    const std::size_t capacity = FBlocks.empty() ? 0 : FFirstCapacity + (FBlocks.size() - 1) * kBlockRooms;
    if (FSize == capacity)
        addBlock(kBlockRooms);
    TRoom *room = new (slot(FSize)) TRoom(roomNo);
    ++FSize;
    return *room;
}
