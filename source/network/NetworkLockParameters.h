#pragma once

#include "hotel/NetworkLockInfo.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One TCP network lock's parameters as its room row keeps them.
struct TLockParameterRow {
    int Room = 0;
    int Floor = 0;
    QString IpAdder;
    QString Mac;
    int LockType = 0;
    int DoorDelayTime = 0;        // seconds the door stays open
    int DataSaveMode = 0;         // record keeping mode
    int HostilityBrushCard = 0;   // foreign cards tolerated
};

// The parameters of the TCP network locks and the device lists of the
// maintenance commands built from them: parameters (1045), the cards a
// room's lock must know (1047) and initialisation (1058). Every value is
// bound; database failures raise DbError.
class NetworkLockParameters {
public:
    explicit NetworkLockParameters(const QSqlDatabase &db);

    // Every room with a TCP network lock, by room number.
    QList<TLockParameterRow> Rows();
    // The record keeping modes: ID and title, by ID.
    QList<QPair<int, QString>> DataSaveModes();

    // Every call that stores or sends needs its right (the lock-parameter
    // right; initialisation the device-initialisation right) and raises
    // TServiceRefused without it.
    // Stores the row's three parameters. The number of the text that names
    // the refused value (door delay 1..25, foreign cards 4..200), or nullopt
    // when stored.
    std::optional<int> Save(const TLockParameterRow &row);

    // The parameter command's entry for the lock.
    static TNetworkLockInfo ParameterEntry(const TLockParameterRow &row);
    // Every card the room's lock must know, addressed to that lock (empty
    // when the room has none).
    TTCPIPLockInfos CardEntries(const TLockParameterRow &row);
    // The card entries of the locks of these rooms (after their user cards
    // were cleared): what reloads them.
    TTCPIPLockInfos ReloadEntries(const QList<int> &rooms);
    // The initialisation entries of these rooms; rooms without a lock are
    // left out and named in skipped.
    TTCPIPLockInfos InitializeEntries(const QList<int> &rooms, int option, QList<int> *skipped);

private:
    QSqlDatabase FDb;
};
