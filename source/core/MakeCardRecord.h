#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// One issued-card row (table makecardrecord) as a card maker writes it. The
// cards library fills it from the card record; see SaveMakeCardRecord there.
struct TMakeCardRow {
    QString Rom;                      // 8 hexadecimal digits
    int CardType = 0;
    int EnOverride = 0;
    QString Holder;                   // blank: the column keeps its default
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
    QString CommonDoors;              // 8 hexadecimal digits
    QString GuestCourse;
    QByteArray Picture;               // JPEG data, guest cards only
    int CardStatus = 0;               // 0 valid, 1 cancelled
};

// A scoped card (floor, district, building) written again: its scope text
// and the end of its daily window change with its end.
struct TCardScopeChange {
    QString Explain;
    QTime WindowEnd;                  // invalid: none
};

// The issued-card records, and their one writer: writing, cancelling and
// taking back the rows of a card, and closing its stays. A card number is
// valid while one of its rows has cardstatus 0; rows are never deleted here.
//
// Works on the connection it is given (a worker thread passes its own).
// Database failures raise LookupSupport::DbError; steps that belong together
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
    // the time. Returns the number of rows cancelled.
    int RevokeCardRecord(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());
    void RevokeCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());
    // The highest row ID of the card number, 0 when it has none: rows
    // appended afterwards have higher IDs.
    int LastCardRowId(const QString &rom);
    // Cancels the card's valid rows up to that ID (those before a new card
    // was recorded) or after it (the new card's own); the number cancelled.
    int RevokeCardRowsUpTo(const QString &rom, int rowId, const QDateTime &now = QDateTime::currentDateTime());
    int RevokeCardRowsAfter(const QString &rom, int rowId, const QDateTime &now = QDateTime::currentDateTime());

    // The card's valid rows end at `end` (the card was written again); a
    // scoped card's scope text and window end change with it.
    void SetValidCardEnd(const QString &rom, const QDateTime &end,
                         const std::optional<TCardScopeChange> &scope = std::nullopt);

    // Cancels the valid guest cards of the room other than `keepRom` (a new
    // card overrides them); the explain becomes "Revoke time:" and the time.
    void RevokeOtherGuestCards(int room, const QString &keepRom, const QDateTime &now);

    // Revoke-then-record in one transaction: a card written again never stays
    // valid twice, and a failed write leaves its earlier rows as they were.
    void RecordCard(const TMakeCardRow &row, const QDateTime &now = QDateTime::currentDateTime());

    // Asks before a guest card still in use is reused: when the card has
    // valid rows and the last is a guest card, `ask` receives the rooms
    // ("101,102") and its answer is returned; otherwise true without asking.
    bool ConfirmValidGuestCard(const QString &rom, const std::function<bool(const QString &rooms)> &ask);

    // Closes the open stays of the card's rooms, unless another valid guest
    // card of another number still holds the room; such rooms become free
    // (state 0) and the change flag moves. Stops at the first non-guest row.
    void CloseGuestCheckInByCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());

    // A card taken back: its stays closed and its rows revoked, in one transaction.
    void TakeBackCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());

    // Group check-out of one holder: every valid card of the room issued to
    // the holder is taken back, all in one transaction. Returns the card numbers.
    QStringList CheckOutRoomHolder(int room, const QString &holder,
                                   const QDateTime &now = QDateTime::currentDateTime());

private:
    QSqlDatabase FDb;
};
