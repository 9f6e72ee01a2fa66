#pragma once

#include "MifareImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zed {

using LockTime = std::array<uint16_t, 6>;

enum class Layout : uint8_t { Card = 1, Task = 2 };

inline constexpr int kCardRoomWords = 84;   // Room words 0-83 of a card record
inline constexpr int kTaskRoomWords = 224;

// One door record as a lock writes it onto a data card.
struct DoorRecord {
    uint16_t room = 0;
    uint8_t cardType = 0;
    std::array<uint16_t, 5> time{};   // year, month, day, hour, minute
    CardUid card{};
};

// The data of one card as this system keeps it on the card.
struct CardRecord {
    Layout layout = Layout::Card;
    uint8_t cardType = 0;
    HotelCode hotelCode{};
    LockTime start{}, end{};
    int16_t building = 0;
    int16_t enOverride = 0;
    std::array<uint16_t, 9> floor{};
    std::array<uint16_t, 5> district{};
    std::vector<uint16_t> rooms = std::vector<uint16_t>(kCardRoomWords, 0);
    std::array<uint16_t, 9> flagBit{};   // word 0 is not stored: the card type is
    std::array<uint16_t, 5> timeWindow{};
    uint16_t lossTarget = 0;
    std::vector<DoorRecord> doorRecords;
};

// A record as found on a card, with the sectors it occupies (card-data sector first).
struct StoredRecord {
    CardRecord record;
    std::vector<int> sectors;
};

// Result of looking at the card-data sector: a blank sector, a record, or a
// failure code (ZE_WRONG_KEY, ZE_FOREIGN_CARD).
struct RecordLookup {
    int16_t code = 1;
    std::optional<StoredRecord> stored;   // empty on a blank sector
};

// With `acceptTransportKey` a record behind the transport key counts too (a
// card handed over by the installer, read to learn the hotel code).
RecordLookup findRecord(const MifareImage &card, const EncoderSettings &settings, int sector,
                        bool acceptTransportKey = false);

// Writes `record` into `sector` and as many extension sectors as it needs.
// The caller has checked that the sector may be written. Returns ZE_OK or
// ZE_CARD_FULL; on ZE_CARD_FULL the image is unchanged.
int16_t placeRecord(MifareImage &card, const EncoderSettings &settings, int sector, const CardRecord &record,
                    std::vector<int> *usedSectors = nullptr);

// Zeroes the data of the record's sectors (the keys stay).
void eraseRecord(MifareImage &card, const StoredRecord &stored);

bool lockTimeIsSet(const LockTime &time);
bool lockTimeIsValid(const LockTime &time);   // unset, or a real date and time in 2000-2255
bool lockTimeBefore(const LockTime &a, const LockTime &b);

// Staff-card door records in the data blocks of S70 sectors 32-39.
struct StaffRecord {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    uint16_t room = 0;
};
inline constexpr int kStaffBlocks = 120;
std::vector<uint8_t> staffArea(const MifareImage &card);   // 120 x 16 bytes
std::vector<StaffRecord> decodeStaffRecords(const std::vector<uint8_t> &area);
// Appends records after those already there; false when they do not all fit.
bool appendStaffRecords(MifareImage &card, const std::vector<StaffRecord> &records);

}
