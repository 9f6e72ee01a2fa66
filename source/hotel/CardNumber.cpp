/*
 * Converts between a card number's four words, each holding one byte value, and its text forms:
 * the 8-digit hexadecimal text stored in tables and the decimal printed number. HexToRom reverses
 * RomToHex.
 */
#include "hotel/CardNumber.h"

namespace CardNumber {

static quint16 word(std::span<const quint16> rom, size_t i) { return i < rom.size() ? rom[i] : 0; }

// Only the low byte is printed, padded to two digits: 0x1A5 gives "A5" and 0x7 gives "07".
static QString twoDigits(quint16 w) { return QStringLiteral("%1").arg(w & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

QString RomToHex(std::span<const quint16> rom)
{
    return twoDigits(word(rom, 3)) + twoDigits(word(rom, 2)) + twoDigits(word(rom, 1)) + twoDigits(word(rom, 0));
}

QString RomToCardNo(std::span<const quint16> rom)
{
    // Word 3 is dropped: words 0=0x01, 1=0x02, 2=0x03 give 0x030201, printed as "197121".
    const quint32 value =
        (quint32(word(rom, 2) & 0xFF) << 16) | (quint32(word(rom, 1) & 0xFF) << 8) | quint32(word(rom, 0) & 0xFF);
    return QString::number(value);
}

bool HexToRom(const QString &hex, quint16 (&rom)[4])
{
    const QString text = normalized(hex);
    if (text.size() != 8)
        return false;
    for (const QChar c : text)
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && (c < QLatin1Char('A') || c > QLatin1Char('F')))
            return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Word i is read from the digits at 6-2i, so "0A0B0C0D" gives word 0 = 0x0D and word 3 =
        // 0x0A.
        const uint byte = text.mid(6 - 2 * i, 2).toUInt(&ok, 16);
        if (!ok)
            return false;
        rom[i] = quint16(byte);
    }
    return true;
}

QString normalized(const QString &rom) { return rom.trimmed().toUpper(); }

}
