/*
 * Prepares the card on the encoder for a service's new card in one shared function.
 * ReadCardForWriting reads the card and takes back any registered one. With network locks on, the
 * devices that knew it are told to forget it. The outcome is then picked from whether preparation
 * went ahead and the encoder's code. A DbError from any of these steps becomes DatabaseFailed with
 * its message instead of leaving the function.
 */
#include "cards/CardWork.h"

#include "hotel/CardLookup.h"
#include "hotel/CardTakeBack.h"
#include "hotel/NetworkCommands.h"
#include "cards/EncoderMessages.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"

void TCardPrompts::tell(const QString &text, int icon, const QString &caption) const
{
    // An empty inform drops the text; this is what makes every notice optional.
    if (inform)
        inform(text, caption, icon);
}

TCardReusePrompts TCardPrompts::reuse(const QString &caption) const
{
    // The encoder-failure callback captures inform and the caption by value, so it stays usable
    // after this TCardPrompts is gone.
    return {confirmReuse, confirmOverwrite, [show = inform, caption](int code) {
                if (show)
                    show(EncoderResultText(code), caption, NoticeError);
            }};
}

TCardPrepared PrepareCardOnEncoder(const QSqlDatabase &db, ICardEncoder &encoder, TLock_Make &card,
                                   const TCardPrompts &prompts, TCommandFollower &follower,
                                   const TCardPreparation &preparation, const QDateTime &now)
{
    TCardPrepared prepared;
    try {
        const TCardReady ready =
            ReadCardForWriting(db, encoder, card, prompts.reuse(preparation.caption), now, preparation.questions);
        prepared.code = ready.code;
        // The locks that knew the card before forget it.
        if (LockSystemInfo.NetWorkLock != 0 && !ready.reach.isEmpty()) {
            prepared.deletes = ready.reach;
            if (!SendTakeBackDeletes(follower, ready.reach) && !preparation.noWorker.isEmpty())
                prompts.tell(preparation.noWorker, NoticeWarning);
        }
        // A refused preparation outranks the code; only a read with code 1 goes on to the type
        // lookup, so registeredType stays 0 on every other outcome.
        if (!ready.prepared)
            prepared.outcome = TCardPrepared::Refused;
        else if (ready.code != 1)
            prepared.outcome = TCardPrepared::EncoderFailed;
        else
            prepared.registeredType = CardLookup(db).GetCardTypeByRom(card.Rom);
    } catch (const DbError &e) {
        prepared.outcome = TCardPrepared::DatabaseFailed;
        prepared.error = e.message();
    }
    return prepared;
}
