#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One device (network lock, network common door or power switch) in one
// network command: what the command thread hands the lock server.
struct TNetworkLockInfo {
    int DeviceType = 0;   // device kind for OpenCon: the lock type; 3 for a power switch
    QString IpAdder;      // current IP address
    QString Mac;          // device code (MAC as text)
    QString CardNumber;   // card number as decimal text (card commands)
    QString CardRom;      // card commands: the card's own number (8 hexadecimal digits), when known
    int Room = 0;         // room number, or the common door's ID
    int DoorNumber = 0;   // door number; door commands: 1 open, 0 close
    QDateTime BegDateTime;
    QDateTime EndDateTime;
    int CardType = 0;             // card type as the lock knows it (4 for guest-style entries)
    int UserCardType = 0;         // card type code of the card record
    int WaitingId = 0;            // a take-back's card delete: the waiting row stored with it (0: none)
    int DeadboltId = 0;           // 1: the card opens a deadlocked door
    int DoorDelayTime = 0;        // door open time in seconds
    int datasavemode = 0;         // record keeping mode
    int hostilitybrushcard = 0;   // foreign-card handling
    int InitializeOption = 0;     // what an initialisation clears
    int Circuitry1 = 0;           // requested state of the switch's circuits
    int Circuitry2 = 0;
    bool SwitchAutoControl = false;   // give the switch back its own control
    QString ServerIpAdr;
    QString NewIpAdr;   // address a parameter command connects to
    QString SubnetMask;
    QString Gateway;
};

// The devices of one command, in order.
using TTCPIPLockInfos = QList<TNetworkLockInfo>;

// One room's lock data as the lock lookups hand it to the dialogs.
struct TRoomInfo {
    int LockType = 0;
    int building = 0;
    int Room = 0;
    int floor = 0;
    int DataSaveMode = 0;
    int FoorDelayTime = 0;
    int CheckDoorsingnal = 0;
    int CallDoorState = 0;
    QString IpAdder;
    QString Mac;
    QString switchmac;
};

// Where a lock's device code belongs: a room or a common door, or nowhere.
struct TLockPlace {
    enum Kind { None, Room, CommonDoor };
    Kind kind = None;
    int id = 0;   // the room number, or the common door's ID
    bool found() const { return kind != None; }
};
