#include "network/OperateWorker.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/LookupSupport.h"
#include "core/NetworkLockLists.h"
#include "core/WaitingCardRows.h"

#include <QThread>

namespace P = LockServerProtocol;
namespace R = LockServerProtocol::Result;
namespace N = CommandNotice;

// ---- Queue ----

void TCommandQueue::push(TOperateCommand command)
{
    QMutexLocker lock(&FLock);
    FItems.push_back(std::move(command));
}

std::optional<TOperateCommand> TCommandQueue::take()
{
    QMutexLocker lock(&FLock);
    if (FItems.empty())
        return std::nullopt;
    TOperateCommand command = std::move(FItems.front());
    FItems.pop_front();
    return command;
}

bool TCommandQueue::withdraw(quint64 ticket)
{
    QMutexLocker lock(&FLock);
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->ticket == ticket) {
            FItems.erase(it);
            return true;
        }
    }
    return false;
}

void TCommandQueue::clear()
{
    QMutexLocker lock(&FLock);
    FItems.clear();
}

namespace {

// A call that did not run (time-out, raised twice, server gone) fails its
// device with this code: "no answer at the device's address".
constexpr int FailedCallCode = R::Unreachable;
// An entry without a device code cannot be addressed: "wrong device code".
constexpr int NoDeviceCodeCode = 41;

const QString LogPrefix = QStringLiteral("Tessaryn (TOperateControl.Execute) Error:");
const QString BoxPrefix = QStringLiteral("捕获到错误: (TOperateControl.Execute) Error:");

int failureCode(const RemoteCallResult &result) { return result.done() ? result.value : FailedCallCode; }

bool sameDatabase(const DbSettings &a, const DbSettings &b)
{
    return a.connType == b.connType && a.dbPath == b.dbPath && a.serverName == b.serverName
        && a.userName == b.userName && a.password == b.password && a.databaseName == b.databaseName;
}

// The lock-server connection of one command. A call that raises is retried
// once, on a new connection when the old one is gone; the new connection is
// brought back to where the old one was (suspended, the device opened)
// before the retry. When the server cannot be reached again, every further
// call of the command fails at once: the server is lost for this command,
// and the next command tries again.
class ServerSession {
public:
    ServerSession(const RemoteServerAddress &address, const TOperateTimeouts &timeouts) : FClient(address)
    {
        FClient.setTimeouts(timeouts.connectMs, timeouts.callMs);
    }

    bool open()
    {
        const RemoteCallResult result = FClient.open();
        if (!result.done())
            loseServer(result);
        return result.done();
    }
    void close() { FClient.close(); }

    bool lost() const { return FLost; }
    const RemoteCallResult &lostBy() const { return FLostBy; }
    // A call raised again when it was sent a second time (the first such call).
    const std::optional<RemoteCallResult> &raisedTwice() const { return FRaisedTwice; }

    template <typename Call>
    RemoteCallResult call(Call &&method)
    {
        RemoteCallResult failure;
        if (!FClient.isOpen() && !restore(&failure))
            return failure;
        RemoteCallResult result = method(FClient);
        if (result.done())
            return result;
        DebugLog.SaveError(LogPrefix + result.describe());
        // A call that timed out may still take effect on the device: it is
        // not sent again, the device has failed.
        if (result.status == RemoteCallStatus::TimedOut)
            return result;
        if (!FClient.isOpen() && !restore(&failure))
            return failure;
        result = method(FClient);
        if (!result.done()) {
            DebugLog.SaveError(LogPrefix + result.describe());
            if (!FRaisedTwice)
                FRaisedTwice = result;
        }
        return result;
    }

    void suspend()
    {
        call([](RemoteServerClient &c) { return c.DeviceSuspend(); });
        FSuspended = true;
    }
    void resume()
    {
        // A connection that ended took its suspension with it.
        if (FSuspended && FClient.isOpen())
            FClient.DeviceResume();
        FSuspended = false;
    }

