#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// One stay as a check-in opens it.
struct TStayRow {
    int Room = 0;
    QString Rom;         // the card that opened it, 8 hexadecimal digits
    QString GuestId;     // identity-document number
    QString GuestName;   // blank: the column keeps its default
    QDateTime Start;     // the card's validity
    QDateTime End;
    QString InputUser;
    int GroupId = 0;   // the group of a group check-in; 0 for none
};

// The stays (table guestinrecord), and their one writer. Which stay is open
// is Occupancy's rule; a stay is closed, never deleted.
//
// Works on the connection it is given and inside the caller's transaction
// (it opens none); database failures raise DbError.
class StayRecords {
public:
    explicit StayRecords(const QSqlDatabase &db);

    // Whether the room has an open stay (a further card adds a key to it).
    bool HasOpenStay(int room);
    // Opens a stay for the room, entered at `now`.
    void OpenStay(const TStayRow &stay, const QDateTime &now);
    // Closes every open stay of the room, leaving at `now`.
    void CloseRoomStays(int room, const QDateTime &now);
    // The open stays that the card opened in `rooms` (the rooms it opens,
    // locked by the write) now end at `end` (the card was written again with
    // a new end). A stay it opened in another room, which another card now
    // holds, is not its to change.
    void SetStayEndByCard(const QString &rom, const QDateTime &end, const QList<int> &rooms);
    // The room's open stays now end at `end` (a card of the room was renewed).
    void SetRoomStayEnd(int room, const QDateTime &end);

private:
    QSqlDatabase FDb;
};
