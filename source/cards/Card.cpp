/*
 * Reads the card on the encoder into a display record and rewrites it through one recorded write,
 * keeping issued-card rows, stays and network lock lists in step. ReadCardInfo fills FLock_Make,
 * BCardType, FGuestInfo and FShowCardInfo, and WriteCardInfo works only on that state. A rewrite
 * checks the card and its new end, confirms the same card is still on the encoder, and notes the
 * devices it reaches. It then gives WriteRecordedCard a job: record moves the rows, encode erases
 * and writes the card (writing the original back on failure), and takeBack undoes or revokes. The
 * free functions choose the maker per type, state refusals and post changed rooms.
 */
#include "cards/Card.h"

#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardReach.h"
#include "hotel/CardStayLocks.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/StayRecords.h"
#include "hotel/CardTakeBack.h"
#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockTime.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <algorithm>
#include <span>

namespace {

// Only these three types have their room IDs turned into room numbers for display.
bool hasRooms(int type) { return type == ctGuest || type == ctFailSafe || type == ctSetUp; }

// The card types that network devices hold as keys (set-up, loss, data and
// check-out cards are no key of any device).
bool isNetworkKey(int type)
{
    switch (type) {
    case ctEmergency:
    case ctGuest:
    case ctFloor:
    case ctDistrict:
    case ctBuilding:
    case ctLongOpen:
    case ctMaster: return true;
    default: return false;
    }
}

// A loss card reads back with its target in Room[5]; the maker takes the
// target in FlagBit[0] (the lost card's number stays in Room[0..3]).
void restoreLossTarget(TLock_Make &card)
{
    // Other types pass through unchanged; e.g. a loss card read with Room[5] = ltCloseOpenCard
    // leaves with FlagBit[0] = ltCloseOpenCard and Room[5] = 0, and WriteCardInfo reverses this on
    // FLock_Make after a successful write.
    if (card.FlagBit[0] != ctLoss)
        return;
    card.FlagBit[0] = card.Room[5];
    card.Room[5] = 0;
}

}

std::optional<TCardMaker> RewriteMaker(int type)
{
    // Types not listed fall to nullopt, which WriteCardInfo returns as 0 and RewriteRefusal
    // reports with the type's title.
    switch (type) {
    case ctEmergency: return TCardMaker::MakeEmergentCard;
    case ctGuest: return TCardMaker::MakeGuestCard;
    case ctFloor: return TCardMaker::MakeFloorCard;
    case ctDistrict: return TCardMaker::MakeCleanDistrictCard;
    case ctBuilding: return TCardMaker::MakeBuildingCard;
    case ctLongOpen: return TCardMaker::MakeLongOpenCard;
    case ctMaster: return TCardMaker::MakeChiefCard;
    case ctSetUp: return TCardMaker::MakeInstallCard;
    case ctLoss: return TCardMaker::MakeLostCard;
    case ctData: return TCardMaker::MakeDataCard;
    case ctCheckOut: return TCardMaker::MakeGuestLeaveCard;
    default: return std::nullopt;
    }
}

QString RewriteRefusal(const TCard &card, const QSqlDatabase &db)
{
    // Checked in this order, so a type with no maker is reported even when the card is also
    // flagged as a packet card; an empty result lets the rewrite go ahead.
    if (!RewriteMaker(card.BCardType))
        return VelFormat(VelLang.GetValue(TextCannotChange), {GetCardTypeTitle(card.BCardType, db)});
    if (card.FbPacketCard)
        return VelFormat(VelLang.GetValue(TextCannotChange), {VelLang.GetValue(TextPacketCardKind)});
    return QString();
}

void PostCardRooms(const QSqlDatabase &db, const QString &rom)
{
    try {
        // All eight slots are posted as CardLookup returns them; only DbError is caught.
        const std::array<int, 8> rooms = CardLookup(db).GetCardRooms(rom);
        RoomChanges::post(QList<int>(rooms.begin(), rooms.end()));
    } catch (const DbError &) {
        // The grid shows the rooms afresh at its next refresh.
    }
}

int WriteCardBack(ICardEncoder &encoder, TCardMaker maker, const TLock_Make &original)
{
    TLock_Make card = original;
    // The erase result is not checked; only the make result is returned. The maker gets a copy, so
    // the caller's original stays as it was read.
    encoder.clearCard(card.Rom);
    return encoder.make(maker, card);
}