    // OpenCon; the device stays open (and is opened again on a new
    // connection) until closeDevice().
    RemoteCallResult openDevice(int deviceType, const QString &mac, const QString &ip)
    {
        FDevice.reset();
        const RemoteCallResult result =
            call([&](RemoteServerClient &c) { return c.OpenCon(deviceType, mac, ip); });
        if (result.succeeded())
            FDevice = OpenedDevice{deviceType, mac, ip};
        return result;
    }
    void closeDevice()
    {
        FDevice.reset();
        if (FClient.isOpen())
            FClient.CloseCon();
    }

private:
    struct OpenedDevice {
        int deviceType;
        QString mac, ip;
    };

    void loseServer(const RemoteCallResult &why)
    {
        FLost = true;
        FLostBy = why;
        FClient.close();
    }

    bool restore(RemoteCallResult *failure)
    {
        if (FLost) {
            *failure = FLostBy;
            return false;
        }
        RemoteCallResult result = FClient.open();
        if (result.done() && FSuspended)
            result = FClient.DeviceSuspend();
        if (!result.done()) {
            DebugLog.SaveError(LogPrefix + result.describe());
            loseServer(result);
            *failure = result;
            return false;
        }
        if (FDevice) {
            result = FClient.OpenCon(FDevice->deviceType, FDevice->mac, FDevice->ip);
            if (!result.succeeded()) {
                FDevice.reset();
                if (!result.done())
                    loseServer(result);
                *failure = result;
                return false;
            }
        }
        return true;
    }

    RemoteServerClient FClient;
    bool FSuspended = false;
    std::optional<OpenedDevice> FDevice;
    bool FLost = false;
    RemoteCallResult FLostBy;
    std::optional<RemoteCallResult> FRaisedTwice;
};

// One command from its first device to its last notice.
class CommandRun {
public:
    CommandRun(const TOperateCommand &command, ServerSession &session, const TOperateWorker::NoticeSink &sink,
               std::function<QSqlDatabase(QString *)> database, const std::atomic<bool> &stop)
        : FCommand(command), FSession(session), FSink(sink), FDatabase(std::move(database)), FStop(stop)
    {
    }

    int run()
    {
        const TTCPIPLockInfos &locks = FCommand.locks;
        if (!locks.isEmpty() && isDeviceCommand() && FSession.open())
            FSession.suspend();
        switch (FCommand.command) {
        case CmdAdderUser: cardAdd(); break;
        case CmdDeleteUser: cardDelete(); break;
        case CmdBarterLock: cardReload(); break;
        case CmdAddCommonDoor: commonDoorAdd(); break;
        case CmdRmtOpenDoor: remoteOpen(); break;
        case CmdAdjustDateTime: setClock(); break;
        case CmdTestLink: testLink(); break;
        case CmdSetControlProp: setParameters(); break;
        case CmdLongOpenDoor:
        case CmdLongOpenAllDoor: longOpen(); break;
        case CmdLongCloseAllDoor: longClose(); break;
        case CmdSetControlAllIp: setAddresses(); break;
        case CmdInitializedevice: initialize(); break;
        case CmdSwitchOperator: switchPower(); break;
        case CmdSwitchAddUser:
        case CmdSwitchDelUser: switchUsers(); break;
        default: break;   // 1050 to 1055 carry no command
        }
        FSession.resume();
        FSession.close();
        return FResult;
    }

private:
    bool isDeviceCommand() const
    {
        return FCommand.command < 1050 || FCommand.command > 1055;
    }
    bool stopping() const { return FStop.load(); }

    void notify(int message, int wParam, int lParam, int room, const QString &text = QString())
    {
        TNetworkCommandNotice notice;
        notice.ticket = FCommand.ticket;
        notice.command = FCommand.command;
        notice.message = message;
        notice.wParam = wParam;
        notice.lParam = lParam;
        notice.room = room;
        notice.commonDoor = FDoorStep;
        notice.text = text;
        FSink(notice);
    }

