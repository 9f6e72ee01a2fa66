#pragma once

#include "frontdesk/TitledTableModel.h"
#include "hotel/CardTakeBack.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// One valid guest card of the check-out list: one row per room of the card.
struct TGuestLeaveRow {
    int RowId = 0;    // the issued-card row
    int StayId = 0;   // the open stay of its room when listed, 0 when none
    QString Rom;      // 8 hexadecimal digits
    QString Holder;
    QString GuestCode;   // identity-document number
    int Room = 0;
    QString RoomStr;   // the room's name
    QDateTime StartTime;
    QDateTime EndTime;
    QString MakeUser;
    QDateTime InputTime;

    // The card as this row shows it, for its check-out.
    TTakeBackTarget target() const { return {Rom, RowId, Room, StayId}; }
};

// The longest room number the list's room filter takes.
inline constexpr int GuestLeaveRoomDigits = 10;

// The valid guest cards, ordered by room and card number; `room` (digits,
// trimmed) limits them to one room, empty lists all. A filter that is no
// room number lists nothing. Raises DbError.
QList<TGuestLeaveRow> FindGuestInData(const QSqlDatabase &db, const QString &room);

// The check-out list as a table: card, holder, ID number, room, room name,
// check-in, planned check-out, operator, entered. A card whose end lies
// before `now` is expired (ExpiredRole).
class TGuestLeaveModel : public TTitledTableModel {
    Q_OBJECT
public:
    enum Roles { RomRole = Qt::UserRole + 1, ExpiredRole };
    enum Columns {
        ColRom,
        ColHolder,
        ColGuestCode,
        ColRoom,
        ColRoomStr,
        ColStart,
        ColEnd,
        ColMakeUser,
        ColInput,
        ColumnCount
    };

    using TTitledTableModel::TTitledTableModel;

    void setRows(QList<TGuestLeaveRow> rows, const QDateTime &now = QDateTime::currentDateTime());
    const TGuestLeaveRow &row(int index) const { return FRows.at(index); }
    // The card a row shows, as its check-out takes it back.
    TTakeBackTarget target(const QModelIndex &index) const;
    // The first row of the card, -1 when the list has none.
    int findRom(const QString &rom) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TGuestLeaveRow> FRows;
    QDateTime FNow;
};
