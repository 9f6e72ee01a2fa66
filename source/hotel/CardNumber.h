#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

// Conversions of a card's number. The number is four 16-bit words (the first
// four of TLock_Make::Rom), each holding one byte value.
namespace CardNumber {

// Words 3, 2, 1, 0 as two upper-case hexadecimal digits each: the `rom`
// stored in every table. Fewer than four words count as zeros.
QString RomToHex(std::span<const quint16> rom);

// The printed number: the decimal value of the hexadecimal digits of words
// 2, 1, 0 (word 3 is left out), without leading zeros.
QString RomToCardNo(std::span<const quint16> rom);

// The four words of an 8-digit card number text (the inverse of RomToHex);
// false when the text is not 8 hexadecimal digits.
bool HexToRom(const QString &hex, quint16 (&rom)[4]);

// A card number text as stored: trimmed and upper case, so that lookups
// compare the way the original engines did (without regard to case).
QString normalized(const QString &rom);

}
