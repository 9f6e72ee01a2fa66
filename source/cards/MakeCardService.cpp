/*
 * Makes one special card (time, check-out, data, master, building, floor, long-open, emergency or
 * loss card). plan checks the right, the holder and the request and builds the card record and the
 * lift block without touching the encoder. Make then prepares the card on the encoder and keeps
 * only its number from what is read. It writes and records the card in one job, with the lift
 * block as an extra step. After that it tells the network locks and may void a lost guest card.
 * The kKinds table holds all that differs per kind, and refuse shows the message for each failed
 * status.
 */
#include "cards/MakeCardService.h"

#include "cards/CardClearing.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/CardTakeBack.h"
#include "hotel/CardStayLocks.h"
#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/GroupRights.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>

using namespace Db::Tables;

namespace {

// What tells the kinds apart; everything else is the one pattern.
struct TKindRow {
    // Which TSpecialCard this row is for.
    TSpecialCard kind;
    // The encoder call that writes this kind of card.
    TCardMaker maker;
    int type;   // card type code of the issued-card row; its service's right makes it
    // When true, a holder that is empty after trimming stops the card.
    bool holderRequired;
    bool reachesLocks;   // told to network locks and common doors (commands 1040, 1049)
};

// kindRow indexes this table by int(kind), so the rows must stay in the enum's order.
const TKindRow kKinds[SpecialCardKinds] = {
    {TSpecialCard::Time, TCardMaker::MakeTimeCard, ctTime, true, false},
    {TSpecialCard::CheckOut, TCardMaker::MakeGuestLeaveCard, ctCheckOut, false, false},
    {TSpecialCard::Data, TCardMaker::MakeDataCard, ctData, true, false},
    {TSpecialCard::Master, TCardMaker::MakeChiefCard, ctMaster, true, true},
    {TSpecialCard::Building, TCardMaker::MakeBuildingCard, ctBuilding, true, true},
    {TSpecialCard::Floor, TCardMaker::MakeFloorCard, ctFloor, true, true},
    {TSpecialCard::LongOpen, TCardMaker::MakeLongOpenCard, ctLongOpen, true, true},
    {TSpecialCard::Emergency, TCardMaker::MakeEmergentCard, ctEmergency, true, true},
    {TSpecialCard::Loss, TCardMaker::MakeLostCard, ctLoss, true, false},
};

// A value outside the table is clamped to the first or last row; with 9 kinds, a value of 12 gives
// the Loss row.
const TKindRow &kindRow(TSpecialCard kind) { return kKinds[std::clamp(int(kind), 0, SpecialCardKinds - 1)]; }

// Copies the first words of a lock time into the block from word first on. For example, first 16
// with 5 words puts year, month, day, hour and minute into words 16-20 and drops the seconds.
void putLockTime(TCardBlock &block, int first, const TLockTime &time, int words)
{
    for (int i = 0; i < words; ++i)
        block[size_t(first + i)] = time[size_t(i)];
}

}

