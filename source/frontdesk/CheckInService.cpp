/*
 * Turns a check-in request into a written guest card and its records. CheckIn checks the service
 * right and builds a TCheckInPlan. Plan fills the room list and validity window and runs the quota
 * and room-limit checks; planCard sets the lock words, guest code, common doors, lift block and
 * network devices. CheckIn then prepares the card on the encoder and merges the plan into what the
 * card already holds. WriteRecordedCard runs RecordCheckIn as its record step and writes the lift
 * and name blocks as extras. Afterwards CheckIn sends deletes for overridden cards and tells the
 * network locks; each refusal passes through refuse, which shows the notice for its status.
 */
#include "frontdesk/CheckInService.h"

#include "cards/CardRecords.h"
#include "cards/CardWriter.h"
#include "cards/EncoderMessages.h"
#include "cards/LockTime.h"
#include "hotel/StayPeriod.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardStayLocks.h"
#include "hotel/CardTakeBack.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/Occupancy.h"
#include "hotel/RoomLookup.h"
#include "hotel/RoomPermission.h"
#include "hotel/StayRecords.h"
#include "core/DataModule.h"
#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"
#include "core/SqlDialect.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>

using namespace Db::Tables;

namespace {

QString caption() { return VelLang.GetValue(TextCaption); }

// With the extended room setting a card holds more rooms; the count decides how many request
// fields CountedRooms reads.
int cardRoomSlots() { return LockSystemInfo.RoomExtension == 1 ? RoomsPerExtendedCard : RoomsPerCard; }

// Allowed maps to Done, for which refuse shows nothing.
TCheckInStatus quotaRefusal(const TCardQuotaCheck &quota)
{
    switch (quota.status) {
    case TCardQuotaCheck::UnknownRoom: return TCheckInStatus::InvalidRoom;
    case TCardQuotaCheck::NoRoomType: return TCheckInStatus::NoRoomType;
    case TCardQuotaCheck::QuotaReached: return TCheckInStatus::QuotaReached;
    case TCardQuotaCheck::Allowed: break;
    }
    return TCheckInStatus::Done;
}

// The card as read keeps its hotel code, building, floor, district, time
// window and other flag words; the check-in sets the rest.
void TakePlannedCard(TLock_Make &card, const TLock_Make &planned)
{
    // The card was read from the encoder before this call, so any word not copied here keeps the
    // value read from the card.
    card.Room = planned.Room;
    card.StartTime = planned.StartTime;
    card.EndTime = planned.EndTime;
    card.FlagBit[0] = planned.FlagBit[0];
    card.FlagBit[1] = planned.FlagBit[1];
    card.enOverride = planned.enOverride;
    card.rOverride = planned.rOverride;
    card.rPasswordmode = planned.rPasswordmode;
    card.rDeadboltoverride = planned.rDeadboltoverride;
    card.GuestCode = planned.GuestCode;
    card.Picture = planned.Picture;
}

}

