#pragma once

#include "core/ReportTypes.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The power-switch operation log (NetworkSwitchOperator) of whole days:
// [from 00:00, to + 1 day 00:00), ordered by room and time, of one room or
// of every room. Raises DbError.
TReportRows SwitchOperatorRecords(const QSqlDatabase &db, const QDate &from, const QDate &to,
                                  std::optional<int> room = std::nullopt);

// The room filter as typed: none when blank; false when it is no room number.
bool ParseRoomFilter(const QString &typed, std::optional<int> &room);
