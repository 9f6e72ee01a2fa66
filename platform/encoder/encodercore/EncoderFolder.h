#pragma once

#include "MifareImage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zed {

// The simulated encoder's folder: one image file per card in cards/, the file
// `reader` naming the card that lies on the reader, and the record memory of
// the lock attached to the encoder.
class EncoderFolder {
public:
    explicit EncoderFolder(std::filesystem::path folder) : FFolder(std::move(folder)) {}

    const std::filesystem::path &path() const { return FFolder; }
    std::filesystem::path cardsFolder() const { return FFolder / "cards"; }
    std::filesystem::path readerFile() const { return FFolder / "reader"; }
    std::filesystem::path lockMemoryFile() const { return FFolder / "lock-memory.csv"; }
    std::filesystem::path cardFile(const std::string &number) const;

    // Creates the folder and cards/ for the owner only (the card images hold
    // the sector keys), and narrows them when they exist with a wider mode.
    bool ensureExists() const;

    // The number of the card on the reader; nullopt when none lies there (an
    // empty or missing reader file, a name that is no card number, or a card
    // whose file is gone). `readerUnusable` is set when the reader file is
    // there but is no small regular file that can be read.
    std::optional<std::string> cardOnReader(bool *readerUnusable = nullptr) const;
    bool place(const std::string &number, std::string *error = nullptr) const;
    bool removeFromReader(std::string *error = nullptr) const;
    std::vector<std::string> cardNumbers() const;

    std::optional<MifareImage> loadCard(const std::string &number) const;
    bool saveCard(const MifareImage &card, std::string *error = nullptr) const;

private:
    std::filesystem::path FFolder;
};

// Largest files the encoder reads: a 4K card image, a reader file naming one
// card, the door records of one lock.
inline constexpr size_t kMaxCardFileBytes = 4096;
inline constexpr size_t kMaxReaderFileBytes = 4096;
inline constexpr size_t kMaxLockMemoryBytes = 16 * 1024 * 1024;

enum class FileProblem { None, Missing, Unusable };

// The bytes of a regular file of at most maxBytes. Anything else (a FIFO, a
// device, a folder, a larger file) is refused before a byte is read, and
// never blocks: `problem` tells Unusable from Missing.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path &path, size_t maxBytes,
                                                  FileProblem *problem = nullptr);
// Writes through a temporary file in the same folder, flushed to disk and
// renamed over the target: the target holds either the old or the new bytes.
// The file is readable by its owner only.
bool writeFileAtomically(const std::filesystem::path &path, const std::vector<uint8_t> &bytes,
                         std::string *error = nullptr);

}
