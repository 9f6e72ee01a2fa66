#pragma once

#include <QList>

// Rooms whose state or guest count changed (the main window's message
// 9048): code with no window of its own (card clearing and cancelling)
// tells the main window, which reads those rooms again.
class IRoomChangeSink {
public:
    virtual ~IRoomChangeSink() = default;
    // Called on the user-interface thread with room numbers above 0.
    virtual void roomsChanged(const QList<int> &rooms) = 0;
};

namespace RoomChanges {

// The program's wiring (app/WireWindows) registers the main window once it
// is made and clears the registration (nullptr) before it goes.
void setSink(IRoomChangeSink *sink);
// What is registered (null: nothing).
IRoomChangeSink *sink();

// Queues the rooms for the sink and returns at once, as a posted message
// does: they are read again after the current handler returns. Zeros are
// left out; nothing is queued when no room remains.
void post(const QList<int> &rooms);

}
