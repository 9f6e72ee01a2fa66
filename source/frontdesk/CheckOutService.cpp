/*
 * Checks guest cards out, either with the card lying on the encoder or by number for cards left
 * behind, and shows every outcome through the prompts. A check-out with the card reads and
 * confirms it, sends its network locks a delete, and only when that command ends erases the card
 * and takes back its records. While it waits, that single check-out is held in FPending, and a
 * further check-out with a card answers Busy. Cards checked out by number are taken back in the
 * database first, and their lock deletes are sent afterwards. Both roads set RoomsChanged and post
 * the rooms, and they stop with nothing changed when the records show a card already closed or
 * rewritten.
 */
#include "frontdesk/CheckOutService.h"

#include "cards/EncoderMessages.h"
#include "cards/Lock.h"
#include "cards/LockMake.h"
#include "hotel/CardLookup.h"
#include "hotel/CardNumber.h"
#include "hotel/CardType.h"
#include "hotel/MakeCardRecord.h"
#include "hotel/RoomChanges.h"
#include "hotel/RoomLookup.h"
#include "hotel/WaitingCardRows.h"
#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/DbError.h"
#include "core/NoticeSink.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

// Turns the filled room fields into texts and skips zero and negative entries, keeping repeats;
// e.g. {101, 0, 205, 0, …} gives "101", "205".
QStringList roomTexts(const std::array<int, 8> &rooms)
{
    QStringList texts;
    for (int room : rooms)
        if (room > 0)
            texts << QString::number(room);
    return texts;
}

}

namespace CheckOutTexts {

// Looks the key up in the language file's Section and falls back to the text held here; the %s
// marks are filled in later by VelFormat at the callers.
QString text(const char *key)
{
    static const QHash<QString, QString> fallback{
        {QStringLiteral("NotErased"),
         QStringLiteral("The card was not erased, so the guest is still checked in. Lay the guest's card on the "
                        "encoder and check out again, or check out without the card.")},
        {QStringLiteral("DatabaseFailed"), QStringLiteral("The check-out could not be saved: %s")},
        {QStringLiteral("ErasedNotSaved"),
         QStringLiteral("The card was erased, but its check-out could not be saved (%s). Check the card out "
                        "without the card.")},
        {QStringLiteral("CardGivenBack"),
         QStringLiteral("The locks that had already deleted the card are given it back.")},
        {QStringLiteral("DeletesNotWithdrawn"),
         QStringLiteral("The card's waiting deletes could not be withdrawn (%s). Remove them from the waiting "
                        "operations before they are run again, or the guest's card leaves those locks.")},
        {QStringLiteral("PrintFailed"), QStringLiteral("The guest is checked out, but the slip was not printed: %s")},
        {QStringLiteral("AlreadyCheckedOut"),
         QStringLiteral("Card %s was already checked out (at another workstation); nothing was changed.")},
        {QStringLiteral("RewrittenForStay"),
         QStringLiteral("Card %s was written again for another stay (room %s) since the list was loaded; it was "
                        "left as it is and nothing was changed.")},
        {QStringLiteral("RewrittenAsKind"),
         QStringLiteral("Card %s was written again as another kind of card (%s) since the list was loaded; it "
                        "was left as it is and nothing was changed.")},
    };
    return SectionText(QLatin1String(Section), QLatin1String(key), fallback.value(QLatin1String(key)));
}

}

// Runs under the check-out's own right; the constructor taking a TService lets another service run
// check-outs under its right instead.
CheckOutService::CheckOutService(const QSqlDatabase &db, ICardEncoder &encoder, INetworkCommands &network,
                                 TCheckOutPrompts prompts, std::function<QDateTime()> clock)
    : CheckOutService(TService::CheckOut, db, encoder, network, std::move(prompts), std::move(clock))
{
}