int RewriteCard(ICardEncoder &encoder, TCardMaker maker, TLock_Make &card, const TLock_Make &original, int &writeBack)
{
    writeBack = 0;
    const int erased = encoder.clearCard(card.Rom);
    // An erase failure returns before anything is written, so the card keeps its contents and
    // writeBack stays 0.
    if (erased != 1)
        return erased;
    const int made = encoder.make(maker, card);
    // writeBack becomes nonzero only here: 1 means the original is back on the card, any other
    // value means the card is left blank.
    if (made != 1)
        writeBack = WriteCardBack(encoder, maker, original);
    return made;
}

TCard::TCard(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
             INetworkCommandListener *listener)
    : FDb(db), FEncoder(encoder), FNetwork(network), FListener(listener)
{
}

QString TCard::packetName(const QString &rom)
{
    // Packet type 1 is titled as a district card and 2 as a packet card; any other value gives an
    // empty title.
    switch (CardLookup(FDb).GetPacketType(rom, 0, true)) {
    case 1: return VelLang.GetValue(TextDistrictCard);
    case 2: return VelLang.GetValue(TextPacketCard);
    default: return QString();
    }
}

int TCard::ReadCardInfo()
{
    // Earlier results are cleared first, so a failed read leaves no stale display and no guest
    // info for WriteCardInfo to rewrite.
    FShowCardInfo = {};
    FGuestInfo.reset();
    FbPacketCard = false;
    TLock_Make card;
    const int code = FEncoder.readCard(card);
    if (code != 1)
        return code;
    // FLock_Make keeps the card exactly as read (room IDs unconverted); only the copy `shown` is
    // converted for display.
    FLock_Make = card;
    // BCardType keeps only the low byte, while `type` keeps the full FlagBit[0] for the
    // comparisons below.
    BCardType = quint8(card.FlagBit[0] & 0xFF);
    const int type = card.FlagBit[0];

    // Cards carry room IDs when the settings say so; show room numbers.
    TLock_Make shown = card;
    RoomLookup rooms(FDb);
    if (LockSystemInfo.UseRoomID && hasRooms(type))
        rooms.RoomIDsToNumbers(std::span<quint16>(shown.Room.data(), RoomsPerExtendedCard));
    // Types outside 1..ctCheckOut get no guest info, so GuestInfo() is null and WriteCardInfo
    // returns CardNotValid.
    if (type >= 1 && type <= ctCheckOut)
        FGuestInfo = LockMakeToGuestInfo(FDb, shown, LockSystemInfo.RoomExtension == 1);

    if (FGuestInfo) {
        const TGuestInfo &info = *FGuestInfo;
        FShowCardInfo.InputDateTime = SqlDate::toText(info.InputDateTime);
        FShowCardInfo.CheckInDateTime = SqlDate::toText(info.StartTime);
        // Only types from ctEmergency to ctCheckOut show a check-out time; the others leave it
        // empty.
        if (type >= ctEmergency && type <= ctCheckOut)
            FShowCardInfo.CheckOutDateTime = SqlDate::toText(info.EndTime);
        FShowCardInfo.GuestName = info.CardHolder;
        FShowCardInfo.CardNumber = info.Rom;
        FShowCardInfo.CardType = type == ctDistrict ? packetName(info.Rom) : GetCardTypeTitle(type, FDb);
        // Room cards show room, floor and building; a floor card shows its Explain text as the
        // floor and a building card shows it as the building.
        if (type == ctGuest || type == ctDistrict || type == ctFailSafe || type == ctSetUp) {
            FShowCardInfo.RoomName = info.RoomName;
            FShowCardInfo.Floor = QString::number(info.Floor);
            FShowCardInfo.Building = rooms.GetBuildingName(info.Building);
        } else if (type == ctFloor) {
            FShowCardInfo.Building = rooms.GetBuildingName(info.Building);
            FShowCardInfo.Floor = info.Explain;
        } else if (type == ctBuilding) {
            FShowCardInfo.Building = info.Explain;
        }
    }

    // A guest card whose row records it as a district card is titled as a packet card and flagged,
    // which RewriteRefusal then refuses; 1 is returned even when no guest info was built.
    if (type == ctGuest && CardLookup(FDb).GetCardType(CardNumber::RomToHex(card.Rom)) == ctDistrict) {
        FShowCardInfo.CardType = packetName(CardNumber::RomToHex(card.Rom));
        FbPacketCard = true;
    } else if (type == ctDistrict) {
        FShowCardInfo.CardType = VelLang.GetValue(TextDistrictCard);
    } else if (type == ctLoss && card.Room[5] == ltCloseOpenCard) {
        FShowCardInfo.CardType = VelLang.GetValue(TextCloseOpenCard);
    }
    return 1;
}

