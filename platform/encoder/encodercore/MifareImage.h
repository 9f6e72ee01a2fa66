#pragma once

#include "EncoderSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zed {

enum class CardKind { M1, S70 };

using CardUid = std::array<uint8_t, 4>;

// The memory of one Mifare Classic card as a raw dump in block order: 1K (M1,
// 16 sectors of 4 blocks) or 4K (S70, 32 sectors of 4 blocks and 8 of 16).
// The last block of each sector is its trailer: key A (6 bytes), access bits
// (4 bytes), key B (6 bytes). Block 0 holds the UID.
class MifareImage {
public:
    static constexpr size_t kBlockSize = 16;
    static constexpr int kS70RecordFirstSector = 32;   // sectors 32-39: staff-card door records

    static MifareImage blank(CardKind kind, const CardUid &uid);
    static std::optional<MifareImage> fromBytes(std::vector<uint8_t> bytes);

    CardKind kind() const { return FBytes.size() == 4096 ? CardKind::S70 : CardKind::M1; }
    const std::vector<uint8_t> &bytes() const { return FBytes; }
    CardUid uid() const { return {FBytes[0], FBytes[1], FBytes[2], FBytes[3]}; }
    std::string number() const;   // 8 hex digits, UID byte 3 first

    int sectorCount() const { return kind() == CardKind::S70 ? 40 : 16; }
    bool hasSector(int sector) const { return sector >= 0 && sector < sectorCount(); }
    int blocksInSector(int sector) const { return sector < 32 ? 4 : 16; }
    int firstBlock(int sector) const { return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16; }
    // Bytes a sector holds for data (its blocks less the trailer; sector 0
    // also less the manufacturer block).
    size_t dataSize(int sector) const;

    std::vector<uint8_t> readData(int sector) const;
    // Writes `data` at the start of the sector's data blocks and zeroes the rest.
    void writeData(int sector, const std::vector<uint8_t> &data);
    bool dataIsBlank(int sector) const;

    bool keyOpens(int sector, int keyType, const SectorKey &key) const;
    void setKeys(int sector, const SectorKey &key);

private:
    explicit MifareImage(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}
    std::vector<int> dataBlocks(int sector) const;
    uint8_t *block(int index) { return FBytes.data() + index * kBlockSize; }
    const uint8_t *block(int index) const { return FBytes.data() + index * kBlockSize; }

    std::vector<uint8_t> FBytes;
};

// How a sector opens to the installation: with its own key, with the Mifare
// transport key (a sector never claimed), or not at all.
enum class SectorAccess { HotelKey, TransportKey, Denied };
SectorAccess sectorAccess(const MifareImage &card, int sector, const EncoderSettings &settings);

std::string cardNumberText(const CardUid &uid);
std::optional<CardUid> parseCardNumber(const std::string &text);

}
