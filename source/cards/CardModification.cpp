/*
 * Backs the card modification dialog without widgets. Read loads the card through TCard and fills
 * the building names and, for a floor card, the floors it may carry. The setters write the
 * operator's changes straight into TCard's guest info, and Write checks rights and rewritability
 * before TCard writes the card again. Read must come first: before it, or when the card describes
 * nothing, there is no guest info, the setters do nothing and Write returns CardNotValid.
 */
#include "cards/CardModification.h"

#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardType.h"
#include "hotel/GroupRights.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"

#include <algorithm>

namespace {

}

TCardModification::TCardModification(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                     INetworkCommandListener *listener)
    : FCard(db, encoder, network, listener), FDb(db)
{
}

// Floor and building cards get the daily window and four editable choices, and a building card
// empties its floors; guest, district and fail-safe cards keep the defaults (one choice, not
// editable); every other type empties both.
TModifyPanels TCardModification::PanelsOf(int cardType)
{
    TModifyPanels panels;
    switch (cardType) {
    case ctFloor:
        panels.timeWindow = true;
        panels.floorChoices = 4;
        panels.floorsEditable = true;
        break;
    case ctBuilding:
        panels.timeWindow = true;
        panels.buildingChoices = 4;
        panels.buildingsEditable = true;
        panels.floorsEmptied = true;
        break;
    case ctGuest:
    case ctDistrict:
    case ctFailSafe: break;
    default:
        panels.buildingsEmptied = true;
        panels.floorsEmptied = true;
        break;
    }
    panels.issueTimeShown = cardType == ctTime;
    return panels;
}

bool TCardModification::Writable(int cardType) { return RewriteMaker(cardType).has_value(); }

int TCardModification::Read()
{
    // Cleared before reading, so a failed read leaves no end or floors from the previous card.
    FShownEnd = {};
    FFloors.clear();
    RoomLookup rooms(FDb);
    FBuildingNames = rooms.FillBuildingNames();
    const int code = FCard.ReadCardInfo();
    if (code != 1 || !FCard.GuestInfo())
        return code;
    const TGuestInfo &card = *FCard.GuestInfo();
    if (card.EndTime.isValid())
        FShownEnd = StayPeriod::enteredEnd(card.EndTime);
    if (FCard.BCardType == ctFloor) {
        // Position 0 is the empty choice, so a real floor's position in FloorPosition and
        // SetFloors starts at 1.
        FFloors.append({0, 0, QString()});
        // Floors below ground are offered too; only a floor the card cannot
        // carry (0 is its empty slot) is left out.
        for (const QString &number : rooms.GetBuildingFloorList(card.Building)) {
            const int floor = number.toInt();
            const std::optional<quint16> code = FloorCardCode(floor);
            if (!code)
                continue;
            const QString name = rooms.GetFloorNames(number);
            // A floor with no name is shown by its number.
            FFloors.append({floor, *code, name.isEmpty() ? number : name});
        }
    }
    return code;
}

int TCardModification::FloorPosition(int slot) const
{
    const TGuestInfo *card = info();
    if (!card || slot < 0 || slot >= 4)
        return 0;
    // The card's floors are held as it carries them: codes.
    const int code = card->xFloor[size_t(slot)];
    // Starts at 1, so an unmatched code, the empty slot included, gives position 0.
    for (qsizetype i = 1; i < FFloors.size(); ++i)
        if (FFloors[i].code == code)
            return int(i);
    return 0;
}

void TCardModification::SetEnd(const QDateTime &picked)
{
    if (TGuestInfo *card = FCard.GuestInfo())
        card->EndTime = StayPeriod::cardEnd(picked);
}

void TCardModification::SetWindowEnd(const QTime &end)
{
    if (TGuestInfo *card = FCard.GuestInfo())
        card->timeendtable = end;
}

void TCardModification::SetDistricts(const std::array<int, 4> &districts)
{
    if (TGuestInfo *card = FCard.GuestInfo())
        card->AreaNumber = districts;
}

void TCardModification::SetBuildings(const std::array<QString, 4> &names)
{
    TGuestInfo *card = FCard.GuestInfo();
    if (!card)
        return;
    RoomLookup rooms(FDb);
    for (size_t i = 0; i < 4; ++i) {
        // A name with no building ID, or a negative ID, stores building 0; the name itself is
        // stored as given.
        card->xBuilding.BuildingID[i] = std::max(rooms.GetBuildingID(names[i]).value_or(0), 0);
        card->xBuilding.BuildingName[i] = names[i];
    }
}

void TCardModification::SetFloors(const std::array<int, 4> &positions)
{
    TGuestInfo *card = FCard.GuestInfo();
    if (!card)
        return;
    for (size_t i = 0; i < 4; ++i) {
        const int at = positions[i];
        // Stores the choice's card code, not its floor number; 0 or an out-of-range position
        // stores the empty code 0.
        card->xFloor[i] = at > 0 && at < FFloors.size() ? FFloors[at].code : 0;
    }
}

int TCardModification::Write(QString &refusal)
{
    refusal.clear();
    const TGuestInfo *card = info();
    if (!card)
        return TCard::CardNotValid;
    // The service right is checked before RewriteRefusal; the first non-empty refusal returns 0
    // before anything is written.
    refusal = RequireServiceRight(FDb, TService::CardModification);
    if (!refusal.isEmpty())
        return 0;
    refusal = RewriteRefusal(FCard, FDb);
    if (!refusal.isEmpty())
        return 0;
    const int result = FCard.WriteCardInfo();
    // Only a written guest card has its rooms posted as changed.
    if (result == 1 && FCard.BCardType == ctGuest)
        PostCardRooms(FDb, card->Rom);
    return result;
}

QString TCardModification::ResultText(int result) const { return FCard.ResultText(result); }
