#pragma once

#include <QByteArray>
#include <QString>

// A card opening of that lock (its MAC as hex digits) by that card (hex
// digits) as a network lock reports it (22 bytes), in the given second of
// today.
QByteArray CardOpeningDatagram(const QString &mac, const QString &card, int secondOfDay);
