/*
 * Reads the card lying on the encoder into the fields the card-reading dialog shows, and cancels
 * that card. With network locks on, a valid issued-card row of the card's number is described;
 * otherwise the card's own words are decoded. ReadCard stores the number it read in FShownRom, and
 * CancelCard acts only after that and only when the card read again carries the same number.
 * Cancelling checks the right, asks the operator, erases the card, takes its rows back in the
 * database, then hands the lock deletes to the command follower or stores them in the waiting
 * list.
 */
#include "cards/CardCheck.h"

#include "cards/CardRecords.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardReach.h"
#include "hotel/CardTakeBack.h"
#include "hotel/CommonDoorMask.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/ServiceRights.h"
#include "hotel/WaitingCardRows.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlTransaction.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"
#include "core/SqlDate.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// A card type code with no name: the program makes no such card, but one
// read from a card keeps its options shown.
constexpr int UnnamedCardType13 = 13;

// Only these three types carry a daily time window on the card or its row.
bool hasTimeWindow(int type) { return type == ctFloor || type == ctDistrict || type == ctBuilding; }

// Common doors and lift rights mean nothing on time, emergency, master,
// loss, data and check-out cards (nor on blank or unknown ones).
bool hasCardOptions(int type)
{
    // The unnamed type 13 is listed so that a card read with it still shows its common doors and
    // lift rights.
    switch (type) {
    case ctGuest:
    case ctFloor:
    case ctDistrict:
    case ctFailSafe:
    case ctBuilding:
    case ctLongOpen:
    case ctSetUp:
    case UnnamedCardType13: return true;
    default: return false;
    }
}

QString timeText(const QDateTime &time) { return SqlDate::toText(time); }

QString joined(const QStringList &items) { return items.join(QStringLiteral(", ")); }

// A floor code of a card word: 127 is the ground floor, 128 and above count
// below ground (code - 256).
int floorId(quint16 code) { return code >= 128 ? int(code) - 256 : int(code); }

}

