#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "cards/Lock.h"
#include "cards/LockMake.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/GuestInfo.h"
#include "hotel/NetworkCommands.h"
#include "hotel/ServiceRights.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <utility>

// What the operator entered for one guest card.
struct TCheckInRequest {
    std::array<int, 8> Rooms{};   // the room fields in field order; 0 = empty
    bool MoreRooms = false;       // rooms 2-8 count (else room 1 alone)
    QDate CheckInDate;
    QTime CheckInTime;
    QDate CheckOutDate;
    QTime CheckOutTime;
    QString GuestName;
    QString GuestId;      // identity-document number
    QByteArray Picture;   // the guest's photo as JPEG; empty when none
    bool Override = false;
    bool PassageMode = false;
    bool DeadboltOverride = false;
    bool AutoCommonDoors = true;            // the default common doors of the settings
    std::array<quint16, 4> CommonDoors{};   // the card's doors when not automatic
    TLiftRights LiftRights{};               // four rows (building, first floor, last floor)
    QString Explain;                        // the issued-card rows' explain; empty: the rooms (or "OK")
    int GroupId = 0;                        // the group whose stays the card opens; 0 for none
    int BookingId = 0;                      // the group booking (rec_id) the card is made for; 0 for none
    // A copy: a further key of the room's open stay. It holds no place of
    // the quota, the operator's room limit does not apply (the copy has its
    // own right), and with override it still closes no stay.
    bool Copy = false;
};

enum class TCheckInStatus {
    Done,
    NoRoom,                // no room entered
    InvalidRoom,           // a room that does not exist
    BadTimes,              // end not after start, or outside the card's years
    QuotaReached,          // a room holds its room type's guest-card quota
    NoRoomType,            // a room has no room type, so no quota holds it
    NotPermitted,          // the operator may not work on a room
    EncoderFailed,         // reading or writing the card failed (code); see recordKept
    Refused,               // the operator kept the card on the encoder as it was, or clearing it
                           // failed (code): the preparation showed why
    CardStillRegistered,   // the card number still has a valid issued-card row
    BookingClosed,         // the group booking was checked out, or lost the room or changed its group,
                           // meanwhile: nothing recorded, the card not written (the group check-in tells)
    DatabaseFailed,        // nothing recorded, and the card was not written
};

// code: CardStillRegistered says the type the card is registered as.
struct TCheckInResult : TCardWorkResult<TCheckInStatus> {
    int room = 0;               // the room a refusal names
    QList<int> recordedRooms;   // rooms that got an issued-card row
    QList<int> networkRooms;    // rooms whose locks get the card by command
};

// The stay a new check-in starts with: from now for the settings' number of
// days, ending at the settings' leave time.
struct TDefaultStay {
    QDate StartDate;
    QTime StartTime;
    QDate EndDate;
    QTime EndTime;
    int Days = 0;
};

// Everything decided before a card is touched: the rooms, the validity, the
// card record to encode, the rows' texts and the devices to tell.
struct TCheckInPlan {
    QList<int> Rooms;   // the counted rooms (numbers), field order, each once
    bool MoreRooms = false;
    TCardScope Scope;   // the card as its devices get it: guest, validity (time tolerance applied), deadbolt
    QString Holder;     // trimmed guest name
    QString GuestId;    // "Empty" when none was entered
    bool Override = false;
    QString Explain;     // the issued-card rows' explain
    int GroupId = 0;     // the group of the stays opened; 0 for none
    int BookingId = 0;   // the group booking whose rooms they are; 0 for none
    bool Copy = false;   // a copy (see TCheckInRequest)
    TLock_Make Card;     // rooms, doors, flags, times (Rom, Pass... come from the card)
    std::array<quint16, 4> CommonDoors{};
    TCardBlock Lift{};           // the lift block written after the card
    QList<int> NetworkRooms;     // rooms told by command 1040 (their slots go to later rooms)
    TTCPIPLockInfos RoomLocks;   // command 1040: the devices, the card stamped on once it is read
    TTCPIPLockInfos DoorLocks;   // command 1049: the same
};

// What the database step of a check-in did, or why it wrote nothing.
struct TCheckInRecord {
    TCheckInStatus status = TCheckInStatus::Done;   // Done, QuotaReached, NoRoomType, InvalidRoom or BookingClosed
    int room = 0;                                   // the room a refusal names
    TCardReach overridden;                          // devices that must delete the cards the override revoked
};

