/*
 * Catches exceptions that escape event delivery in notify and funnels them, along with any other
 * unhandled error text, into one handler that writes the debug log and queues a warning notice.
 */
#include "core/dialogs/ApplicationEvents.h"

#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/NoticeSink.h"

#include <exception>

namespace {

constexpr char Section[] = "ApplicationEvents";

// The language file's text is used only when the key exists and is non-empty; otherwise the
// built-in English fallback is.
QString text(const char *key, const char *fallback)
{
    bool found = false;
    const QString value = VelLang.ReadString(QLatin1String(Section), QLatin1String(key), &found);
    return found && !value.isEmpty() ? value : QString::fromUtf8(fallback);
}

}

TLockApplication::TLockApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TLockApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ApplicationEvents1Exception(QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationEvents1Exception(text("Unknown", "an unknown error"));
    }
    // After a caught exception the event counts as not handled.
    return false;
}

void ApplicationEvents1Exception(const QString &raised)
{
    // An exception with an empty what() is reported as unknown too.
    const QString error = raised.isEmpty() ? text("Unknown", "an unknown error") : raised;
    DebugLog.SaveError(QStringLiteral("Tessaryn Error:") + error);
    // Queued: the box opens after the failed handler has been left, never
    // inside the event delivery that raised.
    Notices::post(text("Error", "Error:") + error, NoticeWarning);
}