    // Once per command, when the lock server is gone or a call raised again
    // when it was sent a second time: the operator's box.
    void reportWorkerError()
    {
        if (FErrorReported)
            return;
        const std::optional<RemoteCallResult> why =
            FSession.lost() ? std::optional<RemoteCallResult>(FSession.lostBy()) : FSession.raisedTwice();
        if (!why)
            return;
        FErrorReported = true;
        TNetworkCommandNotice notice;
        notice.ticket = FCommand.ticket;
        notice.command = FCommand.command;
        notice.message = N::WorkerError;
        notice.lParam = 16;   // error icon
        notice.text = BoxPrefix + why->describe();
        FSink(notice);
    }

    // A failed device: its step (wParam, code) with the reason in text.
    void failed(int message, int wParam, int room, const RemoteCallResult &result, const QString &text = QString())
    {
        reportWorkerError();
        notify(message, wParam, failureCode(result), room, text.isEmpty() ? result.describe() : text);
    }

    void succeeded() { FResult = 1; }

    template <typename Call>
    RemoteCallResult call(Call &&method)
    {
        return FSession.call(std::forward<Call>(method));
    }

    // ---- Card commands ----

    static bool hasDeviceCode(const TNetworkLockInfo &entry) { return !entry.Mac.trimmed().isEmpty(); }

    static RemoteCallResult notRun(int code, const QString &why)
    {
        RemoteCallResult result;
        result.status = RemoteCallStatus::Done;
        result.value = code;
        result.message = why;
        return result;
    }

    // The operation on one lock as the waiting-card list keeps it. Its
    // steps tell whether the lock is a common door's.
    TGuestInfo cardOperation(const TNetworkLockInfo &entry, int cardStatus)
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

    // Where the entry's device is: a common door for command 1049, else the
    // room or common door whose lock has its device code; nowhere (the room
    // the sender named stays) when the code is found nowhere.
    TLockPlace placeOfLock(const TNetworkLockInfo &entry)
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
            DebugLog.SaveError(LogPrefix + error);
        return {};
    }

