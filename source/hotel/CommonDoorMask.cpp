/*
 * Converts a common-door mask between eight hex digits of text, a list of door IDs and checks on
 * it. Each mask word holds eight doors in its low byte, so door id sits at word (id-1)/8, bit
 * (id-1)%8.
 */
#include "hotel/CommonDoorMask.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int DoorsPerWord = 8;

bool validDoor(int id) { return id >= 1 && id <= CommonDoorMask::DoorCount; }

}

namespace CommonDoorMask {

QString toText(const TCommonDoorMask &mask)
{
    QString text;
    // Only the low byte is written, as two uppercase digits; a word of 0x05 writes "05", which
    // stands for its first and third doors.
    for (quint16 word : mask)
        text += QStringLiteral("%1").arg(word & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

std::optional<TCommonDoorMask> fromText(const QString &text)
{
    static const QRegularExpression eightHexDigits(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString hex = text.trimmed();
    // Anything other than exactly eight hex digits after trimming gives no mask at all, not a
    // partial one.
    if (!eightHexDigits.match(hex).hasMatch())
        return std::nullopt;
    TCommonDoorMask mask{};
    for (size_t g = 0; g < mask.size(); ++g)
        mask[g] = quint16(hex.mid(int(g) * 2, 2).toUInt(nullptr, 16));
    return mask;
}

TCommonDoorMask fromTextOrEmpty(const QString &text) { return fromText(text).value_or(TCommonDoorMask{}); }

QList<int> doorIds(const TCommonDoorMask &mask)
{
    QList<int> ids;
    for (int g = 0; g < int(mask.size()); ++g)
        for (int i = 0; i < DoorsPerWord; ++i)
            if (mask[size_t(g)] & (1u << i))
                ids << g * DoorsPerWord + i + 1;
    return ids;
}

TCommonDoorMask fromDoorIds(const QList<int> &ids)
{
    TCommonDoorMask mask{};
    for (int id : ids)
        if (validDoor(id))
            mask[size_t((id - 1) / DoorsPerWord)] |= quint16(1u << ((id - 1) % DoorsPerWord));
    return mask;
}

// Bits above the low byte never count, because doorIds reads only bits 0 to 7.
bool grants(const TCommonDoorMask &mask, int doorId) { return validDoor(doorId) && doorIds(mask).contains(doorId); }

bool isCompleteDoorTable(QList<int> ids)
{
    if (ids.size() != DoorCount)
        return false;
    // The copy is sorted, so any order passes; a duplicate fails because some number is then
    // missing.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < DoorCount; ++i)
        if (ids[i] != i + 1)
            return false;
    return true;
}

}
