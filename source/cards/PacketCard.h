#pragma once

#include "cards/CardEncoder.h"
#include "cards/CardWork.h"
#include "cards/Lock.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkCommands.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>

// What a packet card is made from: the packet and the operator's entries.
struct TPacketCardRequest {
    int packetId = 0;     // the packet's number; the card's row carries it as district
    int packetType = 1;   // 1 staff packet (district card), 2 guest packet (guest card)
    QList<int> rooms;     // the packet's rooms, in order
    QString holder;
    QDate startDate, endDate;   // validity as picked (the tolerance is added)
    QTime startTime, endTime;
    bool override = false, deadbolt = false, passage = false;
    std::array<quint16, 4> commonDoors{};   // used with the data extension
    TLiftRights lift{};                     // building numbers as the card carries them
    int liftRoom = 0;               // the room the lift block names (the room list's current one); 0: the first room
    QTime windowStart, windowEnd;   // daily window of a staff packet card
};

// Whether cards can be made of a packet of this kind (Packet_Info.PacketType):
// a staff packet (1) makes district cards, a guest packet (2) guest cards; a
// packet of no kind makes none.
constexpr bool PacketKindMakesCards(int packetType) { return packetType == 1 || packetType == 2; }

// A valid card that a card made with Override cancels.
struct TAffectedCard {
    QString rom, kind, holder;
};

enum class TPacketCardStatus {
    Done,
    NoHolder,   // text 55
    NoRooms,
    TooManyRooms,          // text 144
    NoPacketType,          // neither a staff nor a guest packet: nothing read or encoded
    Cancelled,             // the operator stopped at the list of affected cards
    EncoderFailed,         // reading or writing failed (code); see recordKept
    Refused,               // the operator kept the card on the encoder as it was
    CardStillRegistered,   // the card still has a valid row (code: its card type, error: its title)
    DatabaseFailed,        // nothing recorded, nothing written (error)
    NotPermitted,          // the operator's group lacks the packet-card right (error)
};

struct TPacketCardResult : TCardWorkResult<TPacketCardStatus> {
    TCardReach told;   // network locks (1040) and doors (1049) given the card
};

// The card prompts, and whether to cancel the cards an Override card
// cancels (empty counts as Cancel).
struct TPacketCardPrompts : TCardPrompts {
    std::function<bool(const QList<TAffectedCard> &cards)> confirmAffected;
};

// Packet cards, with no widgets, in the one card-writing pattern:
//  1. the holder and rooms are checked; with Override the valid cards it
//     cancels are listed and the operator decides;
//  2. the card on the encoder is read and prepared (a registered card is
//     taken back after the operator agreed, and with network locks on the
//     locks that knew it are told to delete it, 1041);
//  3. the card's valid row (type 6, the packet number as district) and one
//     cancelled row per room are recorded, then the card is written; a
//     failed write takes the rows back;
//  4. the lift and display blocks follow; their failures are warnings;
//  5. with network locks on, the packet's network rooms (1040) and common
//     doors (1049) are given the card.
class PacketCardService : public TFollowedCommands {
public:
    static constexpr int HolderWidth = 50;

    PacketCardService(
        const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network, TPacketCardPrompts prompts,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // Makes the card; every refusal and failure is shown through the prompts.
    TPacketCardResult Make(const TPacketCardRequest &request);

    // The valid cards a card with Override for these rooms cancels: packet
    // cards made with one of the rooms, and every card of types 3 to 10 but
    // packet cards. Raises DbError.
    QList<TAffectedCard> AffectedCards(const QList<int> &rooms) const;

    QString progressText(const TNetworkCommandNotice &notice) const;

    // The operator's text of a result.
    static QString ResultText(const TPacketCardResult &result);

private:
    TPacketCardResult check(const TPacketCardRequest &request) const;
    TLock_Make cardOf(const TPacketCardRequest &request) const;
    QStringList writeExtras(const TPacketCardRequest &request, const TLock_Make &card);
    void tellLocks(const QString &rom, const TLock_Make &card, TPacketCardResult &result);
    TPacketCardResult finish(TPacketCardResult result);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    TPacketCardPrompts FPrompts;
    std::function<QDateTime()> FClock;
};

// Texts of packet cards that the message list has no number for.
namespace PacketCardTexts {
inline constexpr const char *Section = "PacketCard_Form";
QString text(const char *key);
}
