#pragma once

#include "hotel/NetworkLockInfo.h"

#include <QList>
#include <QString>

// One device of an IP-address run (command 1048) and whether it took its
// address.
struct TSetIpInfo {
    QString Room;   // room number, or common door number
    QString IpAddress;
    QString Mac;
    bool YesOrNo = false;
};

// One entry per device sent, in the order sent, none done yet.
QList<TSetIpInfo> IpInfoListOf(const TTCPIPLockInfos &devices);

// A device's answer, matched by its device code (blanks and case aside).
// A device that answered twice keeps its last answer.
void MarkIpResult(QList<TSetIpInfo> &list, const QString &mac, bool done);
