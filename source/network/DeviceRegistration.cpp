/*
 * Reads the network devices from the database (TCP and RS-485 room locks, TCP common-door locks
 * and room power switches, each kind in ID order) and hands them to the lock server.
 * RegisterNetworkDevices adds them one at a time and counts those accepted and refused;
 * ReplaceNetworkDevices sends the whole list in one call. Both go through networkDevices, so both
 * send the same list for the same flags.
 */
#include "network/DeviceRegistration.h"

#include "core/DbSchema.h"
#include "core/SqlStatements.h"

#include <QSqlQuery>

namespace {
using namespace Db::Tables;
namespace K = LockServerProtocol::DeviceKind;

// The locktype values of a network lock in the rooms and common-door tables.
constexpr int TcpLock = 1, Rs485Lock = 2;

using Device = TServerDevice;

QList<Device> networkDevices(const QSqlDatabase &db, bool networkLocks, bool networkSwitches)
{
    QList<Device> devices;
    if (networkLocks) {
        QSqlQuery rooms = Sql::run(db,
                                   QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 IN (?, ?) ORDER BY %5")
                                       .arg(R::locktype, R::ipadder, R::mac, R::table, R::ID),
                                   {TcpLock, Rs485Lock});
        while (rooms.next()) {
            const bool tcp = Sql::toInt(rooms.value(0)) == TcpLock;
            // Only TCP locks carry their IP; an RS-485 lock is sent with an empty one.
            devices.append({tcp ? rooms.value(1).toString() : QString(), rooms.value(2).toString(),
                            tcp ? K::TcpLock : K::Rs485Lock});
        }
        // Only TCP common-door locks are read.
        QSqlQuery doors = Sql::run(db,
                                   QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? ORDER BY %5")
                                       .arg(CD::ipaddress, CD::mac, CD::table, CD::locktype, CD::ID),
                                   {TcpLock});
        while (doors.next())
            devices.append({doors.value(0).toString(), doors.value(1).toString(), K::TcpLock});
    }
    if (networkSwitches) {
        // Every room with a non-empty switch code gives one switch, sent without an IP.
        QSqlQuery switches =
            Sql::run(db, QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' ORDER BY %3")
                             .arg(R::switchmac, R::table, R::ID));
        while (switches.next())
            devices.append({QString(), switches.value(0).toString(), K::PowerSwitch});
    }
    return devices;
}
}

TDeviceRegistration RegisterNetworkDevices(RemoteServerClient &server, const QSqlDatabase &db, bool networkLocks,
                                           bool networkSwitches)
{
    TDeviceRegistration outcome;
    // Starts as Done, so with no devices, or with every call run, the outcome reports no stop.
    outcome.stoppedBy.status = RemoteCallStatus::Done;
    for (const Device &device : networkDevices(db, networkLocks, networkSwitches)) {
        const RemoteCallResult result = server.AddDeviceToList(device.ip, device.mac, device.kind);
        if (!result.done()) {
            // The first call that did not run ends the loop: the devices after it are not sent,
            // and the counts cover only those before it.
            outcome.stoppedBy = result;
            break;
        }
        // Any answer other than Ok counts as refused.
        ++(result.value == LockServerProtocol::Result::Ok ? outcome.registered : outcome.refused);
    }
    return outcome;
}

RemoteCallResult ReplaceNetworkDevices(RemoteServerClient &server, const QSqlDatabase &db, bool networkLocks,
                                       bool networkSwitches)
{
    return server.ReplaceDeviceList(networkDevices(db, networkLocks, networkSwitches));
}
