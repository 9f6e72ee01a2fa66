#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The one writer of the power-switch operation log (NetworkSwitchOperator):
// who switched which room's power, how and when. Raises
// DbError when the row cannot be written.
void AddSwitchOperatorRecord(const QSqlDatabase &db, const QString &operatorMode, int room, const QString &holder,
                             const QString &rom, const QDateTime &when = QDateTime::currentDateTime());
