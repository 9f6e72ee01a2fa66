/*
 * Builds the byte reports that locks and power switches send and the text door record. Each report
 * is built by appending fields in a fixed order, with numbers cut to their low byte and times
 * written as six one-byte fields.
 */
#include "EventDatagrams.h"

namespace EventDatagrams {

namespace {
constexpr char Start = 0x02;
constexpr char LockKind = 0x01;
constexpr char SwitchKind = 0x03;
constexpr char End = 0x03;

// Keeps only the low eight bits, so 300 becomes 44 and -1 becomes 255.
char byte(int value) { return static_cast<char>(value & 0xFF); }

void appendTime(QByteArray &out, const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // A year of 2000 plus n is written as the byte n. Month, day, hour, minute and second follow
    // at one byte each.
    for (int part : {d.year() - 2000, d.month(), d.day(), t.hour(), t.minute(), t.second()})
        out.append(byte(part));
}
}

std::optional<QByteArray> hexBytes(const QString &text)
{
    // Exactly eight digits give four bytes, and one character that is not a hex digit rejects the
    // whole text.
    if (text.size() != 8)
        return std::nullopt;
    static const QString digits = QStringLiteral("0123456789abcdefABCDEF");
    for (QChar c : text)
        if (!digits.contains(c))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray lockReport(const QByteArray &mac, int subKind, const QByteArray &card, char event, int cardType,
                      const QDateTime &time, int doorState)
{
    QByteArray out;
    out.append(Start).append(LockKind).append(byte(subKind));
    // left(4) caps the MAC and the card at four bytes each, and shorter inputs make the report
    // shorter. The 22 bytes hold only when both fields are four bytes long.
    out.append(mac.left(4)).append(card.left(4));
    out.append(event).append(byte(cardType));
    appendTime(out, time);
    out.append('\0').append(byte(doorState)).append(End);
    return out;
}

QByteArray switchReport(const QByteArray &mac, const QByteArray &card, int circuitry1, int circuitry2, int alarm,
                        int reportState, int mcState)
{
    QByteArray out;
    out.append(Start).append(SwitchKind);
    out.append(mac.left(4)).append(card.left(4));
    for (int value : {circuitry1, circuitry2, alarm, reportState, mcState})
        out.append(byte(value));
    out.append(End);
    return out;
}

QString doorRecord(char event, const QString &card, int cardType, int door, const QDateTime &time)
{
    const auto two = [](int value, int base) { return QStringLiteral("%1").arg(value, 2, base, QLatin1Char('0')); };
    QString text = two(static_cast<unsigned char>(event), 16) + card.toUpper() + two(cardType & 0xFF, 16).toUpper()
                   + two(door % 100, 10) + time.toString(QStringLiteral("yyMMddHHmmss"));
    // Pads to 36 characters. Event (2), card (8), type (2), door (2) and time (12) make 26, and
    // ten zeros follow. Door 105 is written as 05.
    return text + QString(36 - text.size(), u'0');
}

}