    // Writes the waiting-card row; a row that cannot be written is told to
    // the operator, since the operation would otherwise be forgotten.
    void recordWaiting(const TGuestInfo &info)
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
        DebugLog.SaveError(LogPrefix + text);
        TNetworkCommandNotice notice;
        notice.ticket = FCommand.ticket;
        notice.command = FCommand.command;
        notice.message = N::WorkerError;
        notice.lParam = 16;
        notice.room = info.RoomNo;
        notice.text = BoxPrefix + text;
        FSink(notice);
    }

    std::optional<int> lockCardNumber(const TNetworkLockInfo &entry) const
    {
        bool ok = false;
        const int number = entry.CardNumber.trimmed().toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        return number;
    }

    RemoteCallResult addCardOnce(const TNetworkLockInfo &entry, int card)
    {
        return call([&](RemoteServerClient &c) {
            return c.UDPAddCardUser(entry.Mac, card, entry.CardType, entry.DoorNumber, 0, 0, entry.BegDateTime,
                                    entry.EndDateTime, 0, entry.DeadboltId);
        });
    }

    // 1040: a lock that refuses gets a second try after 100 ms.
    RemoteCallResult addCard(const TNetworkLockInfo &entry, int tries)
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

    // A card operation that cannot be sent waits like one the lock refused.
    void skipWithoutDeviceCode(int message, const TNetworkLockInfo &entry, TGuestInfo *info)
    {
        DebugLog.SaveError(LogPrefix + QStringLiteral("room %1 has no device code; its lock was skipped").arg(entry.Room));
        if (info) {
            info->IssusStaus = 0;
            FResults.Add(*info);
            recordWaiting(*info);
        }
        notify(message, 2, NoDeviceCodeCode, entry.Room, QStringLiteral("no device code"));
    }

    void cardBatchEnd(int message)
    {
        notify(message, 3, 0, 0);
        TNetworkCommandNotice notice;
        notice.ticket = FCommand.ticket;
        notice.command = FCommand.command;
        notice.message = N::CardBatchResults;
        notice.results = FResults;
        FSink(notice);
    }

    void cardAdd()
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

    void cardDelete()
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

    // 1047: the cards a room's lock must know, loaded again; only reported.
    void cardReload()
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

    void commonDoorAdd()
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

    // ---- Commands on a device reached through OpenCon ----

    // Opens the device; a refusal is reported as the device's failure step.
    bool open(int message, int failStep, const TNetworkLockInfo &entry, int deviceType, const QString &ip,
              const QString &text = QString())
    {
        const RemoteCallResult result = FSession.openDevice(deviceType, entry.Mac, ip);
        if (result.succeeded())
            return true;
        failed(message, failStep, entry.Room, result, text);
        return false;
    }

    struct DeviceSteps {
        int message;
        bool connectedStep;   // (0,1) once the device is open
        bool batchStep;       // (3,0) after the last device
        bool alsoAlreadyDone; // 37 counts as success
    };

    // The common frame of 1042, 1043, 1044 and 1059: start, open, connected,
    // the action, done or failed, close.
    template <typename Open, typename Action>
    void deviceCommand(const DeviceSteps &steps, Open &&openArgs, Action &&action)
    {
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            notify(steps.message, 0, 0, entry.Room);
            const auto [deviceType, ip] = openArgs(entry);
            if (!open(steps.message, 2, entry, deviceType, ip))
                continue;
            if (steps.connectedStep)
                notify(steps.message, 0, 1, entry.Room);
            const RemoteCallResult result = action(entry);
            if (result.succeeded(steps.alsoAlreadyDone)) {
                notify(steps.message, 1, 0, entry.Room);
                succeeded();
            } else {
                failed(steps.message, 2, entry.Room, result);
            }
            FSession.closeDevice();
        }
        if (steps.batchStep)
            notify(steps.message, 3, 0, 0);
    }

    static std::pair<int, QString> lockAddress(const TNetworkLockInfo &entry)
    {
        return {entry.DeviceType, entry.IpAdder};
    }

    void remoteOpen()
    {
        deviceCommand({N::RemoteOpenStep, true, true, true}, lockAddress, [&](const TNetworkLockInfo &entry) {
            return call([&](RemoteServerClient &c) { return c.RmtOpenDoor(entry.DoorNumber); });
        });
    }

    void setClock()
    {
        deviceCommand({N::ClockStep, true, false, true}, lockAddress, [&](const TNetworkLockInfo &) {
            return call([](RemoteServerClient &c) { return c.LoadControlsTime(); });
        });
    }

    void testLink()
    {
        deviceCommand({N::TestLinkStep, false, false, true}, lockAddress, [&](const TNetworkLockInfo &) {
            return call([](RemoteServerClient &c) { return c.TestLink(); });
        });
    }

    // 1059: a switch is opened as device type 3 by its code alone.
    void switchPower()
    {
        const auto switchAddress = [](const TNetworkLockInfo &) {
            return std::pair<int, QString>(P::SwitchDeviceType, QString());
        };
        deviceCommand({N::SwitchStep, true, true, false}, switchAddress, [&](const TNetworkLockInfo &entry) {
            if (entry.SwitchAutoControl)
                return call([](RemoteServerClient &c) { return c.AutoContol(1); });
            return call([&](RemoteServerClient &c) { return c.RmtOperatorPower(entry.Circuitry1, entry.Circuitry2); });
        });
    }

    void setParameters()
    {
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            notify(N::ParameterStep, 0, 0, entry.Room);
            if (!open(N::ParameterStep, 2, entry, entry.DeviceType, entry.NewIpAdr))
                continue;
            notify(N::ParameterStep, 0, 1, entry.Room);
            RemoteCallResult result =
                call([&](RemoteServerClient &c) { return c.OpenDoorDelayTime(1, entry.DoorDelayTime); });
            if (result.succeeded())
                result = call([&](RemoteServerClient &c) { return c.DataSaveMode(entry.datasavemode); });
            if (result.succeeded())
                result = call([&](RemoteServerClient &c) { return c.HostilityBrushCard(entry.hostilitybrushcard); });
            if (result.succeeded()) {
                notify(N::ParameterStep, 1, 0, entry.Room);
                succeeded();
            } else {
                failed(N::ParameterStep, 2, entry.Room, result);
            }
            FSession.closeDevice();
        }
    }

    void longOpen()
    {
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            const bool opening = entry.DoorNumber != 0;
            notify(N::LongOpenStep, 0, 0, entry.Room);
            if (!open(N::LongOpenStep, 2, entry, entry.DeviceType, entry.IpAdder))
                continue;
            notify(N::LongOpenStep, 0, opening ? 1 : 2, entry.Room);
            const RemoteCallResult result =
                call([&](RemoteServerClient &c) { return c.ExigLongOpenDoor(entry.DoorNumber); });
            if (result.succeeded(true)) {
                notify(N::LongOpenStep, 1, opening ? 1 : 0, entry.Room);
                succeeded();
            } else {
                failed(N::LongOpenStep, 2, entry.Room, result);
            }
            FSession.closeDevice();
        }
        notify(N::LongOpenStep, 3, 0, 0);
    }

    void longClose()
    {
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            const bool closing = entry.DoorNumber != 0;
            notify(N::LongOpenStep, 0, 0, entry.Room);
            if (!open(N::LongOpenStep, 2, entry, entry.DeviceType, entry.IpAdder))
                continue;
            notify(N::LongOpenStep, 0, closing ? 1 : 2, entry.Room);
            const RemoteCallResult result =
                call([&](RemoteServerClient &c) { return c.ExigLongCloseDoor(QString(), entry.DoorNumber); });
            if (result.succeeded()) {
                notify(N::LongOpenStep, 1, closing ? 1 : 0, entry.Room);
                succeeded();
            } else {
                failed(N::LongOpenStep, 2, entry.Room, result);
            }
            FSession.closeDevice();
        }
    }

    void initialize()
    {
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            notify(N::InitializeStep, 0, 0, entry.Room, entry.Mac);
            if (!open(N::InitializeStep, -1, entry, entry.DeviceType, entry.IpAdder, entry.Mac))
                continue;
            notify(N::InitializeStep, 1, 0, entry.Room, entry.Mac);
            const RemoteCallResult result =
                call([&](RemoteServerClient &c) { return c.InitializeControl(entry.InitializeOption); });
            if (result.succeeded(true)) {
                notify(N::InitializeStep, 2, 0, entry.Room, entry.Mac);
                succeeded();
            } else {
                failed(N::InitializeStep, -1, entry.Room, result, entry.Mac);
            }
            FSession.closeDevice();
        }
        notify(N::InitializeStep, 3, 0, 0);
    }

    void switchUsers()
    {
        const bool adding = FCommand.command == CmdSwitchAddUser;
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            if (!hasDeviceCode(entry)) {
                skipWithoutDeviceCode(N::CardAddStep, entry, nullptr);
                continue;
            }
            notify(N::CardAddStep, 0, 0, entry.Room);
            const RemoteCallResult opened = FSession.openDevice(P::SwitchDeviceType, entry.Mac, entry.IpAdder);
            if (!opened.succeeded()) {
                FSession.closeDevice();
                failed(N::CardAddStep, 2, entry.Room, opened);
                continue;
            }
            notify(N::CardAddStep, 0, 1, entry.Room);
            const auto once = [&] {
                return call([&](RemoteServerClient &c) {
                    return adding ? c.SwitchAddUser(entry.CardNumber, entry.BegDateTime, entry.EndDateTime, 1, 0)
                                  : c.SwitchDelUser(entry.CardNumber);
                });
            };
            RemoteCallResult result = once();
            if (result.done() && !result.succeeded(true)) {
                QThread::msleep(100);
                result = once();
            }
            FSession.closeDevice();
            if (result.succeeded(true)) {
                notify(N::CardAddStep, 1, 0, entry.Room);
                succeeded();
            } else {
                failed(N::CardAddStep, 2, entry.Room, result);
            }
        }
        notify(N::CardAddStep, 3, 0, 0);
    }

    // 1048: new addresses; a device that refuses gets a second try after a second.
    void setAddresses()
    {
        notify(N::AddressStep, 0, 0, 0);
        for (const TNetworkLockInfo &entry : FCommand.locks) {
            if (stopping())
                return;
            const auto once = [&] {
                return call([&](RemoteServerClient &c) {
                    return c.UDPLoadLinkInfo(entry.Mac, QString(), entry.IpAdder, entry.SubnetMask, QString());
                });
            };
            RemoteCallResult result = once();
            if (result.done() && !result.succeeded()) {
                QThread::msleep(1000);
                result = once();
            }
            reportWorkerError();
            notify(N::AddressStep, failureCode(result), 0, entry.Room, entry.Mac);
        }
        if (!FCommand.locks.isEmpty())
            FResult = 1;
        TNetworkCommandNotice notice;
        notice.ticket = FCommand.ticket;
        notice.command = FCommand.command;
        notice.message = N::CardBatchResults;
        FSink(notice);
    }

    const TOperateCommand &FCommand;
    ServerSession &FSession;
    const TOperateWorker::NoticeSink &FSink;
    std::function<QSqlDatabase(QString *)> FDatabase;
    const std::atomic<bool> &FStop;
    int FResult = -1;
    bool FErrorReported = false;
    bool FDoorStep = false;   // the device of the current card operation is a common door
    TWaitMakeCardList FResults;
};

}

