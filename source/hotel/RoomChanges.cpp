/*
 * Holds the registered sink in an atomic pointer and hands room lists to it through a queued call
 * on the application object, so delivery runs later on that object's thread.
 */
#include "hotel/RoomChanges.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace RoomChanges {

namespace {
std::atomic<IRoomChangeSink *> registered{nullptr};

void deliver(const QList<int> &rooms)
{
    if (IRoomChangeSink *sink = registered.load())
        sink->roomsChanged(rooms);
}
}

void setSink(IRoomChangeSink *sink) { registered.store(sink); }

IRoomChangeSink *sink() { return registered.load(); }

void post(const QList<int> &rooms)
{
    // Keeps positive rooms in first-seen order without repeats: {3, 0, 3, 7} becomes {3, 7}.
    QList<int> changed;
    for (int room : rooms)
        if (room > 0 && !changed.contains(room))
            changed << room;
    QCoreApplication *app = QCoreApplication::instance();
    if (changed.isEmpty() || !app)
        return;
    QMetaObject::invokeMethod(
        app, [changed] { deliver(changed); }, Qt::QueuedConnection);
}

}