CheckOutService::CheckOutService(TService service, const QSqlDatabase &db, ICardEncoder &encoder,
                                 INetworkCommands &network, TCheckOutPrompts prompts, std::function<QDateTime()> clock)
    : FDb(db), FEncoder(encoder), FPrompts(std::move(prompts)), FClock(std::move(clock)), FFollower(network),
      FService(service)
{
    // Every notice of the follower's commands passes through commandNotice, which is what finishes
    // a waiting check-out.
    FFollower.setProgressHandler([this](const TNetworkCommandNotice &notice) { commandNotice(notice); });
}

CheckOutService::~CheckOutService() = default;

// Only the card's number is returned; a failed read's code is not passed on here.
QString CheckOutService::CardOnEncoder() { return ReadCardOnEncoder(FEncoder).rom; }

TCheckOutResult CheckOutService::CheckOutWithCard()
{
    TCheckOutResult result;
    // Only one check-out with a card may wait for its locks at a time, so a second one returns
    // Busy before any right check or prompt.
    if (FPending) {
        result.status = TCheckOutStatus::Busy;
        return result;
    }
    // The right is checked before the encoder is touched; refused has already told the operator.
    if (refused(result))
        return result;
    const TCardOnEncoder onEncoder = ReadCardOnEncoder(FEncoder);
    const TLock_Make &card = onEncoder.card;
    // The read's code is kept in the result even when the read succeeds.
    result.code = onEncoder.code;
    if (!onEncoder.read()) {
        result.status = TCheckOutStatus::EncoderFailed;
        inform(EncoderResultText(result.code), NoticeError);
        return result;
    }
    const QString rom = onEncoder.rom;
    result.roms = QStringList{rom};

    TCardReach reach;
    try {
        CardLookup cards(FDb);
        // Both forms of the number are kept from here: card.Rom goes to the guest test and to the
        // encoder's clear, while rom goes to the records and the lookups.
        if (!cards.IsGuestCard(card.Rom)) {
            result.status = TCheckOutStatus::NotGuestCard;
            inform(VelLang.GetValue(TextNotGuestCard), NoticeInformation);
            return result;
        }
        const auto confirm = [this](const QString &rooms) {
            return ask(VelFormat(VelLang.GetValue(TextGuestCardInUse), {rooms}));
        };
        // When the card still has valid rows, the operator is asked through confirm, with the
        // rooms named; a no ends as Refused and nothing is changed.
        if (!MakeCardRecords(FDb).ConfirmValidGuestCard(rom, confirm)) {
            result.status = TCheckOutStatus::Refused;
            return result;
        }
        // The slip, rooms and devices are read before any delete is sent, so the result carries
        // them even when the check-out stops later.
        result.slip = slipOf(rom);
        result.rooms = roomsOf(result.roms);
        reach = reachOf(result.roms);
    } catch (const DbError &e) {
        return failed(result, e.message());
    }

    // Holds the encoder's number, the card's own number, the result so far, the devices, and an
    // empty per-lock outcome that commandNotice fills in.
    Pending pending{rom, card.Rom, result, reach, {}};
    // With no network devices, the card is erased and recorded at once; the empty notice makes
    // finishWithCard skip the lock check.
    if (reach.isEmpty())
        return finishWithCard(std::move(pending), {});
    // When the delete command cannot be sent, the card is neither erased nor recorded.
    if (!sendDeletes(reach)) {
        result.status = TCheckOutStatus::LocksRefused;
        inform(VelLang.GetValue(TextLocksKeptCard), NoticeInformation);
        return result;
    }
    // From here the check-out continues in commandNotice; the caller gets Waiting now and the
    // final result through FFinished.
    FPending = std::move(pending);
    result.status = TCheckOutStatus::Waiting;
    return result;
}

