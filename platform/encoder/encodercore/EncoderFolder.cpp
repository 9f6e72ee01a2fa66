/*
 * Keeps the simulated encoder's state as files: card images under cards/ and a reader file naming
 * the card on the reader. Every read goes through readWholeFile's size and type limits and every
 * write through writeFileAtomically. Card numbers pass through parseCardNumber and cardNumberText
 * both when listing card files and when reading the reader file, so only canonical numbers become
 * file names.
 */
#include "EncoderFolder.h"

#include "EncoderIni.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zed {

namespace {
// Records why a read was refused, if the caller asked, and gives the empty result.
std::optional<std::vector<uint8_t>> refuse(FileProblem *problem, FileProblem why)
{
    if (problem)
        *problem = why;
    return std::nullopt;
}
}

// Windows judges type and size through the path before opening, then reads one byte more than
// allowed as the POSIX branch does; only a path that does not exist counts as Missing, every other
// failure as Unusable.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path &path, size_t maxBytes,
                                                  FileProblem *problem)
{
    if (problem)
        *problem = FileProblem::None;
#if defined(_WIN32)
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return refuse(problem, FileProblem::Missing);
    if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, ec) > maxBytes || ec)
        return refuse(problem, FileProblem::Unusable);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(maxBytes + 1);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<size_t>(in.gcount()) > maxBytes)
        return refuse(problem, FileProblem::Unusable);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
#else
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; the type and
    // size are then judged on the file actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(problem, errno == ENOENT ? FileProblem::Missing : FileProblem::Unusable);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return refuse(problem, FileProblem::Unusable);
    }
    // One byte more than allowed tells a file that grew since fstat.
    std::vector<uint8_t> bytes(maxBytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read cut short by a signal is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return refuse(problem, FileProblem::Unusable);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes)
        return refuse(problem, FileProblem::Unusable);
    bytes.resize(got);
    return bytes;
#endif
}

// The temporary is the target name plus ".tmp", in the same folder, so the rename replaces the
// target in one step; on failure the temporary is removed and the message names the target.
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
    // MOVEFILE_WRITE_THROUGH returns only after the move is flushed, as fsync does in the POSIX
    // branch.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail("cannot replace");
    }
#else
    // A fresh file of mode 0600 from the start: a temporary left behind by a
    // crash (perhaps with a wider mode) is removed, never reused.
    ::unlink(temp.c_str());
    // O_EXCL with O_NOFOLLOW refuses any file or symbolic link already at the temporary name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot create");
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // fsync before rename makes the new bytes durable before they appear under the target name.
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

std::filesystem::path EncoderFolder::cardFile(const std::string &number) const
{
    return cardsFolder() / (number + ".mfd");
}

namespace {
// An existing folder is accepted, but a non-folder at the path fails; narrowing the mode is best
// effort and its result is not checked. On Windows the folder is only created.
bool makePrivateFolder(const std::filesystem::path &folder)
{
    std::error_code ec;
#if defined(_WIN32)
    std::filesystem::create_directory(folder, ec);
#else
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // A folder made by an older version (or by hand) is narrowed; where the
    // file system keeps no modes this changes nothing, and the cards still work.
    if ((info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), info.st_mode & 0700);
#endif
    return std::filesystem::is_directory(folder, ec);
}
}

bool EncoderFolder::ensureExists() const
{
    std::error_code ec;
    // Errors creating the parents are ignored; makePrivateFolder reports whether the folders
    // really exist.
    std::filesystem::create_directories(FFolder.parent_path(), ec);
    return makePrivateFolder(FFolder) && makePrivateFolder(cardsFolder());
}

// readerUnusable is set only for Unusable, so a missing reader file just means no card. The
// "number.mfd" line written by place comes back through trimming and suffix stripping, and the
// number returned is as cardNumberText renders it.
std::optional<std::string> EncoderFolder::cardOnReader(bool *readerUnusable) const
{
    FileProblem problem = FileProblem::None;
    const auto content = readWholeFile(readerFile(), kMaxReaderFileBytes, &problem);
    if (readerUnusable)
        *readerUnusable = problem == FileProblem::Unusable;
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

bool EncoderFolder::removeFromReader(std::string *error) const { return writeFileAtomically(readerFile(), {}, error); }

// A card file is listed only when its stem parses and renders back to the same text, so each
// listed number leads back to its own file through cardFile.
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

// Reads at most kMaxCardFileBytes; a missing or unusable file gives nullopt before MifareImage
// sees any bytes.
std::optional<MifareImage> EncoderFolder::loadCard(const std::string &number) const
{
    auto bytes = readWholeFile(cardFile(number), kMaxCardFileBytes);
    if (!bytes)
        return std::nullopt;
    return MifareImage::fromBytes(std::move(*bytes));
}

bool EncoderFolder::saveCard(const MifareImage &card, std::string *error) const
{
    return writeFileAtomically(cardFile(card.number()), card.bytes(), error);
}

}
