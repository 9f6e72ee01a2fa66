#include "cards/CardClearing.h"

#include "cards/CardRecords.h"
#include "cards/EncoderLibrary.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardTakeBack.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomChanges.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"

namespace {

// A registered card whose card reads this type is left as it is.
constexpr int UntouchedCardType = 20;

void showEncoderResult(const TCardReusePrompts &prompts, int code)
{
    if (prompts.showEncoderResult)
        prompts.showEncoderResult(code);
    else
        ShowEncoderResult(code);
}

bool ask(const std::function<bool(const QString &)> &question, const QString &text)
{
    return question && question(text);
}

// The kind of card a registered card would be overwritten as.
QString registeredKindText(const QSqlDatabase &db, const TLock_Make &card, int registeredType)
{
    const int cardType = card.FlagBit[0];
    if (cardType == ctGuest && registeredType == ctDistrict)
        return VelLang.GetValue(TextPacketCard);
    if (cardType == ctDistrict)
        return VelLang.GetValue(TextDistrictCard);
    if (cardType == ctLoss && card.Room[5] == ltCloseOpenCard)
        return VelLang.GetValue(TextCloseOpenCard);
    return GetCardTypeTitle(registeredType, db);
}

// The one take-back of the card on the encoder (TakeBackCards): the devices
// that knew it are found with what the card itself tells, and their deletes
// are stored with the take-back and handed to the caller in the result's
// reach, to send once it committed.
void takeBack(const QSqlDatabase &db, const TLock_Make &card, const QString &rom, const QDateTime &now,
              TCardClearResult &result)
{
    const TTakeBack taken = TakeBackCards(db, {TTakeBackTarget::OnEncoder(rom)}, now,
                                          [&](const TGuestInfo &row) { return CardScopeOf(row, card); });
    if (taken.roms.isEmpty())
        return;
    result.tookBack = true;
    for (qsizetype i = 0; i < taken.rooms.size() && size_t(i) < result.rooms.size(); ++i)
        result.rooms[size_t(i)] = taken.rooms.at(i);
    result.reach.locks += taken.deletes.locks;
    result.reach.doors += taken.deletes.doors;
    RoomChanges::post(taken.rooms);
}

}

TCardClearResult ClearCardOnEncoder(const QSqlDatabase &db, ICardEncoder &encoder, const TCardReusePrompts &prompts,
                                    const QDateTime &now, TBlankCardErase blank)
{
    TCardClearResult result;
    TLock_Make card;
    result.code = encoder.readCard(card);
    if (result.code != 1) {
        showEncoderResult(prompts, result.code);
        return result;
    }
    result.rom = CardNumber::RomToHex(card.Rom);

    CardLookup cards(db);
    const int registeredType = cards.GetCardType(result.rom);
    if (registeredType != 0 && registeredType != ctGuest && card.FlagBit[0] == UntouchedCardType)
        return result;

    const std::optional<TGuestInfo> registered = cards.LoadCardInfo(result.rom);
    MakeCardRecords records(db);
    if (registered) {
        const auto confirm = [&](const QString &rooms) {
            return ask(prompts.confirmReuse, VelLang.GetValue(TextGuestCardInUse).replace(QStringLiteral("%s"), rooms));
        };
        if (!records.ConfirmValidGuestCard(result.rom, confirm)) {
            result.code = -1;
            result.refused = true;
            return result;
        }
    }

    // Erase first: a card that could not be erased keeps its rows and stays,
    // so it never opens doors unrecorded. A card that reads blank opens
    // nothing (its number may still have rows: recorded, never written).
    if (blank == TBlankCardErase::Erase || !IsBlankCard(card)) {
        const int erased = encoder.clearCard(card.Rom);
        if (erased != 1) {
            showEncoderResult(prompts, erased);
            result.code = erased;
            return result;
        }
    }
    if (registered)
        takeBack(db, card, result.rom, now, result);
    return result;
}

TCardClearResult PrepareCardForWriting(const QSqlDatabase &db, ICardEncoder &encoder, const TLock_Make &lockMake,
                                       const TCardReusePrompts &prompts, const QDateTime &now)
{
    const QString rom = CardNumber::RomToHex(lockMake.Rom);
    const int registeredType = CardLookup(db).GetCardType(rom);
    if (registeredType > 0 && registeredType != ctGuest) {
        const QString text = VelLang.GetValue(TextStillValidCard) + registeredKindText(db, lockMake, registeredType)
                             + VelLang.GetValue(TextOverwriteIt);
        if (!ask(prompts.confirmOverwrite, text)) {
            TCardClearResult refused;
            refused.code = -1;
            refused.refused = true;
            refused.rom = rom;
            return refused;
        }
    }
    TCardClearResult result = ClearCardOnEncoder(db, encoder, prompts, now, TBlankCardErase::Skip);
    // What the number still has: the rows of a card left as it was
    // (registered as another kind, the card reading type 20), or rows
    // recorded meanwhile, so that no network lock keeps a card the records
    // took back.
    if (result.ok())
        takeBack(db, lockMake, result.rom.isEmpty() ? rom : result.rom, now, result);
    return result;
}

TCardReady ReadCardForWriting(const QSqlDatabase &db, ICardEncoder &encoder, TLock_Make &card,
                              const TCardReusePrompts &prompts, const QDateTime &now, TReuseQuestions questions)
{
    TCardReady ready;
    ready.code = encoder.readCard(card);
    if (ready.code != 1)
        return ready;
    // Overwriting directly only leaves the questions out: a card still
    // registered is taken back all the same (stays closed, rows revoked),
    // and the locks and common doors that know it are handed to the caller
    // to delete it, whatever the setting.
    TCardReusePrompts asked = prompts;
    if (questions == TReuseQuestions::UnlessEncodingDirectly && LockSystemInfo.EncodeDirectly == 1)
        asked.confirmReuse = asked.confirmOverwrite = [](const QString &) { return true; };
    const TCardClearResult cleared = PrepareCardForWriting(db, encoder, card, asked, now);
    ready.reach = cleared.reach;
    if (!cleared.ok()) {
        ready.code = cleared.code;
        ready.prepared = false;
        return ready;
    }
    ready.code = encoder.readCard(card);
    return ready;
}
