#pragma once

#include "records/RecordQueryModel.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The figures of the statistics window. Guests are counted from the issued
// guest cards: a valid card is a guest in the house, a cancelled one a guest
// who left. Database failures raise DbError.

// A room type with its rooms and the valid guest cards of its rooms.
struct TRoomTypeOccupancy {
    int id = 0;
    QString title, logogram;
    int totalRooms = 0;
    int occupied = 0;
};

// A room type with the guest cards that began in a period.
struct TRoomTypeCount {
    int id = 0;
    QString title, logogram;
    int count = 0;
};

enum class TGuestState { All, InHouse, Left };

namespace Statistics {

// The room types that have valid guest cards now.
QList<TRoomTypeOccupancy> CurrentOccupancy(const QSqlDatabase &db);
// Every room type with its guest cards whose stay began on the days
// from..to (both whole days).
QList<TRoomTypeCount> PeriodOccupancy(const QSqlDatabase &db, const QDate &from, const QDate &to, TGuestState state);
// Those guest cards of one room type, by check-in.
TBoundSql RoomTypeGuests(int roomType, const QDate &from, const QDate &to, TGuestState state);
// The holders of guest cards with their number of stays (holder,
// holdercount), most first; a name limits them to holders whose name
// contains it (any case, found literally); without one the placeholder
// holder "empty" is left out.
TBoundSql Ranking(const QString &name);
// The stays of those holders (holder, GuestCode, room, room_str, starttime,
// endtime), by holder: the detail rows of the printed ranking.
TBoundSql RankingStays(const QString &name);
// The stays of one holder.
TBoundSql GuestStays(const QString &holder);

}
