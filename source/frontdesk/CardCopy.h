#pragma once

#include "frontdesk/CheckInService.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// One open stay as the copy window lists it: the room, its type and state,
// and the stay.
struct TOpenStay {
    int Room = 0;
    int Building = 0;
    int Floor = 0;
    QString Price;   // the room type's price, as the catalogue holds it
    QString RoomTypeTitle;
    QString RoomState;   // the title of the room's state
    QString Rom;         // the card that opened the stay
    QString GuestName;
    QString GuestId;
    QDateTime End;         // the stay as its card holds it (time tolerance included)
    QDateTime LeaveTime;   // when the guest left (empty while he stays)
    QDateTime Start;
    QString InputUser;   // who checked him in, and when
    QDateTime InputTime;
    int GroupId = 0;
};

// Copies of guest cards, with no widgets: one more key to an occupied room,
// valid as long as the room's open stay.
//
// A copy is written as a guest card, through the guest check-in
// (CheckInService): the used card taken back first, the card recorded before
// it is written, and the network lock told. It is recorded as a further key
// of the stay, so the stay's check-out lists and revokes it with the other
// keys. It adds a key to a stay that was already let: the room's quota and
// the operator's room limit, which govern letting a room, do not hold it,
// and a copy with override closes none of the room's stays.
class CardCopyService {
public:
    CardCopyService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCardPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // The open stays, of one room when room > 0, by building, floor and room.
    // Raises DbError.
    QList<TOpenStay> OpenStays(int room = 0);
    // Encodes a copy for the stay's room on the card on the encoder.
    TCheckInResult MakeCopy(const TOpenStay &stay, bool override);

    CheckInService &checkIn() { return FCheckIn; }

private:
    QSqlDatabase FDb;
    CheckInService FCheckIn;
};
