// The card commands: 1040 card add, 1041 card delete, 1047 the cards of a
// lock loaded again, 1049 a card added to common doors.

#include "network/CommandRun.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/DbError.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/WaitingCardRows.h"

namespace R = LockServerProtocol::Result;
namespace N = CommandNotice;

namespace {

using End = TLockSteps::BatchEnd;

// Card add sends one start notice with detail 1, skips locks that have no device code, and keeps
// each lock's card operation with card status 0. Its batch ends with an end step followed by a
// separate results notice.
const TLockSteps CardAddSteps{.message = N::CardAddStep,
                              .start = {1},
                              .needsDeviceCode = true,
                              .cardStatus = 0,
                              .batchEnd = End::StepAndResults};
// Card delete sends two start notices, with details 0 then 1, and keeps its operations with card
// status 1.
const TLockSteps CardDeleteSteps{.message = N::CardDeleteStep,
                                 .start = {0, 1},
                                 .needsDeviceCode = true,
                                 .cardStatus = 1,
                                 .batchEnd = End::StepAndResults};
// No cardStatus is set here, so runOnLock builds no card operation for a reloaded lock and nothing
// reaches the waiting list.
const TLockSteps CardReloadSteps{.message = N::CardAddStep, .start = {1}, .needsDeviceCode = true};
// A common-door batch ends with a step whose lParam is the count of locks that failed, and sends
// no separate results notice.
const TLockSteps CommonDoorAddSteps{.message = N::CardAddStep,
                                    .start = {1},
                                    .needsDeviceCode = true,
                                    .cardStatus = 0,
                                    .batchEnd = End::StepWithFailures};

}

void CommandRun::cardAdd()
{
    // With tries 2, a lock that answers but refuses is asked once more after 100 ms. Reload and
    // common doors ask only once.
    forEachLock(CardAddSteps, [&](const TNetworkLockInfo &entry) { return addCard(entry, 2); });
}

void CommandRun::cardDelete()
{
    forEachLock(CardDeleteSteps, [&](const TNetworkLockInfo &entry) { return deleteCard(entry); });
}

void CommandRun::cardReload()
{
    forEachLock(CardReloadSteps, [&](const TNetworkLockInfo &entry) { return addCard(entry, 1); });
}

void CommandRun::commonDoorAdd()
{
    forEachLock(CommonDoorAddSteps, [&](const TNetworkLockInfo &entry) { return addCard(entry, 1); });
}

RemoteCallResult CommandRun::addCard(const TNetworkLockInfo &entry, int tries)
{
    const std::optional<int> card = lockCardNumber(entry);
    // An unparsable card number makes no call. The lock still fails, with BadValue as its failure
    // code.
    if (!card)
        return cardNumberNotRun(entry);
    const auto once = [&] { return addCardOnce(entry, *card); };
    // retried repeats only a call that completed with a refusal, never a transport failure.
    // Example: tries 2 and a first refusal lead to a 100 ms pause, and the second call's result is
    // the one returned.
    return tries > 1 ? retried(100, false, once) : once();
}

RemoteCallResult CommandRun::addCardOnce(const TNetworkLockInfo &entry, int card)
{
    return call([&](RemoteServerClient &c) {
        return c.UDPAddCardUser(entry.Mac, card, entry.CardType, entry.DoorNumber, 0, 0, entry.BegDateTime,
                                entry.EndDateTime, 0, entry.DeadboltId);
    });
}

RemoteCallResult CommandRun::deleteCard(const TNetworkLockInfo &entry)
{
    const std::optional<int> card = lockCardNumber(entry);
    if (!card)
        return cardNumberNotRun(entry);
    return call([&](RemoteServerClient &c) { return c.UDPDeleteCardUser(entry.Mac, *card); });
}

