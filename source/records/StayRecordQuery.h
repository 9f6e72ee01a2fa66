#pragma once

#include "records/CardRecordQuery.h"
#include "records/RecordQueryModel.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// A span of whole days, both ends included.
struct TDaySpan {
    QDate from, to;
};

// What the stay query lists: stays that began on the days of checkIn whose
// guest name contains `name` (any case; an empty name: every named guest),
// of one room where given, with the planned or actual departure on the
// given days where set, and in the given state.
struct TStayRecordFilter {
    enum State { InHouse, All, Left };
    QString name;
    QString room;   // empty: every room; a text that is no number: none
    TDaySpan checkIn;
    std::optional<TDaySpan> plannedDeparture;
    std::optional<TDaySpan> departure;
    State state = InHouse;
};

namespace StayRecordQuery {

// The statement of the stays of the filter, with the room names: GuestName,
// GuestID, Room, room_str, GuestInTime, GuestLeaveTime, LeaveTime,
// InputUser, InputTime, then Rom, enOverride and ID.
TBoundSql Statement(const TStayRecordFilter &filter);

}

class TStayRecordModel : public TRecordQueryModel {
    Q_OBJECT
public:
    explicit TStayRecordModel(QObject *parent = nullptr) : TRecordQueryModel(parent) {}

    // Runs the filter's query on db; raises DbError.
    void setFilter(const QSqlDatabase &db, const TStayRecordFilter &filter);
};
