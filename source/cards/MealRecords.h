#pragma once

#include "cards/MealTerminal.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The one writer and reader of Qv52record, the swipes downloaded from the
// meal terminal. Raises DbError on database failures (the
// download reports them in its outcome instead).
namespace MealRecords {

struct TDownload {
    enum Result {
        NoTerminal,      // nothing was read
        DeviceError,     // reading failed: nothing stored, the terminal keeps every record
        Empty,           // the terminal holds no records
        DatabaseError,   // nothing stored, the terminal keeps every record
        NotCleared,      // stored, but erasing the terminal failed (deviceState)
        Stored,          // stored and the terminal erased
    };
    Result result = NoTerminal;
    int deviceState = 0;
    int stored = 0;
    int rejected = 0;   // records with no valid card number or date, not stored
    QString error;
};

// A swipe is stored only with a card number of 8 hexadecimal digits and a
// valid date.
bool isValidRecord(const TQv52Record &record);

// Reads every record from the terminal, stores them in one transaction and
// erases the terminal only once they are committed. progress(i, n) is
// called before each record is stored.
TDownload Download(IMealTerminal &terminal, const QSqlDatabase &db,
                   const std::function<void(int done, int total)> &progress = {});

// The stored swipes: all of them, or those whose date lies in [from, before)
// and of one room. The room filter text counts as room 0 when it is no number.
struct TFilter {
    std::optional<QDateTime> from;
    std::optional<QDateTime> before;
    QString room;   // empty: every room
};
struct TRow {
    int Room = 0;
    int Qv52ID = 0;
    QDateTime BrushCardDate;
    QString Rom;
};
QList<TRow> Query(const QSqlDatabase &db, const TFilter &filter);

// Deletes every stored swipe.
void DeleteAll(const QSqlDatabase &db);

}
