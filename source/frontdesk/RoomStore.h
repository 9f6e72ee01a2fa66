#pragma once

#include "frontdesk/Room.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// The rooms of the room model in arrival order, by index: a room never
// moves once stored. They live in blocks: the first as large as reserve()
// asked (the first load's rooms), then blocks of a fixed size. A room added
// to a full store takes a new block instead of moving every room to a
// larger one, which in a large hotel held the window up for tens of
// milliseconds when another workstation added one room.
class TRoomStore {
public:
    static constexpr std::size_t kBlockRooms = 1024;

    TRoomStore() = default;
    TRoomStore(const TRoomStore &) = delete;
    TRoomStore &operator=(const TRoomStore &) = delete;
    ~TRoomStore();

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    // Room for this many rooms in the first block; only before the first room.
    void reserve(std::size_t rooms);
    TRoom &emplace_back(int roomNo);

    TRoom &operator[](std::size_t index) { return *slot(index); }
    const TRoom &operator[](std::size_t index) const { return *const_cast<TRoomStore *>(this)->slot(index); }

    template <typename Store, typename Room>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TRoom;
        using difference_type = std::ptrdiff_t;
        using pointer = Room *;
        using reference = Room &;

        Iterator() = default;
        Iterator(Store *store, std::size_t index) : FStore(store), FIndex(index) {}
        reference operator*() const { return (*FStore)[FIndex]; }
        pointer operator->() const { return &(*FStore)[FIndex]; }
        Iterator &operator++()
        {
            ++FIndex;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++FIndex;
            return before;
        }
        bool operator==(const Iterator &other) const { return FIndex == other.FIndex; }

    private:
        Store *FStore = nullptr;
        std::size_t FIndex = 0;
    };
    using iterator = Iterator<TRoomStore, TRoom>;
    using const_iterator = Iterator<const TRoomStore, const TRoom>;

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, FSize}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, FSize}; }

private:
    struct Block {
        TRoom *Rooms = nullptr;
        std::size_t Capacity = 0;
    };
    TRoom *slot(std::size_t index);
    void addBlock(std::size_t capacity);

    std::vector<Block> FBlocks;
    std::size_t FFirstCapacity = 0;   // the first block's rooms; the others hold kBlockRooms
    std::size_t FSize = 0;
};
