/*
 * Finds a room's card by guest name, upper-casing only the ASCII letters a to z, so every other
 * character must match exactly.
 */
#include "hotel/GuestInfo.h"

static QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

const TGuestInfo *TGuestCardList::FindGuestInfo(const QString &name) const
{
    const QString wanted = asciiUpper(name);
    for (const TGuestInfo &info : *this)
        if (asciiUpper(info.GuestName) == wanted)
            return &info;
    return nullptr;
}
