/*
 * Turns a guest row into a card scope, lists the network locks and common doors that card reaches,
 * and stamps every listed device with the card's data. Data flows from CardScopeOfRow through
 * GetCardReach to StampCard. GetCardReach picks the NetworkLockLists query by the card type.
 * ReachLost compares two reaches and keeps the devices the later one no longer holds. Devices are
 * matched by room and MAC.
 */
#include "core/CardReach.h"

#include "core/CardType.h"
#include "core/NetworkLockLists.h"
#include "core/RoomLookup.h"

#include <algorithm>

namespace {

bool sameDevice(const TNetworkLockInfo &a, const TNetworkLockInfo &b)
{
    // MACs are compared after trimming and without case, so "aa:bb " and "AA:BB" count as one
    // device.
    return a.Room == b.Room && a.Mac.trimmed().compare(b.Mac.trimmed(), Qt::CaseInsensitive) == 0;
}

// Keeps the order of from, and each duplicate entry in from is kept on its own.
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
    const std::array<int, 4> numbers = RoomLookup::explainNumbers(row.Explain, row.CardType == ctFloor);
    // Negative numbers become 0 before the cast, so -1 gives 0, not 65535.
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
    case ctGuest:
        reach.locks = lists.GetCardNetworkLocks(rom);
        break;
    case ctFloor:
        reach.locks = lists.GetFloorLocksForCard(rom, scope.building, scope.numbers);
        break;
    case ctDistrict:
        reach.locks = lists.GetDistrictLocksForCard(rom, scope.numbers);
        break;
    case ctBuilding:
        reach.locks = lists.GetBuildingLocksForCard(rom, scope.numbers);
        break;
    // Any other type reaches every lock only when OpensEveryDoor holds; otherwise locks stays
    // empty.
    default:
        if (OpensEveryDoor(scope.type))
            reach.locks = lists.GetAllLocksForCard(rom);
        break;
    }
    const std::array<quint16, 4> noDefaultDoors{};
    // Common doors are listed for every card type, with a zero mask instead of the scope's
    // numbers.
    reach.doors = lists.GetCardCommonDoorLocks(rom, noDefaultDoors);
    StampCard(reach.locks, rom, scope);
    StampCard(reach.doors, rom, scope);
    return reach;
}

TTCPIPLockInfos CommonDoorDevices(const QSqlDatabase &db, const TCommonDoorMask &mask)
{
    return NetworkLockLists(db).GetCardCommonDoorLocks(QString(), mask);
}

void StampCard(TTCPIPLockInfos &devices, const QString &rom, const TCardScope &scope)
{
    const QString cardNumber = NetworkLockLists::LockCardNumber(rom);
    for (TNetworkLockInfo &entry : devices) {
        entry.CardNumber = cardNumber;
        entry.CardRom = rom.trimmed().toUpper();
        entry.CardType = LockListCardType;
        entry.UserCardType = scope.type;
        entry.DoorNumber = 1;
        entry.BegDateTime = scope.start;
        entry.EndDateTime = scope.end;
        // Gets 1 when the type opens every door or the row overrides the deadbolt.
        entry.DeadboltId = OpensEveryDoor(scope.type) || scope.deadbolt ? 1 : 0;
    }
}

TCardReach ReachLost(const TCardReach &before, const TCardReach &after)
{
    // Gives the locks and the doors that are in before but not in after, each list on its own.
    return {without(before.locks, after.locks), without(before.doors, after.doors)};
}
