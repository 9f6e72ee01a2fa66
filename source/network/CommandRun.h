#pragma once

// One command of the command thread, from its first device to its last
// notice. The commands are defined by family: CardCommands.cpp,
// DoorCommands.cpp, DeviceSetupCommands.cpp and SwitchCommands.cpp.

#include "core/NetworkCommands.h"
#include "network/CommandSession.h"
#include "network/OperateWorker.h"

#include <atomic>
#include <functional>
#include <optional>

class CommandRun {
public:
    CommandRun(const TOperateCommand &command, CommandSession &session, const TOperateWorker::NoticeSink &sink,
               std::function<QSqlDatabase(QString *)> database, const std::atomic<bool> &stop);

    // Runs the command; 1 when a device succeeded, -1 when none did.
    int run();

private:
    // A call that did not run (time-out, raised twice, server gone) fails its
    // device with this code: "no answer at the device's address".
    static constexpr int FailedCallCode = LockServerProtocol::Result::Unreachable;
    // An entry without a device code cannot be addressed: "wrong device code".
    static constexpr int NoDeviceCodeCode = 41;

    static QString boxPrefix();
    static int failureCode(const RemoteCallResult &result) { return result.done() ? result.value : FailedCallCode; }

    bool isDeviceCommand() const;
    bool stopping() const { return FStop.load(); }

    void notify(int message, int wParam, int lParam, int room, const QString &text = QString());
    // Once per command, when the lock server is gone or a call raised again
    // when it was sent a second time: the operator's box.
    void reportWorkerError();
    // A failed device: its step (wParam, code) with the reason in text.
    void failed(int message, int wParam, int room, const RemoteCallResult &result, const QString &text = QString());
    void succeeded() { FResult = 1; }

    template <typename Call>
    RemoteCallResult call(Call &&method)
    {
        return FSession.call(std::forward<Call>(method));
    }

    // ---- Card commands ----

    static bool hasDeviceCode(const TNetworkLockInfo &entry) { return !entry.Mac.trimmed().isEmpty(); }
    static RemoteCallResult notRun(int code, const QString &why);
    // The operation on one lock as the waiting-card list keeps it. Its
    // steps tell whether the lock is a common door's.
    TGuestInfo cardOperation(const TNetworkLockInfo &entry, int cardStatus);
    // Where the entry's device is: a common door for command 1049, else the
    // room or common door whose lock has its device code; nowhere (the room
    // the sender named stays) when the code is found nowhere.
    TLockPlace placeOfLock(const TNetworkLockInfo &entry);
    // Writes the waiting-card row; a row that cannot be written is told to
    // the operator, since the operation would otherwise be forgotten.
    void recordWaiting(const TGuestInfo &info);
    std::optional<int> lockCardNumber(const TNetworkLockInfo &entry) const;
    RemoteCallResult addCardOnce(const TNetworkLockInfo &entry, int card);
    // 1040: a lock that refuses gets a second try after 100 ms.
    RemoteCallResult addCard(const TNetworkLockInfo &entry, int tries);
    // A card operation that cannot be sent waits like one the lock refused.
    void skipWithoutDeviceCode(int message, const TNetworkLockInfo &entry, TGuestInfo *info);
    void cardBatchEnd(int message);
    void cardAdd();
    void cardDelete();
    // 1047: the cards a room's lock must know, loaded again; only reported.
    void cardReload();
    void commonDoorAdd();

    // ---- Commands on a device reached through OpenCon ----

    // Opens the device; a refusal is reported as the device's failure step.
    bool open(int message, int failStep, const TNetworkLockInfo &entry, int deviceType, const QString &ip,
              const QString &text = QString());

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

    // ---- Door commands ----
    void remoteOpen();
    void longOpen();
    void longClose();

    // ---- Device set-up ----
    void setClock();
    void testLink();
    void setParameters();
    void initialize();
    // 1048: new addresses; a device that refuses gets a second try after a second.
    void setAddresses();

    // ---- Power switches ----
    // 1059: a switch is opened as device type 3 by its code alone.
    void switchPower();
    void switchUsers();

    const TOperateCommand &FCommand;
    CommandSession &FSession;
    const TOperateWorker::NoticeSink &FSink;
    std::function<QSqlDatabase(QString *)> FDatabase;
    const std::atomic<bool> &FStop;
    int FResult = -1;
    bool FErrorReported = false;
    bool FDoorStep = false;   // the device of the current card operation is a common door
    TWaitMakeCardList FResults;
};
