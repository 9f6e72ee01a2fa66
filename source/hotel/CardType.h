#pragma once

#include <algorithm>
#include <array>

// Card type codes: the first flag word of a card, and the card type of the
// issued-card, waiting-card and door-record rows. The program makes no card
// of type 1 or 13.
enum TCardTypeCode : int {
    ctTime = 2,
    ctEmergency = 3,
    ctGuest = 4,
    ctFloor = 5,
    ctDistrict = 6,
    ctFailSafe = 7,
    ctBuilding = 8,
    ctLongOpen = 9,
    ctMaster = 10,
    ctSetUp = 11,
    ctLoss = 12,
    ctData = 14,
    ctCheckOut = 15
};

// Loss-card targets besides a card type code.
enum TLossTarget : int { ltOneCard = 16, ltCloseOpenCard = 161 };

// The card types whose cards a loss-report card can void by type (the
// locks take no other target type).
constexpr int FirstLossTargetType = ctEmergency;
constexpr int LastLossTargetType = ctCheckOut;
constexpr bool IsLossTargetType(int type) { return type >= FirstLossTargetType && type <= LastLossTargetType; }

// The cards that open every door of the hotel: every network lock knows them.
constexpr std::array<int, 3> EveryDoorCards{ctMaster, ctLongOpen, ctEmergency};
constexpr bool OpensEveryDoor(int type)
{
    return std::find(EveryDoorCards.begin(), EveryDoorCards.end(), type) != EveryDoorCards.end();
}

// How a network lock lists a card of any kind in its card list: as a guest
// card; the card's own code travels beside it.
constexpr int LockListCardType = ctGuest;

// The card type of a waiting card operation that carries a staff member's
// right: staff cards are no issued cards, so the row says what it is.
constexpr int StaffRightCardType = 99;