int TCard::WriteCardInfo()
{
    // Reset on every call so FailureText and ResultText never describe an earlier rewrite.
    FLastError.clear();
    FWriteBackCode = 0;
    FCardRevoked = false;
    if (!FGuestInfo)
        return CardNotValid;
    const std::optional<TCardMaker> maker = RewriteMaker(BCardType);
    if (!maker)
        return 0;   // time, fail-safe and unknown cards are never rewritten here
    const TGuestInfo &info = *FGuestInfo;
    const QDateTime end = info.EndTime;
    // Both checks come before any database or encoder access, so a bad end leaves everything
    // untouched.
    if (!StayPeriod::withinCardYears(end) || !StayPeriod::endsAfterStart(info.StartTime, end))
        return erBadArgument;

    // The chip number in hex keys every row lookup, lock and revocation below.
    const QString rom = CardNumber::RomToHex(FLock_Make.Rom);
    try {
        if (CardLookup(FDb).GetCardType(rom) == 0)
            return CardNotValid;   // a card no row records must not become a working card
    } catch (const DbError &e) {
        FLastError = e.message();
        return DatabaseFailed;
    }

    // The encoder is read again: a failed read returns its code, and a different card returns
    // OtherCardOnEncoder before anything changes.
    const TCardOnEncoder onEncoder = ReadCardOnEncoder(FEncoder);
    if (!onEncoder.read())
        return onEncoder.code;
    if (!onEncoder.is(rom))
        return OtherCardOnEncoder;

    // `original` is the card in maker form, written back when the new card fails; `card` is the
    // one changed below.
    TLock_Make original = FLock_Make;
    restoreLossTarget(original);
    TLock_Make card = original;
    DateTimeToLockTime(card.EndTime, end);
    // An invalid timeendtable leaves TimeWindow[2] and [3] as read.
    if (info.timeendtable.isValid()) {
        card.TimeWindow[2] = quint16(info.timeendtable.hour());
        card.TimeWindow[3] = quint16(info.timeendtable.minute());
    }
    // The rows' scope text names what the card now carries (a floor by its
    // number, one below ground as a negative number).
    std::array<int, 4> numbers{};
    // The caller's floors, districts or buildings are copied onto the card (building IDs into
    // card.Floor), and their first four go into `numbers` for the scope text; floor codes pass
    // through FloorOfCardCode.
    switch (BCardType) {
    case ctFloor:
        std::copy(info.xFloor.begin(), info.xFloor.end(), card.Floor.begin());
        std::transform(card.Floor.begin(), card.Floor.begin() + 4, numbers.begin(), FloorOfCardCode);
        break;
    case ctDistrict:
        std::copy(info.AreaNumber.begin(), info.AreaNumber.end(), card.District.begin());
        std::copy_n(card.District.begin(), 4, numbers.begin());
        break;
    case ctBuilding:
        std::copy(info.xBuilding.BuildingID.begin(), info.xBuilding.BuildingID.end(), card.Floor.begin());
        std::copy_n(card.Floor.begin(), 4, numbers.begin());
        break;
    default: break;
    }
    const QString explain = ScopeExplain(BCardType, numbers, TScopeExplain::Rewritten);

    // What the card reaches before the rewrite: devices it no longer
    // reaches afterwards (or at all, should it be lost) must delete it.
    const bool network = LockSystemInfo.NetWorkLock != 0 && isNetworkKey(BCardType);
    TCardReach reachBefore;
    try {
        if (network)
            reachBefore = reach(rom, original);
    } catch (const DbError &e) {
        FLastError = e.message();
        return DatabaseFailed;
    }

    // Recorded first, written after (the one card-writing road): the card's
    // rows are locked and found valid (a guest card's stay open) inside the
    // write that moves them; a card taken back meanwhile is not written.
    const QDateTime now = QDateTime::currentDateTime();
    TCardRowsBefore before;
    TCardWriteJob job;
    job.maker = *maker;
    job.card = card;
    // Runs inside WriteRecordedCard's database write; returning false gives Refused, i.e.
    // CardNotValid with nothing written. A guest card needs at least one locked row whose room has
    // an open stay.
    job.record = [&](const QSqlDatabase &db) {
        CardStayLocks locks(db);
        const QList<TLockedCardRow> rows = locks.lockCard(rom);
        if (rows.isEmpty())
            return false;
        if (BCardType == ctGuest) {
            StayRecords stays(db);
            const bool open = std::any_of(rows.begin(), rows.end(), [&](const TLockedCardRow &row) {
                return row.room && stays.HasOpenStay(*row.room);
            });
            if (!open)
                return false;
        }
        // Its stays only in the rooms it opens, whose stays are locked: two
        // cards written at once never wait for each other's stays.
        QList<int> rooms;
        // Rooms are positive and each listed once.
        for (const TLockedCardRow &row : rows)
            if (row.room && *row.room > 0 && !rooms.contains(*row.room))
                rooms << *row.room;
        // The snapshot taken before updateRows is what takeBack restores if the card write fails.
        before = MakeCardRecords(db).RowsBefore(rom, {});
        updateRows(BCardType, job.card, rom, explain, rooms);
        locks.moveChangeFlag();
        return true;
    };
    // The lambdas capture locals by reference; they stay valid because WriteRecordedCard runs them
    // before this function returns. encode leaves its write-back result in FWriteBackCode for
    // takeBack and the switch below.
    job.encode = [&] { return RewriteCard(FEncoder, *maker, job.card, original, FWriteBackCode); };
    bool lostRevoked = false;
    TCardReach lostDeletes;
    job.takeBack = [&](const QSqlDatabase &db) {
        // A write-back result of 0 or 1 means the card still holds its old contents, so only the
        // rows return to the snapshot.
        if (FWriteBackCode == 0 || FWriteBackCode == 1) {
            MakeCardRecords(db).UndoCardWrite(rom, before, now);
            return;
        }
        // Not even written back: the card is blank, so no row may call it a
        // working card, and the deletes its locks are owed are stored with
        // it (they are told below).
        lostDeletes = RevokeBlankedCard(db, rom, reachBefore, now);
        lostRevoked = true;
    };
    const TCardWriteResult written = WriteRecordedCard(FDb, FEncoder, job, now);
    // Refused maps to CardNotValid, a record failure to DatabaseFailed with its error, and a write
    // failure to the encoder's code.
    switch (written.status) {
    case TCardWriteResult::Refused: return CardNotValid;
    case TCardWriteResult::RecordFailed: FLastError = written.error; return DatabaseFailed;
    case TCardWriteResult::WriteFailed:
        // Only a card not restored goes to cardLost; it counts as revoked when takeBack ran
        // RevokeBlankedCard and no error was reported.
        if (FWriteBackCode != 0 && FWriteBackCode != 1)
            cardLost(rom, written.code, lostRevoked && written.error.isEmpty(), written.error, lostDeletes);
        else if (!written.error.isEmpty())
            FLastError = written.error;
        return written.code;
    case TCardWriteResult::Written: break;
    }
    // FLock_Make takes the card as handed to the maker, so a later rewrite starts from what was
    // written.
    card = job.card;
    FLock_Make = card;
    // A loss card goes back to its read form (target in Room[5], ctLoss in FlagBit[0]), so a
    // second rewrite passes through restoreLossTarget again.
    if (BCardType == ctLoss) {
        FLock_Make.Room[5] = card.FlagBit[0];
        FLock_Make.FlagBit[0] = ctLoss;
    }
    // Devices are told only after the card was both written and recorded.
    if (network)
        tellLocks(card, rom, reachBefore);
    return written.code;
}

