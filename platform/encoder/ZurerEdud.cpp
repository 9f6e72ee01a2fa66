// The exported functions of the encoder library. Each call reads the
// settings afresh, loads the card lying on the simulated reader, works on the
// image in memory and writes it back atomically, so a failure never leaves
// half a card.

#include "ZurerEdud.h"

#include "encodercore/CardLayout.h"
#include "encodercore/EncoderFolder.h"
#include "encodercore/EncoderSettings.h"
#include "encodercore/MifareImage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

using namespace zed;

namespace {

// Process-wide state that every exported call shares; it lives until EncodeInit replaces it with a
// fresh one.
struct LibraryState {
    // The settings file named to EncodeInit; each Session loads it again.
    std::filesystem::path iniPath;
    // Set only by EncodeInit, and Session::openSettings refuses with ZE_NOT_READY while it is
    // false, so every card call needs EncodeInit first.
    bool initialised = false;
    // The data card being read by ReadOneOpenDoorRecord.
    std::optional<CardUid> dataCard;
    // A copy of the data card's door records, taken by ReadDataCard so that ReadOneOpenDoorRecord
    // can page through them one call at a time.
    std::vector<DoorRecord> doorRecords;
    // Index of the record the next ReadOneOpenDoorRecord hands out; once it reaches the size of
    // doorRecords, that call returns ZE_NO_DATA.
    size_t nextDoorRecord = 0;
};
// One instance for the whole library.
LibraryState state;

// One operation on the card lying on the reader.
struct Session {
    // Filled by openSettings; before that it holds default values.
    EncoderSettings settings;
    // Empty until openSettings succeeds; it is built from the folder the settings name.
    std::optional<EncoderFolder> folder;
    // Set only by a successful openCard, so save and every use of card need openCard to have
    // returned ZE_OK.
    std::optional<MifareImage> card;

    // Loads the settings from state.iniPath and builds the folder from them; a missing or
    // unreadable settings file gives ZE_NOT_READY, the same as no EncodeInit.
    int16_t openSettings()
    {
        if (!state.initialised)
            return ZE_NOT_READY;
        const auto loaded = loadEncoderSettings(state.iniPath);
        if (!loaded)
            return ZE_NOT_READY;
        settings = *loaded;
        folder.emplace(settings.encoderFolder());
        return ZE_OK;
    }

    // Chains openSettings, then asks the folder which card lies on the reader: a reader it cannot
    // use gives ZE_NOT_READY, an empty reader ZE_NO_CARD, and an image that fails to load or
    // carries another number ZE_READ_FAILED.
    int16_t openCard()
    {
        if (const int16_t rc = openSettings(); rc != ZE_OK)
            return rc;
        bool readerUnusable = false;
        const auto number = folder->cardOnReader(&readerUnusable);
        if (readerUnusable)
            return ZE_NOT_READY;
        if (!number)
            return ZE_NO_CARD;
        card = folder->loadCard(*number);
        // An image of the wrong size, or whose UID is not its name, is damaged.
        if (!card || card->number() != *number) {
            // Drops the damaged image so that no caller can work on it.
            card.reset();
            return ZE_READ_FAILED;
        }
        return ZE_OK;
    }

