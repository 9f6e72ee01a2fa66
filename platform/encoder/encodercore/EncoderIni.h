#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zed {

// A read-only Windows-style ini file, the way the program's own IniFile reads
// it: names match without regard to (ASCII) case, the first match wins,
// values are taken verbatim, a missing file reads as empty.
class IniReader {
public:
    explicit IniReader(const std::filesystem::path &path);

    std::optional<std::string> value(const std::string &section, const std::string &key) const;
    std::string readString(const std::string &section, const std::string &key,
                           const std::string &def = std::string()) const;
    int readInteger(const std::string &section, const std::string &key, int def) const;

    // Decimal, $hex or 0x hex with an optional sign; nullopt otherwise.
    static std::optional<int> parseInteger(const std::string &text);

private:
    struct Entry {
        int sectionIndex;
        std::string section, key, value;
    };
    std::vector<Entry> FEntries;
};

bool equalsIgnoringCase(const std::string &a, const std::string &b);
std::string trimmed(const std::string &text);

}