void TCard::cardLost(const QString &rom, int failure, bool revoked, const QString &error, const TCardReach &before)
{
    // The card is blank now. Its rows must not go on calling it a working
    // card, nor its locks go on knowing its number (a later card on the same
    // chip would open them): it is cancelled.
    DebugLog.SaveError(QStringLiteral("Card %1 lost in its rewrite: new card %2, written back %3")
                           .arg(rom)
                           .arg(failure)
                           .arg(FWriteBackCode));
    // Without revocation the error is kept and no device is told; the operator text then asks to
    // cancel the card by reading it.
    if (!revoked) {
        FLastError = error;
        DebugLog.SaveError(QStringLiteral("Card %1 lost in its rewrite and not revoked: %2").arg(rom, FLastError));
        return;
    }
    FCardRevoked = true;
    // Every lock and door in the reach before the rewrite is told to delete the card.
    if (!before.isEmpty())
        FNetwork.doIt(CmdDeleteUser, before.locks + before.doors, FListener);
}

TCardReach TCard::reach(const QString &rom, const TLock_Make &card)
{
    const std::optional<TGuestInfo> row = CardLookup(FDb).LoadCardInfo(rom);
    // A card with no row reaches nothing, so no device command follows.
    if (!row)
        return {};
    TCardScope scope = CardScopeOf(*row, card);
    // Start and end come from FGuestInfo, which already holds the caller's changed times, for the
    // before and the after reach alike; the card's deadbolt override bit widens the scope.
    scope.start = FGuestInfo->StartTime;
    scope.end = FGuestInfo->EndTime;
    scope.deadbolt = scope.deadbolt || (card.FlagBit[1] & DeadboltOverrideBit);
    return GetCardReach(FDb, rom, scope);
}

