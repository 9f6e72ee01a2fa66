/*
 * Turns the installation's ini file, and the secrets file in the same folder, into one
 * EncoderSettings value and checks it along the way. A fixed-width hex parser serves both the
 * sector key and the hotel code. The hotel code is written and printed highest byte first but
 * stored lowest byte first, and hotelCodeText undoes the reversal done by parseHotelCode.
 */
#include "EncoderSettings.h"

#include "EncoderIni.h"

#include <cctype>
#include <cstdio>

namespace zed {

namespace {
template <size_t N>
std::optional<std::array<uint8_t, N>> parseHexBytes(const std::string &input)
{
    const std::string text = trimmed(input);
    // Needs exactly two hex digits per byte after trimming, with no prefix or separators; the
    // first pair becomes byte 0.
    if (text.size() != 2 * N)
        return std::nullopt;
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        unsigned value = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = text[2 * i + j];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            value = value * 16
                    + (std::isdigit(static_cast<unsigned char>(c))
                           ? c - '0'
                           : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}
}

std::optional<SectorKey> parseSectorKey(const std::string &text) { return parseHexBytes<6>(text); }

std::optional<HotelCode> parseHotelCode(const std::string &input)
{
    // Blank text is accepted and gives a default-constructed code instead of failing.
    if (trimmed(input).empty())
        return HotelCode{};
    // The text is written highest word first, like a card number.
    const auto bytes = parseHexBytes<4>(input);
    if (!bytes)
        return std::nullopt;
    // For example "12345678" reads as bytes 0x12 0x34 0x56 0x78 and is stored as {0x78, 0x56,
    // 0x34, 0x12}; hotelCodeText prints it back as "12345678".
    return HotelCode{(*bytes)[3], (*bytes)[2], (*bytes)[1], (*bytes)[0]};
}

std::string hotelCodeText(const HotelCode &code)
{
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", code[3], code[2], code[1], code[0]);
    return text;
}

std::optional<EncoderSettings> loadEncoderSettings(const std::filesystem::path &iniPath, std::string *problem)
{
    auto fail = [&](const char *what) -> std::optional<EncoderSettings> {
        // The message is recorded only when the caller passed somewhere to put it.
        if (problem)
            *problem = what;
        return std::nullopt;
    };
    EncoderSettings settings;
    settings.programFolder = iniPath.parent_path();
    // A missing ini file gives the defaults passed here rather than an error; only out-of-range
    // values fail, and the common and LCD sector numbers are taken as read.
    const IniReader ini(iniPath);
    settings.dataSector = ini.readInteger("Config", "Sector", 1);
    settings.keyType = ini.readInteger("Config", "KeyType", 0);
    settings.commonSector = ini.readInteger("Config", "M1CommonDataSector", 0);
    settings.lcdSector = ini.readInteger("Config", "M1LCDDataSector", 0);
    if (settings.dataSector < 1 || settings.dataSector > 15)
        return fail("[Config] Sector must lie in 1-15");
    if (settings.keyType != 0 && settings.keyType != 1)
        return fail("[Config] KeyType must be 0 (key A) or 1 (key B)");

    const IniReader secrets(settings.programFolder / "Tessaryn.secrets");
    // Without a secrets file the key text defaults to twelve F digits, which parse to the same
    // bytes as kTransportKey.
    const auto key = parseSectorKey(secrets.readString("Card", "KeyStr", "FFFFFFFFFFFF"));
    if (!key)
        return fail("the sector key in the secrets file is not 12 hexadecimal digits");
    settings.key = *key;
    const auto code = parseHotelCode(secrets.readString("Card", "HotelCode"));
    if (!code)
        return fail("the hotel code in the secrets file is not 8 hexadecimal digits");
    settings.hotelCode = *code;
    return settings;
}

}
