#pragma once

#include "hotel/NetworkCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Follows the per-room steps of the commands that one sender handed over,
// oldest first (the worker runs them in that order, so every notice belongs
// to the oldest one not ended): a room whose device took its command is
// handed to the batch's callback at once; when the command ends, the rooms
// whose devices refused or never answered are named to the operator with
// the reason, never reported as done.
class TRoomCommandBatches {
public:
    // refusedKey: the [MainForm] text ("... %s") that names them; fallback
    // when the language file has none.
    TRoomCommandBatches(const char *refusedKey, const char *refusedFallback);

    // A command for these rooms was handed over; taken(room) for each room
    // whose device takes it.
    void sent(const QList<int> &rooms, std::function<void(int room)> taken);
    // A notice of the sender's commands; steps is the command's step message.
    void follow(const TNetworkCommandNotice &notice, int steps);

private:
    struct Batch {
        QList<int> waiting;    // not answered yet
        QStringList refused;   // "room: reason"
        std::function<void(int room)> taken;
    };
    void ended(const Batch &batch) const;

    const char *FRefusedKey;
    const char *FRefusedFallback;
    QList<Batch> FPending;
};
