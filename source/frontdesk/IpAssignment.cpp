/*
 * Turns the devices of an IP-address run into a result list, one entry per device, and then marks
 * entries as devices answer.
 */
#include "frontdesk/IpAssignment.h"

QList<TSetIpInfo> IpInfoListOf(const TTCPIPLockInfos &devices)
{
    QList<TSetIpInfo> list;
    list.reserve(devices.size());
    for (const TNetworkLockInfo &device : devices)
        list.append({QString::number(device.Room), device.IpAdder, device.Mac, false});
    return list;
}

void MarkIpResult(QList<TSetIpInfo> &list, const QString &mac, bool done)
{
    // Blanks and letter case are ignored, and every entry with that code is updated, not only the
    // first.
    const QString wanted = mac.trimmed().toUpper();
    for (TSetIpInfo &entry : list)
        if (entry.Mac.trimmed().toUpper() == wanted)
            entry.YesOrNo = done;
}
