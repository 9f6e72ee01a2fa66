#pragma once

#include "cards/CardEncoder.h"
#include "cards/LockMake.h"
#include "hotel/CardReach.h"
#include "hotel/GuestInfo.h"
#include "hotel/NetworkCommands.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The maker that writes a card of that type again; none for the types never
// rewritten (time and fail-safe cards, unknown types).
std::optional<TCardMaker> RewriteMaker(int type);

// Writes the original card back over the card on the encoder (erased first:
// the library writes only blank cards); the encoder's result.
int WriteCardBack(ICardEncoder &encoder, TCardMaker maker, const TLock_Make &original);

// Writes `card` over the card on the encoder, which holds `original`: the
// card is erased, written anew, and written back as it was when the new card
// cannot be written. Returns the new card's result (1: written; an erase
// failure leaves the card as it was); writeBack receives the result of
// writing it back (0 when that was not needed).
int RewriteCard(ICardEncoder &encoder, TCardMaker maker, TLock_Make &card, const TLock_Make &original, int &writeBack);

class TCard;
// Why the card read cannot be written again at all, empty when it can:
// text 168 with its type's title for a type never rewritten, with text 174
// for a guest card registered as a packet card.
QString RewriteRefusal(const TCard &card, const QSqlDatabase &db);

// Posts the rooms of a guest card written again as changed (the main
// window repaints them); a database failure leaves them to the next refresh.
void PostCardRooms(const QSqlDatabase &db, const QString &rom);

// The texts a card dialog shows for the card on the encoder.
struct TShowCardInfo {
    QString CardType;
    QString CardNumber;
    QString GuestName;
    QString Passport;
    QString CheckInDateTime;
    QString CheckOutDateTime;
    QString RoomName;
    QString Building;
    QString Floor;
    QString InputDateTime;
};

// The card object: reads the card on the encoder into its display record
// (GuestInfo, ShowCardInfo), and rewrites that card with the end time,
// time window, floors, districts or buildings the caller changed in
// GuestInfo, keeping the issued-card rows and the network locks in step.
//
// A rewrite refuses before it touches the card: a card it does not rewrite
// (time, fail-safe and unknown cards: 0), an end not after the start or
// outside the card's years (erBadArgument), another card on the encoder
// (OtherCardOnEncoder). Its rows are then moved first, through the one
// card-writing road (WriteRecordedCard), in a write that locks them and
// finds them valid (a guest card's stay still open), else CardNotValid and
// nothing is written; the card is erased and written anew after. When the
// new card cannot be written, it is written back as it was read and its rows
// and stays get their earlier values back. When even that fails (the card
// was lifted, say) the card is blank: its rows are revoked and its network
// devices told to delete it.
// Only a card written and recorded is sent to the network devices that it
// reaches (CardReach); those it no longer reaches delete it.
class TCard {
public:
    static constexpr int OtherCardOnEncoder = -16;
    static constexpr int CardNotValid = -17;
    static constexpr int DatabaseFailed = -18;   // nothing changed; the card was not written (lastError())
    // The language file's section of the texts the message list has no number for.
    static inline const QString TextSection = QStringLiteral("CardRewrite");

    explicit TCard(const QSqlDatabase &db, ICardEncoder &encoder = LibraryCardEncoder(),
                   INetworkCommands &network = NetworkCommands(), INetworkCommandListener *listener = nullptr);

    // Reads the card on the encoder; the encoder's result (1 = read).
    int ReadCardInfo();
    // Rewrites the card read before; the encoder's result (1 = rewritten and
    // recorded) or one of the refusals above.
    int WriteCardInfo();

    // The card read, as the issued-card rows and the card describe it; null
    // when the card is none that can be described (blank or unknown type).
    TGuestInfo *GuestInfo() { return FGuestInfo ? &*FGuestInfo : nullptr; }
    const TGuestInfo *GuestInfo() const { return FGuestInfo ? &*FGuestInfo : nullptr; }
    const TShowCardInfo &ShowCardInfo() const { return FShowCardInfo; }
    TShowCardInfo &ShowCardInfo() { return FShowCardInfo; }
    // The card record as the encoder read it (rooms as the card holds them).
    const TLock_Make &LockMake() const { return FLock_Make; }
    // The database failure of the last rewrite.
    const QString &lastError() const { return FLastError; }
    // The last rewrite failed: the encoder's result of writing the card back
    // as it was (1: restored; 0: not tried), and whether the card, left
    // blank, was cancelled.
    int writeBackCode() const { return FWriteBackCode; }
    bool cardRevoked() const { return FCardRevoked; }
    // The operator's text of a failed rewrite's result: the failure, and
    // when the card could not be restored, both codes and what became of it.
    QString FailureText(int result) const;
    // The same for any result of WriteCardInfo but -16, with the texts of
    // its own refusals (no valid row, the database failed).
    QString ResultText(int result) const;

    quint8 BCardType = 0;        // the card's own type (low byte of FlagBit[0])
    bool FbPacketCard = false;   // a guest card registered as a packet card

private:
    QString packetName(const QString &rom);
    void updateRows(int type, const TLock_Make &card, const QString &rom, const QString &explain,
                    const QList<int> &rooms);
    TCardReach reach(const QString &rom, const TLock_Make &card);
    void tellLocks(const TLock_Make &card, const QString &rom, const TCardReach &before);
    void cardLost(const QString &rom, int failure, bool revoked, const QString &error, const TCardReach &before);

    QSqlDatabase FDb;
    ICardEncoder &FEncoder;
    INetworkCommands &FNetwork;
    INetworkCommandListener *FListener;
    TLock_Make FLock_Make;
    std::optional<TGuestInfo> FGuestInfo;
    TShowCardInfo FShowCardInfo;
    QString FLastError;
    int FWriteBackCode = 0;
    bool FCardRevoked = false;
};