void CheckOutService::commandNotice(const TNetworkCommandNotice &notice)
{
    if (FProgress)
        FProgress(notice);
    // Keeps the per-lock results of the delete batch, so keepCardOnLocks can tell which locks
    // already dropped the card.
    if (FPending && notice.command == CmdDeleteUser && notice.message == CommandNotice::CardBatchResults)
        FPending->outcome = notice.results;
    // Only the end of the delete command finishes the pending check-out; other notices reach
    // FProgress and nothing more.
    if (notice.message != CommandNotice::CommandEnded || notice.command != CmdDeleteUser || !FPending)
        return;
    // FPending is emptied before finishing, so one check-out cannot be finished twice.
    Pending pending = std::move(*FPending);
    FPending.reset();
    const TCheckOutResult result = finishWithCard(std::move(pending), notice);
    if (FFinished)
        FFinished(result);
}

// The card's locks have ended (or none had to be told): erase the card,
// then record the check-out.
TCheckOutResult CheckOutService::finishWithCard(Pending pending, const TNetworkCommandNotice &end)
{
    TCheckOutResult result = std::move(pending.result);
    // An empty notice, as on the road with no locks, skips this check; otherwise a command result
    // other than 1, or any refusing device, leaves the guest checked in and the card unerased.
    if (end.message == CommandNotice::CommandEnded) {
        result.refused = FFollower.refused(end.ticket);
        if (end.result != 1 || !result.refused.isEmpty()) {
            result.status = TCheckOutStatus::LocksRefused;
            QString text = VelLang.GetValue(TextLocksKeptCard);
            if (!result.refused.isEmpty())
                text += u'\n' + TCommandRefusals::RefusalText(result.refused);
            const QString kept = keepCardOnLocks(pending);
            if (!kept.isEmpty())
                text += u'\n' + kept;
            inform(text, NoticeWarning);
            return result;
        }
    }

    // The card read first: the encoder refuses when another lies there now.
    result.code = FEncoder.clearCard(pending.cardRom);
    // 1 is the encoder's success here, the same code whose text is shown when the check-out is
    // Done.
    if (result.code != 1) {
        result.status = TCheckOutStatus::EncoderFailed;
        // The locks have already deleted the card at this point, so they are given it back before
        // the operator is told.
        QString text = EncoderResultText(result.code) + u'\n' + CheckOutTexts::text("NotErased");
        const QString kept = keepCardOnLocks(pending);
        if (!kept.isEmpty())
            text += u'\n' + kept;
        inform(text, NoticeError);
        return result;
    }
    try {
        // The devices deleted the card already: the take-back owes them nothing.
        const TTakeBack taken =
            TakeBackCards(FDb, {TTakeBackTarget::OnEncoder(pending.rom)}, FClock(), {}, TTakeBackDeletes::AlreadyDone);
        if (!taken.complete())
            return notTakenBack(result, taken);   // erased all the same: its records were closed already
        tookBack(taken);
    } catch (const DbError &e) {
        // The card is erased but its rows stay open, so the failure is logged and the operator is
        // told to check the card out without it.
        result.status = TCheckOutStatus::DatabaseFailed;
        result.error = e.message();
        DebugLog.SaveError(QStringLiteral("Card %1 erased but not checked out: %2").arg(pending.rom, result.error));
        inform(VelFormat(CheckOutTexts::text("ErasedNotSaved"), {result.error}), NoticeError);
        return result;
    }
    result.status = TCheckOutStatus::Done;
    inform(EncoderResultText(1), NoticeInformation);
    return result;
}

