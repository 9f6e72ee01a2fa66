#pragma once

#include "hotel/NetworkLockRule.h"
#include "frontdesk/EditRefusal.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

struct TLockSystemInfo;

// One row of the room table as the room editor edits it.
struct TRoomInfoRow {
    QVariant ID;    // null for a room not stored yet
    int Room = 0;   // 0: no number entered
    QString RoomStr;
    int Building = 1;
    int Floor = 1;
    int District = 1;
    int RoomType = 1;
    int RoomState = 0;
    QString IpAdder;
    QString SubnetMask;
    QString Gateway;
    QString Mac;
    int LockType = 0;
    QVariant DoorDelayTime;
    QVariant DataSaveMode;
    QVariant HostilityBrushCard;
    QString SwitchMac;
    int Flag = 0;   // result of the lock's last parameter setting: 1 done, 2 failed
};

// The settings the room editor follows (from the settings record).
struct TRoomEditSettings {
    bool networkLock = false;
    bool networkSwitch = false;
    int doorDelayTime = 0;
    int dataSaveMode = 0;
    int hostilityBrushCard = 0;

    static TRoomEditSettings from(const TLockSystemInfo &info);
};

// Device codes of locks and power switches: exactly eight hexadecimal
// digits, stored upper-case.
namespace DeviceCode {
constexpr int Length = 8;
// The code upper-cased, or nothing when it is not eight hexadecimal digits.
std::optional<QString> normalised(const QString &code);
// Only hexadecimal digits (any length, at least one).
bool isHex(const QString &code);
// The code that follows in a series; nothing after FFFFFFFF.
std::optional<QString> next(const QString &code);
}

// The lookup lists of the room editor's choices: buildings, floors and room
// types by their titles; room states, lock types and data-save modes by the
// names the language gives their codes.
enum class TRoomChoice { Buildings, Floors, RoomTypes, RoomStates, LockTypes, DataSaveModes };

// The room table as the room editor keeps it: the rows, the checks before a
// row is stored, the lock-type rules, the series append and the refusal to
// delete or renumber a room that is still in use. Every value is bound.
// Reading raises DbError; save, remove and append report
// database failures as a refusal.
class TRoomInfoTable {
public:
    explicit TRoomInfoTable(const QSqlDatabase &db);

    // Every room, by room number.
    QList<TRoomInfoRow> rows();
    std::optional<TRoomInfoRow> row(int room);

    // A new row: room type, building and floor 1 unless the catalogue lacks
    // them (then its first entry), state 0, stand-alone lock.
    TRoomInfoRow newRow();
    // The entries of a choice: number and title, by number.
    QList<QPair<int, QString>> choices(TRoomChoice kind);

    // 1 no building, 2 no floor, 3 no room type, 0 when rooms can be added.
    int baseDataMissing();

    // The lock-type rules: a stand-alone lock loses its network fields; a
    // network lock takes the door delay, record mode and invalid-card count
    // of the settings; an RS-485 lock has no IP address.
    static void applyLockType(TRoomInfoRow &row, int lockType, const TRoomEditSettings &settings);

    // The checks before a row is stored; completes the row (device codes
    // upper-cased, an empty name takes the number).
    TEditRefusal check(TRoomInfoRow &row, const TRoomEditSettings &settings);
    TEditRefusal save(TRoomInfoRow &row, const TRoomEditSettings &settings);
    // Deletes the room unless it is still in use.
    TEditRefusal remove(int room);
    // What still uses the room (open stay, valid cards, packets, staff
    // rights), named in the refusal; none when nothing does.
    TEditRefusal inUse(int room, bool renumbering = false);

    // The room that follows `last` in a series (number, name, IP address and
    // device codes counted on), with the fields the settings give; a refusal
    // when the address or a device code has no successor.
    static std::optional<TRoomInfoRow> nextInSeries(const TRoomInfoRow &last, const TRoomEditSettings &settings,
                                                    TEditRefusal *refusal);
    // Appends the room that follows the highest room number.
    TEditRefusal appendSeries(const TRoomEditSettings &settings, TRoomInfoRow *added = nullptr);

private:
    TEditRefusal deviceCodeTaken(const TRoomInfoRow &row);
    TEditRefusal store(TRoomInfoRow &row);

    // Changing rooms needs the room-information right.
    TEditRefusal rightRefusal() const;

    QSqlDatabase FDb;
};
