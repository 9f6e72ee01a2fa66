#pragma once

#include <QString>

// What an encoder result means to the operator. The texts are the language
// object's (section MakeCardEvent: 1 is key 1001, -1 to -15 keys 1002-1016,
// any other code key 1017).

// The text of an encoder result, without showing it.
QString EncoderResultText(int code);

// Shows the text of an encoder result to the operator (MakeCardMsgBox) and
// returns it once it has been shown.
QString ShowEncoderResult(int code);
