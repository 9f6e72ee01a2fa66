/*
 * Lays out one card record on a Mifare image, reads it back, and keeps the staff-card door records
 * of S70 cards. placeRecord encodes the fields as a payload of runs and door records. It puts the
 * 38-byte header, with length, CRC and extension list, in front and spreads the stream over the
 * data sector and as many blank extension sectors as needed. findRecord walks the same header,
 * joins the sectors, checks the CRC and decodes the payload. The staff area is a separate stream
 * of 16-byte checksummed blocks with two 7-byte slots each.
 */
#include "CardLayout.h"

#include "../ZurerEdud.h"

#include <algorithm>
#include <numeric>

namespace zed {

namespace {

// Card-data sector: a 38-byte header, then the payload, which goes on in the
// extension sectors named by the header.
constexpr uint8_t kMagic0 = 'H', kMagic1 = 'L';
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 38;
constexpr size_t kMaxExtensionSectors = 12;
// Start and end times take 6 bytes each, length and CRC are little-endian 16-bit values, and the
// 12 extension sector numbers at 26-37 end the header exactly at kHeaderSize.
enum HeaderOffset : size_t {
    hMagic = 0,
    hVersion = 2,
    hLayout = 3,
    hType = 4,
    hHotel = 5,
    hStart = 9,
    hEnd = 15,
    hLength = 21,
    hCrc = 23,
    hExtCount = 25,
    hExtSectors = 26
};

// Payload: runs of non-zero words of one field, [id, first index, count,
// values]; id | 0x80 marks values kept as single bytes. Door records follow
// as [kFieldDoorRecords, count low, count high] and 12 bytes each.
enum Field : uint8_t {
    fBuilding = 1,
    fEnOverride = 2,
    fFloor = 3,
    fDistrict = 4,
    fRooms = 5,
    fFlagBit = 6,
    fTimeWindow = 7,
    fLossTarget = 8,
    fDoorRecords = 0x40
};
// Set in a run's id byte when every value of the run fits one byte, so the run stores one byte per
// word instead of two.
constexpr uint8_t kByteValues = 0x80;
constexpr size_t kDoorRecordSize = 12;

// CRC-16 with polynomial 0x1021, start value 0xFFFF, most significant bit first, no final XOR;
// writer and reader both compute it with the two CRC bytes zeroed.
uint16_t crc16(const std::vector<uint8_t> &data)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
        crc ^= static_cast<uint16_t>(byte) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// An unset time becomes six zero bytes, which getTime reads back as unset because month 0 is never
// a valid month.
void putTime(uint8_t *out, const LockTime &t)
{
    if (!lockTimeIsSet(t)) {
        std::fill(out, out + 6, 0);
        return;
    }
    out[0] = static_cast<uint8_t>(t[0] - 2000);
    for (int i = 1; i < 6; ++i)
        out[i] = static_cast<uint8_t>(t[i]);
}

LockTime getTime(const uint8_t *in)
{
    if (in[1] == 0)   // month 0: no time
        return LockTime{};
    return LockTime{static_cast<uint16_t>(2000 + in[0]), in[1], in[2], in[3], in[4], in[5]};
}

// One run per stretch of non-zero words, so an all-zero field takes no bytes; runs are cut at 255
// words because the count is one byte. Example: id 3, words {0, 5, 300, 0, 7} gives [3, 1, 2,
// 0x05, 0x00, 0x2C, 0x01] (300 needs two little-endian bytes), then [0x83, 4, 1, 7].
void putRuns(std::vector<uint8_t> &out, uint8_t id, const uint16_t *words, size_t count)
{
    size_t i = 0;
    while (i < count) {
        if (words[i] == 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < count && words[end] != 0 && end - i < 255)
            ++end;
        const bool bytes = std::all_of(words + i, words + end, [](uint16_t w) { return w <= 0xFF; });
        out.push_back(static_cast<uint8_t>(id | (bytes ? kByteValues : 0)));
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(end - i));
        for (size_t k = i; k < end; ++k) {
            out.push_back(static_cast<uint8_t>(words[k] & 0xFF));
            if (!bytes)
                out.push_back(static_cast<uint8_t>(words[k] >> 8));
        }
        i = end;
    }
}

// Signed building and override go out as their 16-bit patterns, so -1 becomes word 0xFFFF in a
// two-byte run, and zero decodes back from absence. Each door record is 12 bytes: room big-endian,
// card type, year minus 2000, month, day, hour, minute, then the 4 card bytes.
std::vector<uint8_t> encodePayload(const CardRecord &r)
{
    std::vector<uint8_t> out;
    const uint16_t building = static_cast<uint16_t>(r.building);
    const uint16_t enOverride = static_cast<uint16_t>(r.enOverride);
    std::array<uint16_t, 9> flags = r.flagBit;
    // Word 0 duplicates the card type kept in the header; findRecord puts it back after decoding.
    flags[0] = 0;
    putRuns(out, fBuilding, &building, 1);
    putRuns(out, fEnOverride, &enOverride, 1);
    putRuns(out, fFloor, r.floor.data(), r.floor.size());
    putRuns(out, fDistrict, r.district.data(), r.district.size());
    putRuns(out, fRooms, r.rooms.data(), r.rooms.size());
    putRuns(out, fFlagBit, flags.data(), flags.size());
    putRuns(out, fTimeWindow, r.timeWindow.data(), r.timeWindow.size());
    putRuns(out, fLossTarget, &r.lossTarget, 1);
    if (!r.doorRecords.empty()) {
        out.push_back(fDoorRecords);
        out.push_back(static_cast<uint8_t>(r.doorRecords.size() & 0xFF));
        out.push_back(static_cast<uint8_t>(r.doorRecords.size() >> 8));
        for (const DoorRecord &d : r.doorRecords) {
            out.push_back(static_cast<uint8_t>(d.room >> 8));
            out.push_back(static_cast<uint8_t>(d.room & 0xFF));
            out.push_back(d.cardType);
            out.push_back(static_cast<uint8_t>(d.time[0] >= 2000 ? d.time[0] - 2000 : 0));
            for (int i = 1; i < 5; ++i)
                out.push_back(static_cast<uint8_t>(d.time[i]));
            out.insert(out.end(), d.card.begin(), d.card.end());
        }
    }
    return out;
}

// Any short, unknown or out-of-range run fails the whole decode. Values land on what r already
// holds, so a later run for the same indices overwrites an earlier one and door records are
// appended; rooms must already be sized for the layout, since its size bounds the runs.
bool decodePayload(const std::vector<uint8_t> &in, CardRecord &r)
{
    uint16_t building = 0, enOverride = 0;
    size_t pos = 0;
    while (pos < in.size()) {
        const uint8_t tag = in[pos];
        if (tag == fDoorRecords) {
            if (pos + 3 > in.size())
                return false;
            const size_t count = in[pos + 1] | (in[pos + 2] << 8);
            pos += 3;
            if (pos + count * kDoorRecordSize > in.size())
                return false;
            for (size_t i = 0; i < count; ++i, pos += kDoorRecordSize) {
                const uint8_t *p = in.data() + pos;
                DoorRecord d;
                d.room = static_cast<uint16_t>(p[0] << 8 | p[1]);
                d.cardType = p[2];
                d.time = {static_cast<uint16_t>(2000 + p[3]), p[4], p[5], p[6], p[7]};
                d.card = {p[8], p[9], p[10], p[11]};
                r.doorRecords.push_back(d);
            }
            continue;
        }
        if (pos + 3 > in.size())
            return false;
        const uint8_t id = tag & ~kByteValues;
        const bool bytes = tag & kByteValues;
        const size_t first = in[pos + 1], count = in[pos + 2];
        pos += 3;
        uint16_t *target = nullptr;
        size_t size = 0;
        switch (id) {
        // clang-format off
        case fBuilding: target = &building; size = 1; break;
        case fEnOverride: target = &enOverride; size = 1; break;
        case fFloor: target = r.floor.data(); size = r.floor.size(); break;
        case fDistrict: target = r.district.data(); size = r.district.size(); break;
        case fRooms: target = r.rooms.data(); size = r.rooms.size(); break;
        case fFlagBit: target = r.flagBit.data(); size = r.flagBit.size(); break;
        case fTimeWindow: target = r.timeWindow.data(); size = r.timeWindow.size(); break;
        case fLossTarget: target = &r.lossTarget; size = 1; break;
        // clang-format on
        default: return false;
        }
        const size_t width = bytes ? 1 : 2;
        // Rejects empty runs, runs past the field's end (first 80 with count 5 against the 84 card
        // room words) and runs whose values pass the payload end.
        if (count == 0 || first + count > size || pos + count * width > in.size())
            return false;
        for (size_t k = 0; k < count; ++k, pos += width)
            target[first + k] = bytes ? in[pos] : static_cast<uint16_t>(in[pos] | in[pos + 1] << 8);
    }
    r.building = static_cast<int16_t>(building);
    r.enOverride = static_cast<int16_t>(enOverride);
    return true;
}

// Only a blank, key-accessible sector that is not sector 0, not one of the three sectors the
// settings reserve and not an S70 staff-record sector may carry part of a record.
bool isExtensionCandidate(const MifareImage &card, const EncoderSettings &settings, int sector)
{
    if (sector == 0 || sector == settings.dataSector || sector == settings.commonSector || sector == settings.lcdSector)
        return false;
    if (card.kind() == CardKind::S70 && sector >= MifareImage::kS70RecordFirstSector)
        return false;
    return sectorAccess(card, sector, settings) != SectorAccess::Denied && card.dataIsBlank(sector);
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool validDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

}

bool lockTimeIsSet(const LockTime &time)
{
    return std::any_of(time.begin(), time.end(), [](uint16_t w) { return w != 0; });
}

bool lockTimeIsValid(const LockTime &t)
{
    if (!lockTimeIsSet(t))
        return true;
    return t[0] >= 2000 && t[0] <= 2255 && validDate(t[0], t[1], t[2]) && t[3] <= 23 && t[4] <= 59 && t[5] <= 59;
}

// Compares year, month, day, hour, minute, second in that order, which is chronological for valid
// times; an unset all-zero time sorts before every set one.
bool lockTimeBefore(const LockTime &a, const LockTime &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Gives the default result without a stored record for an all-zero sector, ZE_WRONG_KEY when a
// record sector cannot be read with the allowed keys, and ZE_FOREIGN_CARD for any header,
// extension list, length, CRC, layout or payload that breaks the format.
RecordLookup findRecord(const MifareImage &card, const EncoderSettings &settings, int sector, bool acceptTransportKey)
{
    RecordLookup result;
    const SectorAccess access = sectorAccess(card, sector, settings);
    if (access == SectorAccess::Denied)
        return {ZE_WRONG_KEY, std::nullopt};
    const std::vector<uint8_t> main = card.readData(sector);
    if (std::all_of(main.begin(), main.end(), [](uint8_t v) { return v == 0; }))
        return result;
    // Data behind the transport key while the installation has its own key
    // was written under another key.
    if (access == SectorAccess::TransportKey && !acceptTransportKey)
        return {ZE_WRONG_KEY, std::nullopt};
    if (main.size() < kHeaderSize || main[hMagic] != kMagic0 || main[hMagic + 1] != kMagic1
        || main[hVersion] != kVersion)
        return {ZE_FOREIGN_CARD, std::nullopt};

    StoredRecord stored;
    stored.sectors.push_back(sector);
    std::vector<uint8_t> stream(main.begin(), main.end());
    const size_t extCount = main[hExtCount];
    if (extCount > kMaxExtensionSectors)
        return {ZE_FOREIGN_CARD, std::nullopt};
    for (size_t i = 0; i < extCount; ++i) {
        const int ext = main[hExtSectors + i];
        // Listing sector 0, a missing sector, the main sector or a sector twice marks the card as
        // foreign.
        if (ext == 0 || !card.hasSector(ext)
            || std::find(stored.sectors.begin(), stored.sectors.end(), ext) != stored.sectors.end())
            return {ZE_FOREIGN_CARD, std::nullopt};
        const SectorAccess extAccess = sectorAccess(card, ext, settings);
        if (extAccess == SectorAccess::Denied || (extAccess == SectorAccess::TransportKey && !acceptTransportKey))
            return {ZE_WRONG_KEY, std::nullopt};
        stored.sectors.push_back(ext);
        const auto data = card.readData(ext);
        stream.insert(stream.end(), data.begin(), data.end());
    }
    const size_t length = main[hLength] | (main[hLength + 1] << 8);
    if (kHeaderSize + length > stream.size())
        return {ZE_FOREIGN_CARD, std::nullopt};
    // Only header plus declared length is checked, so whatever follows in the last sector is
    // ignored.
    std::vector<uint8_t> checked(stream.begin(), stream.begin() + static_cast<long>(kHeaderSize + length));
    const uint16_t crc = static_cast<uint16_t>(checked[hCrc] | checked[hCrc + 1] << 8);
    checked[hCrc] = checked[hCrc + 1] = 0;
    if (crc16(checked) != crc)
        return {ZE_FOREIGN_CARD, std::nullopt};

    CardRecord &r = stored.record;
    r.layout = static_cast<Layout>(main[hLayout]);
    if (r.layout != Layout::Card && r.layout != Layout::Task)
        return {ZE_FOREIGN_CARD, std::nullopt};
    // Sized from the header's layout before decoding so the decoder's bounds match it.
    r.rooms.assign(r.layout == Layout::Task ? kTaskRoomWords : kCardRoomWords, 0);
    r.cardType = main[hType];
    std::copy(main.begin() + hHotel, main.begin() + hHotel + 4, r.hotelCode.begin());
    r.start = getTime(main.data() + hStart);
    r.end = getTime(main.data() + hEnd);
    if (!decodePayload(std::vector<uint8_t>(checked.begin() + kHeaderSize, checked.end()), r))
        return {ZE_FOREIGN_CARD, std::nullopt};
    r.flagBit[0] = r.cardType;
    result.stored = std::move(stored);
    return result;
}

// Returns ZE_CARD_FULL before touching the image when the payload exceeds the 16-bit length or the
// blank sectors found cannot hold it within 12 extensions. Extensions are sought from the next
// sector to the last, then from sector 1 up, only until capacity suffices: with 48-byte sectors, a
// 100-byte payload needs 138 bytes, so the data sector plus two.
int16_t placeRecord(MifareImage &card, const EncoderSettings &settings, int sector, const CardRecord &record,
                    std::vector<int> *usedSectors)
{
    const std::vector<uint8_t> payload = encodePayload(record);
    if (payload.size() > 0xFFFF)
        return ZE_CARD_FULL;
    const size_t needed = kHeaderSize + payload.size();

    std::vector<int> sectors{sector};
    size_t capacity = card.dataSize(sector);
    std::vector<int> order;
    for (int s = sector + 1; s < card.sectorCount(); ++s)
        order.push_back(s);
    for (int s = 1; s < sector; ++s)
        order.push_back(s);
    for (int s : order) {
        if (capacity >= needed)
            break;
        if (isExtensionCandidate(card, settings, s)) {
            sectors.push_back(s);
            capacity += card.dataSize(s);
        }
    }
    if (capacity < needed || sectors.size() - 1 > kMaxExtensionSectors)
        return ZE_CARD_FULL;

    // The CRC bytes stay zero while the CRC is computed, matching the zeroing in findRecord.
    std::vector<uint8_t> stream(kHeaderSize, 0);
    stream[hMagic] = kMagic0;
    stream[hMagic + 1] = kMagic1;
    stream[hVersion] = kVersion;
    stream[hLayout] = static_cast<uint8_t>(record.layout);
    stream[hType] = record.cardType;
    std::copy(record.hotelCode.begin(), record.hotelCode.end(), stream.begin() + hHotel);
    putTime(stream.data() + hStart, record.start);
    putTime(stream.data() + hEnd, record.end);
    stream[hLength] = static_cast<uint8_t>(payload.size() & 0xFF);
    stream[hLength + 1] = static_cast<uint8_t>(payload.size() >> 8);
    stream[hExtCount] = static_cast<uint8_t>(sectors.size() - 1);
    for (size_t i = 1; i < sectors.size(); ++i)
        stream[hExtSectors + i - 1] = static_cast<uint8_t>(sectors[i]);
    stream.insert(stream.end(), payload.begin(), payload.end());
    const uint16_t crc = crc16(stream);
    stream[hCrc] = static_cast<uint8_t>(crc & 0xFF);
    stream[hCrc + 1] = static_cast<uint8_t>(crc >> 8);

    size_t offset = 0;
    for (int s : sectors) {
        const size_t size = card.dataSize(s);
        // Sectors past the stream's end get an empty write; every used sector gets the
        // installation key.
        const size_t end = std::min(stream.size(), offset + size);
        card.writeData(s, std::vector<uint8_t>(stream.begin() + static_cast<long>(std::min(offset, end)),
                                               stream.begin() + static_cast<long>(end)));
        offset += size;
        card.setKeys(s, settings.key);
    }
    if (usedSectors)
        *usedSectors = sectors;
    return ZE_OK;
}

void eraseRecord(MifareImage &card, const StoredRecord &stored)
{
    for (int s : stored.sectors)
        card.writeData(s, {});
}

// Joins the data of S70 sectors from kS70RecordFirstSector to the last, in order; other cards give
// an empty area.
std::vector<uint8_t> staffArea(const MifareImage &card)
{
    std::vector<uint8_t> area;
    if (card.kind() != CardKind::S70)
        return area;
    for (int s = MifareImage::kS70RecordFirstSector; s < card.sectorCount(); ++s) {
        const auto data = card.readData(s);
        area.insert(area.end(), data.begin(), data.end());
    }
    return area;
}

namespace {
// Valid when the low byte of the sum of the first 15 bytes equals byte 15; failing blocks are
// skipped when reading and never written into.
bool blockChecks(const uint8_t *block)
{
    const int sum = std::accumulate(block, block + 15, 0);
    return (sum & 0xFF) == block[15];
}

// Slot layout is year minus 2000, month, day, hour, minute, room big-endian. An all-zero slot has
// month 0 and so is no record; years past 2099 and impossible dates are rejected too.
std::optional<StaffRecord> staffRecordAt(const uint8_t *p)
{
    StaffRecord r{static_cast<uint16_t>(2000 + p[0]), p[1], p[2], p[3], p[4], static_cast<uint16_t>(p[5] * 256 + p[6])};
    if (p[0] > 99 || !validDate(r.year, r.month, r.day) || r.hour > 23 || r.minute > 59)
        return std::nullopt;
    return r;
}
}

std::vector<StaffRecord> decodeStaffRecords(const std::vector<uint8_t> &area)
{
    std::vector<StaffRecord> records;
    // Slots are bytes 0-6 and 7-13; byte 14 belongs to no slot but counts in the checksum.
    for (size_t b = 0; b + 16 <= area.size() && b / 16 < kStaffBlocks; b += 16) {
        const uint8_t *block = area.data() + b;
        if (!blockChecks(block))
            continue;
        for (const uint8_t *slot : {block, block + 7})
            if (const auto r = staffRecordAt(slot))
                records.push_back(*r);
    }
    return records;
}

// The first all-zero slots of valid blocks, in area order, take the records in order, and nothing
// is written unless all fit. Each filled block gets its checksum redone, then the area is written
// back with the same per-sector slicing staffArea used to build it.
bool appendStaffRecords(MifareImage &card, const std::vector<StaffRecord> &records)
{
    std::vector<uint8_t> area = staffArea(card);
    std::vector<uint8_t *> freeSlots;
    for (size_t b = 0; b + 16 <= area.size(); b += 16) {
        uint8_t *block = area.data() + b;
        if (!blockChecks(block))
            continue;
        for (uint8_t *slot : {block, block + 7})
            if (std::all_of(slot, slot + 7, [](uint8_t v) { return v == 0; }))
                freeSlots.push_back(slot);
    }
    if (freeSlots.size() < records.size())
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const StaffRecord &r = records[i];
        uint8_t *slot = freeSlots[i];
        const uint8_t values[7] = {static_cast<uint8_t>(r.year - 2000), static_cast<uint8_t>(r.month),
                                   static_cast<uint8_t>(r.day),         static_cast<uint8_t>(r.hour),
                                   static_cast<uint8_t>(r.minute),      static_cast<uint8_t>(r.room >> 8),
                                   static_cast<uint8_t>(r.room & 0xFF)};
        std::copy(values, values + 7, slot);
        // Rounds the slot's offset down to its block: a slot at offset 39 lies in the block at 32.
        uint8_t *block = area.data() + ((slot - area.data()) / 16) * 16;
        block[15] = static_cast<uint8_t>(std::accumulate(block, block + 15, 0) & 0xFF);
    }
    size_t offset = 0;
    for (int s = MifareImage::kS70RecordFirstSector; s < card.sectorCount(); ++s) {
        const size_t size = card.dataSize(s);
        card.writeData(s, std::vector<uint8_t>(area.begin() + static_cast<long>(offset),
                                               area.begin() + static_cast<long>(offset + size)));
        offset += size;
    }
    return true;
}

}