// ---- Worker ----

TOperateWorker::TOperateWorker(TCommandQueue &queue, NoticeSink sink, TOperateTimeouts timeouts)
    : FQueue(queue), FSink(std::move(sink)), FTimeouts(timeouts)
{
}

TOperateWorker::~TOperateWorker() = default;

QSqlDatabase TOperateWorker::database(const DbSettings &settings, QString *error)
{
    if (!FDb || !FDb->isOpen() || !sameDatabase(settings, FDbSettings)) {
        FDb.reset();
        FDb = std::make_unique<ScopedDbConnection>(settings, QStringLiteral("operate-control"));
        FDbSettings = settings;
        if (!FDb->isOpen()) {
            *error = FDb->error();
            FDb.reset();
            return QSqlDatabase();
        }
    }
    return FDb->database();
}

void TOperateWorker::runNext()
{
    std::optional<TOperateCommand> command = FQueue.take();
    if (!command || FStop)
        return;
    const QString name = QStringLiteral("OperateControl.Execute: msg=%1").arg(command->command);
    DebugLog.SaveLog(name + QStringLiteral(" (begin)"));

    ServerSession session(command->server, FTimeouts);
    CommandRun run(*command, session, FSink,
                   [this, &command](QString *error) { return database(command->database, error); }, FStop);
    int result = -1;
    try {
        result = run.run();
    } catch (const std::exception &e) {
        // Nothing here is meant to raise; should it, the command still ends.
        DebugLog.SaveError(LogPrefix + QString::fromLocal8Bit(e.what()));
    }
    DebugLog.SaveLog(name + QStringLiteral(" (end)"));

    TNetworkCommandNotice ended;
    ended.ticket = command->ticket;
    ended.command = command->command;
    ended.message = CommandNotice::CommandEnded;
    ended.result = result;
    FSink(ended);
}
