/*
 * Makes fail-safe cards, which are backup keys of one room. A request is checked first, then the
 * card on the encoder is prepared, then the card is built from what was read, and then its row is
 * recorded and the card written through WriteRecordedCard. The lift and display blocks are written
 * last. Every outcome passes through refuse() or the success notice, so the operator is always
 * told through FPrompts. The time is taken once from the injected clock, so the check, the
 * recorded row and the write all share one moment. Texts that have no language number come from
 * FailSafeTexts::text, which has English fallbacks.
 */
#include "cards/FailSafeCard.h"

#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/RoomPermission.h"
#include "hotel/ServiceRights.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/NoticeSink.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>

using namespace Db::Tables;

namespace {

// The explain text of a fail-safe card's row.
const QString FailSafeExplain = QStringLiteral("OK");

// The caption of every notice this service shows.
QString caption() { return VelLang.GetValue(TextCaption); }

}

namespace FailSafeTexts {

// Reads `key` from the FailSafeCard_Form section and hands SectionText the English fallback for
// that key. A key missing from the table gives an empty fallback, because QHash::value returns a
// default QString.
QString text(const char *key)
{
    // Built once, on the first call, and shared by all later calls.
    static const QHash<QString, QString> fallback{
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The card could not be recorded, so it was not written: %s")},
        {QStringLiteral("RecordKept"),
         QStringLiteral("The card was not written, and its record could not be taken back (%s). Cancel the "
                        "card with \"Read card\" before it is used.")},
        {QStringLiteral("LiftNotWritten"),
         QStringLiteral("The card was made and recorded, but its lift data could not be written: %s")},
        {QStringLiteral("NameNotWritten"),
         QStringLiteral("The card was made and recorded, but the holder's name could not be written on its "
                        "display: %s")},
        {QStringLiteral("NoWorker"),
         QStringLiteral("The network locks could not be told now to forget the card's old rooms.")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

// The network commands go to TFollowedCommands, whose FFollower is used later by the card
// preparation and by progressText.
FailSafeCardService::FailSafeCardService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                         TCardPrompts prompts, std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock))
{
}

int FailSafeCardService::CardCount(int room) const { return CardLookup(FDb).GetFailSafeCardCount(room); }

QString FailSafeCardService::RoomName(int room) const { return RoomLookup(FDb).GetRoomStrById(room); }

bool FailSafeCardService::HasUnreportedCards() const { return CardLookup(FDb).HasNewFailSafeCards(); }

// Takes the newest start time among rows with card type ctFailSafe and card status 0. With no such
// row the scalar is an empty QVariant, the date is invalid, and the clock's time is returned. For
// example, a newest start of 08:00 gives a report start of 09:00.
QDateTime FailSafeCardService::LossReportStart() const
{
    const QVariant newest = Sql::scalar(FDb,
                                        QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ? AND %4 = 0")
                                            .arg(M::starttime, M::table, M::cardtype, M::cardstatus),
                                        {ctFailSafe}, QVariant());
    const QDateTime start = SqlDate::fromSql(newest);
    return start.isValid() ? start.addSecs(3600) : FClock();
}

// Runs the tests in a fixed order, and the first one that fails sets the status: the group's
// right, then the room, then the holder, then the operator's room limit. When all pass, the status
// keeps its default.
TFailSafeResult FailSafeCardService::check(const TFailSafeRequest &request) const
{
    TFailSafeResult result;
    result.error = RequireServiceRight(FDb, TService::FailSafeCards);
    if (!result.error.isEmpty())
        result.status = TFailSafeStatus::NotPermitted;
    else if (request.room <= 0 || !CardLookup(FDb).RoomRecordExists(request.room))
        result.status = TFailSafeStatus::UnknownRoom;
    else if (request.holder.trimmed().isEmpty())
        result.status = TFailSafeStatus::NoHolder;
    else if (const int rooms[] = {request.room}; !CheckOperatorRoomLimit(FDb, rooms))
        result.status = TFailSafeStatus::NotPermitted;
    return result;
}

TFailSafeResult FailSafeCardService::Make(const TFailSafeRequest &request)
{
    const QDateTime now = FClock();
    TFailSafeResult result;
    try {
        // A database error during the check becomes DatabaseFailed, carrying the error's message.
        result = check(request);
    } catch (const DbError &e) {
        result.status = TFailSafeStatus::DatabaseFailed;
        result.error = e.message();
    }
    if (!result.ok())
        return refuse(result);

    // The card on the encoder is taken from whoever holds it only when the
    // operator says so: EncodeDirectly, the card windows' leave to overwrite
    // unasked, does not reach a backup key of a room.
    TLock_Make read;
    // TReuseQuestions::Always makes the operator confirm before a registered card is taken over.
    // The NoWorker text is the notice given when the network locks cannot be told to forget the
    // card's old rooms.
    const TCardPrepared prepared =
        PrepareCardOnEncoder(FDb, FEncoder, read, FPrompts, FFollower,
                             TCardPreparation(FailSafeTexts::text("NoWorker"), caption(), TReuseQuestions::Always),
                             now);
    // Set before the outcome is judged, so the devices already told to forget the old card are
    // reported even when Make stops here.
    result.oldCardDeletes = prepared.deletes;
    if (!TakeCardPrepared(result, prepared,
                          {TFailSafeStatus::Refused, TFailSafeStatus::EncoderFailed, TFailSafeStatus::DatabaseFailed}))
        return refuse(result);
    // A positive type means the card still has a valid row. The type goes into `code` so that
    // refuse() can name the card type in its notice.
    if (prepared.registeredType > 0) {
        result.status = TFailSafeStatus::CardStillRegistered;
        result.code = prepared.registeredType;
        return refuse(result);
    }
    result.rom = CardNumber::RomToHex(read.Rom);

    // `card` is what gets written, and `row` is its copy for the database, with the fail-safe card
    // type in FlagBit[0].
    const TLock_Make card = cardFor(request, read);
    TLock_Make row = card;
    row.FlagBit[0] = ctFailSafe;
    const QString holder = request.holder.trimmed();

    TCardWriteJob job;
    job.maker = TCardMaker::MakeFailSafeCard;
    job.card = card;
    // Both callbacks capture locals by reference, so they hold only while this call of Make runs.
    job.record = [&](const QSqlDatabase &db) {
        RecordMadeCard(db, row, request.room, holder, FailSafeExplain, now);
        return true;
    };
    // The lift and display blocks are extras: a failure there is reported
    // beside the card, which stays made and recorded.
    job.extras = [&] { return writeExtras(request, card); };
    // If the write fails, Make stops with the mapped status, and the room-change post and the
    // success notice are skipped.
    if (!TakeCardWrite(result, WriteRecordedCard(FDb, FEncoder, job, now),
                       {TFailSafeStatus::DatabaseFailed, TFailSafeStatus::DatabaseFailed,
                        TFailSafeStatus::EncoderFailed}))
        return refuse(result);
    RoomChanges::post({request.room});

    // The success text is encoder result 1, followed by any warnings from the extras. Warnings
    // turn the notice's icon into a warning.
    QStringList lines{EncoderResultText(1)};
    lines << result.warnings;
    inform(lines.join(u'\n'), result.warnings.isEmpty() ? NoticeInformation : NoticeWarning);
    return result;
}

// Starts from the card as read and overwrites only the fields a fail-safe card sets. The start and
// end come from StayPeriod's validity bounds.
TLock_Make FailSafeCardService::cardFor(const TFailSafeRequest &request, const TLock_Make &read) const
{
    // The card as read keeps its number, hotel code and the words no
    // fail-safe card sets.
    TLock_Make card = read;
    DateTimeToLockTime(card.StartTime, StayPeriod::validityStart(request.startDate, request.startTime));
    DateTimeToLockTime(card.EndTime, StayPeriod::validityEnd(request.endDate, request.endTime));
    card.FlagBit[0] = ctFailSafe;
    // For example, passage and deadbolt together give PassageBit | DeadboltOverrideBit, and
    // neither gives 0.
    card.FlagBit[1] = quint16((request.passage ? PassageBit : 0) | (request.deadbolt ? DeadboltOverrideBit : 0));
    // enOverride is always the inverse of rOverride.
    card.enOverride = request.override ? 0 : 1;
    card.rOverride = request.override ? 1 : 0;
    card.rPasswordmode = request.passage ? 1 : 0;
    card.rDeadboltoverride = request.deadbolt ? 1 : 0;
    card.GuestCode = QString();
    // Clears every room word, so only the one room remains. With UseRoomID its number is changed
    // in place to the room's ID.
    card.Room.fill(0);
    card.Room[0] = quint16(request.room);
    if (LockSystemInfo.UseRoomID)
        RoomLookup(FDb).RoomNumbersToIDs(std::span<quint16>(card.Room.data(), 1));
    // With the data extension, four common-door words are copied into Room from
    // FirstCommonDoorWord on. They are the operator's entries, or the defaults read fresh from the
    // settings when autoCommonDoors is set.
    if (LockSystemInfo.DataExtension == 1) {
        std::array<quint16, 4> doors = request.commonDoors;
        if (request.autoCommonDoors) {
            ReadDefaultCommonDoors();
            std::copy_n(DefaultCommonDoors.begin(), 4, doors.begin());
        }
        std::copy(doors.begin(), doors.end(), card.Room.begin() + FirstCommonDoorWord);
    }
    return card;
}

// Writes the lift block only when Lift is 1, and always writes the display block with the trimmed
// holder name. Any result other than 1 becomes a warning line; nothing is undone.
QStringList FailSafeCardService::writeExtras(const TFailSafeRequest &request, const TLock_Make &card)
{
    QStringList warnings;
    if (LockSystemInfo.Lift == 1) {
        int building = 0, floor = 0;
        try {
            // On a database error, building and floor stay 0.
            RoomLookup(FDb).GetRoomBuildingFloor(request.room, building, floor);
        } catch (const DbError &) {
            // The block names no building or floor; the card itself is unaffected.
        }
        const int written =
            FEncoder.writeCommonData(GuestLiftBlock(request.room, building, floor, card, request.liftRights));
        if (written != 1)
            warnings << VelFormat(FailSafeTexts::text("LiftNotWritten"), {EncoderResultText(written)});
    }
    TCardBlock display{};
    SetLcdHolderName(display, request.holder.trimmed());
    const int written = FEncoder.writeLcdData(display);
    if (written != 1)
        warnings << VelFormat(FailSafeTexts::text("NameNotWritten"), {EncoderResultText(written)});
    return warnings;
}

// Shows the notice that fits the status and returns the result unchanged. Done and Refused show
// nothing here, since Refused means the operator kept the card as it was.
TFailSafeResult FailSafeCardService::refuse(TFailSafeResult result)
{
    switch (result.status) {
    case TFailSafeStatus::UnknownRoom: inform(VelLang.GetValue(TextRoomNotFound), NoticeWarning); break;
    case TFailSafeStatus::NoHolder: inform(VelLang.GetValue(TextNoHolder), NoticeWarning); break;
    case TFailSafeStatus::NotPermitted:
        // The group's right, or else the room limit.
        inform(result.error.isEmpty() ? VelLang.GetValue(RoomPermissionRefusalText(0)) : result.error, NoticeWarning);
        break;
    case TFailSafeStatus::EncoderFailed:
        // When the row could not be taken back after a failed write, the RecordKept text tells the
        // operator to cancel the card before it is used.
        inform(result.recordKept ? EncoderResultText(result.code) + u'\n'
                                       + VelFormat(FailSafeTexts::text("RecordKept"), {result.error})
                                 : EncoderResultText(result.code),
               NoticeError);
        break;
    case TFailSafeStatus::CardStillRegistered:
        inform(VelLang.GetValue(TextStillValidCard) + GetCardTypeTitle(result.code, FDb)
                   + VelLang.GetValue(TextCancelItFirst),
               NoticeInformation);
        break;
    case TFailSafeStatus::DatabaseFailed:
        // A database failure is also written to the debug log.
        DebugLog.SaveError(QStringLiteral("Fail-safe card: ") + result.error);
        inform(VelFormat(FailSafeTexts::text("DatabaseFailed"), {result.error}), NoticeError);
        break;
    case TFailSafeStatus::Done:
    case TFailSafeStatus::Refused: break;
    }
    return result;
}

void FailSafeCardService::inform(const QString &text, int icon) { FPrompts.tell(text, icon, caption()); }

// Describes the card-delete step of a followed network command. Whether the command was refused is
// looked up in the follower by the notice's ticket.
QString FailSafeCardService::progressText(const TNetworkCommandNotice &notice) const
{
    return CommandProgressText(notice, {{CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                               FFollower.refused(notice.ticket));
}
