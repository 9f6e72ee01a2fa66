#pragma once

#include "network/MainWindowNetwork.h"
#include "network/DeviceDatagram.h"
#include "network/DoorEventRecorder.h"
#include "hotel/NetworkLockLists.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <utility>

// What the reports of locks and power switches do, on the user-interface
// thread (the only one that changes rooms and uses its connection): door
// states and open modes of the rooms' locks, door events for the event list
// and brushcardlog (collected, see takeDoorEvents; the lookups that describe
// them are left to the recorder's thread, see describe), switch states and
// the power commands a switch needs.
//
// A lock's device code belongs to a room or to a common door; a common
// door's event is its door's, and changes no room. A report of a device code
// the database does not know is counted and logged once, then dropped.
class TDeviceReportHandler {
public:
    // switchCommandPending: whether a power command for the switch of that
    // device code has not ended yet; no second one is asked for meanwhile.
    TDeviceReportHandler(IRoomDeviceEvents &rooms, IMainWindowNetworkSink &sink, const QSqlDatabase &db,
                         std::function<bool(const QString &mac)> switchCommandPending);

    // One report. A database failure ends this report only (logged).
    void handle(const TDeviceDatagram &report);

    // A lock's card or key event for brushcardlog alone, with no change to
    // the rooms: what is kept when the window has fallen behind. The lock's
    // place is remembered until forgetLookups, so a flood of a common
    // door's reports costs one query. Other reports are left alone.
    void recordOnly(const TLockDatagram &report);
    void forgetLookups();

    quint64 unknownDevices() const { return FUnknownDevices; }
    // The door events of the reports handled since the last call, oldest
    // first, as the locks reported them.
    QList<TDoorEventEntry> takeDoorEvents() { return std::exchange(FDoorEvents, {}); }
    // Fills in the building and floor of each event's room, the card's
    // holder and, for a card opening, the card's type; a lookup that fails
    // is logged and leaves that event as reported. On any thread with its
    // own connection.
    static void describe(const QSqlDatabase &db, QList<TDoorEventEntry> &entries);

private:
    void doorStatus(const TLockDatagram &report);
    void lockEvent(const TLockDatagram &report);
    void switchReport(const TNetworkSwitchRecords &report);
    void switchOffGrid(int room, const TNetworkSwitchRecords &report);
    void automaticSwitch(int room, const TSwitchSnapshot &current, const TNetworkSwitchRecords &report);
    void manualSwitch(int room, const TSwitchSnapshot &current, const TNetworkSwitchRecords &report);
    // Asks the main window for command 1059, unless one for the switch runs.
    void requestPower(int room, const QString &mac, bool on);
    void unknownDevice(const char *kind, const QString &mac);
    bool validCard(const QString &switchMac, const QString &card);
    // The event of a lock report at a known place, without its room's open
    // mode, undescribed.
    static TDoorEventEntry doorEvent(const TLockDatagram &report, const TLockPlace &place);

    IRoomDeviceEvents &FRooms;
    IMainWindowNetworkSink &FSink;
    QSqlDatabase FDb;
    std::function<bool(const QString &)> FSwitchCommandPending;
    quint64 FUnknownDevices = 0;
    QSet<QString> FLoggedUnknown;   // device codes already logged
    QList<TDoorEventEntry> FDoorEvents;
    QHash<QString, TLockPlace> FPlaces;   // recordOnly's places by device code
};