    // Writes the image back to the folder; precondition: openCard returned ZE_OK.
    int16_t save() { return folder->saveCard(*card) ? ZE_OK : ZE_WRITE_FAILED; }
};

// Runs a body and turns any exception into the given return code, so no exception leaves the
// exported C functions.
template <typename Body>
int16_t guarded(Body body, int16_t onException)
{
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

// Fills 9 words: the UID's 4 bytes, one per word, then 5 zeros, so the caller's buffer must hold
// at least 9 words.
void putCardNumber(uint16_t *words, const CardUid &uid)
{
    for (int i = 0; i < 4; ++i)
        words[i] = uid[i];
    for (int i = 4; i < 9; ++i)
        words[i] = 0;
}

// Reads a lock time from the first 6 words of a caller's buffer.
LockTime lockTimeOf(const uint16_t *words)
{
    LockTime t{};
    std::copy(words, words + 6, t.begin());
    return t;
}

// The arguments of a card maker in the order of the C signature; Building and enOverride come by
// value, the rest as caller buffers.
struct MakerArgs {
    uint16_t *Rom, *Pass;
    int16_t Building;
    uint16_t *Floor, *District, *Room;
    int16_t enOverride;
    uint16_t *FlagBit, *TimeWindow, *StartTime, *EndTime;

    // Only the pointers are checked; the buffers' lengths are taken on trust from the sizes the
    // code copies.
    bool complete() const
    {
        return Rom && Pass && Floor && District && Room && FlagBit && TimeWindow && StartTime && EndTime;
    }
};

// Like MakerArgs, but every field is an output buffer, Building and enOverride included.
struct ReaderArgs {
    uint16_t *Rom, *Pass;
    int16_t *Building;
    uint16_t *Floor, *District, *Room;
    int16_t *enOverride;
    uint16_t *FlagBit, *TimeWindow, *StartTime, *EndTime;

    bool complete() const
    {
        return Rom && Pass && Building && Floor && District && Room && enOverride && FlagBit && TimeWindow && StartTime
               && EndTime;
    }
};

// Loss targets the maker accepts: 3 to 16, or 161; for example 2 and 17 are refused with
// ZE_BAD_ARGUMENT.
bool validLossTarget(uint16_t target) { return (target >= 3 && target <= 16) || target == 161; }

// Both times must be valid lock times, and when both are set the end may not lie before the start;
// an unset time on either side skips the order check.
int16_t checkTimes(const MakerArgs &a)
{
    // Read from words 0 to 5 of each buffer.
    const LockTime start = lockTimeOf(a.StartTime), end = lockTimeOf(a.EndTime);
    if (!lockTimeIsValid(start) || !lockTimeIsValid(end))
        return ZE_BAD_ARGUMENT;
    if (lockTimeIsSet(start) && lockTimeIsSet(end) && lockTimeBefore(end, start))
        return ZE_BAD_ARGUMENT;
    return ZE_OK;
}

// Builds the record a maker places: the hotel code comes from the settings rather than the caller,
// and roomWords room words are copied (for example kCardRoomWords for a card, kTaskRoomWords for
// an S70 task card).
CardRecord recordFrom(const MakerArgs &a, Layout layout, uint8_t cardType, const EncoderSettings &settings,
                      int roomWords)
{
    CardRecord r;
    r.layout = layout;
    r.cardType = cardType;
    r.hotelCode = settings.hotelCode;
    r.start = lockTimeOf(a.StartTime);
    r.end = lockTimeOf(a.EndTime);
    r.building = a.Building;
    r.enOverride = a.enOverride;
    // Fixed widths: 9 floor words, 5 district words, 9 flag words and 5 time-window words, the
    // same widths that zeroReaderFields clears.
    std::copy(a.Floor, a.Floor + 9, r.floor.begin());
    std::copy(a.District, a.District + 5, r.district.begin());
    r.rooms.assign(a.Room, a.Room + roomWords);
    std::copy(a.FlagBit, a.FlagBit + 9, r.flagBit.begin());
    std::copy(a.TimeWindow, a.TimeWindow + 5, r.timeWindow.begin());
    return r;
}

// Writes the 4 words of the hotel code; the callers set any fifth word themselves.
void putHotelCode(uint16_t *words, const HotelCode &code)
{
    for (int i = 0; i < 4; ++i)
        words[i] = code[i];
}

// A card is in the way when its data sector holds a record: of this hotel
// (erase it first) or of another.
int16_t occupiedCode(const StoredRecord &stored, const EncoderSettings &settings)
{
    // ZE_CARD_NOT_EMPTY when the record carries this installation's hotel code, else
    // ZE_OTHER_HOTEL.
    return stored.record.hotelCode == settings.hotelCode ? ZE_CARD_NOT_EMPTY : ZE_OTHER_HOTEL;
}

// Shared body of every Make*Card function; it checks in this order: arguments, card on the reader,
// times, rooms, loss target, then an empty data sector, and only then places the record and saves.
int16_t makeCard(uint8_t cardType, const MakerArgs &a)
{
    if (!a.complete())
        return ZE_BAD_ARGUMENT;
    Session s;
    if (const int16_t rc = s.openCard(); rc != ZE_OK)
        return rc;
    // The card number goes back before the later checks, so the caller learns which card lay there
    // even when the card is refused.
    putCardNumber(a.Rom, s.card->uid());

    if (const int16_t rc = checkTimes(a); rc != ZE_OK)
        return rc;
    // Rooms past word 83 have no place on the card: refuse rather than drop them.
    if (std::any_of(a.Room + kCardRoomWords, a.Room + ZE_ROOM_WORDS, [](uint16_t w) { return w != 0; }))
        return ZE_CARD_FULL;
    // For a loss card, FlagBit[0] carries the loss target rather than a flag.
    if (cardType == ZE_TYPE_LOSS && !validLossTarget(a.FlagBit[0]))
        return ZE_BAD_ARGUMENT;

    // A lookup that fails (such as a wrong key) is returned as it stands; a found record means the
    // card is not blank and nothing is written.
    const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
    if (lookup.code != ZE_OK)
        return lookup.code;
    if (lookup.stored)
        return occupiedCode(*lookup.stored, s.settings);

    CardRecord record = recordFrom(a, Layout::Card, cardType, s.settings, kCardRoomWords);
    // Stored on the record so that fillReaderFields can report it back in Room[5].
    if (cardType == ZE_TYPE_LOSS)
        record.lossTarget = a.FlagBit[0];
    if (const int16_t rc = placeRecord(*s.card, s.settings, s.settings.dataSector, record); rc != ZE_OK)
        return rc;
    // Pass is filled only after the image is saved, so a failed write leaves Pass as the caller
    // gave it.
    if (const int16_t rc = s.save(); rc != ZE_OK)
        return rc;
    putHotelCode(a.Pass, s.settings.hotelCode);
    // Word 4 of Pass is cleared, since putHotelCode fills only words 0 to 3.
    a.Pass[4] = 0;
    return ZE_OK;
}

// Clears every output buffer so that fields a record does not fill read as zero; Room is cleared
// only for roomWords words.
void zeroReaderFields(const ReaderArgs &a, int roomWords)
{
    std::fill(a.Rom, a.Rom + 9, 0);
    std::fill(a.Pass, a.Pass + 5, 0);
    *a.Building = 0;
    std::fill(a.Floor, a.Floor + 9, 0);
    std::fill(a.District, a.District + 5, 0);
    std::fill(a.Room, a.Room + roomWords, 0);
    *a.enOverride = 0;
    std::fill(a.FlagBit, a.FlagBit + 9, 0);
    std::fill(a.TimeWindow, a.TimeWindow + 5, 0);
    std::fill(a.StartTime, a.StartTime + 6, 0);
    std::fill(a.EndTime, a.EndTime + 6, 0);
}

// Fills the caller's fields; rooms only from a record of the reader's own layout.
void fillReaderFields(const ReaderArgs &a, const CardRecord &r, Layout readerLayout, int roomWords)
{
    // Starting from zeroed fields (see readCard), only what the record holds is copied in.
    putHotelCode(a.Pass, r.hotelCode);
    *a.Building = r.building;
    std::copy(r.floor.begin(), r.floor.end(), a.Floor);
    std::copy(r.district.begin(), r.district.end(), a.District);
    // Rooms of a record in another layout stay zero; at most roomWords words are copied, fewer
    // when the record holds fewer.
    if (r.layout == readerLayout)
        std::copy(r.rooms.begin(), r.rooms.begin() + std::min<int>(roomWords, static_cast<int>(r.rooms.size())),
                  a.Room);
    // A loss card read as a card reports its loss target in Room[5], which overwrites any room
    // word stored there.
    if (r.layout == Layout::Card && r.cardType == ZE_TYPE_LOSS && readerLayout == Layout::Card)
        a.Room[5] = r.lossTarget;
    *a.enOverride = r.enOverride;
    std::copy(r.flagBit.begin(), r.flagBit.end(), a.FlagBit);
    // Word 0 of FlagBit always reports the card type, replacing the first stored flag word.
    a.FlagBit[0] = r.cardType;
    std::copy(r.timeWindow.begin(), r.timeWindow.end(), a.TimeWindow);
    std::copy(r.start.begin(), r.start.end(), a.StartTime);
    std::copy(r.end.begin(), r.end.end(), a.EndTime);
}

// Shared body of ReadCard and ReadS70Card. A blank card still gives ZE_OK with every field zero
// apart from the card number.
int16_t readCard(const ReaderArgs &a, Layout readerLayout, int roomWords, bool s70Only)
{
    if (!a.complete())
        return ZE_BAD_ARGUMENT;
    Session s;
    if (const int16_t rc = s.openCard(); rc != ZE_OK)
        return rc;
    putCardNumber(a.Rom, s.card->uid());
    // The number is already in Rom when an S70-only read refuses a card of another kind.
    if (s70Only && s.card->kind() != CardKind::S70)
        return ZE_WRONG_KIND;
    const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
    if (lookup.code != ZE_OK)
        return lookup.code;
    // A record of another hotel is refused before the fields are cleared, so the caller's other
    // buffers keep what they held.
    if (lookup.stored && lookup.stored->record.hotelCode != s.settings.hotelCode)
        return ZE_OTHER_HOTEL;
    zeroReaderFields(a, roomWords);
    // Zeroing also cleared Rom, so the card number is written again.
    putCardNumber(a.Rom, s.card->uid());
    if (lookup.stored)
        fillReaderFields(a, lookup.stored->record, readerLayout, roomWords);
    return ZE_OK;
}

// Checks a lift or display block's sector against the card on the reader.
int16_t openBlockSector(Session &s, const uint16_t *data)
{
    // data[0] names the sector; the remaining words are the block itself.
    if (!data)
        return ZE_BAD_ARGUMENT;
    if (const int16_t rc = s.openCard(); rc != ZE_OK)
        return rc;
    const int sector = data[0];
    if (!s.card->hasSector(sector))
        return ZE_BAD_ARGUMENT;
    // Sector 0, the data sector and, on an S70 card, the record area from kS70RecordFirstSector on
    // are never open to lift or display data.
    if (sector == 0 || sector == s.settings.dataSector
        || (s.card->kind() == CardKind::S70 && sector >= MifareImage::kS70RecordFirstSector))
        return ZE_SECTOR_RESERVED;
    const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
    // The sectors the stored record spans are also reserved.
    if (lookup.stored) {
        const auto &used = lookup.stored->sectors;
        if (std::find(used.begin(), used.end(), sector) != used.end())
            return ZE_SECTOR_RESERVED;
    }
    const SectorAccess access = sectorAccess(*s.card, sector, s.settings);
    if (access == SectorAccess::Denied)
        return ZE_WRONG_KEY;
    // A sector still on the transport key is taken only while its data is blank; one that already
    // holds data under that key is refused.
    if (access == SectorAccess::TransportKey && !s.card->dataIsBlank(sector))
        return ZE_WRONG_KEY;
    return ZE_OK;
}

// After the data is written the sector gets the hotel's key from the settings, so later calls see
// it under that key rather than the transport key.
int16_t writeBlockSector(Session &s, int sector, const std::vector<uint8_t> &bytes)
{
    s.card->writeData(sector, bytes);
    s.card->setKeys(sector, s.settings.key);
    return s.save();
}

// Common start of the S70 staff reads: the card must be an S70, and every sector of its record
// area must be readable with the settings' keys before the header gets the card number.
int16_t openS70RecordArea(Session &s, uint16_t *header)
{
    if (const int16_t rc = s.openCard(); rc != ZE_OK)
        return rc;
    if (s.card->kind() != CardKind::S70)
        return ZE_WRONG_KIND;
    for (int sector = MifareImage::kS70RecordFirstSector; sector < s.card->sectorCount(); ++sector)
        if (sectorAccess(*s.card, sector, s.settings) == SectorAccess::Denied)
            return ZE_WRONG_KEY;
    putCardNumber(header, s.card->uid());
    return ZE_OK;
}

}

extern "C" {

// Must come first: it resets the whole library state (dropping any data card being read), keeps
// the settings path and makes sure the Encoder folder beside that file exists.
ZE_API int16_t ZE_CALL EncodeInit(const char *IniPath)
{
    return guarded(
        [&]() -> int16_t {
            if (!IniPath)
                return ZE_BAD_ARGUMENT;
            // strnlen stops at 256, so a length of 256 means no terminator within 256 bytes and
            // the path is refused, as is an empty one.
            const size_t length = strnlen(IniPath, 256);
            if (length == 0 || length == 256)
                return ZE_BAD_ARGUMENT;
            state = LibraryState{};
            state.iniPath = std::filesystem::path(std::string(IniPath, length));
            state.initialised = true;
            return EncoderFolder(state.iniPath.parent_path() / "Encoder").ensureExists() ? ZE_OK : ZE_NOT_READY;
        },
        ZE_NOT_READY);
}

// Expands to one exported maker per card type; the parameter names of ZE_MAKER_ARGS are the ones
// gathered into MakerArgs, and any exception becomes ZE_WRITE_FAILED.
#define ZE_DEFINE_MAKER(name, type)                                                      \
    ZE_API int16_t ZE_CALL name(ZE_MAKER_ARGS)                                           \
    {                                                                                    \
        const MakerArgs args{Rom,        Pass,    Building,   Floor,     District, Room, \
                             enOverride, FlagBit, TimeWindow, StartTime, EndTime};       \
        return guarded([&] { return makeCard(type, args); }, ZE_WRITE_FAILED);           \
    }

// Thirteen makers, one per card type; all of them share makeCard.
ZE_DEFINE_MAKER(MakeGuestCard, ZE_TYPE_GUEST)
ZE_DEFINE_MAKER(MakeTimeCard, ZE_TYPE_TIME)
ZE_DEFINE_MAKER(MakeGuestLeaveCard, ZE_TYPE_CHECKOUT)
ZE_DEFINE_MAKER(MakeDataCard, ZE_TYPE_DATA)
ZE_DEFINE_MAKER(MakeChiefCard, ZE_TYPE_MASTER)
ZE_DEFINE_MAKER(MakeLongOpenCard, ZE_TYPE_LONGOPEN)
ZE_DEFINE_MAKER(MakeEmergentCard, ZE_TYPE_EMERGENCY)
ZE_DEFINE_MAKER(MakeLostCard, ZE_TYPE_LOSS)
ZE_DEFINE_MAKER(MakeBuildingCard, ZE_TYPE_BUILDING)
ZE_DEFINE_MAKER(MakeCleanDistrictCard, ZE_TYPE_DISTRICT)
ZE_DEFINE_MAKER(MakeFloorCard, ZE_TYPE_FLOOR)
ZE_DEFINE_MAKER(MakeInstallCard, ZE_TYPE_SETUP)
ZE_DEFINE_MAKER(MakeFailSafeCard, ZE_TYPE_FAILSAFE)

ZE_API int16_t ZE_CALL ReadCard(uint16_t *Rom, uint16_t *Pass, int16_t *Building, uint16_t *Floor, uint16_t *District,
                                uint16_t *Room, int16_t *enOverride, uint16_t *FlagBit, uint16_t *TimeWindow,
                                uint16_t *StartTime, uint16_t *EndTime)
{
    // Reads a card record with the card layout and ZE_ROOM_WORDS room words, on any card kind.
    const ReaderArgs args{Rom,        Pass,    Building,   Floor,     District, Room,
                          enOverride, FlagBit, TimeWindow, StartTime, EndTime};
    return guarded([&] { return readCard(args, Layout::Card, ZE_ROOM_WORDS, false); }, ZE_READ_FAILED);
}

// Rom with any of its first 4 words non-zero names the card to clear, and another card on the
// reader gives ZE_OTHER_CARD; all four zero clears whatever card lies there.
ZE_API int16_t ZE_CALL ClearCardData(uint16_t *Rom)
{
    return guarded(
        [&]() -> int16_t {
            if (!Rom)
                return ZE_BAD_ARGUMENT;
            Session s;
            if (const int16_t rc = s.openCard(); rc != ZE_OK)
                return rc;
            const CardUid uid = s.card->uid();
            const bool named = std::any_of(Rom, Rom + 4, [](uint16_t w) { return w != 0; });
            // Each UID byte is compared with one word; for example UID bytes 1, 2, 3, 4 match Rom
            // words 1, 2, 3, 4 only.
            if (named && !std::equal(uid.begin(), uid.end(), Rom, [](uint8_t u, uint16_t w) { return u == w; }))
                return ZE_OTHER_CARD;
            const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
            if (lookup.code != ZE_OK)
                return lookup.code;
            // A record of another hotel stops the clear before anything is erased; a blank data
            // sector goes on to the lift and display sectors.
            if (lookup.stored) {
                if (lookup.stored->record.hotelCode != s.settings.hotelCode)
                    return ZE_OTHER_HOTEL;
                eraseRecord(*s.card, *lookup.stored);
            }
            // The lift rights and the holder's name go with the card.
            for (int sector : {s.settings.commonSector, s.settings.lcdSector}) {
                // A sector is skipped when it is unset (0 or below), is the data sector, is
                // missing from the card or lies in an S70 record area.
                if (sector <= 0 || sector == s.settings.dataSector || !s.card->hasSector(sector)
                    || (s.card->kind() == CardKind::S70 && sector >= MifareImage::kS70RecordFirstSector))
                    continue;
                // Sectors the settings' keys cannot read are left as they are, without an error.
                if (sectorAccess(*s.card, sector, s.settings) != SectorAccess::Denied)
                    s.card->writeData(sector, {});
            }
            if (const int16_t rc = s.save(); rc != ZE_OK)
                return rc;
            // When the cleared card is the data card being read, paging its door records ends.
            if (state.dataCard == uid)
                state.dataCard.reset();
            // Rom is filled only when the caller named no card.
            if (!named)
                putCardNumber(Rom, uid);
            return ZE_OK;
        },
        ZE_WRITE_FAILED);
}

// Returns the block of the sector in Data[0] as one byte per word, in Data[1] up to ZE_BLOCK_WORDS
// - 1.
ZE_API int16_t ZE_CALL M1ReadCommonData(uint16_t *Data)
{
    return guarded(
        [&]() -> int16_t {
            Session s;
            if (const int16_t rc = openBlockSector(s, Data); rc != ZE_OK)
                return rc;
            const auto bytes = s.card->readData(Data[0]);
            for (int i = 1; i < ZE_BLOCK_WORDS; ++i)
                Data[i] = bytes[i - 1];
            return ZE_OK;
        },
        ZE_READ_FAILED);
}

// Each word must fit a byte: values up to 0xFF go in as they are, 2000 to 2255 go in less 2000
// (2200 becomes 200), and any other value, such as 300, refuses the whole block before anything is
// written.
ZE_API int16_t ZE_CALL M1WriteCommonData(uint16_t *Data)
{
    return guarded(
        [&]() -> int16_t {
            Session s;
            if (const int16_t rc = openBlockSector(s, Data); rc != ZE_OK)
                return rc;
            std::vector<uint8_t> bytes(ZE_BLOCK_WORDS - 1, 0);
            for (int i = 1; i < ZE_BLOCK_WORDS; ++i) {
                const uint16_t w = Data[i];
                if (w <= 0xFF)
                    bytes[i - 1] = static_cast<uint8_t>(w);
                else if (w >= 2000 && w <= 2255)
                    bytes[i - 1] = static_cast<uint8_t>(w - 2000);
                else
                    return ZE_BAD_ARGUMENT;
            }
            return writeBlockSector(s, Data[0], bytes);
        },
        ZE_WRITE_FAILED);
}

// Packs words 1 to 24 into 48 bytes, low byte first: 0x4241 gives 0x41 then 0x42. Words 25 onward
// must be zero.
ZE_API int16_t ZE_CALL M1WriteLCDData(uint16_t *Data)
{
    return guarded(
        [&]() -> int16_t {
            Session s;
            if (const int16_t rc = openBlockSector(s, Data); rc != ZE_OK)
                return rc;
            if (std::any_of(Data + 25, Data + ZE_BLOCK_WORDS, [](uint16_t w) { return w != 0; }))
                return ZE_BAD_ARGUMENT;
            std::vector<uint8_t> bytes;
            for (int i = 1; i <= 24; ++i) {
                bytes.push_back(static_cast<uint8_t>(Data[i] & 0xFF));
                bytes.push_back(static_cast<uint8_t>(Data[i] >> 8));
            }
            return writeBlockSector(s, Data[0], bytes);
        },
        ZE_WRITE_FAILED);
}

// Looks for a record in the data sector first, then in every other sector from 1 upward outside an
// S70 record area, and reports the first hotel code found with its sector in Data[4].
ZE_API int16_t ZE_CALL ReadSystemPas(uint16_t *Data)
{
    return guarded(
        [&]() -> int16_t {
            if (!Data)
                return ZE_BAD_ARGUMENT;
            Session s;
            if (const int16_t rc = s.openCard(); rc != ZE_OK)
                return rc;
            std::vector<int> order{s.settings.dataSector};
            for (int sector = 1; sector < s.card->sectorCount(); ++sector)
                if (sector != s.settings.dataSector
                    && !(s.card->kind() == CardKind::S70 && sector >= MifareImage::kS70RecordFirstSector))
                    order.push_back(sector);
            // Remembers a sector the keys could not read, so that when no record turns up the
            // caller gets ZE_WRONG_KEY rather than ZE_NO_DATA.
            bool locked = false;
            for (int sector : order) {
                const RecordLookup lookup = findRecord(*s.card, s.settings, sector, true);
                if (lookup.code == ZE_WRONG_KEY)
                    locked = true;
                if (lookup.code != ZE_OK || !lookup.stored)
                    continue;
                putHotelCode(Data, lookup.stored->record.hotelCode);
                Data[4] = static_cast<uint16_t>(sector);
                return ZE_OK;
            }
            return locked ? ZE_WRONG_KEY : ZE_NO_DATA;
        },
        ZE_READ_FAILED);
}

// Starts paging a data card's door records; the earlier data card is dropped first, so a failed
// read leaves nothing to page through.
ZE_API int16_t ZE_CALL ReadDataCard(uint16_t *Header)
{
    return guarded(
        [&]() -> int16_t {
            if (!Header)
                return ZE_BAD_ARGUMENT;
            state.dataCard.reset();
            Session s;
            if (const int16_t rc = s.openCard(); rc != ZE_OK)
                return rc;
            const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
            if (lookup.code != ZE_OK)
                return lookup.code;
            // Only a data card in the card layout is accepted; a blank card also gives
            // ZE_WRONG_KIND.
            if (!lookup.stored || lookup.stored->record.layout != Layout::Card
                || lookup.stored->record.cardType != ZE_TYPE_DATA)
                return ZE_WRONG_KIND;
            if (lookup.stored->record.hotelCode != s.settings.hotelCode)
                return ZE_OTHER_HOTEL;
            putCardNumber(Header, s.card->uid());
            state.dataCard = s.card->uid();
            state.doorRecords = lookup.stored->record.doorRecords;
            state.nextDoorRecord = 0;
            return ZE_OK;
        },
        ZE_READ_FAILED);
}

// One door record per call after ReadDataCard, while the same card stays on the reader; after the
// last record it returns ZE_NO_DATA.
ZE_API int16_t ZE_CALL ReadOneOpenDoorRecord(uint16_t *Unused1, uint16_t *Unused2, uint16_t *Unused3, uint16_t *Unused4,
                                             uint16_t *Room, uint16_t *CardType, uint16_t *Time, uint16_t *CardNumber)
{
    return guarded(
        [&]() -> int16_t {
            if (!Room || !CardType || !Time || !CardNumber)
                return ZE_BAD_ARGUMENT;
            if (!state.dataCard)
                return ZE_NO_DATA;
            Session s;
            if (const int16_t rc = s.openCard(); rc != ZE_OK)
                return rc;
            if (s.card->uid() != *state.dataCard)
                return ZE_OTHER_CARD;
            if (state.nextDoorRecord >= state.doorRecords.size())
                return ZE_NO_DATA;
            // The index advances as the record is taken, so each record is handed out once.
            const DoorRecord &record = state.doorRecords[state.nextDoorRecord++];
            for (uint16_t *unused : {Unused1, Unused2, Unused3, Unused4})
                if (unused)
                    *unused = 0;
            // The room number is split into high and low byte: room 291 (0x0123) gives Room[0] = 1
            // and Room[1] = 35.
            Room[0] = record.room >> 8;
            Room[1] = record.room & 0xFF;
            CardType[0] = record.cardType;
            std::copy(record.time.begin(), record.time.end(), Time);
            putCardNumber(CardNumber, record.card);
            return ZE_OK;
        },
        ZE_READ_FAILED);
}

// Needs the settings but no card: it empties the folder's lock memory file.
ZE_API int16_t ZE_CALL MF_EraseA1208Eep(void)
{
    return guarded(
        []() -> int16_t {
            Session s;
            if (const int16_t rc = s.openSettings(); rc != ZE_OK)
                return rc;
            if (!s.folder->ensureExists())
                return ZE_NOT_READY;
            return writeFileAtomically(s.folder->lockMemoryFile(), {}) ? ZE_OK : ZE_WRITE_FAILED;
        },
        ZE_WRITE_FAILED);
}

// Copies the staff area one byte per word, after zeroing all ZE_S70_DATA_WORDS words, so words
// past the area or past ZE_S70_RECORD_BLOCKS * 16 stay zero.
ZE_API int16_t ZE_CALL ReadS70StaffCardData(uint16_t *Header, uint16_t *Data)
{
    return guarded(
        [&]() -> int16_t {
            if (!Header || !Data)
                return ZE_BAD_ARGUMENT;
            Session s;
            if (const int16_t rc = openS70RecordArea(s, Header); rc != ZE_OK)
                return rc;
            const auto area = staffArea(*s.card);
            std::fill(Data, Data + ZE_S70_DATA_WORDS, 0);
            std::copy(area.begin(), area.begin() + std::min<size_t>(area.size(), ZE_S70_RECORD_BLOCKS * 16), Data);
            return ZE_OK;
        },
        ZE_READ_FAILED);
}

// The S70 maker: unlike makeCard it checks no room overflow or loss target, and it rewrites an
// existing task card of this hotel rather than refusing it.
ZE_API int16_t ZE_CALL MakeGuestS70Card(uint16_t *Rom, uint16_t *Pass, int16_t Building, uint16_t *Floor,
                                        uint16_t *District, uint16_t *Room, int16_t enOverride, uint16_t *FlagBit,
                                        uint16_t *TimeWindow, uint16_t *StartTime, uint16_t *EndTime)
{
    const MakerArgs a{Rom, Pass, Building, Floor, District, Room, enOverride, FlagBit, TimeWindow, StartTime, EndTime};
    return guarded(
        [&]() -> int16_t {
            if (!a.complete())
                return ZE_BAD_ARGUMENT;
            Session s;
            if (const int16_t rc = s.openCard(); rc != ZE_OK)
                return rc;
            putCardNumber(a.Rom, s.card->uid());
            if (s.card->kind() != CardKind::S70)
                return ZE_WRONG_KIND;
            if (const int16_t rc = checkTimes(a); rc != ZE_OK)
                return rc;
            const RecordLookup lookup = findRecord(*s.card, s.settings, s.settings.dataSector);
            if (lookup.code != ZE_OK)
                return lookup.code;
            if (lookup.stored) {
                // A task card is rewritten in place; any other card is in the way.
                if (lookup.stored->record.layout != Layout::Task
                    || lookup.stored->record.hotelCode != s.settings.hotelCode)
                    return occupiedCode(*lookup.stored, s.settings);
                // Erased only in the image in memory; if a later check fails, nothing is saved and
                // the card file stays as it was.
                eraseRecord(*s.card, *lookup.stored);
            }
            // FlagBit[0] is the card type and must fit a byte.
            if (a.FlagBit[0] > 0xFF)
                return ZE_BAD_ARGUMENT;
            const CardRecord record =
                recordFrom(a, Layout::Task, static_cast<uint8_t>(a.FlagBit[0]), s.settings, kTaskRoomWords);
            if (const int16_t rc = placeRecord(*s.card, s.settings, s.settings.dataSector, record); rc != ZE_OK)
                return rc;
            if (const int16_t rc = s.save(); rc != ZE_OK)
                return rc;
            putHotelCode(a.Pass, s.settings.hotelCode);
            a.Pass[4] = 0;
            return ZE_OK;
        },
        ZE_WRITE_FAILED);
}

// Reads an S70 card with the task layout and ZE_TASK_ROOM_WORDS room words; other card kinds give
// ZE_WRONG_KIND.
ZE_API int16_t ZE_CALL ReadS70Card(uint16_t *Rom, uint16_t *Pass, int16_t *Building, uint16_t *Floor,
                                   uint16_t *District, uint16_t *Room, int16_t *enOverride, uint16_t *FlagBit,
                                   uint16_t *TimeWindow, uint16_t *StartTime, uint16_t *EndTime)
{
    const ReaderArgs args{Rom,        Pass,    Building,   Floor,     District, Room,
                          enOverride, FlagBit, TimeWindow, StartTime, EndTime};
    return guarded([&] { return readCard(args, Layout::Task, ZE_TASK_ROOM_WORDS, true); }, ZE_READ_FAILED);
}

// Decodes the staff records and writes at most ZE_STAFF_RECORDS_MAX of them, each taking
// ZE_STAFF_RECORD_WORDS words of Records, and sets RecordCount to the number written.
ZE_API int16_t ZE_CALL ReadS70StaffRecordCard(uint16_t *Header, uint16_t *RecordCount, uint16_t *Records)
{
    return guarded(
        [&]() -> int16_t {
            if (!Header || !RecordCount || !Records)
                return ZE_BAD_ARGUMENT;
            Session s;
            if (const int16_t rc = openS70RecordArea(s, Header); rc != ZE_OK)
                return rc;
            const auto records = decodeStaffRecords(staffArea(*s.card));
            const size_t count = std::min<size_t>(records.size(), ZE_STAFF_RECORDS_MAX);
            for (size_t i = 0; i < count; ++i) {
                const StaffRecord &r = records[i];
                // Record i starts at word i * ZE_STAFF_RECORD_WORDS; only its first six words are
                // written, and any further words keep what the caller had there.
                uint16_t *out = Records + i * ZE_STAFF_RECORD_WORDS;
                out[0] = r.year;
                out[1] = r.month;
                out[2] = r.day;
                out[3] = r.hour;
                out[4] = r.minute;
                out[5] = r.room;
            }
            *RecordCount = static_cast<uint16_t>(count);
            return ZE_OK;
        },
        ZE_READ_FAILED);
}
}
