#pragma once

#include "network/RemoteServerClient.h"

#include <QSqlDatabase>

// The outcome of registering the devices with the lock server.
struct TDeviceRegistration {
    int registered = 0;           // devices the server took
    int refused = 0;              // devices it answered with a failure code
    RemoteCallResult stoppedBy;   // the call that raised and ended the run; done() when none did
};

// RegisterNetworkDevices: tells the lock server every networked device, one
// AddDeviceToList per device: with network locks on, each TCP-lock room
// (its IP address, device code, kind 1), each RS-485-lock room (no address,
// kind 4) and each TCP common door (kind 1); with network switches on, each
// room's power switch (no address, its switch code, kind 3). The caller
// clears the server's list before and saves it after. A call that raises
// ends the run (the connection is gone); database failures raise
// DbError.
TDeviceRegistration RegisterNetworkDevices(RemoteServerClient &server, const QSqlDatabase &db, bool networkLocks,
                                           bool networkSwitches);

// The same devices as the server's whole new list: the list is read from
// the database first (a database failure raises DbError and
// sends nothing), then handed over in one ReplaceDeviceList call, so the
// server keeps its old list unless it took the new one entirely.
RemoteCallResult ReplaceNetworkDevices(RemoteServerClient &server, const QSqlDatabase &db, bool networkLocks,
                                       bool networkSwitches);
