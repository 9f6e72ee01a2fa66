#pragma once

#include "hotel/CardType.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/GuestInfo.h"
#include "hotel/NetworkLockInfo.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <array>

// What decides which network devices know a card: its type and its scope.
struct TCardScope {
    int type = 0;       // card type code
    int building = 0;   // floor cards: the building of their floors
    // Floors (as the card's codes, FloorCardCode), districts or buildings;
    // 0 is an empty slot.
    std::array<quint16, 4> numbers{};
    QDateTime start, end;    // the card's validity, as the devices get it
    bool deadbolt = false;   // the card overrides the deadbolt
};

// The network room locks and common doors a card reaches.
struct TCardReach {
    TTCPIPLockInfos locks;   // room locks (Room: the room number)
    TTCPIPLockInfos doors;   // common doors (Room: the door's ID)
    bool isEmpty() const { return locks.isEmpty() && doors.isEmpty(); }
};

// The scope text (explain) of a floor, district or building card's
// issued-card rows: up to four comma-separated numbers, the floors of a
// floor card (floor numbers, not codes; the ground floor may be "G"), the
// districts of a district card, the buildings of a building card. It is
// written in two forms; ExplainNumbers reads both.
enum class TScopeExplain {
    // A floor or building card made: all four floors, the ground floor as
    // "G"; the buildings chosen, "0" when there is none.
    Made,
    // A card rewritten: all four floors or districts as numbers; the
    // buildings chosen, empty when there is none.
    Rewritten,
};

// Whether a card of this type keeps its scope in its rows' explain text.
constexpr bool HasScopeExplain(int type) { return type == ctFloor || type == ctDistrict || type == ctBuilding; }

// The scope text of a card of `type` over `numbers` (floor numbers,
// districts or buildings; 0 an empty slot); empty for a type without one.
QString ScopeExplain(int type, const std::array<int, 4> &numbers, TScopeExplain form);

// The numbers of a scope text, read from the left: at most four items, a
// missing or unreadable one 0; with `floors` an item "G" is the ground floor.
std::array<int, 4> ExplainNumbers(const QString &explain, bool floors);

// The scope of a card as its valid issued-card row describes it: the type,
// the building, the numbers of the explain text (floors as their codes),
// the validity and the deadbolt option.
TCardScope CardScopeOfRow(const TGuestInfo &row);

// The one rule for which network devices a card reaches, used alike when a
// card is made, rewritten, reused, overridden and cancelled:
// - master, long-open and emergency cards: every room with a network lock;
// - guest cards: the rooms of its valid rows (also a further key's rooms);
// - floor cards: the network rooms on those floors of the building;
// - packet cards (district cards made for a packet): the network rooms they were made with;
// - district and building cards: the network rooms of those districts or buildings;
// - other cards: no room;
// - every card: the network common doors of its valid rows' common-door masks.
// Each entry carries the card number as the locks know it, the card type,
// the validity and the deadbolt flag (every-door cards always override it).
// Raises DbError.
TCardReach GetCardReach(const QSqlDatabase &db, const QString &rom, const TCardScope &scope);

// Every valid issued card whose reach (GetCardReach, the one rule) takes in
// the room's network lock, each entry as GetCardReach gives it for that lock
// (the card's own type in UserCardType): what a lock must know again after
// its card memory was cleared. A card that reaches no room (set-up, data and
// the like) is never in it. Raises DbError.
TTCPIPLockInfos CardsReachingRoom(const QSqlDatabase &db, int room);

// The network locks a staff card was given by the staff rights of one staff
// member (stafferroom): one entry per right whose room still has a TCP/IP
// lock, each with the right's own validity and reverse-lock flag and the
// card number `rom` as the locks know it. `rooms` limits it to those rooms
// (empty: every right). A right whose room is gone gives no entry. Raises
// DbError.
TTCPIPLockInfos GetStaffRightsReach(const QSqlDatabase &db, int stafferId, const QString &rom,
                                    const QList<int> &rooms = {});

// The network common doors a common-door mask grants (Room: the door's ID),
// as they are before a card is put on them: a card made with a chosen mask
// (check-in, the common-door dialog) reaches exactly these. Raises
// DbError.
TTCPIPLockInfos CommonDoorDevices(const QSqlDatabase &db, const TCommonDoorMask &mask);

// Puts the card on each device entry as the devices get it: the card number
// as the locks know it, the card type, the validity and the deadbolt flag.
void StampCard(TTCPIPLockInfos &devices, const QString &rom, const TCardScope &scope);

// The devices of `before` that `after` no longer lists (the same device
// code and room): those that must delete the card.
TCardReach ReachLost(const TCardReach &before, const TCardReach &after);
