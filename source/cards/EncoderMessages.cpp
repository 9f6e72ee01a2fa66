#include "EncoderMessages.h"

#include "EncoderLibrary.h"

#include <QCoreApplication>

namespace {
// The default English texts, for use until the language object serves them.
QString defaultText(int code)
{
    switch (code) {
    case erSuccess: return QStringLiteral("Operation successful.");
    case erNoCard: return QStringLiteral("No card on the encoder. Place a card and try again.");
    case erNotReady: return QStringLiteral("The encoder is not ready: check the encoder settings and the sector key.");
    case erWrongKey: return QStringLiteral("The card was written under another sector key and cannot be read or written.");
    case erWrongKind: return QStringLiteral("Wrong kind of card for this operation.");
    case erForeignCard: return QStringLiteral("The card holds data of another system, or damaged data.");
    case erOtherHotel: return QStringLiteral("The card belongs to another hotel.");
    case erCardFull: return QStringLiteral("The data does not fit on the card (too many rooms or records).");
    case erBadArgument: return QStringLiteral("Invalid card data (check the dates, times and sectors).");
    case erSectorReserved: return QStringLiteral("That card sector holds the card's own data and cannot be used.");
    case erWriteFailed: return QStringLiteral("Writing the card failed; the card is unchanged.");
    case erReadFailed: return QStringLiteral("Reading the card failed.");
    case erOtherCard: return QStringLiteral("Another card lies on the encoder.");
    case erCardNotEmpty: return QStringLiteral("The card still holds data; erase it first.");
    case erNoData: return QStringLiteral("No data to read on the card.");
    case erNoLibrary: return QStringLiteral("The encoder library or one of its functions is missing.");
    default: return QStringLiteral("Unknown encoder result %1.").arg(code);
    }
}
}

QString EncoderResultText(int code) { return defaultText(code); }

QString ShowEncoderResult(int code)
{
    const QString text = EncoderResultText(code);
    qWarning("encoder: %s", qPrintable(text));
    return text;
}
