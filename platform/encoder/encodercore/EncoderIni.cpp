/*
 * Loads a whole ini file into a flat list of entries when the reader is built and answers every
 * lookup from that list, never reading the file again. Each entry keeps a running section number
 * beside the section name, so value() can search only one section of a given name. readString and
 * readInteger add defaults on top of value(), and parseInteger holds the number syntax. The
 * case-blind compare and the trimming helper are also used by the settings code.
 */
#include "EncoderIni.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>

namespace zed {

// The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string &text)
{
    const char *space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

namespace {
std::string unquoted(const std::string &value)
{
    // Strips one pair of quotes only when both ends carry the same quote character; a lone quote
    // is kept as the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}
}

IniReader::IniReader(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves the entry list empty, so every lookup falls back to its
    // default.
    if (!in)
        return;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // A leading UTF-8 byte order mark is dropped so it does not stick to the first header or key.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);

    std::string section;
    // Entries before any header get number 0 and an empty section name; each accepted header
    // raises the number, so two sections with the same name stay apart.
    int sectionIndex = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            const size_t close = t.find(']');
            if (close != std::string::npos && close > 0) {
                section = trimmed(t.substr(1, close - 1));
                ++sectionIndex;
            }
            // A header line without ']' is skipped and leaves the current section in force.
            continue;
        }
        const size_t eq = t.find('=');
        // Lines without '=' or with nothing before it are ignored; the value is everything after
        // the first '=', so later '=' signs stay in it.
        if (eq == std::string::npos || eq == 0)
            continue;
        FEntries.push_back({sectionIndex, section, trimmed(t.substr(0, eq)), unquoted(trimmed(t.substr(eq + 1)))});
    }
}

std::optional<std::string> IniReader::value(const std::string &section, const std::string &key) const
{
    // Only the first section of that name counts, as with the Windows readers.
    int first = -1;
    for (const Entry &entry : FEntries) {
        if (first < 0 && equalsIgnoringCase(entry.section, section))
            first = entry.sectionIndex;
        // Within that section the first matching key is returned, so a repeated key keeps its
        // earliest value.
        if (entry.sectionIndex == first && equalsIgnoringCase(entry.key, key))
            return entry.value;
    }
    return std::nullopt;
}

std::string IniReader::readString(const std::string &section, const std::string &key, const std::string &def) const
{
    return value(section, key).value_or(def);
}

int IniReader::readInteger(const std::string &section, const std::string &key, int def) const
{
    const auto text = value(section, key);
    if (!text)
        return def;
    // A value that is present but not a valid number also gives the default.
    return parseInteger(*text).value_or(def);
}

std::optional<int> IniReader::parseInteger(const std::string &input)
{
    std::string text = trimmed(input);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.erase(0, 1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.erase(0, 2);
    }
    // More than ten digits is refused before the loop, which keeps the running value well inside
    // long long.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
    }
    // Hex spans all 32 bits: $FFFFFFFF gives 4294967295, which folds through unsigned int to -1.
    // Decimal gets no folding, so 2147483648 and above are refused.
    if (base == 16 && value <= 0xFFFFFFFFLL)
        value = static_cast<int>(static_cast<unsigned int>(value));
    if (value > INT_MAX && base == 10)
        return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

}