// The check-out stopped with the guest checked in, so the card must stay on
// every lock: no delete of this command may wait to run later, and the locks
// that already deleted it are told to add it again (a lock that refuses
// that too leaves a waiting add). Returns what the operator is told.
QString CheckOutService::keepCardOnLocks(const Pending &pending)
{
    QStringList told;
    try {
        // Withdrawn first, so that a delete waiting to run later cannot remove the card after it
        // is added back; a failure here is logged and told, and the re-adds still go.
        WithdrawWaitingDeletes(FDb, pending.reach.locks + pending.reach.doors);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Card %1: waiting deletes not withdrawn: %2").arg(pending.rom, e.message()));
        told << VelFormat(CheckOutTexts::text("DeletesNotWithdrawn"), {e.message()});
    }
    // A device counts as having deleted the card when a batch result with IssusStaus 1 carries its
    // MAC, compared trimmed and without case; e.g. " AA:BB " matches "aa:bb".
    const auto deleted = [&](const TNetworkLockInfo &device) {
        return std::any_of(pending.outcome.begin(), pending.outcome.end(), [&](const TGuestInfo &done) {
            return done.IssusStaus == 1 && done.Mac.trimmed().compare(device.Mac.trimmed(), Qt::CaseInsensitive) == 0;
        });
    };
    TCardReach back;
    std::copy_if(pending.reach.locks.begin(), pending.reach.locks.end(), std::back_inserter(back.locks), deleted);
    std::copy_if(pending.reach.doors.begin(), pending.reach.doors.end(), std::back_inserter(back.doors), deleted);
    // Room locks and common doors take different add commands; sent is true if either send went
    // out, and the doors' send is tried even when the locks' send failed.
    bool sent = false;
    if (!back.locks.isEmpty())
        sent = FFollower.send(CmdAdderUser, back.locks);
    if (!back.doors.isEmpty())
        sent = FFollower.send(CmdAddCommonDoor, back.doors) || sent;
    if (sent)
        told << CheckOutTexts::text("CardGivenBack");
    return told.join(u'\n');
}

TCheckOutResult CheckOutService::CheckOutWithoutCard(const TTakeBackTarget &card)
{
    TCheckOutResult result;
    // An empty number returns at once, with no right check and no prompt.
    if (card.rom.isEmpty() || refused(result))
        return result;
    // The result and the room lookup use the normalized number, while the take-back gets the
    // target as it was given.
    result.roms = QStringList{CardNumber::normalized(card.rom)};
    try {
        const QStringList rooms = roomTexts(CardLookup(FDb).GetCardRooms(result.roms.first()));
        // The operator confirms with the card's rooms named, joined by commas; a no ends as
        // Refused.
        if (!ask(VelLang.GetValue(TextCheckOutRooms) + rooms.join(u','))) {
            result.status = TCheckOutStatus::Refused;
            return result;
        }
    } catch (const DbError &e) {
        return failed(result, e.message());
    }
    return checkOutCardsLeftBehind(result, {card});
}

namespace {

// Gives the normalized, non-empty numbers, each once, in the order first seen; e.g. two targets of
// one card give one entry.
QStringList distinctNumbers(const QList<TTakeBackTarget> &cards)
{
    QStringList numbers;
    for (const TTakeBackTarget &card : cards)
        if (!card.rom.isEmpty() && !numbers.contains(CardNumber::normalized(card.rom)))
            numbers << CardNumber::normalized(card.rom);
    return numbers;
}

}

TCheckOutResult CheckOutService::CheckOutCards(const QList<TTakeBackTarget> &cards)
{
    TCheckOutResult result;
    result.roms = distinctNumbers(cards);
    if (result.roms.isEmpty() || refused(result))
        return result;
    // Unlike CheckOutCardsAgreed, this asks the operator and lists every distinct number.
    if (!ask(VelLang.GetValue(TextCheckOutCards) + QStringLiteral("\n\r") + result.roms.join(u','))) {
        result.status = TCheckOutStatus::Refused;
        return result;
    }
    return checkOutCardsLeftBehind(result, cards);
}

// For callers that already hold the operator's agreement: the same right check and take-back,
// without the prompt.
TCheckOutResult CheckOutService::CheckOutCardsAgreed(const QList<TTakeBackTarget> &cards)
{
    TCheckOutResult result;
    result.roms = distinctNumbers(cards);
    if (result.roms.isEmpty() || refused(result))
        return result;
    return checkOutCardsLeftBehind(result, cards);
}