namespace CardCheckTexts {

// Looks the key up in the dialog's section of the language file, with the English text below as
// the fallback; a key not in the table falls back to an empty string.
QString text(const char *key)
{
    // The %s in these texts is filled by VelFormat at the call site.
    static const QHash<QString, QString> fallback{
        {QStringLiteral("DatabaseFailed"),
         QStringLiteral("The card was erased, but its cancellation could not be saved: %s Read the card and cancel "
                        "it again.")},
        {QStringLiteral("DeletesQueued"),
         QStringLiteral("The network locks could not be told now; the deletion waits in the list of waiting card "
                        "operations.")},
        {QStringLiteral("QueueFailed"),
         QStringLiteral("The network locks could not be told to delete the card, and the deletion could not be kept "
                        "for later: %s")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

// The clock is only read by CancelCard, as the time of the take-back; the network commands go to
// the TFollowedCommands base, whose follower sends and tracks them.
CardCheckService::CardCheckService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                   TCardCancelPrompts prompts, std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock))
{
}

CardCheckService::~CardCheckService() = default;

// With no inform prompt set, notices are dropped silently.
void CardCheckService::inform(const QString &text, int icon)
{
    if (FPrompts.inform)
        FPrompts.inform(text, icon);
}

// A question left unset counts as Cancel, so an unset prompt refuses the step it guards.
bool CardCheckService::ask(const std::function<bool(const QString &)> &question, const QString &text)
{
    return question && question(text);
}

TCardCheckView CardCheckService::ReadCard()
{
    // Cleared before reading, so that after a failed read shownRom is empty and CancelCard returns
    // without acting.
    FShownRom.clear();
    TCardCheckView view;
    const TCardOnEncoder onEncoder = ReadCardOnEncoder(FEncoder);
    const TLock_Make &card = onEncoder.card;
    view.code = onEncoder.code;
    // On a failed read only the code is filled; the dialog's fields stay at their defaults.
    if (!onEncoder.read()) {
        inform(EncoderResultText(view.code), NoticeError);
        return view;
    }
    view.Rom = onEncoder.rom;
    FShownRom = view.Rom;
    // Copies the four common-door words from the card's Room words; a row found below replaces
    // them with its own mask.
    std::copy_n(card.Room.begin() + FirstCommonDoorWord, view.CommonDoors.size(), view.CommonDoors.begin());
    try {
        CardLookup cards(FDb);
        view.CardHolder = cards.GetCardHolder(view.Rom);
        std::optional<TGuestInfo> row;
        // Rows are only consulted with network locks; without them the card's own words are the
        // whole description.
        if (LockSystemInfo.NetWorkLock != 0)
            row = cards.LoadCardInfo(view.Rom);
        if (row) {
            describeRow(*row, view);
        } else {
            describeCard(card, view);
            const int type = card.FlagBit[0];
            // A card reading guest whose number is registered as a district card is shown under
            // its packet-card name.
            if (LockSystemInfo.NetWorkLock == 0 && type == ctGuest && cards.GetCardType(view.Rom) == ctDistrict)
                view.CardTypeText = cards.GetPacketTypeName(view.Rom, 0, true);
            else if (type == ctLoss && card.Room[5] == ltCloseOpenCard)
                view.CardTypeText = VelLang.GetValue(TextCloseOpenCard);
        }
    } catch (const DbError &e) {
        // A database failure is logged and shown, but the view keeps whatever was filled before
        // it, including the number, so the card can still be cancelled.
        DebugLog.SaveError(QStringLiteral("Card %1 not looked up: %2").arg(view.Rom, e.message()));
        inform(e.message(), NoticeError);
    }
    // Taken from the shown type, which is the row's type when a row was found.
    view.CardOptions = hasCardOptions(view.CardType);
    return view;
}

// Fills the view from the issued-card row; FromRow marks it so the dialog knows the card's words
// were not used.
void CardCheckService::describeRow(const TGuestInfo &row, TCardCheckView &view)
{
    const int type = row.CardType;
    view.CardType = type;
    view.FromRow = true;
    // A type outside 1..ctCheckOut leaves every other field at its default.
    if (type < 1 || type > ctCheckOut)
        return;
    RoomLookup rooms(FDb);
    view.Override = row.rOverride;
    view.DeadboltOverride = row.rDeadboltoverride;
    view.Passage = row.rPasswordmode;
    view.StartTime = timeText(row.StartTime);
    view.CardTypeText = GetCardTypeTitle(type, FDb);
    view.ShowTimeWindow = hasTimeWindow(type);
    if (view.ShowTimeWindow) {
        // An invalid time in the row shows as 00:00, so a missing end shows 00:00, not the view's
        // default 23:59:59.
        view.WindowStart = row.timebegtable.isValid() ? row.timebegtable : QTime(0, 0);
        view.WindowEnd = row.timeendtable.isValid() ? row.timeendtable : QTime(0, 0);
    }
    view.CommonDoors = CommonDoorMask::fromTextOrEmpty(row.Commondoors);
    // End times exist only for types numbered from ctEmergency upward, which relies on the order
    // of the type codes.
    if (type >= ctEmergency)
        view.EndTime = timeText(row.EndTime);

    switch (type) {
    case ctFloor:
        view.Building = rooms.GetBuildingName(row.Building);
        view.Floor = rooms.GetFloorNames(row.Explain);
        view.BuildingLabel = TextBuildingFloors;
        break;
    case ctBuilding: {
        QStringList names;
        // The Explain text holds building IDs; zero IDs are skipped and the names joined with ",
        // ".
        for (int id : ExplainNumbers(row.Explain, false))
            if (id != 0)
                names << rooms.GetBuildingName(id);
        view.Building = joined(names);
        view.BuildingLabel = TextBuildingFloors;
        break;
    }
    case ctSetUp: view.BuildingLabel = TextBuildingFloors; break;
    case ctDistrict:
        view.Building = row.Explain;
        view.BuildingLabel = TextDistricts;
        break;
    default: break;
    }
    // For guest and set-up cards the building and floor come from the row's own columns, replacing
    // nothing set above except the label.
    if (type == ctGuest || type == ctSetUp) {
        QStringList numbers;
        // Room numbers come from the card's rows, not from the row passed in; zeros are skipped
        // and joined without spaces, e.g. "101,102".
        for (int room : CardLookup(FDb).GetCardRooms(row.Rom))
            if (room != 0)
                numbers << QString::number(room);
        view.RoomNumbers = numbers.join(u',');
        view.RoomNames = row.RoomName;
        view.Building = rooms.GetBuildingName(row.Building);
        view.Floor = rooms.GetFloorNames(QString::number(row.Floor));
    }
}

void CardCheckService::describeCard(const TLock_Make &card, TCardCheckView &view)
{
    const int type = card.FlagBit[0];
    view.CardType = type;
    if (type < 1 || type > ctCheckOut)
        return;
    RoomLookup rooms(FDb);
    // Time cards keep seconds in their start time; every other type is read to the minute.
    view.StartTime =
        timeText(type == ctTime ? LockTimeToDateTimeWithSeconds(card.StartTime) : LockTimeToDateTime(card.StartTime));
    view.CardTypeText = type == ctDistrict ? VelLang.GetValue(TextDistrictCard) : GetCardTypeTitle(type, FDb);
    // Only 0 and 1 are choices; any other value shows none, yet still counts as override below
    // because only 1 switches it off.
    view.OverrideChoice = card.enOverride == 0 || card.enOverride == 1 ? card.enOverride : -1;
    view.Override = card.enOverride != 1;
    // Passage mode is shown only when the system allows normal-open; the card's bit alone is not
    // enough.
    view.Passage = LockSystemInfo.enNormalOPen == 1 && (card.FlagBit[1] & PassageBit);
    view.DeadboltOverride = card.FlagBit[1] & DeadboltOverrideBit;
    view.ShowTimeWindow = hasTimeWindow(type);
    if (view.ShowTimeWindow) {
        view.WindowStart = QTime(card.TimeWindow[0], card.TimeWindow[1]);
        view.WindowEnd = QTime(card.TimeWindow[2], card.TimeWindow[3]);
    }
    if (type >= ctEmergency)
        view.EndTime = timeText(LockTimeToDateTime(card.EndTime));

    QStringList items;
    switch (type) {
    case ctFloor:
        view.Building = rooms.GetBuildingName(card.Building);
        // Up to four floor codes; e.g. code 130 becomes floor -126, and zero words are empty
        // slots.
        for (size_t i = 0; i < 4; ++i)
            if (card.Floor[i] != 0)
                items << QString::number(floorId(card.Floor[i]));
        // GetFloorNames answers with a comma list; splitting and rejoining turns "A,B" into "A, B"
        // and drops empty names.
        view.Floor = joined(rooms.GetFloorNames(items.join(u',')).split(u',', Qt::SkipEmptyParts));
        view.BuildingLabel = TextBuildingFloors;
        break;
    case ctSetUp:
        view.Building = rooms.GetBuildingName(card.Building);
        view.Floor = rooms.GetFloorNames(QString::number(floorId(card.Floor[0])));
        view.BuildingLabel = TextBuildingFloors;
        break;
    case ctBuilding:
        // Building cards store building IDs in the Floor words.
        for (size_t i = 0; i < 4; ++i)
            if (card.Floor[i] != 0)
                items << rooms.GetBuildingName(card.Floor[i]);
        view.Building = joined(items);
        view.BuildingLabel = TextBuildingFloors;
        break;
    case ctDistrict:
        for (size_t i = 0; i < 4; ++i)
            if (card.District[i] != 0)
                items << QString::number(card.District[i]);
        view.Building = joined(items);
        view.BuildingLabel = TextDistricts;
        break;
    default: break;
    }

    // Only these four types carry rooms in their Room words; the others end here.
    if (type != ctGuest && type != ctDistrict && type != ctFailSafe && type != ctSetUp)
        return;
    // Cards carry room IDs when the settings say so; show room numbers.
    std::array<quint16, PacketRoomsEnd> words{};
    // A copy is converted, so the card itself keeps its room IDs for the cancel that may follow.
    std::copy_n(card.Room.begin(), words.size(), words.begin());
    // Converted in slices of RoomsPerExtendedCard words; the last slice may be shorter.
    if (LockSystemInfo.UseRoomID)
        for (size_t from = 0; from < words.size(); from += RoomsPerExtendedCard)
            rooms.RoomIDsToNumbers(
                std::span<quint16>(words.data() + from, std::min<size_t>(RoomsPerExtendedCard, words.size() - from)));
    QList<int> shown;
    if (type == ctGuest || type == ctDistrict) {
        // A nonzero word at PacketRoomsFrom marks a packet card, whose extra rooms sit from that
        // index on.
        const bool packet = words[PacketRoomsFrom] > 0;
        // A plain card shows RoomsPerCard rooms unless room extension is on, when it shows
        // RoomsPerExtendedCard; a packet card always shows the plain count plus its packet rooms.
        const size_t last = packet || LockSystemInfo.RoomExtension != 1 ? RoomsPerCard - 1 : RoomsPerExtendedCard - 1;
        for (size_t i = 0; i < words.size(); ++i)
            if ((i <= last || (packet && i >= PacketRoomsFrom)) && words[i] != 0)
                shown << words[i];
    } else if (words[0] != 0) {
        // Fail-safe and set-up cards show only their first room.
        shown << words[0];
    }
    QStringList numbers, names;
    for (int room : shown) {
        numbers << QString::number(room);
        names << rooms.GetRoomStrById(room);
    }
    view.RoomNumbers = numbers.join(u',');
    view.RoomNames = names.join(u',');
    // The first room's building and floor, when the room is known.
    if (!shown.isEmpty() && rooms.RoomExists(shown.first())) {
        int building = 0, floor = 0;
        rooms.GetRoomBuildingFloor(shown.first(), building, floor);
        view.Building = rooms.GetBuildingName(building);
        view.Floor = rooms.GetFloorNames(QString::number(floor));
        // A zero label leaves the dialog's label as it was, since this building is a room's, not a
        // list.
        view.BuildingLabel = 0;
    }
}

TCardCancelResult CardCheckService::CancelCard()
{
    TCardCancelResult result;
    // Nothing was read, or the last read failed: nothing is done and nothing is shown.
    if (FShownRom.isEmpty())
        return result;
    // The right is checked before the operator is asked anything.
    result.error = RequireServiceRight(FDb, TService::CardCancelling);
    if (!result.error.isEmpty()) {
        result.status = TCardCancelStatus::NotPermitted;
        inform(result.error, NoticeWarning);
        return result;
    }
    if (!ask(FPrompts.confirmCancel, VelLang.GetValue(TextCancelCard))) {
        result.status = TCardCancelStatus::Refused;
        return result;
    }

    // The card lying on the encoder now must be the card shown.
    TCardOnEncoder onEncoder = ReadCardOnEncoder(FEncoder);
    TLock_Make &card = onEncoder.card;
    result.code = onEncoder.code;
    if (!onEncoder.read()) {
        result.status = TCardCancelStatus::EncoderFailed;
        inform(EncoderResultText(result.code), NoticeError);
        return result;
    }
    result.rom = onEncoder.rom;
    // Guards against a card swapped on the encoder between reading and cancelling.
    if (!onEncoder.is(FShownRom)) {
        result.status = TCardCancelStatus::OtherCard;
        // The code reports the mismatch even though the read itself succeeded.
        result.code = erOtherCard;
        inform(EncoderResultText(erOtherCard), NoticeError);
        return result;
    }

    const bool network = LockSystemInfo.NetWorkLock != 0;
    try {
        CardLookup cards(FDb);
        const std::optional<TGuestInfo> row = cards.LoadCardInfo(result.rom);
        // Locks are only gathered for a registered card with network locks; every early return
        // below clears them so the caller never sees locks of a card left as it was.
        if (row && network)
            collectLocks(*row, card, result);
        const auto confirmGuest = [this](const QString &rooms) {
            return ask(FPrompts.confirmGuestCard, VelFormat(VelLang.GetValue(TextGuestCardInUse), {rooms}));
        };
        // Returns false when the operator declines cancelling a guest card still in use; the room
        // list is filled into the question.
        if (!MakeCardRecords(FDb).ConfirmValidGuestCard(result.rom, confirmGuest)) {
            result.status = TCardCancelStatus::Refused;
            result.roomLocks.clear();
            result.doorLocks.clear();
            return result;
        }
        result.rooms = cards.GetCardRooms(result.rom);
    } catch (const DbError &e) {
        // Nothing was touched yet.
        result.status = TCardCancelStatus::DatabaseFailed;
        result.error = e.message();
        result.roomLocks.clear();
        result.doorLocks.clear();
        inform(e.message(), NoticeError);
        return result;
    }

    // Erase first: a card that could not be erased stays registered, its
    // stays open and its locks untouched, so it never opens doors unrecorded.
    result.code = FEncoder.clearCard(card.Rom);
    // Any code but 1 is a failed erase, and nothing in the database has changed yet.
    if (result.code != 1) {
        result.status = TCardCancelStatus::EncoderFailed;
        result.roomLocks.clear();
        result.doorLocks.clear();
        inform(EncoderResultText(result.code), NoticeError);
        return result;
    }
    result.erased = true;
    // Only Mifare locks keep lift rights in the common block, which is overwritten with zeros;
    // other locks count this step as done (1).
    const int liftCleared = LockSystemInfo.LockType == MifareLockType ? FEncoder.writeCommonData(TCardBlock{}) : 1;

    // Set before the take-back so that a database failure can still replace it; erased stays true
    // either way.
    result.status = TCardCancelStatus::Cancelled;
    try {
        // The deletes the card's devices are owed are stored with its take-back.
        const TTakeBack taken = TakeBackCards(FDb, {TTakeBackTarget::OnEncoder(result.rom)}, FClock(),
                                              [&](const TGuestInfo &row) { return CardScopeOf(row, card); });
        // When the take-back found rows, its stored deletes replace the locks gathered before the
        // erase; otherwise those gathered locks are told.
        if (!taken.roms.isEmpty()) {
            result.roomLocks = taken.deletes.locks;
            result.doorLocks = taken.deletes.doors;
        }
    } catch (const DbError &e) {
        result.status = TCardCancelStatus::DatabaseFailed;
        result.error = e.message();
        DebugLog.SaveError(QStringLiteral("Card %1 erased but not cancelled: %2").arg(result.rom, result.error));
    }
    // Rooms are repainted even after a database failure, since the erase already happened.
    RoomsChanged = true;
    RoomChanges::post(QList<int>(result.rooms.begin(), result.rooms.end()));

    // The card is blank now: its locks must forget it whatever the database said.
    const int runningBefore = FFollower.running();
    tellLocks(result.roomLocks, result);
    tellLocks(result.doorLocks, result);
    const bool locksTold = FFollower.running() > runningBefore || result.queued > 0;

    // The erase's outcome, unless the progress of the locks follows.
    if (result.status == TCardCancelStatus::DatabaseFailed)
        inform(VelFormat(CardCheckTexts::text("DatabaseFailed"), {result.error}), NoticeError);
    else if (!locksTold || liftCleared != 1)
        inform(EncoderResultText(liftCleared), liftCleared == 1 ? NoticeInformation : NoticeWarning);
    return result;
}

void CardCheckService::collectLocks(const TGuestInfo &row, const TLock_Make &card, TCardCancelResult &result)
{
    // The reach is worked out from the row and what the card itself holds, as the take-back does.
    const TCardReach reach = GetCardReach(FDb, result.rom, CardScopeOf(row, card));
    result.roomLocks = reach.locks;
    result.doorLocks = reach.doors;
}

// Sends one delete command for the list; when the follower refuses it, the deletes are kept in the
// waiting list instead.
void CardCheckService::tellLocks(const TTCPIPLockInfos &locks, TCardCancelResult &result)
{
    if (locks.isEmpty())
        return;
    // Sent: the follower now owns the command and its progress notices.
    if (FFollower.send(CmdDeleteUser, locks))
        return;
    try {
        // Those stored with the take-back wait already.
        TTCPIPLockInfos unstored;
        // Locks with a WaitingId already have a waiting row from the take-back; storing them again
        // would duplicate it.
        std::copy_if(locks.begin(), locks.end(), std::back_inserter(unstored),
                     [](const TNetworkLockInfo &lock) { return lock.WaitingId == 0; });
        if (!unstored.isEmpty())
            queueDeletes(unstored);
        // Every lock of the list counts as queued, those stored by the take-back included.
        result.queued += int(locks.size());
        // Shown once per list, so a cancel with both room locks and doors unsent warns twice.
        inform(CardCheckTexts::text("DeletesQueued"), NoticeWarning);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Deletion of card %1 not queued: %2").arg(result.rom, e.message()));
        inform(VelFormat(CardCheckTexts::text("QueueFailed"), {e.message()}), NoticeError);
    }
}

// Stores all deletes in one transaction; a DbError from storing reaches tellLocks before the
// commit.
void CardCheckService::queueDeletes(const TTCPIPLockInfos &locks)
{
    Sql::Transaction transaction(FDb);
    StorePendingDeletes(FDb, locks);
    transaction.commit();
}

QString CardCheckService::progressText(const TNetworkCommandNotice &notice) const
{
    // Adds the places that refused this ticket's command so far, as kept by the follower.
    return ProgressText(notice, FFollower.refused(notice.ticket));
}

QString CardCheckService::ProgressText(const TNetworkCommandNotice &notice, const QStringList &refused)
{
    // Only the card-delete step is named; its finished batch is prefixed with the language's
    // "Done" text and a space.
    return CommandProgressText(notice,
                               {{CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded,
                                 VelLang.GetValue(TextDone) + u' '}},
                               refused);
}

QList<TBuildingChoice> BuildingChoices(const QSqlDatabase &db) { return RoomLookup(db).GetBuildings(); }

// Reads through the shared Encoder(), not through a service's encoder.
int ReadCardLiftRights(TLiftRights &rights)
{
    TCardBlock block{};
    // The first word of the block selects the sector to read, taken from [Config]
    // M1CommonDataSector, 0 when absent.
    block[0] = quint16(IniFile(ProgramFolder::iniPath())
                           .readInteger(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), 0));
    const int code = Encoder().M1ReadCommonData(block);
    // Rights are written only on a successful read; on failure the caller's rights stay as they
    // were.
    if (code == 1)
        rights = LiftRights(block);
    return code;
}