QString TCard::ResultText(int result) const
{
    // The two refusals of this class have their own texts from the language file, with English
    // defaults; every other result goes to FailureText.
    if (result == CardNotValid)
        return SectionText(TextSection, QStringLiteral("NotValid"),
                           QStringLiteral("The card has no valid issue record, so it cannot be changed."));
    if (result == DatabaseFailed)
        return VelFormat(SectionText(TextSection, QStringLiteral("DatabaseFailed"),
                                     QStringLiteral("The card's records could not be updated, so the card was "
                                                    "left as it was: %s")),
                         {FLastError});
    return FailureText(result);
}

QString TCard::FailureText(int result) const
{
    const QString failed = EncoderResultText(result);
    // A write-back result of 0 or 1 means the card is as it was, so only the failure is told.
    if (FWriteBackCode == 1 || FWriteBackCode == 0)
        return failed;
    const QString restoreFailed = EncoderResultText(FWriteBackCode);
    if (FCardRevoked)
        return VelFormat(SectionText(TextSection, QStringLiteral("CardLostRevoked"),
                                     QStringLiteral("The new card could not be written (%s), nor the card as it was "
                                                    "written back (%s): the card is blank. Its records were "
                                                    "cancelled and its locks told to delete it; make a new card.")),
                         {failed, restoreFailed});
    return VelFormat(SectionText(TextSection, QStringLiteral("CardLostNotRevoked"),
                                 QStringLiteral("The new card could not be written (%s), nor the card as it was "
                                                "written back (%s): the card is blank, and its records could not be "
                                                "cancelled (%s). Cancel it with \"Read card\".")),
                     {failed, restoreFailed, FLastError});
}

void TCard::updateRows(int type, const TLock_Make &card, const QString &rom, const QString &explain,
                       const QList<int> &rooms)
{
    const QDateTime end = FGuestInfo->EndTime;
    // For a guest card the stay end moves only in the given rooms; every type gets its valid-card
    // end, plus the scope text and the time window's end for types that have a scope text.
    if (type == ctGuest)
        StayRecords(FDb).SetStayEndByCard(rom, end, rooms);
    std::optional<TCardScopeChange> scope;
    if (HasScopeExplain(type))
        scope = TCardScopeChange{explain, QTime(card.TimeWindow[2], card.TimeWindow[3])};
    MakeCardRecords(FDb).SetValidCardEnd(rom, end, scope);
}

void TCard::tellLocks(const TLock_Make &card, const QString &rom, const TCardReach &before)
{
    TCardReach after;
    try {
        // The after reach uses the rewritten card; a database failure records the error and sends
        // nothing, not even deletes.
        after = reach(rom, card);
    } catch (const DbError &e) {
        FLastError = e.message();
        return;
    }
    // Devices in the before reach but not the after reach delete the card; then every lock of the
    // after reach is sent CmdAdderUser and every door CmdAddCommonDoor.
    const TCardReach lost = ReachLost(before, after);
    if (!lost.isEmpty())
        FNetwork.doIt(CmdDeleteUser, lost.locks + lost.doors, FListener);
    if (!after.locks.isEmpty())
        FNetwork.doIt(CmdAdderUser, after.locks, FListener);
    if (!after.doors.isEmpty())
        FNetwork.doIt(CmdAddCommonDoor, after.doors, FListener);
}
