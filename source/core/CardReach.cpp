#include "CardReach.h"

#include "NetworkLockLists.h"
#include "RoomLookup.h"

#include <algorithm>

namespace {

constexpr int EmergencyCard = 3, GuestCard = 4, FloorCard = 5, DistrictCard = 6, BuildingCard = 8,
              LongOpenCard = 9, MasterCard = 10;
constexpr int LockGuestEntry = 4;   // how locks list a card of any kind

bool opensEveryDoor(int type) { return type == EmergencyCard || type == LongOpenCard || type == MasterCard; }

bool sameDevice(const TNetworkLockInfo &a, const TNetworkLockInfo &b)
{
    return a.Room == b.Room && a.Mac.trimmed().compare(b.Mac.trimmed(), Qt::CaseInsensitive) == 0;
}

TTCPIPLockInfos without(const TTCPIPLockInfos &from, const TTCPIPLockInfos &kept)
{
    TTCPIPLockInfos lost;
    for (const TNetworkLockInfo &entry : from)
        if (std::none_of(kept.begin(), kept.end(), [&](const TNetworkLockInfo &k) { return sameDevice(entry, k); }))
            lost << entry;
    return lost;
}

}

TCardScope CardScopeOfRow(const TGuestInfo &row)
{
    TCardScope scope;
    scope.type = row.CardType;
    scope.building = row.Building;
    const std::array<int, 4> numbers = RoomLookup::explainNumbers(row.Explain, row.CardType == FloorCard);
    for (size_t i = 0; i < numbers.size(); ++i)
        scope.numbers[i] = quint16(std::max(numbers[i], 0));
    scope.start = row.StartTime;
    scope.end = row.EndTime;
    scope.deadbolt = row.rDeadboltoverride;
    return scope;
}

TCardReach GetCardReach(const QSqlDatabase &db, const QString &rom, const TCardScope &scope)
{
    NetworkLockLists lists(db);
    TCardReach reach;
    switch (scope.type) {
    case EmergencyCard:
    case LongOpenCard:
    case MasterCard:
        reach.locks = lists.GetAllLocksForCard(rom);
        break;
    case GuestCard:
        reach.locks = lists.GetCardNetworkLocks(rom);
        break;
    case FloorCard:
        reach.locks = lists.GetFloorLocksForCard(rom, scope.building, scope.numbers);
        break;
    case DistrictCard:
        reach.locks = lists.GetDistrictLocksForCard(rom, scope.numbers);
        break;
    case BuildingCard:
        reach.locks = lists.GetBuildingLocksForCard(rom, scope.numbers);
        break;
    default:
        break;
    }
    const std::array<quint16, 4> noDefaultDoors{};
    reach.doors = lists.GetCardCommonDoorLocks(rom, noDefaultDoors);

    const QString cardNumber = NetworkLockLists::LockCardNumber(rom);
    for (TTCPIPLockInfos *list : {&reach.locks, &reach.doors}) {
        for (TNetworkLockInfo &entry : *list) {
            entry.CardNumber = cardNumber;
            entry.CardType = LockGuestEntry;
            entry.UserCardType = scope.type;
            entry.DoorNumber = 1;
            entry.BegDateTime = scope.start;
            entry.EndDateTime = scope.end;
            entry.DeadboltId = opensEveryDoor(scope.type) || scope.deadbolt ? 1 : 0;
        }
    }
    return reach;
}

TCardReach ReachLost(const TCardReach &before, const TCardReach &after)
{
    return {without(before.locks, after.locks), without(before.doors, after.doors)};
}