// The cards stay as they are. Their locks' deletes are stored with the
// check-out and sent once it is recorded: a delete not sent (no command
// thread, a kill) waits in the waiting-card list.
TCheckOutResult CheckOutService::checkOutCardsLeftBehind(TCheckOutResult result, const QList<TTakeBackTarget> &cards)
{
    TTakeBack taken;
    try {
        taken = TakeBackCards(FDb, cards, FClock());
    } catch (const DbError &e) {
        return failed(result, e.message());
    }
    // An incomplete take-back means a card was closed or rewritten since the list was loaded;
    // notTakenBack reports it, and no deletes are sent.
    if (!taken.complete())
        return notTakenBack(result, taken);
    result.rooms = taken.rooms;
    tookBack(taken);
    result.status = TCheckOutStatus::Done;
    // Runs only after the take-back is recorded complete, so a lock never loses a card whose
    // check-out was not saved.
    SendTakeBackDeletes(FFollower, taken.deletes);
    return result;
}

TCardReach CheckOutService::reachOf(const QStringList &roms)
{
    TCardReach reach;
    // Without network locks no device needs a delete, so the reach stays empty and a check-out
    // with the card finishes at once.
    if (LockSystemInfo.NetWorkLock == 0)
        return reach;
    CardLookup cards(FDb);
    // A number with no stored row adds no devices; each card's reach comes from its row's scope,
    // and the lists are appended, so a device can appear once per card.
    for (const QString &rom : roms) {
        const std::optional<TGuestInfo> row = cards.LoadCardInfo(rom);
        if (!row)
            continue;
        const TCardReach card = GetCardReach(FDb, rom, CardScopeOfRow(*row));
        reach.locks << card.locks;
        reach.doors << card.doors;
    }
    return reach;
}

// Gives the union of the cards' rooms in the order first seen, with zero fields skipped.
QList<int> CheckOutService::roomsOf(const QStringList &roms)
{
    QList<int> rooms;
    CardLookup cards(FDb);
    for (const QString &rom : roms)
        for (int room : cards.GetCardRooms(rom))
            if (room > 0 && !rooms.contains(room))
                rooms << room;
    return rooms;
}

// The receipt is read by the card's number, never from the list's current row.
TCheckOutSlip CheckOutService::slipOf(const QString &rom)
{
    TCheckOutSlip slip;
    RoomLookup rooms(FDb);
    // Room numbers and names are paired by position, so slip.Rooms[i] belongs to
    // slip.RoomNames[i].
    for (const QString &room : roomTexts(CardLookup(FDb).GetCardRooms(rom))) {
        slip.Rooms << room;
        slip.RoomNames << rooms.GetRoomStrById(room.toInt());
    }
    // Without a row, the holder and the start time stay empty.
    if (const std::optional<TGuestInfo> row = CardLookup(FDb).LoadCardInfo(rom)) {
        slip.Holder = row->CardHolder;
        slip.StartTime = SqlDate::toText(row->StartTime);
    }
    return slip;
}

void CheckOutService::tookBack(const TTakeBack &taken)
{
    RoomsChanged = true;
    RoomChanges::post(taken.rooms);
}

// Nothing was changed: the cards checked out already, and those written
// again since they were shown, are named.
TCheckOutResult CheckOutService::notTakenBack(TCheckOutResult result, const TTakeBack &taken)
{
    QStringList lines;
    // result.roms is rebuilt to name only the cards that stopped the check-out; the status ends as
    // CardRewritten when any card was rewritten, and as AlreadyCheckedOut otherwise.
    result.roms.clear();
    if (!taken.closed.isEmpty()) {
        result.status = TCheckOutStatus::AlreadyCheckedOut;
        result.roms << taken.closed;
        lines << VelFormat(CheckOutTexts::text("AlreadyCheckedOut"), {taken.closed.join(u',')});
    }
    for (const TRewrittenCard &card : taken.rewritten) {
        result.status = TCheckOutStatus::CardRewritten;
        result.roms << card.rom;
        QStringList rooms;
        for (int room : card.rooms)
            rooms << QString::number(room);
        // A guest card rewritten for rooms is named with its rooms; any other card is named with
        // its card type's title.
        lines << (card.cardType == ctGuest && !rooms.isEmpty()
                      ? VelFormat(CheckOutTexts::text("RewrittenForStay"), {card.rom, rooms.join(u',')})
                      : VelFormat(CheckOutTexts::text("RewrittenAsKind"),
                                  {card.rom, GetCardTypeTitle(card.cardType, FDb)}));
    }
    inform(lines.join(u'\n'), NoticeInformation);
    // The list was behind the records: it is reloaded.
    RoomsChanged = true;
    // result.rooms is whatever the caller set: the road with the card filled it from the card's
    // rows, while the road for cards left behind leaves it empty.
    RoomChanges::post(result.rooms);
    return result;
}