// The guest check-in with no widgets: validates the entries, prepares the
// card on the encoder, records the issued-card and stay rows, the room
// states and the change flag in one transaction, then encodes one guest card
// for up to eight rooms, and hands the card to the network locks.
//
// Order of the work, so nothing is destroyed on a refusal and a crash never
// leaves a working card without a record: the rooms, the times, the quotas
// and the operator's room limit are all checked before the card on the
// encoder is read. Only then is an old card taken back, on the one road of
// every card service (PrepareCardOnEncoder), always after the operator
// agreed. The rows are recorded before the card is written, through the
// one card-writing road (WriteRecordedCard): the rooms are locked and the
// quota and open-stay checks made again inside the writing transaction, so
// check-ins at several workstations into one room never open two stays.
// A card whose write fails has its rows taken back again.
class CheckInService : public TFollowedCommands {
public:
    static constexpr int NameWidth = 100;   // guestname, holder, guestid, GuestCode

    CheckInService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TCardPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });
    ~CheckInService();
    CheckInService(const CheckInService &) = delete;
    CheckInService &operator=(const CheckInService &) = delete;

    // Encodes the card on the encoder for the request and records it. Every
    // refusal and failure is shown through the prompts before it returns.
    // The logged-on operator's group must hold this service's right
    // (NotPermitted with the refusal as error).
    TCheckInResult CheckIn(const TCheckInRequest &request);

    // The checks and decisions of a check-in, without touching the card or
    // the database rows; a refusal comes back as the status (not shown).
    TCheckInResult Plan(const TCheckInRequest &request, TCheckInPlan &plan);

    // The database step of a check-in, one transaction (or the part of the
    // caller's): a group booking's card first locks the booking and finds it
    // open, of its group and holding the rooms (else BookingClosed); the rooms are locked against other workstations' check-ins
    // and their quotas checked again (a refusal writes nothing); with
    // override the open stays of every room are closed and other guests'
    // cards of those rooms revoked; the card number's earlier rows are
    // revoked; one issued-card row per room; a stay row and the state
    // occupied for each room without an open stay; the change flag moved.
    // Raises DbError, leaving nothing written.
    TCheckInRecord RecordCheckIn(const TCheckInPlan &plan, const QString &rom, const QDateTime &now);

    // The operator's text of a notice (the dialog's progress line); a batch
    // ends naming the places that refused it, if any.
    static QString ProgressText(const TNetworkCommandNotice &notice, const QStringList &refused = {});
    // The same for a command this service sent, with its refusals so far.
    QString progressText(const TNetworkCommandNotice &notice) const;

    // The rooms a request counts: room 1, and rooms 2-4 (2-8 with the room
    // extension) when more rooms is ticked; empty fields and repeats left out.
    static QList<int> CountedRooms(const TCheckInRequest &request);
    // The dates and times the operator entered for a stored card: its
    // validity without the time tolerance the card was widened by.
    static std::pair<QDateTime, QDateTime> EnteredStay(const TGuestInfo &card);
    // Whether the room has an open stay (a further card adds a key to it).
    bool RoomHasOpenStay(int room);
    // The default lift rights of a room: its building from its floor to its floor.
    TLiftRights DefaultLiftRights(int room);
    // The lift rights with row 0 set to the first room's building and floor;
    // the other rows stay as chosen. Raises DbError.
    TLiftRights LiftRightsForFirstRoom(const TLiftRights &chosen, int firstRoom);
    // The lift rights a card gets: those chosen, or the first room's default
    // when none were (and a first room is entered).
    TLiftRights CardLiftRights(const TLiftRights &chosen, int firstRoom);
    // The stay a new check-in starts with (now from the service's clock).
    TDefaultStay DefaultStay() const;
    // Whether the workstation offers passage mode at all (its settings).
    static bool PassageModeShown();
    // Whether override and passage mode are offered for these rooms: they
    // only mean something to a stand-alone lock. A database fault offers
    // neither.
    bool StandAloneOptionsOffered(const QList<int> &rooms);

protected:
    // A service that encodes guest cards as part of its own work (the group
    // check-in's rooms): its cards need its own right, not the check-in's.
    CheckInService(TService service, const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                   TCardPrompts prompts, std::function<QDateTime()> clock);

private:
    void planCard(const TCheckInRequest &request, TCheckInPlan &plan);
    void tellCardMade(const TCheckInPlan &plan, const TCheckInResult &result);
    TCheckInResult refuse(TCheckInResult result);
    void sendDeletes(const TCardReach &reach);
    TCardReach overrideRooms(const TCheckInPlan &plan, const QString &number, const QDateTime &now);
    QStringList writeCardExtras(const TCheckInPlan &plan);
    void inform(const QString &text, const QString &caption, int icon);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TCardPrompts FPrompts;
    std::function<QDateTime()> FClock;
    const TService FService;
};

// Texts of the check-in that the message list has no number for; they live
// in the check-in dialog's section of the language file.
namespace CheckInTexts {
inline constexpr const char *Section = "GuestQuickIn_Form";
QString text(const char *key);
}
