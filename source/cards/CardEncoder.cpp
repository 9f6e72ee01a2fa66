/*
 * Binds the encoder interface to this program's library: each method forwards one library call and
 * returns its result as is, one shared instance serves by default, and ReadCardOnEncoder reads
 * once, keeping the hex number only after a result of 1.
 */
#include "cards/CardEncoder.h"

#include "cards/Lock.h"
#include "hotel/CardNumber.h"

int TLibraryCardEncoder::readCard(TLock_Make &card) { return ReadCardToLockMake(card); }

int TLibraryCardEncoder::make(TCardMaker maker, TLock_Make &card) { return Encoder().Make(maker, card); }

int TLibraryCardEncoder::clearCard(std::array<quint16, 9> &rom) { return Encoder().ClearCardData(rom); }

int TLibraryCardEncoder::writeCommonData(const TCardBlock &block) { return WriteCardCommonData(block); }

int TLibraryCardEncoder::writeLcdData(const TCardBlock &block) { return WriteCardLcdData(block); }

ICardEncoder &LibraryCardEncoder()
{
    // Built on first use, then shared by every caller.
    static TLibraryCardEncoder encoder;
    return encoder;
}

TCardOnEncoder ReadCardOnEncoder(ICardEncoder &encoder)
{
    TCardOnEncoder onEncoder;
    onEncoder.code = encoder.readCard(onEncoder.card);
    if (onEncoder.read())
        onEncoder.rom = CardNumber::RomToHex(onEncoder.card.Rom);
    return onEncoder;
}
