#include "core/NoticeSink.h"

#include "core/DebugLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace Notices {

namespace {
std::atomic<INoticeSink *> registeredMain{nullptr};
std::atomic<INoticeSink *> registeredDirect{nullptr};

// On the user-interface thread: the main window when there is one, else the
// direct box; with neither (tests, a program without a screen) the notice
// goes to the debug log so that it is not lost.
void deliver(const QString &text, int flags)
{
    INoticeSink *sink = registeredMain.load();
    if (!sink)
        sink = registeredDirect.load();
    if (sink)
        sink->showNotice(text, flags);
    else
        DebugLog.SaveError(QStringLiteral("Notice (no window to show it): ") + text);
}

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
}

void setMainWindowSink(INoticeSink *sink) { registeredMain.store(sink); }

void setDirectSink(INoticeSink *sink) { registeredDirect.store(sink); }

INoticeSink *mainWindowSink() { return registeredMain.load(); }

INoticeSink *directSink() { return registeredDirect.load(); }

void send(const QString &text, int flags)
{
    if (onUiThread()) {
        deliver(text, flags);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text, flags] { deliver(text, flags); }, Qt::BlockingQueuedConnection);
}

void post(const QString &text, int flags)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        deliver(text, flags);
        return;
    }
    QMetaObject::invokeMethod(
        app, [text, flags] { deliver(text, flags); }, Qt::QueuedConnection);
}

}
