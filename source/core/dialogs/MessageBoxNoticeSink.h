#pragma once

#include "core/NoticeSink.h"

// Shows notices as plain message boxes (caption: the application's title).
// The start-up registers it with InstallDirectNotices() so that notices
// raised before the main window exists (an encoder set-up failure, say) are
// seen; the main window takes over when it registers itself.
class MessageBoxNoticeSink : public INoticeSink {
public:
    void showNotice(const QString &text, int flags) override;
};

void InstallDirectNotices();
