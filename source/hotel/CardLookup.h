#pragma once

#include "hotel/GuestInfo.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

// The outcome of a search for a card by the end of its number.
struct TCardSearchResult {
    enum Status { NotFound, Found, Ambiguous };
    Status status = NotFound;
    TGuestInfo card;          // when Found
    QStringList candidates;   // the card numbers that match, when Ambiguous
};

// The outcome of the guest-card quota check of a set of rooms.
struct TCardQuotaCheck {
    enum Status { Allowed, QuotaReached, UnknownRoom, NoRoomType };
    Status status = Allowed;
    int room = 0;        // the first room refused
    int cardCount = 0;   // its valid guest cards
    bool refused() const { return status != Allowed; }
};

// Read-only questions about issued cards: is a card number in use, of which
// type, for which rooms, who holds it, has it expired, how many guest cards
// does a room have and may it get another. A card is valid while one of its
// makecardrecord rows has cardstatus 0. Card numbers are compared upper case.
//
// Works on the connection it is given (a worker thread passes its own);
// database failures raise DbError. Times are compared at the
// minute, with the clock passed in (`now`).
// The explain of the issued-card rows of card copies: the quota passes them by.
extern const QString CardCopyExplain;
// The explain of the row of a loss report that cancelled the fail-safe
// cards: the fail-safe window knows by it which cards were reported lost.
extern const QString FailSafeLossExplain;

class CardLookup {
public:
    // The holder named for a card without a valid issued-card row.
    static QString UnauthorizedHolder();

    explicit CardLookup(const QSqlDatabase &db);

    bool IsGuestCard(std::span<const quint16> rom);
    int GetCardTypeByRom(std::span<const quint16> rom);   // 0 when the card has no valid row
    int GetCardType(const QString &rom);
    QString GetCardHolder(const QString &rom);   // UnauthorizedHolder() when none
    QString GetCardHolderByRom(std::span<const quint16> rom);

    // A valid guest row whose end lies before the current minute.
    bool HasExpiredGuestCard(const QString &rom, const QDateTime &now = QDateTime::currentDateTime());
    // The rooms of the card's valid rows in issue order, at most eight, 0 beyond.
    std::array<int, 8> GetCardRooms(const QString &rom);
    // How many of the card's rooms have that lock type / a network lock.
    int CountCardLocks(int lockType, const QString &rom);
    int CountCardNetworkLocks(const QString &rom);
    // The packet kind (1 or 2, 0 when none) of a packet, or of the packet
    // card with that number when packetId is 0.
    int GetPacketType(const QString &rom, int packetId, bool validOnly);
    // Its name: language text 189 for kind 1, 190 for kind 2, else empty.
    QString GetPacketTypeName(const QString &rom, int packetId, bool validOnly);

    int GetGuestCardCount(int room);
    int GetExpiredGuestCardCount(int room, const QDateTime &now = QDateTime::currentDateTime());
    TGuestCardList LoadRoomGuestCards(int room);
    // The valid guest cards of these rooms other than `exceptRom`, each once.
    QStringList GetOtherGuestCards(std::span<const int> rooms, const QString &exceptRom);
    bool RoomRecordExists(int room);
    // Whether any of the given rooms (zero entries ignored) has a network
    // lock (NetworkLockRule), or a stand-alone lock (lock type 0; an
    // unknown room counts as one).
    bool HasNetworkLockRoom(std::span<const int> rooms);
    bool HasOfflineLockRoom(std::span<const int> rooms);

    // The card's valid rows as one display record; none when it has none.
    std::optional<TGuestInfo> LoadCardInfo(std::span<const quint16> rom);
    std::optional<TGuestInfo> LoadCardInfo(const QString &rom);
    // The valid card whose number ends with `cardNo`. Empty input finds
    // nothing; two cards that share the ending are reported, not picked.
    TCardSearchResult FindCardByNumber(const QString &cardNo);
    // As FindCardByNumber with the first two characters dropped (the form in
    // which devices report a card).
    TCardSearchResult LookupReportedCard(const QString &cardNo);

    // Whether every non-zero room may receive another guest card: refuses a
    // room that is unknown, that has no room type (none set, or one that
    // does not exist) or that already holds its room type's quota. Copies
    // of a stay's card (explain CardCopyExplain) are further keys of a stay
    // already counted: they hold no place of the quota.
    TCardQuotaCheck CheckGuestCardLimit(std::span<const int> rooms);

    int GetFailSafeCardCount(int room);
    // Is there a valid fail-safe card made after the last loss report that
    // cancelled fail-safe cards?
    bool HasNewFailSafeCards();
    // -1 when a valid fail-safe card has expired (ends this minute or
    // earlier); else the days until the first one ends within 60 days, plus
    // 1; else -2.
    int GetFailSafeCardDaysLeft(const QDateTime &now = QDateTime::currentDateTime());

    // May this card switch on the power of the room whose switch it was put
    // into? Emergency, floor, district, building, long-open and master cards
    // while valid; other cards only for a room of that switch, until their end.
    bool IsCardValidForSwitch(const QString &switchMac, const QString &rom,
                              const QDateTime &now = QDateTime::currentDateTime());

    // ",name" for each room of a card's Room words (0-3, or 0-7 with the room
    // extension; 0-3 and 16-83 when word 16 is set), without the first comma.
    QString RoomListToNames(std::span<const quint16> roomWords, bool roomExtension);

private:
    TCardSearchResult searchBySuffix(const QString &suffix);
    TGuestInfo cardFromRow(const class QSqlQuery &query);
    QSqlDatabase FDb;
};
