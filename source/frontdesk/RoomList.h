#pragma once

#include "frontdesk/TitledTableModel.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Which rooms the room list shows. Empty names filter nothing.
struct TRoomListFilter {
    enum Occupancy { VacantRooms = 0, AllRooms = 1, OccupiedRooms = 2 };
    QString RoomName;             // part of the room's display name, matched literally
    QString BuildingName;         // the building's name exactly
    QString FloorName;            // the floor's name exactly
    Occupancy Rooms = AllRooms;   // vacant: state normal and no open stay
};

// One room of the list, with its current guest when it has an open stay.
struct TRoomListRow {
    int Room = 0;
    QString RoomStr;
    int Building = 0;
    int Floor = 0;
    int District = 0;
    int InMax = 0;   // guests the room type takes
    QString BuildingName;
    QString FloorName;
    QString RoomType;
    QString RoomState;
    bool HasGuest = false;
    QString GuestName;
    QString GuestId;
    QString Rom;
    QString InputUser;
    QDateTime GuestInTime;
    QDateTime GuestLeaveTime;
};

// The rooms with their state and current guest, ordered by building, floor
// and room. Every value is bound; a room name is found literally (its "%"
// and "_" are no wildcards). Raises DbError.
QList<TRoomListRow> FindRoomList(const QSqlDatabase &db, const TRoomListFilter &filter);

// The rows of the room list as a table: room, name, building, floor, room
// type, state, guest, check-in, check-out.
class TRoomListModel : public TTitledTableModel {
    Q_OBJECT
public:
    enum Roles { RoomRole = Qt::UserRole + 1, HasGuestRole };
    enum Columns {
        ColRoom,
        ColRoomStr,
        ColBuilding,
        ColFloor,
        ColRoomType,
        ColState,
        ColGuest,
        ColIn,
        ColLeave,
        ColumnCount
    };

    using TTitledTableModel::TTitledTableModel;

    void setRows(QList<TRoomListRow> rows);
    const TRoomListRow &row(int index) const { return FRows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TRoomListRow> FRows;
};
