/*
 * Moves card swipes from the meal terminal into the Qv52record table and reads them back. Download
 * reads the terminal's whole list and stops on a device error or an empty list. Otherwise it
 * stores each valid record inside one transaction, and only after the commit asks the terminal to
 * clear itself, so a database failure leaves the terminal as it was. Query builds a date-range
 * select, narrowed to one room when a room is given, and DeleteAll empties the table.
 */
#include "cards/MealRecords.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/SqlDate.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace MealRecords {

using namespace Db::Tables;

bool isValidRecord(const TQv52Record &record)
{
    // Static, so the pattern is built once. The anchors make a nine-digit entry such as
    // "1234ABCDE" fail. Lower-case digits pass here and are upper-cased when inserted.
    static const QRegularExpression card(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return record.DateTime.isValid() && card.match(record.CardNumber).hasMatch();
}

namespace {

// Writes one row per swipe. The card number is stored upper-cased, so "00ab12cd" and "00AB12CD"
// become the same stored value.
void insert(const QSqlDatabase &db, const TQv52Record &record)
{
    Sql::run(db,
             QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                 .arg(QV::table, QV::room, QV::Qv52ID, QV::BrushCardDate, QV::rom),
             {record.RoomNumber, record.HandsetID, SqlDate::toSql(record.DateTime), record.CardNumber.toUpper()});
}

}

TDownload Download(IMealTerminal &terminal, const QSqlDatabase &db,
                   const std::function<void(int done, int total)> &progress)
{
    TDownload outcome;
    if (!terminal.HasHandset())
        return outcome;
    QList<TQv52Record> records;
    terminal.ReadRecordToList(records);
    // The state is taken after the read, because ReadRecordToList stops at the first failing
    // record and leaves the reason there.
    outcome.deviceState = terminal.DeviceState();
    // A list cut short by a read error is never stored: the terminal is
    // then left as it is, so nothing read or unread is lost.
    if (outcome.deviceState != 0) {
        outcome.result = TDownload::DeviceError;
        return outcome;
    }
    if (records.isEmpty()) {
        outcome.result = TDownload::Empty;
        return outcome;
    }
    try {
        Sql::Transaction transaction(db);
        // Any DbError thrown by an insert leaves the transaction uncommitted, and the catch below
        // reports it.
        for (int i = 0; i < records.size(); ++i) {
            // Progress is reported before each record. With 3 records the callback sees (0,3),
            // (1,3) and (2,3), never (3,3).
            if (progress)
                progress(i, int(records.size()));
            // A bad record is counted and skipped; it does not abort the batch.
            if (!isValidRecord(records[i])) {
                ++outcome.rejected;
                DebugLog.SaveError(QStringLiteral("Meal terminal: record %1 has no valid card number or date; "
                                                  "not stored")
                                       .arg(i + 1));
                continue;
            }
            insert(db, records[i]);
            ++outcome.stored;
        }
        transaction.commit();
    } catch (const DbError &e) {
        outcome.result = TDownload::DatabaseError;
        // The inserts made before the failure were not committed, so the stored count is reset to
        // 0.
        outcome.stored = 0;
        outcome.error = e.message();
        return outcome;
    }
    // A clearing failure after the commit gives NotCleared: the swipes are already stored, and the
    // terminal may still hold them.
    outcome.deviceState = terminal.ClearRecord();
    outcome.result = outcome.deviceState == 0 ? TDownload::Stored : TDownload::NotCleared;
    return outcome;
}

QList<TRow> Query(const QSqlDatabase &db, const TFilter &filter)
{
    SqlDate::Range range;
    range.from = filter.from;
    range.before = filter.before;
    QString sql = QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6")
                      .arg(QV::room, QV::Qv52ID, QV::BrushCardDate, QV::rom, QV::table,
                           range.condition(QV::BrushCardDate, QStringLiteral("swipe")));
    // The room condition is added only for a non-empty filter. The bound value uses toInt, so text
    // that is no number matches room 0.
    const QString room = filter.room.trimmed();
    if (!room.isEmpty())
        sql += QStringLiteral(" AND %1 = :room").arg(QV::room);
    sql += QStringLiteral(" ORDER BY %1, %2").arg(QV::BrushCardDate, QV::ID);

    QSqlQuery query(db);
    // The rows are read once in order, so a forward-only query suffices.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    // The "swipe" prefix must match the one given to range.condition, or the placeholders stay
    // unbound.
    range.bind(query, QStringLiteral("swipe"));
    if (!room.isEmpty())
        query.bindValue(QStringLiteral(":room"), room.toInt());
    if (!query.exec())
        throw DbError(query.lastError().text());
    QList<TRow> rows;
    while (query.next())
        rows.append({Sql::toInt(query.value(0)), Sql::toInt(query.value(1)), SqlDate::fromSql(query.value(2)),
                     query.value(3).toString()});
    return rows;
}

void DeleteAll(const QSqlDatabase &db) { Sql::run(db, QStringLiteral("DELETE FROM %1").arg(QV::table)); }

}
