#pragma once

#include "cards/EncoderLibrary.h"
#include "cards/LockMake.h"

#include <QString>

// The encoder calls a card service makes, as one small interface, so a
// service runs on the real library and a test can put a faulty device in
// its place. Results are the library's (1 success).
class ICardEncoder {
public:
    virtual ~ICardEncoder() = default;
    // Reads the card on the encoder into the record (ReadCardToLockMake).
    virtual int readCard(TLock_Make &card) = 0;
    // Writes a card of the maker's kind from the record (the card must be blank).
    virtual int make(TCardMaker maker, TLock_Make &card) = 0;
    // Erases the card with that number (ClearCardData).
    virtual int clearCard(std::array<quint16, 9> &rom) = 0;
    // The lift block, to the sector the settings name (WriteCardCommonData).
    virtual int writeCommonData(const TCardBlock &block) = 0;
    // The display block, to the sector the settings name (WriteCardLcdData).
    virtual int writeLcdData(const TCardBlock &block) = 0;
};

// The encoder library of this program (Encoder() and the writers of Lock.h).
class TLibraryCardEncoder : public ICardEncoder {
public:
    int readCard(TLock_Make &card) override;
    int make(TCardMaker maker, TLock_Make &card) override;
    int clearCard(std::array<quint16, 9> &rom) override;
    int writeCommonData(const TCardBlock &block) override;
    int writeLcdData(const TCardBlock &block) override;
};

// The one library encoder the program's services use by default.
ICardEncoder &LibraryCardEncoder();

// The card lying on the encoder, read once: the encoder's result (1: read),
// the card as read and its number.
struct TCardOnEncoder {
    int code = 0;
    TLock_Make card;
    QString rom;   // 8 hexadecimal digits; empty unless read
    bool read() const { return code == 1; }
    // Whether it is the card with this number, the one shown or read before:
    // work meant for one card never falls on another laid there since.
    bool is(const QString &shownRom) const { return read() && !shownRom.isEmpty() && rom == shownRom; }
};
TCardOnEncoder ReadCardOnEncoder(ICardEncoder &encoder);
