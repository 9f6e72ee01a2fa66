#pragma once

#include "core/NoticeSink.h"

// Shows notices as plain message boxes (caption: the application's title).
// The program's wiring registers it as the direct sink at the start, so
// that notices raised before the main window exists (an encoder set-up
// failure, say) are seen; the main window takes over once it is registered.
// Where nobody could close a box (offscreen, no screen), the notice goes to
// the debug log instead, as the main window's do.
class MessageBoxNoticeSink : public INoticeSink {
public:
    void showNotice(const QString &text, int flags) override;
};
