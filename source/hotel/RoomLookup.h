#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <span>

// The floors of a floor card are byte codes: 1-126 the floors of that
// number, 127 the ground floor, 128-255 the floors below ground -128 to -1
// (code - 256). Code 0 is an empty slot, so floor 0 has no code, nor has a
// floor outside -128..127.
std::optional<quint16> FloorCardCode(int floor);
// The floor a code stands for; 0 for an empty slot.
int FloorOfCardCode(quint16 code);

// One building of a list: its ID and name.
struct TBuildingChoice {
    int id = 0;
    QString name;
};

// Room, building and floor lookups over the room catalogue (roominfo,
// building, floor, roomtype), the room states and the network locks a card
// opens. Works on the connection it is given (a worker thread passes its
// own); database failures raise DbError, lookups that find
// nothing return the neutral value named below.
class RoomLookup {
public:
    explicit RoomLookup(const QSqlDatabase &db);

    bool RoomExists(int room);
    // The room's lock device code when the room has a network lock
    // (NetworkLockRule); otherwise false and an empty mac.
    bool GetNetworkLockMac(int room, QString &mac);
    int GetRoomLockType(int room);   // 0 when the room is unknown
    bool IsNetworkLockRoom(int room);

    // data[0] is a room; data[1] and data[2] receive its building and floor
    // when the room exists, else nothing changes.
    void FillRoomBuildingFloor(std::span<quint16> data);
    void GetRoomBuildingFloor(int room, int &building, int &floor);   // 0, 0 when unknown

    QString GetRoomStr(int room);   // display name, '' for room 0 or an unknown room
    QString GetRoomStrById(int room) { return GetRoomStr(room); }
    int GetRoomByRoomStr(const QString &roomStr);   // 0 when no room has that name

    // Each used slot (non-zero, up to eight) translated on its own; an
    // unknown room or ID becomes 0; empty slots stay 0.
    void RoomNumbersToIDs(std::span<quint16> rooms);
    void RoomIDsToNumbers(std::span<quint16> ids);

    // The building with that name; none for an empty or unknown name.
    std::optional<int> GetBuildingID(const QString &buildingName);
    std::optional<int> GetFloorID(const QString &floorName);
    QString GetBuildingName(int buildingId);
    // Floor names of a comma list of floor IDs ("G" is floor 127); an item
    // that names no floor gives an empty item.
    QString GetFloorNames(const QString &floorIds);

    // Lists for combo boxes; never empty (the single item "0" when the table is).
    QStringList FillFloorNames();
    QStringList FillFloorIDs();
    QStringList FillBuildingFloorNames(int building);
    QStringList GetBuildingFloorList(int building);
    QStringList FillBuildingNames();   // "0" first, then the names
    // Every building, in the order of their IDs: the one building list.
    QList<TBuildingChoice> GetBuildings();

    // The room state (TRoomState 0..6). Setting it leaves the change flag
    // to the caller, which moves it last of its write (CardStayLocks).
    void SetRoomState(int state, int room);
    // Sets the state unless the room is occupied or expired (5, 6), tested
    // in the same statement; true when the row changed. Leaves the change
    // flag to the caller.
    bool SetStateOfRoomWithoutStay(int state, int room);
    int GetRoomState(int room);   // 0 for room 0 or an unknown room
    void SetRoomFlag(int room, int flag);
    // Stores the long-open flag of a room with a network lock; other rooms
    // keep theirs.
    void SetLongOpenDoor(int room, int value);
    int GetRoomCountByState(int state);
    int GetTotalRoomCount();
    // Every room counted once, by its stored state, in one pass: state code ->
    // rooms; a room without a state counts in Total only.
    struct StateCounts {
        QMap<int, int> ByState;
        int Total = 0;
    };
    StateCounts GetRoomCountsByState();
    // 1 no building, 2 no floor, 3 no room type, 0 all there.
    int CheckBaseDataExists();

    // The floor an item of a floor list names: a number, or "G" for the
    // ground floor; none for anything else.
    static std::optional<int> floorCode(const QString &item);
    // A floor as an item of a floor list: "G" for the ground floor, else
    // its number.
    static QString floorItem(int floor);

private:
    bool readBuildingFloor(int room, int &building, int &floor);
    QSqlDatabase FDb;
};
