/*
 * Extends a guest's stay on the card. Read loads the card and proposes an end, and SetEnd records
 * the operator's pick and puts its card form into the card info. Write checks rights, rewrite
 * rules and the dates before TCard writes.
 */
#include "frontdesk/StayExtension.h"

#include "hotel/StayPeriod.h"
#include "hotel/CardType.h"
#include "hotel/ServiceRights.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"

namespace {

}

TStayExtension::TStayExtension(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                               std::function<QDateTime()> clock)
    : FCard(db, encoder, network), FDb(db), FClock(std::move(clock))
{
}

int TStayExtension::Read()
{
    // These are cleared first so a failed read leaves no end from an earlier card.
    FPicked = {};
    FEnteredEnd = {};
    const int code = FCard.ReadCardInfo();
    const TGuestInfo *card = info();
    if (code == 1 && card && card->EndTime.isValid()) {
        FEnteredEnd = StayPeriod::enteredEnd(card->EndTime);
        SetEnd(ProposedEnd());
    }
    return code;
}

QDateTime TStayExtension::ProposedEnd() const { return StayPeriod::extendedEnd(FEnteredEnd); }

void TStayExtension::SetEnd(const QDateTime &picked)
{
    FPicked = picked;
    // FPicked keeps the entered value while the card gets the cardEnd form; with no card info,
    // only FPicked changes.
    if (TGuestInfo *card = FCard.GuestInfo())
        card->EndTime = StayPeriod::cardEnd(picked);
}

int TStayExtension::Write(QString &refusal)
{
    refusal.clear();
    const TGuestInfo *card = info();
    // No card gives CardNotValid with refusal empty; every refusal below returns 0.
    if (!card)
        return TCard::CardNotValid;
    refusal = RequireServiceRight(FDb, TService::StayExtension);
    if (!refusal.isEmpty())
        return 0;
    refusal = RewriteRefusal(FCard, FDb);
    if (!refusal.isEmpty())
        return 0;
    // A stay extended into the past or before its own start is no stay.
    if (!StayPeriod::endsAfterStart(FClock(), FPicked)
        || !StayPeriod::endsAfterStart(StayPeriod::enteredStart(card->StartTime), FPicked)) {
        refusal = SectionText(TextSection, QStringLiteral("EndTooEarly"),
                              QStringLiteral("The new end must lie after the card's start and after now."));
        return 0;
    }
    const int result = FCard.WriteCardInfo();
    // Only guest cards post their rooms, and only after a successful write.
    if (result == 1 && FCard.BCardType == ctGuest)
        PostCardRooms(FDb, card->Rom);
    return result;
}
