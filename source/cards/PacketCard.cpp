/*
 * Makes packet cards: one card that opens a packet's list of rooms, either as a staff (district)
 * card with a daily window or as a guest card. Make runs check, lists the cards an Override would
 * cancel, prepares the card on the encoder, builds the lock image with cardOf, then records the
 * rows and writes the card through WriteRecordedCard. writeExtras adds the lift and display
 * blocks, and tellLocks hands the card to the network locks. Every path out of Make except
 * Cancelled goes through finish, which logs database failures and shows ResultText through the
 * prompts.
 */
#include "cards/PacketCard.h"

#include "cards/CardClearing.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"

#include <QHash>
#include <QSqlQuery>

using namespace Db::Tables;

namespace {

// Card types from ctEmergency to ctMaster inclusive count as cancelled by an Override card. The
// test relies on the numeric order of those constants.
bool cancelledByOverride(int type) { return type >= ctEmergency && type <= ctMaster; }

}

namespace PacketCardTexts {

QString text(const char *key)
{
    // Used when the language section lacks the key. An unknown key gets an empty fallback.
    static const QHash<QString, QString> fallback{
        {QStringLiteral("NoRooms"), QStringLiteral("The packet has no rooms.")},
        {QStringLiteral("NoPacketType"),
         QStringLiteral("The packet is neither a staff packet nor a guest packet, so no card can be made of it: "
                        "choose its kind with \"Modify packet\".")},
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The card could not be recorded, so it was not written: %s")},
        {QStringLiteral("RecordKept"),
         QStringLiteral("The card was not written, and its record could not be taken back (%s). Cancel the card "
                        "with \"Card operation\" before it is used.")},
        {QStringLiteral("LiftNotWritten"),
         QStringLiteral("The card was made and recorded, but its lift data could not be written: %s")},
        {QStringLiteral("NameNotWritten"),
         QStringLiteral("The card was made and recorded, but the holder's name could not be written: %s")},
        {QStringLiteral("NoWorker"),
         QStringLiteral("The network locks could not be told now; make the card again once the lock server is "
                        "reachable.")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

PacketCardService::PacketCardService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                     TPacketCardPrompts prompts, std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock))
{
}

QList<TAffectedCard> PacketCardService::AffectedCards(const QList<int> &rooms) const
{
    // Only valid rows (cardstatus 0) are scanned, in ID order, so each card is listed where its
    // first matching row appears.
    QSqlQuery q = Sql::run(FDb, QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = 0 ORDER BY %7")
                                    .arg(M::rom, M::cardtype, M::district, M::holder, M::table, M::cardstatus, M::ID));
    CardLookup cards(FDb);
    QList<TAffectedCard> affected;
    QStringList seen;
    while (q.next()) {
        const QString rom = q.value(0).toString();
        const int type = Sql::toInt(q.value(1));
        // A district card has one row per room. Once a card number is listed, its later rows are
        // skipped.
        if (seen.contains(rom))
            continue;
        bool hit = false;
        // A district card counts when any of its rows with the same card number and district names
        // one of the rooms. This runs one extra query per such row. Any other type counts by its
        // type alone.
        if (type == ctDistrict) {
            // A packet card with one of these rooms among its own.
            QSqlQuery own = Sql::run(FDb,
                                     QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ?")
                                         .arg(M::room, M::table, M::rom, M::district),
                                     {rom, q.value(2)});
            while (!hit && own.next())
                hit = rooms.contains(Sql::toInt(own.value(0)));
        } else {
            hit = cancelledByOverride(type);
        }
        if (!hit)
            continue;
        seen << rom;
        const QString holder = q.value(3).toString();
        // The kind shown is the packet type name for a district card and the card type title
        // otherwise. An empty holder shows the unauthorized-holder text.
        affected.append({rom, type == ctDistrict ? cards.GetPacketTypeName(rom, 0, true) : GetCardTypeTitle(type, FDb),
                         holder.isEmpty() ? CardLookup::UnauthorizedHolder() : holder});
    }
    return affected;
}

TPacketCardResult PacketCardService::check(const TPacketCardRequest &request) const
{
    TPacketCardResult result;
    // The checks run in a fixed order and the first failure wins. An operator without the right
    // who also left the holder empty gets only NotPermitted.
    result.error = RequireServiceRight(FDb, TService::PacketCards);
    if (!result.error.isEmpty())
        result.status = TPacketCardStatus::NotPermitted;
    else if (request.holder.trimmed().isEmpty())
        result.status = TPacketCardStatus::NoHolder;
    else if (request.rooms.isEmpty())
        result.status = TPacketCardStatus::NoRooms;
    else if (request.rooms.size() > PacketCardRooms)
        result.status = TPacketCardStatus::TooManyRooms;
    else if (!PacketKindMakesCards(request.packetType))
        result.status = TPacketCardStatus::NoPacketType;
    return result;
}

TLock_Make PacketCardService::cardOf(const TPacketCardRequest &request) const
{
    TLock_Make card;
    // Seconds are dropped before the stay-period helpers add their tolerance, so 14:30:45 is taken
    // as 14:30.
    const QDateTime start =
        StayPeriod::validityStart(request.startDate, QTime(request.startTime.hour(), request.startTime.minute()));
    const QDateTime end =
        StayPeriod::validityEnd(request.endDate, QTime(request.endTime.hour(), request.endTime.minute()));
    DateTimeToLockTime(card.StartTime, start);
    DateTimeToLockTime(card.EndTime, end);
    // The override and deadbolt choices are carried twice: as the flag bits in FlagBit[1] and as
    // the r* fields.
    card.enOverride = request.override ? 0 : 1;
    card.FlagBit[1] = quint16((request.passage ? PassageBit : 0) | (request.deadbolt ? DeadboltOverrideBit : 0));
    card.rOverride = request.override ? 1 : 0;
    card.rPasswordmode = request.passage ? 1 : 0;
    card.rDeadboltoverride = request.deadbolt ? 1 : 0;
    // The rooms go in order from PacketRoomsFrom. check's cap of PacketCardRooms bounds these
    // indexes.
    for (qsizetype i = 0; i < request.rooms.size(); ++i)
        card.Room[size_t(PacketRoomsFrom + i)] = quint16(request.rooms[i]);
    if (LockSystemInfo.DataExtension == 1)
        std::copy(request.commonDoors.begin(), request.commonDoors.end(), card.Room.begin() + FirstCommonDoorWord);
    // check lets only kinds 1 and 2 through, so the else branch is the guest packet, which gets no
    // daily window.
    if (request.packetType == 1) {
        card.FlagBit[0] = ctDistrict;
        card.TimeWindow = {quint16(request.windowStart.hour()), quint16(request.windowStart.minute()),
                           quint16(request.windowEnd.hour()), quint16(request.windowEnd.minute()), 0};
    } else {
        card.FlagBit[0] = ctGuest;
    }
    return card;
}

TPacketCardResult PacketCardService::Make(const TPacketCardRequest &request)
{
    // The time is read once, so the rows, the records and the card preparation share one
    // timestamp.
    const QDateTime now = FClock();
    TPacketCardResult result = check(request);
    if (!result.ok())
        return finish(result);
    // The 50-character cut applies to the recorded holder only. writeExtras puts the full trimmed
    // name on the display block.
    const QString holder = request.holder.trimmed().left(HolderWidth);

    if (request.override) {
        QList<TAffectedCard> affected;
        try {
            affected = AffectedCards(request.rooms);
        } catch (const DbError &e) {
            result.status = TPacketCardStatus::DatabaseFailed;
            result.error = e.message();
            return finish(result);
        }
        // With no affected cards there is no prompt. An empty confirmAffected counts as Cancel.
        // Cancelled returns without finish, so nothing is shown.
        if (!affected.isEmpty() && !(FPrompts.confirmAffected && FPrompts.confirmAffected(affected))) {
            result.status = TPacketCardStatus::Cancelled;
            return result;
        }
    }

    TLock_Make onEncoder;
    const TCardPrepared prepared = PrepareCardOnEncoder(FDb, FEncoder, onEncoder, FPrompts, FFollower,
                                                        TCardPreparation(PacketCardTexts::text("NoWorker")), now);
    if (!TakeCardPrepared(result, prepared,
                          {TPacketCardStatus::Refused, TPacketCardStatus::EncoderFailed,
                           TPacketCardStatus::DatabaseFailed}))
        return finish(result);
    // A packet card goes only on a card no valid row holds any longer.
    if (prepared.registeredType > 0) {
        result.status = TPacketCardStatus::CardStillRegistered;
        result.code = prepared.registeredType;
        result.error = GetCardTypeTitle(prepared.registeredType, FDb);
        return finish(result);
    }

    TLock_Make card = cardOf(request);
    // The card number and password come from the card read, so the written card keeps its
    // identity.
    card.Rom = onEncoder.Rom;
    card.Pass = onEncoder.Pass;
    result.rom = CardNumber::RomToHex(card.Rom);

    // The valid row: a district card with the packet number, the daily
    // window the card carries (a guest packet card carries none).
    TLock_Make rowCard = card;
    rowCard.FlagBit[0] = ctDistrict;
    rowCard.Room[0] = quint16(request.packetId);
    TMakeCardRow row = MakeCardRowFromLockMake(rowCard, 0, holder, QString::number(request.packetId));
    row.District = request.packetId;
    if (request.packetType != 1) {
        row.TimeBegin.reset();
        row.TimeEnd.reset();
    }

    TCardWriteJob job;
    job.maker = request.packetType == 1 ? TCardMaker::MakeCleanDistrictCard : TCardMaker::MakeGuestCard;
    job.card = card;
    // Called at once within WriteRecordedCard, while the captured locals still live. It records
    // the valid row, then the per-room packet records.
    job.record = [&](const QSqlDatabase &db) {
        MakeCardRecords(db).RecordCard(row, now);
        SavePacketCardRecords(db, card, holder, request.packetId, now);
        return true;
    };
    job.extras = [&] { return writeExtras(request, card); };
    if (!TakeCardWrite(result, WriteRecordedCard(FDb, FEncoder, job, now),
                       {TPacketCardStatus::DatabaseFailed, TPacketCardStatus::DatabaseFailed,
                        TPacketCardStatus::EncoderFailed}))
        return finish(result);
    // The card is already written and recorded here, so a database failure while telling the locks
    // only adds a warning.
    try {
        tellLocks(result.rom, card, result);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Packet card %1: network locks not told: %2").arg(result.rom, e.message()));
        result.warnings << e.message();
    }
    return finish(result);
}

QStringList PacketCardService::writeExtras(const TPacketCardRequest &request, const TLock_Make &card)
{
    QStringList warnings;
    if (LockSystemInfo.Lift == 1) {
        int building = 0, floor = 0;
        // This uses the chosen lift room, or else the first room; check makes sure a first room
        // exists. If the lookup fails, building and floor stay 0.
        const int room = request.liftRoom > 0 ? request.liftRoom : request.rooms.value(0);
        try {
            RoomLookup(FDb).GetRoomBuildingFloor(room, building, floor);
        } catch (const DbError &) {
            // The lift rights go on the card all the same.
        }
        const int written = FEncoder.writeCommonData(GuestLiftBlock(room, building, floor, card, request.lift));
        // Any encoder result other than 1 becomes a warning with the encoder's text; the card
        // itself stands.
        if (written != 1)
            warnings << VelFormat(PacketCardTexts::text("LiftNotWritten"), {EncoderResultText(written)});
    }
    const QString holder = request.holder.trimmed();
    if (!holder.isEmpty()) {
        TCardBlock block{};
        SetLcdHolderName(block, holder);
        const int written = FEncoder.writeLcdData(block);
        if (written != 1)
            warnings << VelFormat(PacketCardTexts::text("NameNotWritten"), {EncoderResultText(written)});
    }
    return warnings;
}

void PacketCardService::tellLocks(const QString &rom, const TLock_Make &card, TPacketCardResult &result)
{
    // With network locks off, result.told stays empty.
    if (LockSystemInfo.NetWorkLock == 0)
        return;
    // The reach is computed as a district card for both packet kinds, from the validity already
    // encoded on the card.
    TCardScope scope;
    scope.type = ctDistrict;
    scope.start = LockTimeToDateTime(card.StartTime);
    scope.end = LockTimeToDateTime(card.EndTime);
    scope.deadbolt = card.rDeadboltoverride != 0;
    result.told = GetCardReach(FDb, rom, scope);
    bool sent = true;
    if (!result.told.locks.isEmpty())
        sent = FFollower.send(CmdAdderUser, result.told.locks);
    if (!result.told.doors.isEmpty())
        sent = FFollower.send(CmdAddCommonDoor, result.told.doors) && sent;
    if (!sent)
        result.warnings << PacketCardTexts::text("NoWorker");
}

QString PacketCardService::ResultText(const TPacketCardResult &result)
{
    switch (result.status) {
    case TPacketCardStatus::Done: {
        // A successful result shows the encoder's success text with each warning on its own line.
        QStringList lines{EncoderResultText(1)};
        lines << result.warnings;
        return lines.join(u'\n');
    }
    case TPacketCardStatus::NoHolder: return VelLang.GetValue(TextNoHolder);
    case TPacketCardStatus::NoRooms: return PacketCardTexts::text("NoRooms");
    case TPacketCardStatus::TooManyRooms: return VelLang.GetValue(TextTooManyPacketRooms);
    case TPacketCardStatus::EncoderFailed:
        // When the failed write left the record in place, the RecordKept text is added under the
        // encoder message.
        return result.recordKept ? EncoderResultText(result.code) + u'\n'
                                       + VelFormat(PacketCardTexts::text("RecordKept"), {result.error})
                                 : EncoderResultText(result.code);
    case TPacketCardStatus::CardStillRegistered:
        return VelLang.GetValue(TextStillValidCard) + result.error + VelLang.GetValue(TextCancelItFirst);
    case TPacketCardStatus::DatabaseFailed: return VelFormat(PacketCardTexts::text("DatabaseFailed"), {result.error});
    case TPacketCardStatus::NotPermitted: return result.error;
    case TPacketCardStatus::NoPacketType: return PacketCardTexts::text("NoPacketType");
    case TPacketCardStatus::Cancelled:
    // Cancelled and Refused give an empty text, so finish shows nothing for them.
    case TPacketCardStatus::Refused: break;
    }
    return QString();
}

TPacketCardResult PacketCardService::finish(TPacketCardResult result)
{
    if (result.status == TPacketCardStatus::DatabaseFailed)
        DebugLog.SaveError(QStringLiteral("Packet card: ") + result.error);
    const QString text = ResultText(result);
    // The severity is chosen as follows: success without warnings is information, success with
    // warnings is a warning, encoder and database failures are errors, and other refusals are
    // warnings.
    if (!text.isEmpty())
        FPrompts.tell(text, result.ok() ? (result.warnings.isEmpty() ? NoticeInformation : NoticeWarning)
                            : result.status == TPacketCardStatus::EncoderFailed
                                    || result.status == TPacketCardStatus::DatabaseFailed
                                ? NoticeError
                                : NoticeWarning);
    return result;
}

QString PacketCardService::progressText(const TNetworkCommandNotice &notice) const
{
    // Card-add and card-delete steps get their own texts. The follower says whether a ticket was
    // refused.
    return CommandProgressText(notice,
                               {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, VelLang.GetValue(TextDone)},
                                {CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                               FFollower.refused(notice.ticket));
}
