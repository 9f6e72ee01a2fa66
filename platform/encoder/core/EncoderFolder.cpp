/*
 * Keeps the simulated encoder's state as plain files. Each card is an .mfd image in the cards
 * folder, named by its canonical card number. A reader file holds the file name of the card lying
 * on the reader. Every write goes through writeFileAtomically, which writes a .tmp sibling,
 * flushes it and renames it over the target, so a reader of any of these files sees either the old
 * or the new content. Placing and removing a card only rewrites the reader file, and cardOnReader
 * checks that file against the number format and an existing card file before trusting it.
 */
#include "EncoderFolder.h"

#include "EncoderIni.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zed {

// Returns nullopt when the file cannot be opened or a read error occurs. An empty file gives an
// empty vector, not nullopt.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The temp file sits beside the target, so the final rename stays in one folder. On POSIX the data
// is fsynced before the rename. On failure, *error gets "what: path" when error is non-null.
bool writeFileAtomically(const std::filesystem::path &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    auto fail = [&](const std::string &what) {
        if (error)
            *error = what + ": " + path.string();
        return false;
    };
    std::filesystem::path temp = path;
    temp += ".tmp";
#if defined(_WIN32)
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            return fail("cannot write");
    }
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing target. MOVEFILE_WRITE_THROUGH
    // makes the call return only once the move is flushed.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail("cannot replace");
    }
#else
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot create");
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // The loop handles short writes. A write of zero bytes is an error, so the loop cannot
        // spin without progress.
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot flush");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot replace");
    }
#endif
    return true;
}

// No check is done here. Callers pass canonical numbers produced by cardNumberText.
std::filesystem::path EncoderFolder::cardFile(const std::string &number) const
{
    return cardsFolder() / (number + ".mfd");
}

// Errors from create_directories are ignored and the is_directory result decides, so an existing
// folder returns true.
bool EncoderFolder::ensureExists() const
{
    std::error_code ec;
    std::filesystem::create_directories(cardsFolder(), ec);
    return std::filesystem::is_directory(cardsFolder(), ec);
}

// The reader file may hold the name with or without ".mfd" and with surrounding whitespace.
// "1A2B3C4D.mfd\n", as place writes it, becomes 1A2B3C4D. The result is nullopt for an unreadable
// file, for text that is not a card number, and for a card whose file is gone.
std::optional<std::string> EncoderFolder::cardOnReader() const
{
    const auto content = readWholeFile(readerFile());
    if (!content)
        return std::nullopt;
    std::string name = trimmed(std::string(content->begin(), content->end()));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mfd") == 0)
        name.resize(name.size() - 4);
    // Only a card number names a file: the reader file never leads elsewhere.
    const auto uid = parseCardNumber(name);
    if (!uid)
        return std::nullopt;
    const std::string number = cardNumberText(*uid);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(cardFile(number), ec))
        return std::nullopt;
    return number;
}

bool EncoderFolder::place(const std::string &number, std::string *error) const
{
    const std::string text = number + ".mfd\n";
    return writeFileAtomically(readerFile(), std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool EncoderFolder::removeFromReader(std::string *error) const
{
    return writeFileAtomically(readerFile(), {}, error);
}

// Keeps only .mfd files whose stem is already the canonical spelling, so one card never shows
// under two names. A missing folder gives an empty list through the error code. The result is
// sorted.
std::vector<std::string> EncoderFolder::cardNumbers() const
{
    std::vector<std::string> numbers;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(cardsFolder(), ec)) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".mfd")
            continue;
        const auto uid = parseCardNumber(name.substr(0, name.size() - 4));
        if (uid && cardNumberText(*uid) == name.substr(0, name.size() - 4))
            numbers.push_back(cardNumberText(*uid));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::optional<MifareImage> EncoderFolder::loadCard(const std::string &number) const
{
    auto bytes = readWholeFile(cardFile(number));
    if (!bytes)
        return std::nullopt;
    return MifareImage::fromBytes(std::move(*bytes));
}

// The file is named after the image's own number, so an image is always stored under its own card
// name.
bool EncoderFolder::saveCard(const MifareImage &card, std::string *error) const
{
    return writeFileAtomically(cardFile(card.number()), card.bytes(), error);
}

}
