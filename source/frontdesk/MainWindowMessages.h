#pragma once

// The main window's custom messages in one place: their numbers, and one
// handler that turns each notice into what the window shows or does. The
// window implements IMainWindowMessageTarget; tests drive the handler with a
// target of their own, no window needed. Every payload is a value copy that
// carries its own room, so a queued notice never reads a global that a later
// device has changed meanwhile.

#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"
#include "core/WindowMessages.h"

#include <QHash>
#include <QList>
#include <QString>

// What the handler asks of the window.
class IMainWindowMessageTarget {
public:
    virtual ~IMainWindowMessageTarget() = default;
    // Status bar panel 1.
    virtual void setStatusText(const QString &text) = 0;
    // The all-doors long-open and clean-door actions.
    virtual void setAllDoorActionsEnabled(bool enabled) = 0;
    // Stores the room's long-open flag (0 or 1).
    virtual void setLongOpenFlag(int room, int value) = 0;
    // Shows a card batch's waiting-card list (after the current handler
    // returns; an open list takes the batch's new entries).
    virtual void showWaitingCardList(const TWaitMakeCardList &batch) = 0;
    // Suspends or resumes the online check of network locks.
    virtual void setOnlineCheckSuspended(bool suspended) = 0;
    // Re-reads guest count, state and waiting card operations of these
    // rooms (those the grid holds).
    virtual void refreshRooms(const QList<int> &rooms) = 0;
    // A new first line of the event list.
    virtual void addDoorEventLine(const TNetworkLockRecords &event) = 0;
    // New first lines, the newest on top.
    virtual void addDoorEventLines(const QList<TNetworkLockRecords> &events)
    {
        for (const TNetworkLockRecords &event : events)
            addDoorEventLine(event);
    }
    // Command 1059 for one switch.
    virtual void sendSwitchCommand(const TWMSwitch &event) = 0;
    // A message box with the application title as caption.
    virtual void showMessage(const QString &text, int flags) = 0;
};

class TMainWindowMessages {
public:
    explicit TMainWindowMessages(IMainWindowMessageTarget &target);

    // A notice of a running command (the messages 9025 to 9053 that commands
    // send, and the command's end).
    void handle(const TNetworkCommandNotice &notice);
    // 9044 / 9045 from the record collection dialog.
    void collectionDialog(bool opening);
    // 9048: room numbers, 0 = empty slot.
    void roomsChanged(const QList<int> &rooms);
    // 9049.
    void switchEvent(const TWMSwitch &event);
    // 9050: shown on the event list (the network side has recorded it).
    void doorEvent(const TNetworkLockRecords &event);
    // 9050 for several events at once (oldest first).
    void doorEvents(const QList<TNetworkLockRecords> &events);

private:
    void show(const TNetworkCommandNotice &notice);
    void stepNotice(const TNetworkCommandNotice &notice, const TStepWording &wording);
    // A card batch's end: its rooms are read again.
    void batchEnded(const TNetworkCommandNotice &notice);
    void remoteOpenNotice(const TNetworkCommandNotice &notice);
    void longOpenNotice(const TNetworkCommandNotice &notice);
    void commandEnded(const TNetworkCommandNotice &notice);

    IMainWindowMessageTarget &FTarget;
    TCommandFollower FFollower;
    // Long-open commands some lock took, until they end: opened (true) or cancelled.
    QHash<quint64, bool> FLongOpenTaken;
};
