#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The reports that locks and power switches send to the program on UDP, and
// the 36-character door record a lock hands out through GetRecords.
namespace EventDatagrams {

inline constexpr char CardEvent = '2';
inline constexpr char KeyEvent = '5';
inline constexpr int DoorOpen = 3;
inline constexpr int DoorClosed = 1;

// Four bytes from eight hexadecimal digits (a MAC or a card number as the
// reports carry them); nullopt for anything else.
std::optional<QByteArray> hexBytes(const QString &text);

// Lock report, 22 bytes: sub-kind 1 door status, 2 event. The time's year
// must lie in 2000..2255.
QByteArray lockReport(const QByteArray &mac, int subKind, const QByteArray &card, char event, int cardType,
                      const QDateTime &time, int doorState);

// Power-switch report, 16 bytes. reportState: 1 disconnected, 2 no card, 3 card.
QByteArray switchReport(const QByteArray &mac, const QByteArray &card, int circuitry1, int circuitry2, int alarm,
                        int reportState, int mcState);

// Door record: event code (2 hex digits of the event byte), card number (8 hex
// digits), card type (2 hex digits), door number (2 digits), yyMMddhhmmss,
// ten unused zeros.
QString doorRecord(char event, const QString &card, int cardType, int door, const QDateTime &time);

}
