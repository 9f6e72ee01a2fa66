#pragma once

#include "frontdesk/RoomTree.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>

class TRoomModel;

// The legend below the room grid: rooms in the database per state, and in all.
struct TRoomLegend {
    std::array<int, kRoomStateCount> StateCounts{};
    int TotalRooms = 0;
    bool operator==(const TRoomLegend &) const = default;
};

// One reload of the room grid from the database.
class RoomReload {
public:
    explicit RoomReload(const QSqlDatabase &db) : FDb(db) {}

    // Reads the rooms the tree's boxes choose and hands them to the model in
    // the sort order (rooms already shown are updated in place, so they keep
    // their selection, lock and switch). On a database failure the model
    // stays as it was and false is returned with the reason.
    bool fill(TRoomModel &model, const TRoomTreeChoice &choice, int sortKind, QString *error = nullptr,
              const QDateTime &now = QDateTime::currentDateTime()) const;

    // The legend's counts; none on a database failure (reason in error).
    std::optional<TRoomLegend> legend(QString *error = nullptr) const;

private:
    QSqlDatabase FDb;
};
