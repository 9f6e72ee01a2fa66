#pragma once

// The two interfaces between the rooms and the network side (lock server
// commands, UDP device events, online check). Header only and in the hotel
// layer, below both the front desk's rooms and the network side, so the
// network library can implement and call them with no link dependency on the
// rooms.

#include "hotel/RoomDevices.h"

#include <QList>
#include <QString>

#include <optional>

// A TCP network lock on the online check's round: its room, its turn (the
// room's place among all the rooms of the round), its address and device code.
struct TLockTarget {
    int RoomNo = 0;
    int Turn = 0;
    QString IPAddress;
    QString MACAddress;
    bool operator==(const TLockTarget &) const = default;
};

// The online check's round: every one of Rooms rooms takes its turn and its
// pause, so each lock is asked once a round, but only the rooms with a TCP
// network lock are held (Locks, in turn order), so that the round costs
// memory per lock, not per room.
struct TOnlineRound {
    QList<TLockTarget> Locks;
    qsizetype Rooms = 0;
    bool operator==(const TOnlineRound &) const = default;
};

// A power-switch report as applied to a room's switch; unset fields stay.
struct TSwitchUpdate {
    std::optional<TSwitchState> SwitchState;
    std::optional<QString> CardNumber;
    std::optional<int> MCState;
    std::optional<int> AlarmState;
    std::optional<int> Circuitry1;
    std::optional<int> Circuitry2;
};

// What a room's switch looks like now (a copy).
struct TSwitchSnapshot {
    int RoomNo = 0;
    QString Mac;
    TSwitchState SwitchState = ssDisconnect;
    TCommandState CommandState = csAutoOperator;
    QString CardNumber;
    int MCState = 0;
    int AlarmState = 0;
};

// What the rooms ask of the network side. Implemented by the network layer;
// without it (network locks and switches off) nothing is sent.
class IRoomNetwork {
public:
    virtual ~IRoomNetwork() = default;
    // Queues command 1059 for one switch and returns at once: no waiting, no
    // nested event loop. Called on the user-interface thread.
    virtual void sendSwitchPower(const TSwitchCommand &command) = 0;
};

// What the network side tells the rooms. The setters may be called from any
// thread: the change is carried out on the user-interface thread, which
// alone changes the rooms. A room number the rooms do not know is ignored.
// The readers run on the user-interface thread only and return copies.
// Whoever calls it from a thread stops calling before the rooms are destroyed.
class IRoomDeviceEvents {
public:
    virtual ~IRoomDeviceEvents() = default;

    virtual void setLockConnect(int roomNo, TNLockConnect state) = 0;
    // A lock reported its door or an opening; a lock that a command made
    // long open keeps its always-open mark.
    virtual void setLockOpenMode(int roomNo, TNLockOpenDoorMode mode) = 0;
    virtual void updateSwitch(int roomNo, const TSwitchUpdate &update) = 0;

    // The room whose TCP network lock has this MAC (rooms in grid order), or 0.
    virtual int roomNoByLockMac(const QString &mac) const = 0;
    // Whether the rooms hold this room number (shown or not).
    virtual bool hasRoom(int roomNo) const = 0;
    // The room's power switch, when it has one.
    virtual std::optional<TSwitchSnapshot> roomSwitch(int roomNo) const = 0;
    // The stored timing of a switch (the operator's last command), by MAC.
    virtual std::optional<TSW_TimeInfo> storedSwitch(const QString &mac) const = 0;
    // The online check's round: every room, and the TCP network locks.
    virtual TOnlineRound onlineCheckTargets() const = 0;
};
