#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <optional>

// One issued-card row (table makecardrecord) as a card maker writes it. The
// cards library fills it from the card record; see SaveMakeCardRecord there.
struct TMakeCardRow {
    QString Rom;   // 8 hexadecimal digits
    int CardType = 0;
    int EnOverride = 0;
    QString Holder;   // blank: the column keeps its default
    QString Explain;
    QString MakeUser;
    std::optional<int> Room;
    std::optional<int> Building;
    std::optional<int> Floor;
    std::optional<int> District;
    QDateTime StartTime;              // invalid: none
    QDateTime EndTime;                // invalid: none
    std::optional<QTime> TimeBegin;   // daily time window of floor, district, building cards
    std::optional<QTime> TimeEnd;
    bool Deadboltoverride = false;
    bool Override = false;
    bool Passagemode = false;
    QString GuestCode;
    QString CommonDoors;   // 8 hexadecimal digits
    QString GuestCourse;
    QByteArray Picture;   // JPEG data, guest cards only
    int CardStatus = 0;   // 0 valid, 1 cancelled
};

// A scoped card (floor, district, building) written again: its scope text
// and the end of its daily window change with its end.
struct TCardScopeChange {
    QString Explain;
    QTime WindowEnd;   // invalid: none
};

class CardStayLocks;

// What a card's rows and stays held before a write changed them in place,
// so that a card whose write failed, but was written back as it was, gets
// its rows back too (UndoCardWrite).
struct TCardRowsBefore {
    struct Row {
        int id = 0;
        QVariant endTime, explain, windowEnd;
    };
    struct Stay {
        int id = 0;
        QVariant leaveTime;
    };
    QList<Row> rows;     // the card's valid rows
    QList<Stay> stays;   // the open stays the card opened or of its rooms
    int lastRowId = 0;   // rows above it were added by the write
};

// The issued-card records, and their one writer: writing, cancelling and
// taking back the rows of a card, and closing its stays. A card number is
// valid while one of its rows has cardstatus 0; rows are never deleted here.
//
// Works on the connection it is given (a worker thread passes its own).
// Database failures raise DbError; steps that belong together
// run in one transaction, so a failure leaves nothing half written.
class MakeCardRecords {
public:
    explicit MakeCardRecords(const QSqlDatabase &db);

    // Appends one row for a card just made.
    void SaveMakeCardRecord(const TMakeCardRow &row, const QDateTime &now = QDateTime::currentDateTime());

    // Appends one cancelled row per room of a packet card (they list the
    // packet's rooms and never count as valid cards).
    void SavePacketCardRecords(const TMakeCardRow &card, const QList<int> &rooms, int packetId,
                               const QDateTime &now = QDateTime::currentDateTime());

    // Cancels the card's valid rows; the explain becomes "Revoke time:" and
    // the time. Returns the number of rows cancelled. Inside a card and stay
    // write that holds the card's locks.
    int RevokeCardRecord(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());
    // The same as a card and stay write of its own (or a part of the one
    // open): the card's rows locked after their rooms, the change flag
    // moved when a row went.
    void RevokeCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());
    // The highest row ID of the card number, 0 when it has none: rows
    // appended afterwards have higher IDs.
    int LastCardRowId(const QString &rom);
    // Cancels the card's valid rows up to that ID (those before a new card
    // was recorded) or after it (the new card's own); the number cancelled.
    int RevokeCardRowsUpTo(const QString &rom, int rowId, const QDateTime &now = QDateTime::currentDateTime());
    int RevokeCardRowsAfter(const QString &rom, int rowId, const QDateTime &now = QDateTime::currentDateTime());

    // The card's valid rows end at `end` (the card was written again); a
    // scoped card's scope text and window end change with it. Raises DbError
    // when no valid row matched.
    void SetValidCardEnd(const QString &rom, const QDateTime &end,
                         const std::optional<TCardScopeChange> &scope = std::nullopt);

    // Cancels the valid guest cards of the room other than `keepRom` (a new
    // card overrides them); the explain becomes "Revoke time:" and the time.
    void RevokeOtherGuestCards(int room, const QString &keepRom, const QDateTime &now);

    // Revoke-then-record in one card and stay write (or the part of the one
    // open): the card's rows are locked after their rooms and the row's own,
    // so a card written again never stays valid twice, and a failed write
    // leaves its earlier rows as they were.
    void RecordCard(const TMakeCardRow &row, const QDateTime &now = QDateTime::currentDateTime());

    // Asks before a guest card still in use is reused: when the card has
    // valid rows and the last is a guest card, `ask` receives the rooms
    // ("101,102") and its answer is returned; otherwise true without asking.
    bool ConfirmValidGuestCard(const QString &rom, const std::function<bool(const QString &rooms)> &ask);

    // Cards taken back inside a card and stay write holding `locks`: each
    // card's rows are locked (after its rooms and stays), the open stays of
    // its rooms closed unless another valid guest card of another number
    // still holds the room (decided under those locks; stops at the card's
    // first non-guest row), such rooms freed (state 0), and its rows revoked.
    // Returns the numbers that had no valid row (taken back already). The
    // caller moves the change flag last.
    QStringList TakeBackLocked(CardStayLocks &locks, const QStringList &roms, const QDateTime &now);

    // A card taken back in one write of its own (stays closed, rows revoked,
    // rooms freed, change flag moved); false when it had no valid row.
    bool TakeBackCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());

    // Group check-out of one holder: every valid card of the room issued to
    // the holder is taken back, all in one write. Returns the card numbers.
    QStringList CheckOutRoomHolder(int room, const QString &holder,
                                   const QDateTime &now = QDateTime::currentDateTime());

    // Inside a write holding the card's locks: what its valid rows and the
    // open stays it opened or of `rooms` hold now.
    TCardRowsBefore RowsBefore(const QString &rom, const QList<int> &rooms);
    // A card whose write failed but which was written back as it was: in one
    // write, the rows the write added are revoked and the earlier rows and
    // stays get their values back. Nothing is changed, and false returned,
    // when another workstation took the card back meanwhile (the rows the
    // write left valid are no longer all valid).
    bool UndoCardWrite(const QString &rom, const TCardRowsBefore &before, const QDateTime &now);

private:
    QSqlDatabase FDb;
};