namespace SpecialCardTexts {

// Looks the key up in this section of the language texts, with the built-in English text as the
// fallback. The %s marks are filled by VelFormat where the text is used.
QString text(const char *key)
{
    static const QHash<QString, QString> fallback{
        {QStringLiteral("NotPermitted"), QStringLiteral("Your permission group may not make this card.")},
        {QStringLiteral("NoGroup"),
         QStringLiteral("Your permission group no longer exists, so no card can be made. Log on again.")},
        {QStringLiteral("BadCardNumber"), QStringLiteral("The card number must be 8 hexadecimal digits.")},
        {QStringLiteral("NoBuilding"), QStringLiteral("Please choose the building of the floors.")},
        {QStringLiteral("BadLossType"),
         QStringLiteral("Cards of this type cannot be reported lost by their type: a loss-report card voids by type "
                        "only the card types from the emergency card (3) to the check-out card (15).")},
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The card could not be recorded, so it was not written: %s")},
        {QStringLiteral("RecordKept"),
         QStringLiteral("The card was not written, and its record could not be taken back (%s). Cancel the "
                        "card with \"Card operation\" before it is used.")},
        {QStringLiteral("LiftNotWritten"),
         QStringLiteral("The card was made and recorded, but its lift data could not be written: %s")},
        {QStringLiteral("NoWorker"),
         QStringLiteral("The network locks could not be told now; make the card again once the lock server "
                        "is reachable.")},
        {QStringLiteral("LostGuestCardInUse"),
         QStringLiteral("The lost card %s is a valid guest card of room %s. Revoke it and delete it from its "
                        "locks?")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

// Everything decided before the card on the encoder is touched.
struct MakeCardService::Plan {
    // Points into kKinds; plan sets it before any check can fail.
    const TKindRow *kind = nullptr;
    // Make copies only Rom and Pass from the card read on the encoder into this record.
    TLock_Make card;   // the fields written (the number comes from the encoder)
    QDateTime start, end;
    QString holder, explain;
    TCardScope scope;    // what the card reaches
    // Words 16-26 hold the times and the card type, and words 32-43 hold the lift rights.
    TCardBlock lift{};   // the lift block, when lifts are in use
    // Stays false for loss, check-out and data cards, because plan returns before setting it.
    bool writesLift = false;
    // The loss card's FlagBit[0] on the card, and District[0] of its issued-card row.
    int lossTarget = 0;
    // Set only for a loss report by card number; voidLostCard does nothing when it is empty.
    QString lostRom;   // loss card by card number
};

MakeCardService::MakeCardService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                 TSpecialCardPrompts prompts, std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock))
{
}

MakeCardService::~MakeCardService() = default;

TService MakeCardService::ServiceOf(TSpecialCard kind) { return *ServiceOfCardType(kindRow(kind).type); }

Db::Name MakeCardService::RightOf(TSpecialCard kind) { return ServiceRightOf(ServiceOf(kind)).column; }

// nullopt when no rights can be loaded for the logged-on group.
std::optional<bool> MakeCardService::MayMake(TSpecialCard kind) const
{
    const std::optional<TGroupRights> rights = TGroupRights::load(FDb, LockSystemInfo.GroupID);
    if (!rights)
        return std::nullopt;
    return rights->allows(RightOf(kind));
}

bool MakeCardService::OffersStandaloneLockOptions() const
{
    // True when at least one room has lock type 0.
    return NetworkLockLists(FDb).GetRoomCountByLockType(0) >= 1;
}

// Stops at the first failed check with its status in the result; an ok result means plan is
// complete. No encoder or database write happens here.
TSpecialCardResult MakeCardService::plan(const TSpecialCardRequest &request, Plan &plan) const
{
    TSpecialCardResult result;
    const TKindRow &kind = kindRow(request.kind);
    // Resets every field, so nothing from an earlier plan reaches this card.
    plan = Plan{};
    plan.kind = &kind;

    result.error = RequireServiceRight(FDb, ServiceOf(request.kind));
    if (!result.error.isEmpty()) {
        result.status = TSpecialCardStatus::NotPermitted;
        return result;
    }
    // Trimmed and cut to HolderWidth before the check, so a holder of spaces alone counts as
    // missing.
    plan.holder = request.holder.trimmed().left(HolderWidth);
    if (kind.holderRequired && plan.holder.isEmpty()) {
        result.status = TSpecialCardStatus::NoHolder;
        return result;
    }

    TLock_Make &card = plan.card;
    // applyLoss sets the card's enOverride to 0 and the row's rOverride to 1; without it the
    // values are 1 and 0.
    card.enOverride = request.applyLoss ? 0 : 1;
    card.rOverride = request.applyLoss ? 1 : 0;
    // A loss card's value here is replaced by its target further down.
    card.FlagBit[0] = quint16(kind.type);
    if (request.kind == TSpecialCard::Time) {
        // The clock the locks are set to, seconds included; no end.
        if (request.clockTime.isValid() && FClock().secsTo(request.clockTime) > ClockAheadMinutes * 60) {
            result.status = TSpecialCardStatus::ClockTooFarAhead;
            return result;
        }
        // An invalid clock time leaves StartTime all zeros.
        plan.start = request.clockTime;
        DateTimeToLockTime(card.StartTime, plan.start);
        plan.writesLift = LockSystemInfo.Lift == 1;
        // Time card lift block: words 16-21 hold the full clock time with seconds, word 26 holds
        // the type, and there is no end time and no lift rights.
        putLockTime(plan.lift, 16, card.StartTime, 6);
        plan.lift[26] = ctTime;
        return result;
    }

    // The seconds of the requested times are dropped before StayPeriod builds the validity span.
    plan.start =
        StayPeriod::validityStart(request.startDate, QTime(request.startTime.hour(), request.startTime.minute()));
    plan.end = StayPeriod::validityEnd(request.endDate, QTime(request.endTime.hour(), request.endTime.minute()));
    DateTimeToLockTime(card.StartTime, plan.start);
    DateTimeToLockTime(card.EndTime, plan.end);
    // The scope gives GetCardReach the card type and span after the card is recorded.
    plan.scope.type = kind.type;
    plan.scope.start = plan.start;
    plan.scope.end = plan.end;

    if (request.kind == TSpecialCard::Loss) {
        switch (request.lossReport) {
        case TLossReport::ByCardType:
            if (!IsLossTargetType(request.lossCardType)) {
                result.status = TSpecialCardStatus::BadLossType;
                return result;
            }
            plan.lossTarget = request.lossCardType;
            // The mark by which the fail-safe window knows its cards were reported lost.
            if (plan.lossTarget == ctFailSafe)
                plan.explain = FailSafeLossExplain;
            break;
        case TLossReport::ByCardNumber: {
            quint16 words[4]{};
            const QString number = request.lossCardNumber.trimmed();
            // The number must be exactly 8 characters that parse as hex; its four bytes go into
            // Room words 0-3.
            if (number.size() != 8 || !CardNumber::HexToRom(number, words)) {
                result.status = TSpecialCardStatus::BadCardNumber;
                return result;
            }
            plan.lostRom = CardNumber::normalized(number);
            plan.lossTarget = ltOneCard;
            std::copy_n(words, 4, card.Room.begin());
            // Room[4] is 0 when the lost card is reported voided and 1 when not.
            card.Room[4] = request.lossVoided ? 0 : 1;
            break;
        }
        case TLossReport::CloseOpen: plan.lossTarget = ltCloseOpenCard; break;
        }
        // The card carries the loss target in place of its own type; Make puts ctLoss back in the
        // row.
        card.FlagBit[0] = quint16(plan.lossTarget);
        // A loss card returns here, so it never gets a lift block.
        return result;
    }
    if (!kind.reachesLocks)
        return result;   // check-out and data cards

    // Only building and floor cards carry option bits and a daily window; all other cards that
    // reach locks always override a deadbolt.
    const bool scoped = request.kind == TSpecialCard::Building || request.kind == TSpecialCard::Floor;
    if (scoped) {
        // Passage and deadbolt together give 2 | 4 = 6.
        card.FlagBit[1] = quint16((request.passage ? PassageBit : 0) | (request.deadbolt ? DeadboltOverrideBit : 0));
        card.TimeWindow = {quint16(request.windowStart.hour()), quint16(request.windowStart.minute()),
                           quint16(request.windowEnd.hour()), quint16(request.windowEnd.minute()), 0};
        card.rPasswordmode = request.passage ? 1 : 0;
        card.rDeadboltoverride = request.deadbolt ? 1 : 0;
    } else {
        card.rDeadboltoverride = 1;   // cards for every door open a deadbolted one
    }
    plan.scope.deadbolt = card.rDeadboltoverride != 0;
    if (request.kind == TSpecialCard::Building) {
        for (size_t i = 0; i < 4; ++i)
            card.Floor[i] = plan.scope.numbers[i] = quint16(std::max(request.buildings[i], 0));
        plan.explain = ScopeExplain(ctBuilding, request.buildings, TScopeExplain::Made);
    }
    if (request.kind == TSpecialCard::Floor) {
        // The floor card's building must be above 0 and have a name in the database; otherwise the
        // card is refused.
        if (request.floorBuilding <= 0 || RoomLookup(FDb).GetBuildingName(request.floorBuilding).isEmpty()) {
            result.status = TSpecialCardStatus::NoBuilding;
            return result;
        }
        card.Building = qint16(request.floorBuilding);
        plan.scope.building = request.floorBuilding;
        // Floors below ground go on the card as their codes.
        for (size_t i = 0; i < 4; ++i)
            card.Floor[i] = plan.scope.numbers[i] = FloorCardCode(request.floors[i]).value_or(0);
        plan.explain = ScopeExplain(ctFloor, request.floors, TScopeExplain::Made);
    }
    if (LockSystemInfo.DataExtension == 1)
        std::copy(request.commonDoors.begin(), request.commonDoors.end(), card.Room.begin() + FirstCommonDoorWord);

    plan.writesLift = LockSystemInfo.Lift == 1;
    if (request.kind == TSpecialCard::Master) {
        plan.lift[1] = 0;
        plan.lift[2] = plan.lift[3] = plan.lift[4] = 1;
    }
    // Start in words 16-20 and end in words 21-25, both without seconds; word 26 is the card type.
    putLockTime(plan.lift, 16, card.StartTime, 5);
    putLockTime(plan.lift, 21, card.EndTime, 5);
    plan.lift[26] = quint16(kind.type);
    SetLiftRights(plan.lift, request.liftRights);
    return result;
}

TSpecialCardResult MakeCardService::Make(const TSpecialCardRequest &request)
{
    // now is read once, so the preparation, the record and any revocation share one time.
    const QDateTime now = FClock();
    Plan planned;
    TSpecialCardResult result;
    // A database error while planning becomes a DatabaseFailed refusal, shown by refuse.
    try {
        result = plan(request, planned);
    } catch (const DbError &e) {
        result.status = TSpecialCardStatus::DatabaseFailed;
        result.error = e.message();
    }
    if (!result.ok())
        return refuse(result);

    TLock_Make card;
    const TCardPrepared prepared = PrepareCardOnEncoder(FDb, FEncoder, card, FPrompts, FFollower,
                                                        TCardPreparation(SpecialCardTexts::text("NoWorker")), now);
    if (!TakeCardPrepared(result, prepared,
                          {TSpecialCardStatus::Refused, TSpecialCardStatus::EncoderFailed,
                           TSpecialCardStatus::DatabaseFailed}))
        return refuse(result);

    // The card keeps only its number; the rest is the plan's.
    TLock_Make written = planned.card;
    // Only the card number and the hotel code words are kept from what the encoder read.
    written.Rom = card.Rom;
    written.Pass = card.Pass;
    result.rom = CardNumber::RomToHex(written.Rom);

    // The issued-card row names the card's own kind; a loss card keeps
    // its target beside it.
    TLock_Make row = written;
    // Needed because a loss plan put the target in FlagBit[0].
    row.FlagBit[0] = quint16(planned.kind->type);
    if (planned.kind->type == ctLoss)
        row.District[0] = quint16(planned.lossTarget);

    TCardWriteJob job;
    job.maker = planned.kind->maker;
    job.card = written;
    // The lambdas refer to row, planned and now by reference; they stay valid only until Make
    // returns.
    job.record = [&](const QSqlDatabase &db) {
        RecordMadeCard(db, row, 0, planned.holder, planned.explain, now);
        return true;
    };
    if (planned.writesLift)
        job.extras = [&] { return writeLift(planned); };
    // A card not written is never recorded as made; a loss card's target is left alone.
    if (!TakeCardWrite(result, WriteRecordedCard(FDb, FEncoder, job, now),
                       {TSpecialCardStatus::DatabaseFailed, TSpecialCardStatus::DatabaseFailed,
                        TSpecialCardStatus::EncoderFailed}))
        return refuse(result);

    // The card is already written and recorded here, so a database error while telling locks or
    // voiding becomes a warning.
    try {
        tellLocks(planned, result);
        voidLostCard(planned, result, now);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Special card %1: network locks not told: %2").arg(result.rom, e.message()));
        result.warnings << e.message();
    }
    // The success text comes first, followed by any warnings; any warning turns the notice into a
    // warning.
    QStringList lines{EncoderResultText(1)};
    lines << result.warnings;
    FPrompts.tell(lines.join(u'\n'), result.warnings.isEmpty() ? NoticeInformation : NoticeWarning);
    return result;
}

void MakeCardService::tellLocks(const Plan &plan, TSpecialCardResult &result)
{
    // Nothing is told when network locks are not in use.
    if (LockSystemInfo.NetWorkLock == 0)
        return;
    // A time card sends each lock that the card reaches a command to set its date and time.
    if (plan.kind->type == ctTime) {
        result.told.locks = NetworkLockLists(FDb).GetAllLocksForCard(result.rom);
        if (!result.told.locks.isEmpty())
            send(CmdAdjustDateTime, result.told.locks);
        return;
    }
    if (!plan.kind->reachesLocks)
        return;
    // After recording: the common doors are those of the card's own row.
    result.told = GetCardReach(FDb, result.rom, plan.scope);
    if (!result.told.locks.isEmpty())
        send(CmdAdderUser, result.told.locks);
    if (!result.told.doors.isEmpty())
        send(CmdAddCommonDoor, result.told.doors);
}

// Acts only for a loss report by card number, with network locks in use, when the lost card is
// known, reaches something and the user confirms.
void MakeCardService::voidLostCard(const Plan &plan, TSpecialCardResult &result, const QDateTime &now)
{
    if (LockSystemInfo.NetWorkLock == 0 || plan.lostRom.isEmpty())
        return;
    const std::optional<TGuestInfo> lost = CardLookup(FDb).LoadCardInfo(plan.lostRom);
    if (!lost)
        return;
    const TCardReach reach = GetCardReach(FDb, plan.lostRom, CardScopeOfRow(*lost));
    if (reach.isEmpty())
        return;
    MakeCardRecords records(FDb);
    // The question is about the lost card, not the loss card lying on the
    // encoder: it names the lost card by its number.
    const bool confirmed = records.ConfirmValidGuestCard(plan.lostRom, [&](const QString &rooms) {
        // With no confirmLostCard prompt set, the answer counts as no and nothing is revoked.
        return FPrompts.confirmLostCard
               && FPrompts.confirmLostCard(
                   VelFormat(SpecialCardTexts::text("LostGuestCardInUse"), {plan.lostRom, rooms}));
    });
    if (!confirmed)
        return;
    const std::array<int, 8> rooms = CardLookup(FDb).GetCardRooms(plan.lostRom);
    // Revoked with the deletes its devices are owed, in one write: a kill
    // before they are sent leaves them waiting.
    RunCardStayWrite(FDb, [&] {
        CardStayLocks locks(FDb);
        locks.lockCard(plan.lostRom);
        records.RevokeCardRecord(plan.lostRom, now);
        result.lostCardDeletes = StoreTakeBackDeletes(FDb, reach);
        locks.moveChangeFlag();
        return true;
    });
    if (!SendTakeBackDeletes(FFollower, result.lostCardDeletes))
        FPrompts.tell(SpecialCardTexts::text("NoWorker"), NoticeWarning);
    // Each of the lost card's room numbers is posted as a room change.
    RoomChanges::post(QList<int>(rooms.begin(), rooms.end()));
}

QStringList MakeCardService::writeLift(const Plan &plan)
{
    // The encoder returns 1 for success; any other code becomes one warning line with its text.
    const int written = FEncoder.writeCommonData(plan.lift);
    if (written == 1)
        return {};
    return {VelFormat(SpecialCardTexts::text("LiftNotWritten"), {EncoderResultText(written)})};
}

bool MakeCardService::send(int command, const TTCPIPLockInfos &devices)
{
    // A failed send also shows the NoWorker warning, once for each failed send.
    if (FFollower.send(command, devices))
        return true;
    FPrompts.tell(SpecialCardTexts::text("NoWorker"), NoticeWarning);
    return false;
}

// Shows the message for the status and returns the result unchanged; Done and Refused show
// nothing.
TSpecialCardResult MakeCardService::refuse(TSpecialCardResult result)
{
    switch (result.status) {
    case TSpecialCardStatus::NotPermitted: FPrompts.tell(result.error, NoticeWarning); break;
    case TSpecialCardStatus::NoHolder: FPrompts.tell(VelLang.GetValue(TextNoHolder), NoticeWarning); break;
    case TSpecialCardStatus::ClockTooFarAhead:
        FPrompts.tell(VelLang.GetValue(TextClockTooFarAhead), NoticeWarning);
        break;
    case TSpecialCardStatus::BadCardNumber:
        FPrompts.tell(SpecialCardTexts::text("BadCardNumber"), NoticeWarning);
        break;
    case TSpecialCardStatus::NoBuilding: FPrompts.tell(SpecialCardTexts::text("NoBuilding"), NoticeWarning); break;
    case TSpecialCardStatus::BadLossType: FPrompts.tell(SpecialCardTexts::text("BadLossType"), NoticeWarning); break;
    case TSpecialCardStatus::EncoderFailed:
        // When the record could not be taken back, the user is also told to cancel the card by
        // hand.
        FPrompts.tell(result.recordKept ? EncoderResultText(result.code) + u'\n'
                                              + VelFormat(SpecialCardTexts::text("RecordKept"), {result.error})
                                        : EncoderResultText(result.code),
                      NoticeError);
        break;
    case TSpecialCardStatus::DatabaseFailed:
        DebugLog.SaveError(QStringLiteral("Special card: ") + result.error);
        FPrompts.tell(VelFormat(SpecialCardTexts::text("DatabaseFailed"), {result.error}), NoticeError);
        break;
    case TSpecialCardStatus::Done:
    case TSpecialCardStatus::Refused: break;
    }
    return result;
}

QString MakeCardService::progressText(const TNetworkCommandNotice &notice) const
{
    // Maps the card add, card delete and clock steps of a network command to their progress texts;
    // only the add step has a final done text.
    return CommandProgressText(notice,
                               {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, VelLang.GetValue(TextDone)},
                                {CommandNotice::CardDeleteStep, TextDeletingCard, TextCardDeleted, QString()},
                                {CommandNotice::ClockStep, TextConnecting, TextSucceeded, QString()}},
                               FFollower.refused(notice.ticket));
}
