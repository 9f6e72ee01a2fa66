/*
 * Builds, loads and edits Mifare Classic dumps held in memory. blank() makes a card with a chosen
 * UID and every trailer in transport state, and fromBytes() wraps an existing dump. The sector
 * methods read, write and compare inside one sector, using the block layout given by firstBlock
 * and blocksInSector. Card numbers are printed and parsed highest UID byte first. None of the
 * sector methods check the sector number, so callers must stay within hasSector().
 */
#include "MifareImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zed {

namespace {
constexpr uint8_t kTransportAccessBits[4] = {0xFF, 0x07, 0x80, 0x69};
}

std::string cardNumberText(const CardUid &uid)
{
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", uid[3], uid[2], uid[1], uid[0]);
    return text;
}

std::optional<CardUid> parseCardNumber(const std::string &text)
{
    const auto code = parseHotelCode(text);   // same form: 8 hex digits, highest byte first
    // parseHotelCode accepts blank or padded text, and the exact length test rejects both. Its
    // reversal already puts the last two digits in byte 0, so "A1B2C3D4" becomes UID bytes D4 C3
    // B2 A1 and cardNumberText prints it back unchanged.
    if (!code || text.size() != 8)
        return std::nullopt;
    return CardUid{(*code)[0], (*code)[1], (*code)[2], (*code)[3]};
}

MifareImage MifareImage::blank(CardKind kind, const CardUid &uid)
{
    MifareImage card(std::vector<uint8_t>(kind == CardKind::S70 ? 4096 : 1024, 0));
    uint8_t *b0 = card.block(0);
    std::copy(uid.begin(), uid.end(), b0);
    b0[4] = uid[0] ^ uid[1] ^ uid[2] ^ uid[3];     // BCC
    b0[5] = kind == CardKind::S70 ? 0x18 : 0x08;   // SAK
    b0[6] = kind == CardKind::S70 ? 0x02 : 0x04;   // ATQA
    b0[7] = 0x00;
    for (int i = 8; i < 16; ++i)
        b0[i] = static_cast<uint8_t>(0x60 + i);   // manufacturer data
    // Each trailer gets 0xFF in both key A and key B, so every sector opens with kTransportKey
    // whichever key type is asked for.
    for (int s = 0; s < card.sectorCount(); ++s) {
        uint8_t *trailer = card.block(card.firstBlock(s) + card.blocksInSector(s) - 1);
        std::fill(trailer, trailer + 6, 0xFF);
        std::memcpy(trailer + 6, kTransportAccessBits, 4);
        std::fill(trailer + 10, trailer + 16, 0xFF);
    }
    return card;
}

std::optional<MifareImage> MifareImage::fromBytes(std::vector<uint8_t> bytes)
{
    // Only the exact 1K or 4K dump sizes are accepted; kind() later works out the card type from
    // the size alone.
    if (bytes.size() != 1024 && bytes.size() != 4096)
        return std::nullopt;
    return MifareImage(std::move(bytes));
}

std::string MifareImage::number() const { return cardNumberText(uid()); }

std::vector<int> MifareImage::dataBlocks(int sector) const
{
    std::vector<int> blocks;
    const int first = firstBlock(sector);
    // The trailer is left out, and so is block 0 in sector 0. Sector 0 gives blocks 1-2 (32
    // bytes), sector 1 gives blocks 4-6 (48 bytes), and S70 sector 32 gives blocks 128-142 (240
    // bytes).
    for (int b = first; b < first + blocksInSector(sector) - 1; ++b)
        if (b != 0)
            blocks.push_back(b);
    return blocks;
}

size_t MifareImage::dataSize(int sector) const { return dataBlocks(sector).size() * kBlockSize; }

std::vector<uint8_t> MifareImage::readData(int sector) const
{
    std::vector<uint8_t> data;
    for (int b : dataBlocks(sector))
        data.insert(data.end(), block(b), block(b) + kBlockSize);
    return data;
}

void MifareImage::writeData(int sector, const std::vector<uint8_t> &data)
{
    size_t offset = 0;
    for (int b : dataBlocks(sector)) {
        uint8_t *target = block(b);
        for (size_t i = 0; i < kBlockSize; ++i, ++offset)
            target[i] = offset < data.size() ? data[offset] : 0;
    }
}

bool MifareImage::dataIsBlank(int sector) const
{
    const auto data = readData(sector);
    return std::all_of(data.begin(), data.end(), [](uint8_t v) { return v == 0; });
}

bool MifareImage::keyOpens(int sector, int keyType, const SectorKey &key) const
{
    const uint8_t *trailer = block(firstBlock(sector) + blocksInSector(sector) - 1);
    // Only the key bytes are compared; the access bits are not consulted. Any keyType other than 1
    // is checked against key A.
    return std::equal(key.begin(), key.end(), trailer + (keyType == 1 ? 10 : 0));
}

void MifareImage::setKeys(int sector, const SectorKey &key)
{
    uint8_t *trailer = block(firstBlock(sector) + blocksInSector(sector) - 1);
    // Key A and key B both get the same key, and the access bits between them stay as they were.
    std::copy(key.begin(), key.end(), trailer);
    std::copy(key.begin(), key.end(), trailer + 10);
}

SectorAccess sectorAccess(const MifareImage &card, int sector, const EncoderSettings &settings)
{
    // The hotel key is tried first, so when it equals the transport key the sector reports
    // HotelKey.
    if (card.keyOpens(sector, settings.keyType, settings.key))
        return SectorAccess::HotelKey;
    if (card.keyOpens(sector, settings.keyType, kTransportKey))
        return SectorAccess::TransportKey;
    return SectorAccess::Denied;
}

}
