#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zed {

using SectorKey = std::array<uint8_t, 6>;
using HotelCode = std::array<uint8_t, 4>;   // word order: [0] = word 0 = last two hex digits

inline constexpr SectorKey kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// What the encoder needs from the installation's settings, read afresh for
// every operation: the card-data sector and key from Tessaryn.ini and the
// secrets file beside it, and where the simulated encoder keeps its cards.
struct EncoderSettings {
    std::filesystem::path programFolder;
    int dataSector = 1;
    int keyType = 0;        // 0 key A, 1 key B
    int commonSector = 0;   // 0: none
    int lcdSector = 0;      // 0: none
    SectorKey key = kTransportKey;
    HotelCode hotelCode{};

    std::filesystem::path encoderFolder() const { return programFolder / "Encoder"; }
};

// Reads the settings that belong to the ini file `iniPath`. On a setting that
// cannot be used returns nullopt and names it in `problem` (never its value).
std::optional<EncoderSettings> loadEncoderSettings(const std::filesystem::path &iniPath,
                                                   std::string *problem = nullptr);

std::optional<SectorKey> parseSectorKey(const std::string &text);
std::optional<HotelCode> parseHotelCode(const std::string &text);
std::string hotelCodeText(const HotelCode &code);

}
