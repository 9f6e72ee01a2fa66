/*
 * Packs a card-opening report: fixed leading bytes, the MAC and card bytes from hex, a type byte,
 * then today's date and the time of day one byte each, and fixed trailing bytes.
 */
#include "support/LockDatagrams.h"

#include <QDate>

QByteArray CardOpeningDatagram(const QString &mac, const QString &card, int secondOfDay)
{
    const QDate day = QDate::currentDate();
    QByteArray out;
    out.append('\x02').append('\x01').append('\x02').append(QByteArray::fromHex(mac.toLatin1()));
    out.append(QByteArray::fromHex(card.toLatin1())).append('2').append('\x04');
    // The year is given as years since 2000. A secondOfDay of 45296 gives the bytes 12, 34, 56.
    for (int part :
         {day.year() - 2000, day.month(), day.day(), secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60})
        out.append(char(part));
    out.append('\0').append('\x01').append('\x03');
    return out;
}