namespace CheckInTexts {

// Texts come from the language file's check-in section; the English text is used when the key is
// missing there, and an unknown key falls back to an empty text.
QString text(const char *key)
{
    static const QHash<QString, QString> fallback{
        {QStringLiteral("EndNotAfterStart"), QStringLiteral("The check-out time must lie after the check-in time!")},
        {QStringLiteral("OutsideCardYears"),
         QStringLiteral("Check-in and check-out must lie between the years 2000 and 2255!")},
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The check-in could not be saved: %s")},
        {QStringLiteral("NothingWritten"),
         QStringLiteral("Nothing was recorded and the card was not written; try once more.")},
        {QStringLiteral("RecordKept"),
         QStringLiteral("The card was not written, and its check-in could not be taken back (%s). Cancel the "
                        "card with \"Read card\" before it is used again.")},
        {QStringLiteral("NoRoomType"),
         QStringLiteral("Room %d has no room type, so its card quota is unknown. Give the room a room type "
                        "first.")},
        {QStringLiteral("LiftNotWritten"),
         QStringLiteral("The card was made and recorded, but its lift rights could not be written: %s")},
        {QStringLiteral("NameNotWritten"),
         QStringLiteral("The card was made and recorded, but the guest's name could not be written: %s")},
        {QStringLiteral("NoRoomEntered"), QStringLiteral("Please input room number!")},
        {QStringLiteral("InvalidRoom"), QStringLiteral("Invalid room :")},
        {QStringLiteral("InfoCaption"), QStringLiteral("Info")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

CheckInService::CheckInService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                               TCardPrompts prompts, std::function<QDateTime()> clock)
    : CheckInService(TService::CheckIn, db, encoder, network, std::move(prompts), std::move(clock))
{
}

CheckInService::CheckInService(TService service, const QSqlDatabase &db, ICardEncoder &encoder,
                               INetworkCommands &network, TCardPrompts prompts, std::function<QDateTime()> clock)
    : TFollowedCommands(network), FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock)),
      FService(service)
{
}

CheckInService::~CheckInService() = default;

QList<int> CheckInService::CountedRooms(const TCheckInRequest &request)
{
    // Without MoreRooms only the first field counts. Rooms of 0 or below and repeats are dropped,
    // so {101, 0, 101, 102} with MoreRooms gives {101, 102}.
    const int fields = request.MoreRooms ? cardRoomSlots() : 1;
    QList<int> rooms;
    for (int i = 0; i < fields; ++i) {
        const int room = request.Rooms[size_t(i)];
        if (room > 0 && !rooms.contains(room))
            rooms << room;
    }
    return rooms;
}

std::pair<QDateTime, QDateTime> CheckInService::EnteredStay(const TGuestInfo &card)
{
    // Turns the stored validity times back into the times an operator would enter, so a new
    // check-in from them widens to the same stored period.
    return {StayPeriod::enteredStart(card.StartTime), StayPeriod::enteredEnd(card.EndTime)};
}

bool CheckInService::RoomHasOpenStay(int room) { return room > 0 && StayRecords(FDb).HasOpenStay(room); }

TLiftRights CheckInService::DefaultLiftRights(int room)
{
    TLiftRights rights{};
    int building = 0, floor = 0;
    RoomLookup(FDb).GetRoomBuildingFloor(room, building, floor);
    // Word 0 takes the building, and words 1 and 2 both take the floor: a range of just the room's
    // own floor.
    rights[0] = quint16(building);
    rights[1] = quint16(floor);
    rights[2] = quint16(floor);
    return rights;
}

TLiftRights CheckInService::LiftRightsForFirstRoom(const TLiftRights &chosen, int firstRoom)
{
    TLiftRights rights = chosen;
    const TLiftRights first = DefaultLiftRights(firstRoom);
    // Only the first three words take the first room's defaults; the remaining words keep what the
    // operator chose.
    std::copy_n(first.begin(), 3, rights.begin());
    return rights;
}

TLiftRights CheckInService::CardLiftRights(const TLiftRights &chosen, int firstRoom)
{
    // All-zero rights mean nothing was chosen. With a first room the defaults replace them;
    // without one the zeros stay.
    if (chosen == TLiftRights{} && firstRoom != 0)
        return DefaultLiftRights(firstRoom);
    return chosen;
}

TDefaultStay CheckInService::DefaultStay() const
{
    const StayPeriod::TPeriod period = StayPeriod::defaultPeriod(StayPeriod::TWindow::Stay, FClock());
    TDefaultStay stay;
    stay.StartDate = period.start.date();
    stay.StartTime = period.start.time();
    stay.EndDate = period.end.date();
    stay.EndTime = period.end.time();
    // The day count comes from the settings, not from the computed period.
    stay.Days = LockSystemInfo.DayCount;
    return stay;
}

bool CheckInService::PassageModeShown()
{
    // The ini file is read on each call, so a changed setting applies at the next call.
    return IniFile(ProgramFolder::iniPath())
               .readInteger(QStringLiteral("SystemInfo"), QStringLiteral("enNormalOPen"), 0)
           == 1;
}

bool CheckInService::StandAloneOptionsOffered(const QList<int> &rooms)
{
    try {
        // A database failure hides the stand-alone options instead of stopping the caller.
        return CardLookup(FDb).HasOfflineLockRoom(std::span<const int>(rooms.data(), size_t(rooms.size())));
    } catch (const DbError &) {
        return false;
    }
}

TCheckInResult CheckInService::Plan(const TCheckInRequest &request, TCheckInPlan &plan)
{
    TCheckInResult result;
    // The plan is reset first, so nothing from an earlier call survives; after a refusal it holds
    // only what was filled before the failing check.
    plan = TCheckInPlan{};
    plan.Rooms = CountedRooms(request);
    plan.MoreRooms = request.MoreRooms;
    if (plan.Rooms.isEmpty()) {
        result.status = TCheckInStatus::NoRoom;
        return result;
    }
    RoomLookup rooms(FDb);
    // Every room must exist before any time is checked; the first unknown one is reported.
    for (int room : std::as_const(plan.Rooms)) {
        if (!rooms.RoomExists(room)) {
            result.status = TCheckInStatus::InvalidRoom;
            result.room = room;
            return result;
        }
    }

    const QDateTime enteredStart(request.CheckInDate, request.CheckInTime);
    const QDateTime enteredEnd(request.CheckOutDate, request.CheckOutTime);
    TCardScope &scope = plan.Scope;
    scope.type = ctGuest;
    // The card's validity window comes from StayPeriod and can differ from the entered times. The
    // order check below uses the entered times, and the year check uses the window.
    scope.start = StayPeriod::validityStart(request.CheckInDate, request.CheckInTime);
    scope.end = StayPeriod::validityEnd(request.CheckOutDate, request.CheckOutTime);
    scope.deadbolt = request.DeadboltOverride;
    if (!enteredStart.isValid() || !StayPeriod::endsAfterStart(enteredStart, enteredEnd)) {
        result.status = TCheckInStatus::BadTimes;
        result.error = CheckInTexts::text("EndNotAfterStart");
        return result;
    }
    if (!StayPeriod::withinCardYears(scope.start) || !StayPeriod::withinCardYears(scope.end)) {
        result.status = TCheckInStatus::BadTimes;
        result.error = CheckInTexts::text("OutsideCardYears");
        return result;
    }

    plan.Copy = request.Copy;
    // A copy skips both the quota and the operator's room limit. For other requests, RecordCheckIn
    // checks the quota again later, inside the locked write.
    const TCardQuotaCheck quota = request.Copy ? TCardQuotaCheck{} : CardLookup(FDb).CheckGuestCardLimit(plan.Rooms);
    if (quota.refused()) {
        result.status = quotaRefusal(quota);
        result.room = quota.room;
        return result;
    }
    if (!request.Copy && !CheckOperatorRoomLimit(FDb, plan.Rooms)) {
        result.status = TCheckInStatus::NotPermitted;
        return result;
    }
    // The card is planned only once every check has passed.
    planCard(request, plan);
    return result;
}

void CheckInService::planCard(const TCheckInRequest &request, TCheckInPlan &plan)
{
    // The card's rooms: a room whose network lock is told by command gives
    // its slot to the next room; the last such room keeps its slot.
    RoomLookup rooms(FDb);
    TLock_Make &card = plan.Card;
    // For example, take rooms 101, which has a network lock, and 102, which has none. 101 goes to
    // slot 0, then 102 overwrites it and moves the slot to 1. The card holds only 102, while 101
    // is listed in NetworkRooms for its command.
    int slot = 0;
    for (int room : std::as_const(plan.Rooms)) {
        card.Room[size_t(slot)] = quint16(room);
        QString mac;
        if (LockSystemInfo.NetWorkLock != 0 && rooms.GetNetworkLockMac(room, mac))
            plan.NetworkRooms << room;
        else
            ++slot;
    }
    if (LockSystemInfo.UseRoomID)
        rooms.RoomNumbersToIDs(std::span<quint16>(card.Room.data(), RoomsPerExtendedCard));

    // The card's times come from the validity window, not from the entered times.
    DateTimeToLockTime(card.StartTime, plan.Scope.start);
    DateTimeToLockTime(card.EndTime, plan.Scope.end);
    card.FlagBit[0] = ctGuest;
    card.FlagBit[1] =
        quint16((request.PassageMode ? PassageBit : 0) | (request.DeadboltOverride ? DeadboltOverrideBit : 0));
    // enOverride and rOverride are always set opposite to each other.
    card.enOverride = request.Override ? 0 : 1;
    card.rOverride = request.Override ? 1 : 0;
    card.rPasswordmode = request.PassageMode ? 1 : 0;
    card.rDeadboltoverride = request.DeadboltOverride ? 1 : 0;
    plan.Override = request.Override;
    // Holder and guest id are trimmed and cut to NameWidth. An empty id is recorded as "Empty",
    // while the card's guest code stays empty.
    plan.Holder = request.GuestName.trimmed().left(NameWidth);
    const QString guestId = request.GuestId.trimmed().left(NameWidth);
    plan.GuestId = guestId.isEmpty() ? QStringLiteral("Empty") : guestId;
    card.GuestCode = guestId;
    if (!request.Picture.isEmpty())
        card.Picture = request.Picture;

    if (LockSystemInfo.DataExtension == 1) {
        if (request.AutoCommonDoors) {
            // With AutoCommonDoors the first four default doors are used; otherwise the request's
            // choice is used. Either way the doors are written into the card's room words from
            // FirstCommonDoorWord on.
            ReadDefaultCommonDoors();
            std::copy_n(DefaultCommonDoors.begin(), 4, plan.CommonDoors.begin());
        } else {
            plan.CommonDoors = request.CommonDoors;
        }
        std::copy(plan.CommonDoors.begin(), plan.CommonDoors.end(), card.Room.begin() + FirstCommonDoorWord);
    }

    QStringList explain;
    for (int room : std::as_const(plan.Rooms))
        explain << QString::number(room);
    // The request's own text wins, which is how copies pass theirs. Otherwise rooms 101 and 102
    // with MoreRooms give "101,102", and anything else gives "OK".
    plan.Explain = !request.Explain.isEmpty() ? request.Explain
                   : plan.MoreRooms           ? explain.join(u',')
                                              : QStringLiteral("OK");
    plan.GroupId = request.GroupId;
    plan.BookingId = request.BookingId;

    const int firstRoom = plan.Rooms.first();
    int building = 0, floor = 0;
    rooms.GetRoomBuildingFloor(firstRoom, building, floor);
    // The lift block is built for the first room only.
    plan.Lift = GuestLiftBlock(firstRoom, building, floor, card, request.LiftRights);

    // The devices as they are; the card is stamped on them once it is read.
    plan.RoomLocks = NetworkLockLists(FDb).GetRoomLocks(plan.NetworkRooms);
    // Common-door devices are told only when both the data extension and network locks are on.
    if (LockSystemInfo.DataExtension == 1 && LockSystemInfo.NetWorkLock != 0)
        plan.DoorLocks = CommonDoorDevices(FDb, plan.CommonDoors);
}

TCheckInResult CheckInService::CheckIn(const TCheckInRequest &request)
{
    // The clock is read once, so the card preparation, the records and the write share one moment.
    const QDateTime now = FClock();
    TCheckInPlan plan;
    TCheckInResult result;
    // The right is checked before any planning, and its text is shown by refuse.
    result.error = RequireServiceRight(FDb, FService);
    if (!result.error.isEmpty()) {
        result.status = TCheckInStatus::NotPermitted;
        return refuse(result);
    }
    try {
        result = Plan(request, plan);
    } catch (const DbError &e) {
        result.status = TCheckInStatus::DatabaseFailed;
        result.error = e.message();
    }
    // A database failure during planning is refused here, before the encoder is touched.
    if (!result.ok())
        return refuse(result);

    // Whatever the card still holds is taken back only after the operator
    // agreed: EncodeDirectly, the card windows' leave to overwrite unasked,
    // does not reach a guest's card. The deletes its locks are owed wait in
    // the waiting-card list when no worker takes them; nothing is told here.
    TLock_Make card;
    const TCardPrepared prepared =
        PrepareCardOnEncoder(FDb, FEncoder, card, FPrompts, FFollower,
                             TCardPreparation(QString(), caption(), TReuseQuestions::Always), now);
    // Stops before anything is recorded when the card could not be prepared.
    if (!TakeCardPrepared(result, prepared,
                          {TCheckInStatus::Refused, TCheckInStatus::EncoderFailed, TCheckInStatus::DatabaseFailed}))
        return refuse(result);
    result.rom = CardNumber::RomToHex(card.Rom);
    // A card still registered as another type must be cancelled first; the code carries that type
    // so refuse can name it.
    if (prepared.registeredType > 0) {
        result.status = TCheckInStatus::CardStillRegistered;
        result.code = prepared.registeredType;
        return refuse(result);
    }
    // The plan is merged only now, into the card as read by the preparation step.
    TakePlannedCard(card, plan.Card);
    // The devices are stamped once the card's ROM is known.
    StampCard(plan.RoomLocks, result.rom, plan.Scope);
    StampCard(plan.DoorLocks, result.rom, plan.Scope);

    // Recorded first, written after: a crash in between leaves a recorded
    // card that was never written, never a working card nobody knows.
    TCheckInRecord recorded;
    TCardWriteJob job;
    job.maker = TCardMaker::MakeGuestCard;
    job.card = card;
    // recorded is captured by reference, so its status, room and overridden list are still
    // available after WriteRecordedCard returns.
    job.record = [&](const QSqlDatabase &) {
        recorded = RecordCheckIn(plan, result.rom, now);
        return recorded.status == TCheckInStatus::Done;
    };
    job.extras = [&] { return writeCardExtras(plan); };
    const TCardWriteResult written = WriteRecordedCard(FDb, FEncoder, job, now);

    // Cards the override revoked stay revoked whatever the write did: their
    // locks must forget them.
    if (written.status == TCardWriteResult::Written || written.status == TCardWriteResult::WriteFailed)
        sendDeletes(recorded.overridden);
    // A write the record step refused names the refusal it found.
    if (!TakeCardWrite(result, written,
                       {recorded.status, TCheckInStatus::DatabaseFailed, TCheckInStatus::EncoderFailed})) {
        // When the record step refused, the room it named is reported.
        if (written.status == TCardWriteResult::Refused)
            result.room = recorded.room;
        return refuse(result);
    }
    result.recordedRooms = plan.Rooms;
    result.networkRooms = plan.NetworkRooms;
    tellCardMade(plan, result);
    return result;
}

TCheckInRecord CheckInService::RecordCheckIn(const TCheckInPlan &plan, const QString &rom, const QDateTime &now)
{
    // The number is normalised once, so every row written below uses the same form.
    const QString number = CardNumber::normalized(rom);
    TCheckInRecord record;
    RunCardStayWrite(FDb, [&] {
        record = TCheckInRecord{};
        // Other workstations' writes to these rooms (check-ins, check-outs,
        // changes of their cards) wait here until this write ends, so the
        // checks below see what they wrote: the rooms, their stays, then the
        // card number's own rows; the change flag last.
        CardStayLocks locks(FDb);
        if (plan.BookingId != 0) {
            // The group's check-out waits for this write, or this write sees
            // the booking it closed: never a card on a closed booking.
            const TLockedBooking booking = locks.lockBooking(plan.BookingId);
            // The booking must be open, belong to the planned group and hold every planned room;
            // otherwise the write stops with BookingClosed, naming the first room.
            const bool holdsRooms = std::all_of(plan.Rooms.begin(), plan.Rooms.end(),
                                                [&](int room) { return booking.rooms.contains(room); });
            if (!booking.open() || booking.groupId != plan.GroupId || !holdsRooms) {
                record.status = TCheckInStatus::BookingClosed;
                record.room = plan.Rooms.value(0);
                return false;
            }
        }
        locks.lockCards({number}, plan.Rooms);
        // Plan checked the quota without locks. Checking again here sees cards that other
        // workstations made for these rooms in the meantime.
        const TCardQuotaCheck quota = plan.Copy ? TCardQuotaCheck{} : CardLookup(FDb).CheckGuestCardLimit(plan.Rooms);
        if (quota.refused()) {
            record.status = quotaRefusal(quota);
            record.room = quota.room;
            return false;
        }

        // The deletes the overridden cards' devices are owed are stored with them.
        if (plan.Override && !plan.Copy)
            record.overridden = StoreTakeBackDeletes(FDb, overrideRooms(plan, number, now));

        MakeCardRecords records(FDb);
        // Earlier rows of this card number are revoked first, so a reused card keeps only its new
        // rows; then one row is saved per room.
        records.RevokeCardRecord(number, now);
        for (int room : plan.Rooms) {
            TMakeCardRow row = MakeCardRowFromLockMake(plan.Card, room, plan.Holder, plan.Explain);
            row.Rom = number;
            records.SaveMakeCardRecord(row, now);
        }

        RoomLookup rooms(FDb);
        StayRecords stays(FDb);
        TStayRow stay;
        stay.Rom = number;
        stay.GuestId = plan.GuestId;
        stay.GuestName = plan.Holder;
        stay.Start = LockTimeToDateTime(plan.Card.StartTime);
        stay.End = LockTimeToDateTime(plan.Card.EndTime);
        stay.InputUser = LockSystemInfo.MakeUser;
        stay.GroupId = plan.GroupId;
        // A stay is opened only for rooms without one. With an override, overrideRooms has already
        // closed the rooms' stays, so new ones open here.
        for (int room : plan.Rooms) {
            if (stays.HasOpenStay(room))
                continue;   // another key for a stay already open
            stay.Room = room;
            stays.OpenStay(stay, now);
            rooms.SetRoomState(Occupancy::OccupiedState, room);
        }
        locks.moveChangeFlag();
        return true;
    });
    return record;
}

// The new card overrides the rooms' earlier cards: their stays end and
// their rows stop counting as valid, so the rooms empty at check-out. The
// devices those cards no longer reach must delete them.
TCardReach CheckInService::overrideRooms(const TCheckInPlan &plan, const QString &number, const QDateTime &now)
{
    // Each other guest card's reach is measured before its stays close and again after; ReachLost
    // of the two is what its devices must delete. Without network locks nothing is measured, and
    // the result is empty.
    const bool network = LockSystemInfo.NetWorkLock != 0;
    struct Overridden {
        QString rom;
        TCardScope scope;
        TCardReach before;
    };
    QList<Overridden> cards;
    if (network) {
        CardLookup lookup(FDb);
        for (const QString &rom : lookup.GetOtherGuestCards(plan.Rooms, number)) {
            const std::optional<TGuestInfo> row = lookup.LoadCardInfo(rom);
            // Cards whose row cannot be loaded are skipped.
            if (!row)
                continue;
            const TCardScope scope = CardScopeOfRow(*row);
            cards.append({rom, scope, GetCardReach(FDb, rom, scope)});
        }
    }

    StayRecords stays(FDb);
    MakeCardRecords records(FDb);
    for (int room : plan.Rooms) {
        stays.CloseRoomStays(room, now);
        records.RevokeOtherGuestCards(room, number, now);
    }

    TCardReach lost;
    for (const Overridden &card : std::as_const(cards)) {
        const TCardReach gone = ReachLost(card.before, GetCardReach(FDb, card.rom, card.scope));
        lost.locks << gone.locks;
        lost.doors << gone.doors;
    }
    return lost;
}

// Commands run in the order they are queued: the rooms' locks, then the
// doors'. With network rooms the progress line reports; else a box says
// the card was made, with what only warns.
void CheckInService::tellCardMade(const TCheckInPlan &plan, const TCheckInResult &result)
{
    // When the room commands were sent, the progress line reports on them. Otherwise the box opens
    // with the text for code 1, the code writeCardExtras treats as success.
    bool toldLocks = false;
    if (LockSystemInfo.NetWorkLock != 0) {
        if (!plan.RoomLocks.isEmpty())
            toldLocks = FFollower.send(CmdAdderUser, plan.RoomLocks);
        if (!plan.DoorLocks.isEmpty())
            FFollower.send(CmdAddCommonDoor, plan.DoorLocks);
    }
    QStringList lines;
    if (!toldLocks)
        lines << EncoderResultText(1);
    lines << result.warnings;
    // The box is a warning when any extra block failed, and an information box otherwise.
    if (!lines.isEmpty())
        inform(lines.join(u'\n'), caption(), result.warnings.isEmpty() ? NoticeInformation : NoticeWarning);
}

QStringList CheckInService::writeCardExtras(const TCheckInPlan &plan)
{
    QStringList warnings;
    // By now the card is recorded and written, so a failed lift or name block becomes a warning
    // rather than a refusal.
    if (LockSystemInfo.Lift == 1) {
        const int written = FEncoder.writeCommonData(plan.Lift);
        if (written != 1)
            warnings << VelFormat(CheckInTexts::text("LiftNotWritten"), {EncoderResultText(written)});
    }
    if (!plan.Holder.isEmpty()) {
        TCardBlock block{};
        SetLcdHolderName(block, plan.Holder);
        const int written = FEncoder.writeLcdData(block);
        if (written != 1)
            warnings << VelFormat(CheckInTexts::text("NameNotWritten"), {EncoderResultText(written)});
    }
    return warnings;
}

TCheckInResult CheckInService::refuse(TCheckInResult result)
{
    switch (result.status) {
    case TCheckInStatus::NoRoom:
        // Icon 0 is passed for these two notices.
        inform(CheckInTexts::text("NoRoomEntered"), CheckInTexts::text("InfoCaption"), 0);
        break;
    case TCheckInStatus::InvalidRoom:
        inform(CheckInTexts::text("InvalidRoom") + QString::number(result.room), CheckInTexts::text("InfoCaption"), 0);
        break;
    case TCheckInStatus::BadTimes: inform(result.error, caption(), NoticeWarning); break;
    case TCheckInStatus::QuotaReached:
        inform(VelFormat(VelLang.GetValue(TextQuotaReached), {result.room}), caption(), NoticeInformation);
        break;
    case TCheckInStatus::NoRoomType:
        inform(VelFormat(CheckInTexts::text("NoRoomType"), {result.room}), caption(), NoticeWarning);
        break;
    case TCheckInStatus::NotPermitted:
        // The group's right, or else the room limit.
        inform(result.error.isEmpty() ? VelLang.GetValue(RoomPermissionRefusalText(0)) : result.error, caption(),
               result.error.isEmpty() ? 0 : NoticeWarning);
        break;
    case TCheckInStatus::EncoderFailed:
        // recordKept means the card write failed and its record could not be taken back, so a
        // second line asks the operator to cancel the card.
        inform(result.recordKept ? EncoderResultText(result.code) + u'\n'
                                       + VelFormat(CheckInTexts::text("RecordKept"), {result.error})
                                 : EncoderResultText(result.code),
               caption(), NoticeError);
        break;
    case TCheckInStatus::CardStillRegistered:
        inform(VelLang.GetValue(TextStillValidCard) + GetCardTypeTitle(result.code, FDb)
                   + VelLang.GetValue(TextCancelItFirst),
               caption(), NoticeInformation);
        break;
    case TCheckInStatus::DatabaseFailed:
        // Database failures are also logged before the notice is shown.
        DebugLog.SaveError(QStringLiteral("Check-in: ") + result.error);
        inform(VelFormat(CheckInTexts::text("DatabaseFailed"), {result.error}) + u'\n'
                   + CheckInTexts::text("NothingWritten"),
               caption(), NoticeError);
        break;
    case TCheckInStatus::Done:
    // These statuses show nothing here.
    case TCheckInStatus::Refused:
    case TCheckInStatus::BookingClosed: break;
    }
    return result;
}

void CheckInService::inform(const QString &text, const QString &caption, int icon)
{
    // Every notice goes through the prompts given at construction.
    FPrompts.tell(text, icon, caption);
}

void CheckInService::sendDeletes(const TCardReach &reach)
{
    // Deletes are sent only with network locks.
    if (LockSystemInfo.NetWorkLock != 0)
        SendTakeBackDeletes(FFollower, reach);
}

QString CheckInService::progressText(const TNetworkCommandNotice &notice) const
{
    // Adds the devices that refused the notice's ticket.
    return ProgressText(notice, FFollower.refused(notice.ticket));
}

QString CheckInService::ProgressText(const TNetworkCommandNotice &notice, const QStringList &refused)
{
    // There are two steps, card add and card delete; only the add step has a done text.
    return CommandProgressText(notice,
                               {{CommandNotice::CardAddStep, TextSendingCard, TextCardSent, VelLang.GetValue(TextDone)},
                                {CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded, QString()}},
                               refused);
}
