#pragma once

#include "hotel/CardType.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

// A value that a card record carries only for the issued-card row (guest
// code, course, photo). The record keeps its fixed layout, so the value sits
// in a 4-byte handle to a shared copy kept apart; copies of a record share it
// and the copy is freed with the last record that holds it. A zeroed
// (default) handle is the empty value.
template <typename T>
class TRecordValue {
public:
    TRecordValue() = default;
    TRecordValue(const T &value) { assign(value); }   // NOLINT: assignable from the value
    TRecordValue(const TRecordValue &other);
    TRecordValue &operator=(const TRecordValue &other);
    TRecordValue &operator=(const T &value);
    ~TRecordValue();

    T value() const;
    operator T() const { return value(); }   // NOLINT: reads as the value
    bool isEmpty() const { return FId == 0; }

private:
    void assign(const T &value);
    void release();
    quint32 FId = 0;
};

using TRecordText = TRecordValue<QString>;
using TRecordPicture = TRecordValue<QByteArray>;   // JPEG data

extern template class TRecordValue<QString>;
extern template class TRecordValue<QByteArray>;

// The data of one key card as the encoder library takes and returns it. Every
// array is handed to the library by address, so its length is part of the
// library's interface. A fresh record (`TLock_Make{}`) is all zeros.
struct TLock_Make {
    // Card number: words 0-3 one byte each; as text word 3, 2, 1, 0 in hex.
    std::array<quint16, 9> Rom{};
    // Hotel code words as the card carries them (never set by the program).
    std::array<quint16, 5> Pass{};
    qint16 Building = 0;
    // Words 0-3 (0-7 with the room extension): rooms; 8-11: common-door mask
    // bytes; 16-83: packet rooms, counting only when word 16 > 0. A loss card
    // reads back with its target in word 5.
    std::array<quint16, 257> Room{};
    // Floors of a floor card, buildings of a building card, floor of a set-up card.
    std::array<quint16, 9> Floor{};
    std::array<quint16, 5> District{};
    // Word 0: card type (the loss target when a loss card is made); word 1:
    // option bits (2 passage, 4 deadbolt override) or the set-up alarm byte;
    // word 2: the set-up motor byte.
    std::array<quint16, 9> FlagBit{};
    qint16 enOverride = 0;          // 0 when Override was ticked, 1 when not
    qint16 rOverride = 0;           // kept only in the issued-card row
    qint16 rPasswordmode = 0;       // passage mode, kept only in the row
    qint16 rDeadboltoverride = 0;   // kept only in the row
    TRecordText GuestCode;          // kept only in the row
    // Daily window: start hour, start minute, end hour, end minute.
    std::array<quint16, 5> TimeWindow{};
    std::array<quint16, 6> StartTime{};   // lock times (LockTime.h)
    std::array<quint16, 6> EndTime{};
    TRecordPicture Picture;    // guest photo, kept only in the row
    TRecordText GuestCourse;   // kept only in the row
};

static_assert(sizeof(TRecordText) == 4 && sizeof(TRecordPicture) == 4);
static_assert(offsetof(TLock_Make, Rom) == 0);
static_assert(offsetof(TLock_Make, Pass) == 18);
static_assert(offsetof(TLock_Make, Building) == 28);
static_assert(offsetof(TLock_Make, Room) == 30);
static_assert(offsetof(TLock_Make, Floor) == 544);
static_assert(offsetof(TLock_Make, District) == 562);
static_assert(offsetof(TLock_Make, FlagBit) == 572);
static_assert(offsetof(TLock_Make, enOverride) == 590);
static_assert(offsetof(TLock_Make, rOverride) == 592);
static_assert(offsetof(TLock_Make, rPasswordmode) == 594);
static_assert(offsetof(TLock_Make, rDeadboltoverride) == 596);
static_assert(offsetof(TLock_Make, GuestCode) == 600);
static_assert(offsetof(TLock_Make, TimeWindow) == 604);
static_assert(offsetof(TLock_Make, StartTime) == 614);
static_assert(offsetof(TLock_Make, EndTime) == 626);
static_assert(offsetof(TLock_Make, Picture) == 640);
static_assert(offsetof(TLock_Make, GuestCourse) == 644);
static_assert(sizeof(TLock_Make) == 648);

// Where a card record keeps what the program reads and writes beyond the
// fields' own names.
constexpr int RoomsPerCard = 4;           // Room words 0-3: the card's rooms
constexpr int RoomsPerExtendedCard = 8;   // Room words 0-7 with the room extension
constexpr int FirstCommonDoorWord = 8;    // Room words 8-11: the common-door mask bytes
constexpr int CommonDoorWords = 4;
constexpr int PacketRoomsFrom = 16;                                 // Room words 16-83: a packet's further rooms,
constexpr int PacketRoomsEnd = 84;                                  // counting only when word 16 > 0
constexpr int PacketCardRooms = PacketRoomsEnd - PacketRoomsFrom;   // rooms a packet card holds
constexpr quint16 PassageBit = 2;                                   // FlagBit[1] option bits
constexpr quint16 DeadboltOverrideBit = 4;

// Whether the card as read carries no card at all: every field the encoder
// reads from a stored card is zero (the card number aside). Such a card
// needs no erase before it is written.
bool IsBlankCard(const TLock_Make &card);

// An S70 task card: up to 224 rooms in one time span.
struct TOneCardMoreRoom {
    std::array<quint16, 9> Rom{};
    std::array<quint16, 5> Pass{};
    qint16 Building = 0;
    std::array<quint16, 224> Room{};
    std::array<quint16, 9> Floor{};
    std::array<quint16, 5> District{};
    std::array<quint16, 9> FlagBit{};   // word 0: card type of the task card
    qint16 enOverride = 0;
    std::array<quint16, 5> TimeWindow{};
    std::array<quint16, 6> StartTime{};
    std::array<quint16, 6> EndTime{};
};

static_assert(offsetof(TOneCardMoreRoom, Room) == 30);
static_assert(offsetof(TOneCardMoreRoom, Floor) == 478);
static_assert(offsetof(TOneCardMoreRoom, District) == 496);
static_assert(offsetof(TOneCardMoreRoom, FlagBit) == 506);
static_assert(offsetof(TOneCardMoreRoom, enOverride) == 524);
static_assert(offsetof(TOneCardMoreRoom, TimeWindow) == 526);
static_assert(offsetof(TOneCardMoreRoom, StartTime) == 536);
static_assert(offsetof(TOneCardMoreRoom, EndTime) == 548);
static_assert(sizeof(TOneCardMoreRoom) == 560);
