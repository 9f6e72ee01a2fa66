#pragma once

#include "hotel/NetworkCommands.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Which devices did not take a card command (1040, 1041, 1049), a remote
// opening (1042) or a long open (1046, 1056), gathered from the command's
// notices, and what the operator
// is told at its end: a lock that refused is never reported as done, but
// named. Each device that refused a card command has its waiting-card row
// for a later retry.
class TCommandRefusals {
public:
    // Follows a notice of any command.
    void take(const TNetworkCommandNotice &notice);
    // The command has ended (its CommandEnded notice was handled).
    void forget(quint64 ticket) { FPlaces.remove(ticket); }
    // The places (room numbers, common doors) that refused the command so far.
    QStringList places(quint64 ticket) const { return FPlaces.value(ticket); }

    // The text of a batch's end: none refused gives `doneText`, else the
    // refusal naming them.
    QString batchEndText(quint64 ticket, const QString &doneText) const;

    // The operator's names of a room and of a common door (its ID or device code).
    static QString RoomPlace(int room);
    static QString DoorPlace(const QString &door);
    // The places of the operations of a batch's results that were not done.
    static QStringList Places(const TWaitMakeCardList &operations);
    // "Not done on ...: <places>", empty for no place.
    static QString RefusalText(const QStringList &places);

private:
    QHash<quint64, QStringList> FPlaces;
};
