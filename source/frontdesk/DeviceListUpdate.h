#pragma once

// The lock server's device list rebuilt from the database, as the room and
// common-door editors offer it, and the operator's text of a lock-server
// call that did not happen.

#include "core/LockServerCalls.h"

#include <QString>

// What refused or failed, and why, for a reply that is not done.
QString LockServerFailureText(const TLockServerReply &reply);

// Whether the editors offer the update: network locks or switches are on
// and network mode wired the call.
bool DeviceListUpdateOffered();

struct TDeviceListUpdate {
    // The server took the new list; the program now ends, so that it starts
    // again with that list.
    bool replaced = false;
    // Message 28 when replaced; else what refused and why (the server keeps
    // its old list).
    QString text;
};

// Hands the server every networked device of the database as its new list.
TDeviceListUpdate UpdateServerDeviceList();
