#pragma once

#include <QString>

// Message-box flags of a notice, as the main window's notice message carries
// them (the Windows MB_ICON* values), and of a question, which may add its
// buttons (MB_YESNO; without it a question has OK and Cancel).
enum TNoticeIcon : int {
    NoticeYesNo = 4,
    NoticeError = 16,
    NoticeQuestion = 32,
    NoticeWarning = 48,
    NoticeInformation = 64,
};

// Something that shows a notice to the operator: the main window once it
// exists, and before that a plain message box. showNotice() is called on the
// user-interface thread only and returns when the notice has been shown.
class INoticeSink {
public:
    virtual ~INoticeSink() = default;
    virtual void showNotice(const QString &text, int flags) = 0;
};

// Routes notices of code that has no window of its own (the language object's
// card and handheld messages, worker threads) to the operator.
namespace Notices {

// The program's wiring (app/WireWindows) registers the main window once it
// is made and clears the registration (nullptr) before it goes.
void setMainWindowSink(INoticeSink *sink);
// The wiring registers, at the start, a sink that shows a message box
// directly; it serves while no main window is registered.
void setDirectSink(INoticeSink *sink);
// What is registered (null: nothing).
INoticeSink *mainWindowSink();
INoticeSink *directSink();

// Shows the notice and returns after it was shown (from any thread; a worker
// thread waits for the user-interface thread).
void send(const QString &text, int flags = NoticeInformation);
// Queues the notice and returns at once.
void post(const QString &text, int flags = NoticeInformation);

}