bool CheckOutService::sendDeletes(const TCardReach &reach)
{
    // Returns true when there is nothing to send, so only a send that fails counts as a refusal.
    if (LockSystemInfo.NetWorkLock == 0 || reach.isEmpty())
        return true;
    return FFollower.send(CmdDeleteUser, reach.locks + reach.doors);
}

TCheckOutResult CheckOutService::failed(TCheckOutResult result, const QString &error)
{
    result.status = TCheckOutStatus::DatabaseFailed;
    result.error = error;
    DebugLog.SaveError(QStringLiteral("Check-out: ") + error);
    inform(VelFormat(CheckOutTexts::text("DatabaseFailed"), {error}), NoticeError);
    return result;
}

bool CheckOutService::refused(TCheckOutResult &result)
{
    // An empty answer means the operator's group holds the right; otherwise the text is the
    // refusal, shown as a warning.
    result.error = RequireServiceRight(FDb, FService);
    if (result.error.isEmpty())
        return false;
    result.status = TCheckOutStatus::NotPermitted;
    inform(result.error, NoticeWarning);
    return true;
}

void CheckOutService::Detach()
{
    // A waiting check-out is dropped without being finished, so its result never reaches
    // FFinished.
    FFollower.detach();
    FPending.reset();
}

QString CheckOutService::progressText(const TNetworkCommandNotice &notice) const
{
    // Adds the card-delete step's texts to the shared progress text, together with the refusals
    // the follower has collected for this ticket.
    return CommandProgressText(notice,
                               {{CommandNotice::CardDeleteStep, TextDeletingCard, TextSucceeded,
                                 VelLang.GetValue(TextDone) + u' '}},
                               FFollower.refused(notice.ticket));
}

TLeaveRoom CheckOutService::LeaveRoomSlip(const TCheckOutSlip &slip, const QDateTime &now)
{
    // Captions are taken by index from the language's LeaveRoom list, not in field order (7 is the
    // room name, 5 the operator); a missing entry gives an empty caption.
    const QStringList captions = VelLang.LeaveRoom();
    const auto caption = [&](int entry) { return captions.value(entry); };
    TLeaveRoom room;
    room.Title = caption(0);
    room.Holder = caption(1);
    room.Room = caption(2);
    room.RoomName = caption(7);
    room.CheckIn = caption(3);
    room.CheckOut = caption(4);
    room.PrintDate = caption(6);
    room.Operator = caption(5);
    room.Holder_value = slip.Holder;
    room.Room_value = slip.Rooms.join(QStringLiteral(", "));
    room.RoomName_value = slip.RoomNames.join(QStringLiteral(", "));
    room.CheckIn_value = slip.StartTime;
    // The check-out and print times are both the now that was passed in.
    room.CheckOut_value = SqlDate::toText(now);
    room.PrintDate_value = SqlDate::toText(now);
    room.Operator_value = LockSystemInfo.MakeUser;
    return room;
}

// Without a confirm prompt, every question counts as no, so the roads that ask end as Refused.
bool CheckOutService::ask(const QString &text) { return FPrompts.confirm && FPrompts.confirm(text); }

// Without an inform prompt, notices are dropped.
void CheckOutService::inform(const QString &text, int icon)
{
    if (FPrompts.inform)
        FPrompts.inform(text, icon);
}
