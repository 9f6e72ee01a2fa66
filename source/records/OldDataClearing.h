#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Deletes old rows up to a cut-off day (that day included): closed stays
// that ended by then, cancelled issued-card rows issued by then of cards no
// longer valid, and door records opened by then. Open stays and valid cards
// (with their cancelled rows) are never deleted, however old. Every chosen
// table is cleared in one transaction, outside the card and stay lock order:
// no card or stay write locks or changes what it deletes (CardStayLocks.h).
struct TOldDataChoice {
    bool stays = false;
    bool issuedCards = false;
    bool doorRecords = false;
    QDate upTo;   // the last day cleared
};

struct TOldDataCounts {
    int stays = 0;
    int issuedCards = 0;
    int doorRecords = 0;
};

class OldDataClearing {
public:
    explicit OldDataClearing(QSqlDatabase db) : FDb(db) {}

    // Only the administrator group may clear data.
    static bool mayClear(int groupId);

    // How many rows of each chosen table the clearing would delete.
    // Raises DbError.
    TOldDataCounts count(const TOldDataChoice &choice) const;
    // Deletes them, all or none, for an administrator alone (anyone else:
    // TServiceRefused); returns how many went. Raises
    // DbError (nothing is then deleted).
    TOldDataCounts clear(const TOldDataChoice &choice);

private:
    TOldDataCounts run(const TOldDataChoice &choice, bool remove) const;

    QSqlDatabase FDb;
};
