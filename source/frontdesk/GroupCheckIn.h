#pragma once

#include "frontdesk/CheckInService.h"
#include "frontdesk/CheckOutService.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// One open group booking: the rows of group_checkin_rec sharing a rec_id.
struct TGroupBooking {
    int RecId = 0;
    int GroupId = 0;
    QString GroupName;   // the group's current name (group_info)
    QDateTime InTime;    // the stay as entered, without the time tolerance
    QDateTime OutTime;
};

// One room of a booking, as the room grid of the dialog shows it.
struct TGroupRoom {
    int Room = 0;
    QString RoomName;
    QString Building;
    QString Floor;
    QString RoomType;
    bool Occupied = false;   // the room has an open stay (of anyone)
};

// What the operator is asked and told. `confirm` asks OK/Cancel (empty
// counts as Cancel); the check-in prompts serve the card's encoding.
struct TGroupCheckInPrompts {
    TCardPrompts checkIn;
    std::function<bool(const QString &text)> confirm;
};

// Group bookings with no widgets: stored, encoded room by room and checked
// out together.
//
// Each room's card goes through the guest check-in (CheckInService): the
// same quota, room permission, preparation of a used card, recording before
// writing, and network commands as any guest card, with the group's name
// as holder and its stays marked with the group. The check-out takes the
// cards from the open stays of the booking's rooms that carry the group's
// id (never from the group's name, which may change) and closes the
// booking only once all of them are taken back.
//
// A new booking takes the number after the highest booking's (other
// workstations storing one wait meanwhile, so two never share one), and is
// stored whole when it is saved: no half-built booking is ever left in the
// table. A booking's stay ends after it starts (StayPeriod's rule).
class GroupCheckInService {
public:
    static inline const QString TextSection = QStringLiteral("GroupCheckIn_Form");

    GroupCheckInService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TGroupCheckInPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // The open bookings, oldest first. Raises DbError.
    QList<TGroupBooking> Bookings();
    std::optional<TGroupBooking> Booking(int recId);
    // The rooms of an open booking by room number. Raises DbError.
    QList<TGroupRoom> BookingRooms(int recId);
    // The same details of rooms not stored in a booking yet (those picked for
    // a new one), by room number. Raises DbError.
    QList<TGroupRoom> RoomDetails(const QList<int> &rooms);

    // The group's name, empty when there is no such group. Raises DbError.
    QString GroupName(int groupId);
    // The group a name typed for a new booking stands for: the group of that
    // name, or a new one stored through the group catalogue (which needs its
    // own right). 0 when refused (shown) or the name is blank.
    // Raises DbError.
    int GroupForName(const QString &name);

    // Stores a new booking of the group for the rooms (repeats left out)
    // and the stay; its rec_id. Raises DbError.
    // Every change of a booking, and its cards, need the group check-in
    // right: a refusal is shown and changes nothing (0 or false).
    int CreateBooking(int groupId, const QList<int> &rooms, const QDateTime &in, const QDateTime &out);
    // Gives the booking another group and stay; false (said why) when the
    // booking is no longer open. Raises DbError.
    bool SaveBooking(int recId, int groupId, const QDateTime &in, const QDateTime &out);
    // Whether a booking may have this stay: it ends after it starts; when not,
    // the operator is told and false returned.
    bool PeriodAccepted(const QDateTime &in, const QDateTime &out);
    // Adds a room; false (text 88 shown) when the booking has it already.
    bool AddRoom(int recId, int room);
    // Removes a room after the operator agreed; false when refused: a room
    // whose group card is still valid must be checked out with the group.
    bool RemoveRoom(int recId, int room);

    // Encodes the card of one room of the booking on the encoder; a room
    // with another party's open stay only with override (Refused, shown).
    TCheckInResult Encode(int recId, int room, bool override);
    // Checks the booking out after the operator agreed (text 91); every
    // refusal and failure is shown.
    TCheckOutResult CheckOut(int recId);

    CheckInService &checkIn() { return FCheckIn; }
    CheckOutService &checkOut() { return FCheckOut; }

private:
    // A booking's cards are the group check-in's work, so encoding and
    // taking them back needs its right, not the desk check-in's or
    // check-out's.
    class RoomCheckIn : public CheckInService {
    public:
        RoomCheckIn(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCardPrompts prompts,
                    std::function<QDateTime()> clock)
            : CheckInService(TService::GroupCheckIn, db, encoder, network, std::move(prompts), std::move(clock))
        {
        }
    };
    class RoomCheckOut : public CheckOutService {
    public:
        RoomCheckOut(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCheckOutPrompts prompts,
                     std::function<QDateTime()> clock)
            : CheckOutService(TService::GroupCheckIn, db, encoder, network, std::move(prompts), std::move(clock))
        {
        }
    };

    QList<TTakeBackTarget> openGroupCards(const TGroupBooking &booking);
    bool roomHasGroupStay(int groupId, int room);
    bool roomHasOtherStay(const TGroupBooking &booking, int room);
    void insertRoom(int recId, const TGroupBooking &booking, int room, const QDateTime &now);
    TCheckOutResult bookingCheckedOut(TCheckOutResult result, int recId);
    void bookingGone(int recId);
    void informRoomHasGroupCard(int room);
    void inform(const QString &text, int icon);
    bool permitted();

    QSqlDatabase FDb;
    TGroupCheckInPrompts FPrompts;
    std::function<QDateTime()> FClock;
    RoomCheckIn FCheckIn;
    RoomCheckOut FCheckOut;
};
