#include "cards/EncoderMessages.h"

#include "core/Language.h"

#include <limits>

namespace {
// Codes outside the 16-bit range are unknown results, as 0 is.
qint16 asEncoderResult(int code)
{
    return code < std::numeric_limits<qint16>::min() || code > std::numeric_limits<qint16>::max()
               ? qint16(0)
               : static_cast<qint16>(code);
}
}

QString EncoderResultText(int code) { return VelLang.MakeCardText(asEncoderResult(code)); }

QString ShowEncoderResult(int code) { return VelLang.MakeCardMsgBox(asEncoderResult(code)); }