// Surrounding whitespace is ignored, and text that is not an integer or is negative gives no card.
// Example: " 42 " gives 42, while "-3" and "4a" give none.
std::optional<int> CommandRun::lockCardNumber(const TNetworkLockInfo &entry)
{
    bool ok = false;
    const int number = entry.CardNumber.trimmed().toInt(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

RemoteCallResult CommandRun::cardNumberNotRun(const TNetworkLockInfo &entry)
{
    RemoteCallResult result;
    // Because the status is Done, failureCode takes result.value, so BadValue is reported as this
    // lock's failure code.
    result.status = RemoteCallStatus::Done;
    result.value = R::BadValue;
    result.message = QStringLiteral("card number \"%1\" is no number").arg(entry.CardNumber);
    return result;
}

// This also sets FDoorStep, so every later notice of the batch carries whether the most recent
// lock was a common door. The operation starts as issued (IssusStaus 1), and keepOperation clears
// that on failure.
TGuestInfo CommandRun::cardOperation(const TNetworkLockInfo &entry, int cardStatus)
{
    const TLockPlace place = placeOfLock(entry);
    FDoorStep = place.kind == TLockPlace::CommonDoor;
    TGuestInfo info = WaitingRowAt(entry, cardStatus, place);
    info.IssusStaus = 1;
    return info;
}

TLockPlace CommandRun::placeOfLock(const TNetworkLockInfo &entry)
{
    // For add-to-common-door commands the database is not read: the entry's room is taken as the
    // door.
    if (FCommand.command == CmdAddCommonDoor)
        return {TLockPlace::CommonDoor, entry.Room};
    QString error;
    const QSqlDatabase db = FDatabase(&error);
    if (db.isOpen()) {
        try {
            return NetworkLockLists(db).GetRoomByLockMac(entry.Mac);
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    // A database that did not open is logged only when it gave an error text; either failure
    // yields a default place.
    if (!error.isEmpty())
        DebugLog.SaveError(CommandLogPrefix() + error);
    return {};
}

// Every operation goes into FResults whatever the outcome. On success its waiting row is closed.
// On failure a waiting row is recorded, unless the stored row the operation came from is still
// open, so rerunning a stored operation does not add it a second time.
void CommandRun::keepOperation(TGuestInfo &operation, bool done, int failure, int storedRow)
{
    if (!done) {
        operation.IssusStaus = 0;
        operation.FailureCode = failure;
        // Why, for whoever looks into it later: a refusal carries the
        // device's own code.
        DebugLog.SaveError(CommandLogPrefix()
                           + QStringLiteral("card %1 %2 at %3 (device %4) not taken: %5 (code %6); it waits")
                                 .arg(operation.Rom.trimmed(),
                                      operation.cardstatus == WaitingCardStatus::Add ? QStringLiteral("add")
                                                                                     : QStringLiteral("delete"),
                                      operation.RoomNo > 0 ? QStringLiteral("room %1").arg(operation.RoomNo)
                                                           : QStringLiteral("a common door"),
                                      operation.Mac.trimmed(), FailureLogText(failure))
                                 .arg(failure));
    }
    FResults.Add(operation);
    if (done)
        closeWaiting(operation, storedRow);
    else if (!stillWaits(storedRow))
        recordWaiting(operation);
}

bool CommandRun::stillWaits(int storedRow)
{
    // A row number of zero or less means the operation did not come from a stored waiting row.
    if (storedRow <= 0)
        return false;
    QString error;
    const QSqlDatabase db = FDatabase(&error);
    if (db.isOpen()) {
        try {
            return PendingDeleteOpen(db, storedRow);
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    // Written once more rather than lost.
    DebugLog.SaveError(CommandLogPrefix()
                       + QStringLiteral("stored waiting card operation %1 not read: %2").arg(storedRow).arg(error));
    return false;
}

void CommandRun::closeWaiting(const TGuestInfo &info, int storedRow)
{
    QString error;
    const QSqlDatabase db = FDatabase(&error);
    if (db.isOpen()) {
        try {
            // The delete a take-back stored never waited: its row goes.
            const bool cleared = storedRow > 0 && ClearPendingDelete(db, storedRow);
            // Every workstation drops the room's waiting mark at its next
            // refresh, also when a run again delivered what waited.
            if (CloseWaitingFor(db, info) > 0 || cleared)
                Tdm::SetMultiUserUpdateFlag(db);
            return;
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    // The row stays open: running it again later does no harm.
    DebugLog.SaveError(CommandLogPrefix()
                       + QStringLiteral("waiting card operation of room %1, card %2 not closed: %3")
                             .arg(info.RoomNo)
                             .arg(info.Rom, error));
}

// When the waiting row cannot be written, the operator is told as well as the log, because the
// operation is then kept nowhere else.
void CommandRun::recordWaiting(const TGuestInfo &info)
{
    QString error;
    const QSqlDatabase db = FDatabase(&error);
    if (db.isOpen()) {
        try {
            AddWaitMakeCard(db, info);
            // Every workstation shows the room's waiting operation at its next refresh.
            Tdm::SetMultiUserUpdateFlag(db);
            return;
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    const QString text = QStringLiteral("waiting card operation of room %1, card %2 not recorded: %3")
                             .arg(info.RoomNo)
                             .arg(info.Rom, error);
    DebugLog.SaveError(CommandLogPrefix() + text);
    tellOperator(text, info.RoomNo);
}

void CommandRun::skipWithoutDeviceCode(int message, const TNetworkLockInfo &entry, TGuestInfo *info)
{
    DebugLog.SaveError(CommandLogPrefix()
                       + QStringLiteral("room %1 has no device code; its lock was skipped").arg(entry.Room));
    // Failed in the batch's results, with its cause, but no waiting
    // operation: running it again could never reach a lock.
    if (info) {
        info->IssusStaus = 0;
        info->FailureCode = NoDeviceCodeCode;
        FResults.Add(*info);
    }
    // The lock's failure notice carries NoDeviceCodeCode as its detail, together with the room.
    notify(message, 2, NoDeviceCodeCode, entry.Room, QStringLiteral("no device code"));
}
