#pragma once

#include "frontdesk/Room.h"

#include <QHash>
#include <QList>

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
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
    // Moving hands the blocks over: the rooms stay where they are.
    TRoomStore(TRoomStore &&other) noexcept { swap(other); }
    TRoomStore &operator=(TRoomStore &&other) noexcept
    {
        TRoomStore emptied(std::move(other));
        swap(emptied);
        return *this;
    }
    void swap(TRoomStore &other) noexcept
    {
        FBlocks.swap(other.FBlocks);
        std::swap(FFirstCapacity, other.FFirstCapacity);
        std::swap(FSize, other.FSize);
    }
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

// Puts stores (indexes into rooms) in the grid's order for a sort kind
// (RoomSortsBefore).
void SortStores(const TRoomStore &rooms, int sortKind, QList<int> &stores);

// A whole reload's rooms as the room model keeps them, made where the rows
// were read (the room loader's thread) so that the window thread only takes
// them over (TRoomModel::applyRoomLoad). Locks are made; power switches,
// which live on the window thread, are not.
struct TRoomSet {
    TRoomStore Rooms;              // in the order of the rows
    QHash<int, int> StoreByNo;     // room number -> index in Rooms
    QList<int> Shown;              // indexes in Rooms, in the grid's order for SortKind
    std::vector<int> RowByStore;   // index in Rooms -> row
    QList<int> SwitchStores;       // the rooms with a power switch column, by index
    int SortKind = kSortByRoomNo;

    // Made a row at a time as the rows are read: reserve (optional), add
    // each row (a room named twice takes its last row), then finish, which
    // puts the rooms in the grid's order for sortKind.
    void reserve(qsizetype rooms);
    void add(const TRoomRow &row);
    void finish(int sortKind);
    // The rooms of rows, finished.
    static TRoomSet build(const QList<TRoomRow> &rows, int sortKind);
    // The rooms as the rows they were made from, in the order they came.
    QList<TRoomRow> rows() const;
};
