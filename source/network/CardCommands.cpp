// The card commands: 1040 card add, 1041 card delete, 1047 the cards of a
// lock loaded again, 1049 a card added to common doors.

#include "network/CommandRun.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LookupSupport.h"
#include "core/NetworkLockLists.h"
#include "core/WaitingCardRows.h"

#include <QThread>

namespace R = LockServerProtocol::Result;
namespace N = CommandNotice;

RemoteCallResult CommandRun::notRun(int code, const QString &why)
{
    RemoteCallResult result;
    result.status = RemoteCallStatus::Done;
    result.value = code;
    result.message = why;
    return result;
}

TGuestInfo CommandRun::cardOperation(const TNetworkLockInfo &entry, int cardStatus)
{
    const TLockPlace place = placeOfLock(entry);
    FDoorStep = place.kind == TLockPlace::CommonDoor;
    TGuestInfo info;
    info.StartTime = entry.BegDateTime;
    info.EndTime = entry.EndDateTime;
    info.Rom = entry.CardNumber;
    info.CardType = entry.UserCardType;
    info.Deadbolt = entry.DeadboltId == 1;
    info.cardstatus = cardStatus;
    info.RoomNo = place.kind == TLockPlace::Room ? place.id : FDoorStep ? 0 : entry.Room;
    info.IpAddress = entry.IpAdder;
    info.Mac = entry.Mac;
    info.IssusStaus = 1;
    return info;
}

TLockPlace CommandRun::placeOfLock(const TNetworkLockInfo &entry)
{
    if (FCommand.command == CmdAddCommonDoor)
        return {TLockPlace::CommonDoor, entry.Room};
    QString error;
    const QSqlDatabase db = FDatabase(&error);
    if (db.isOpen()) {
        try {
            return NetworkLockLists(db).GetRoomByLockMac(entry.Mac);
        } catch (const LookupSupport::DbError &e) {
            error = e.message();
        }
    }
    if (!error.isEmpty())
        DebugLog.SaveError(CommandLogPrefix() + error);
    return {};
}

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
        } catch (const LookupSupport::DbError &e) {
            error = e.message();
        }
    }
    const QString text = QStringLiteral("waiting card operation of room %1, card %2 not recorded: %3")
                             .arg(info.RoomNo)
                             .arg(info.Rom, error);
    DebugLog.SaveError(CommandLogPrefix() + text);
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = N::WorkerError;
    notice.lParam = 16;
    notice.room = info.RoomNo;
    notice.text = boxPrefix() + text;
    FSink(notice);
}

std::optional<int> CommandRun::lockCardNumber(const TNetworkLockInfo &entry) const
{
    bool ok = false;
    const int number = entry.CardNumber.trimmed().toInt(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

RemoteCallResult CommandRun::addCardOnce(const TNetworkLockInfo &entry, int card)
{
    return call([&](RemoteServerClient &c) {
        return c.UDPAddCardUser(entry.Mac, card, entry.CardType, entry.DoorNumber, 0, 0, entry.BegDateTime,
                                entry.EndDateTime, 0, entry.DeadboltId);
    });
}

RemoteCallResult CommandRun::addCard(const TNetworkLockInfo &entry, int tries)
{
    const std::optional<int> card = lockCardNumber(entry);
    if (!card)
        return notRun(R::BadValue, QStringLiteral("card number \"%1\" is no number").arg(entry.CardNumber));
    RemoteCallResult result = addCardOnce(entry, *card);
    if (tries > 1 && result.done() && !result.succeeded()) {
        QThread::msleep(100);
        result = addCardOnce(entry, *card);
    }
    return result;
}

void CommandRun::skipWithoutDeviceCode(int message, const TNetworkLockInfo &entry, TGuestInfo *info)
{
    DebugLog.SaveError(CommandLogPrefix() + QStringLiteral("room %1 has no device code; its lock was skipped").arg(entry.Room));
    if (info) {
        info->IssusStaus = 0;
        FResults.Add(*info);
        recordWaiting(*info);
    }
    notify(message, 2, NoDeviceCodeCode, entry.Room, QStringLiteral("no device code"));
}

void CommandRun::cardBatchEnd(int message)
{
    notify(message, 3, 0, 0);
    TNetworkCommandNotice notice;
    notice.ticket = FCommand.ticket;
    notice.command = FCommand.command;
    notice.message = N::CardBatchResults;
    notice.results = FResults;
    FSink(notice);
}

void CommandRun::cardAdd()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        TGuestInfo info = cardOperation(entry, 0);
        if (!hasDeviceCode(entry)) {
            skipWithoutDeviceCode(N::CardAddStep, entry, &info);
            continue;
        }
        notify(N::CardAddStep, 0, 1, entry.Room);
        const RemoteCallResult result = addCard(entry, 2);
        if (result.succeeded()) {
            FResults.Add(info);
            notify(N::CardAddStep, 1, 0, entry.Room);
            succeeded();
        } else {
            info.IssusStaus = 0;
            FResults.Add(info);
            recordWaiting(info);
            failed(N::CardAddStep, 2, entry.Room, result);
        }
    }
    cardBatchEnd(N::CardAddStep);
}

void CommandRun::cardDelete()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        TGuestInfo info = cardOperation(entry, 1);
        if (!hasDeviceCode(entry)) {
            skipWithoutDeviceCode(N::CardDeleteStep, entry, &info);
            continue;
        }
        notify(N::CardDeleteStep, 0, 0, entry.Room);
        notify(N::CardDeleteStep, 0, 1, entry.Room);
        const std::optional<int> card = lockCardNumber(entry);
        const RemoteCallResult result =
            card ? call([&](RemoteServerClient &c) { return c.UDPDeleteCardUser(entry.Mac, *card); })
                 : notRun(R::BadValue, QStringLiteral("card number \"%1\" is no number").arg(entry.CardNumber));
        if (result.succeeded()) {
            FResults.Add(info);
            notify(N::CardDeleteStep, 1, 0, entry.Room);
            succeeded();
        } else {
            info.IssusStaus = 0;
            FResults.Add(info);
            recordWaiting(info);
            failed(N::CardDeleteStep, 2, entry.Room, result);
        }
    }
    cardBatchEnd(N::CardDeleteStep);
}

void CommandRun::cardReload()
{
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        if (!hasDeviceCode(entry)) {
            skipWithoutDeviceCode(N::CardAddStep, entry, nullptr);
            continue;
        }
        notify(N::CardAddStep, 0, 1, entry.Room);
        const RemoteCallResult result = addCard(entry, 1);
        if (result.succeeded()) {
            notify(N::CardAddStep, 1, 0, entry.Room);
            succeeded();
        } else {
            failed(N::CardAddStep, 2, entry.Room, result);
        }
    }
}

void CommandRun::commonDoorAdd()
{
    int failures = 0;
    for (const TNetworkLockInfo &entry : FCommand.locks) {
        if (stopping())
            return;
        TGuestInfo info = cardOperation(entry, 0);
        if (!hasDeviceCode(entry)) {
            skipWithoutDeviceCode(N::CardAddStep, entry, &info);
            ++failures;
            continue;
        }
        notify(N::CardAddStep, 0, 1, entry.Room);
        const RemoteCallResult result = addCard(entry, 1);
        if (result.succeeded()) {
            FResults.Add(info);
            notify(N::CardAddStep, 1, 0, entry.Room);
            succeeded();
        } else {
            ++failures;
            info.IssusStaus = 0;
            FResults.Add(info);
            recordWaiting(info);
            failed(N::CardAddStep, 2, entry.Room, result);
        }
    }
    notify(N::CardAddStep, 3, failures, 0);
}
