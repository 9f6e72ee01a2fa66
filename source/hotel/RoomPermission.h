#pragma once

#include <QSqlDatabase>
#include <QString>

#include <span>

// May the logged-on operator work on these rooms? The built-in operator
// "SYSTEM" and every member of permission group 1 may work on every room;
// any other operator only on the rooms his group has a row for in
// OperatorRoomLimit. Zero entries are empty slots. Only the first eight
// entries count unless allRooms is set. Database failures raise
// DbError.
bool CheckOperatorRoomLimit(const QSqlDatabase &db, std::span<const int> rooms, bool allRooms = false);

// The same for a given operator and group (the settings record's MakeUser and GroupID).
bool CheckOperatorRoomLimit(const QSqlDatabase &db, const QString &operatorId, int groupId, std::span<const int> rooms,
                            bool allRooms = false);

// Language text of the refusal: 114 for rooms (kind 0), 188 for room groups (kind 1).
int RoomPermissionRefusalText(int kind);
