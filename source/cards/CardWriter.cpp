/*
 * Implements the single card-writing sequence. The rows are recorded in a stay write first, and
 * only then is the encoder used. A failed encode takes the rows back. The extras run only after a
 * successful write.
 */
#include "cards/CardWriter.h"

#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/MakeCardRecord.h"
#include "core/DebugLog.h"
#include "core/DbError.h"

TCardWriteResult WriteRecordedCard(const QSqlDatabase &db, ICardEncoder &encoder, TCardWriteJob &job,
                                   const QDateTime &now)
{
    TCardWriteResult result;
    const QString rom = CardNumber::RomToHex(job.card.Rom);
    try {
        // A record step returning false gives Refused before the encoder is touched, so nothing is
        // written anywhere.
        if (!RunCardStayWrite(db, [&] { return job.record(db); })) {
            result.status = TCardWriteResult::Refused;
            return result;
        }
    } catch (const DbError &e) {
        result.status = TCardWriteResult::RecordFailed;
        result.error = e.message();
        DebugLog.SaveError(QStringLiteral("Card %1 not recorded, so not written: %2").arg(rom, result.error));
        return result;
    }

    // job.encode, when set, replaces the maker call; only a result of 1 counts as written.
    result.code = job.encode ? job.encode() : encoder.make(job.maker, job.card);
    if (result.code != 1) {
        result.status = TCardWriteResult::WriteFailed;
        try {
            // A job's own takeBack runs in its own stay write; without one, every row of the card
            // number is taken back as of now.
            if (job.takeBack)
                RunCardStayWrite(db, [&] {
                    job.takeBack(db);
                    return true;
                });
            else
                MakeCardRecords(db).TakeBackCard(rom, now);
        } catch (const DbError &e) {
            // The card is blank and recorded: the card query or check-out clears it.
            result.error = e.message();
            DebugLog.SaveError(QStringLiteral("Card %1 not written (%2) and its rows not taken back: %3")
                                   .arg(rom)
                                   .arg(result.code)
                                   .arg(result.error));
        }
        return result;
    }
    // The status stays Written whatever the extras report; their failures only become warnings.
    if (job.extras)
        result.warnings = job.extras();
    return result;
}
