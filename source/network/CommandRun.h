#pragma once

// One command of the command thread, from its first device to its last
// notice. Every command that works lock by lock goes through one loop,
// forEachLock; what tells the commands apart is data (TLockSteps) and the
// call made on each lock. The commands are defined by family:
// CardCommands.cpp, DoorCommands.cpp, DeviceSetupCommands.cpp and
// SwitchCommands.cpp.

#include "hotel/NetworkCommands.h"
#include "network/CommandSession.h"
#include "network/OperateWorker.h"

#include <QList>

#include <atomic>
#include <functional>
#include <optional>

// The notice of a step: (wParam, lParam).
struct TStep {
    int wParam = 0;
    int lParam = 0;
};

// Where a device is reached by OpenCon.
struct TDeviceAddress {
    int deviceType = 0;
    QString ip;
};

// A lock at its own address.
inline TDeviceAddress LockAddress(const TNetworkLockInfo &entry) { return {entry.DeviceType, entry.IpAdder}; }

// How a command walks its list of locks: its notices, how a lock is reached
// and what is kept of each lock's outcome.
struct TLockSteps {
    enum class BatchEnd {
        None,
        Step,               // (3,0)
        StepWithFailures,   // (3, the number of locks that failed)
        StepAndResults,     // (3,0), then the batch's card operations (9051)
    };

    int message = 0;       // the number of the command's step notices
    QList<int> start{0};   // the lParams of the (0, n) notices before a lock is reached
    // The device is opened at this address before the call (null: the call
    // needs no connection) and closed after it.
    TDeviceAddress (*device)(const TNetworkLockInfo &) = nullptr;
    // The device is closed before the lock's outcome is told, and also when
    // it could not be opened.
    bool closesFirst = false;
    std::optional<TStep> connected = std::nullopt;   // once the device is open
    TStep done{1, 0};                                // the notice of a lock that took the command
    int failedStep = 2;                              // the wParam of a lock's failure; the lParam is its code
    bool alsoAlreadyDone = false;                    // result 37 counts as success
    // An entry without a door number cancels: connected (0,2), done (1,0).
    bool cancelsWithoutDoor = false;
    bool textIsMac = false;         // the lock's notices carry its device code
    bool needsDeviceCode = false;   // an entry without one fails unsent
    // Card operations (0 add, 1 delete): each lock's is kept in the batch's
    // results, and one the lock did not take waits in the waiting-card list.
    std::optional<int> cardStatus = std::nullopt;
    BatchEnd batchEnd = BatchEnd::None;
};

class CommandRun {
public:
    CommandRun(const TOperateCommand &command, CommandSession &session, const TOperateWorker::NoticeSink &sink,
               std::function<QSqlDatabase(QString *)> database, const std::atomic<bool> &stop);

    // Runs the command; 1 when a device succeeded, -1 when none did.
    int run();

private:
    // The call made on one lock, once it is reached.
    using LockCall = std::function<RemoteCallResult(const TNetworkLockInfo &)>;

    // A call that did not run (time-out, raised twice, server gone) fails its
    // device with this code: "no answer at the device's address".
    static constexpr int FailedCallCode = LockServerProtocol::Result::Unreachable;
    // An entry without a device code cannot be addressed: "wrong device code".
    static constexpr int NoDeviceCodeCode = 41;

    // A call that did not run because of the server (unreachable, or the
    // connection lost during it) says so, never blaming the device.
    static int failureCode(const RemoteCallResult &result);

    bool isDeviceCommand() const;
    bool stopping() const { return FStop.load(); }

    // ---- The per-lock loop ----

    // Runs the call on each lock of the list in order, tells each lock's
    // steps and ends the batch; stops after the current lock when asked to.
    void forEachLock(const TLockSteps &steps, const LockCall &onLock);
    // One lock: false when it did not take the command.
    bool runOnLock(const TLockSteps &steps, const TNetworkLockInfo &entry, const LockCall &onLock);
    // Opens the lock's device and tells it connected; a refusal is the lock's failure.
    bool openDevice(const TLockSteps &steps, const TNetworkLockInfo &entry);
    void endBatch(const TLockSteps &steps, int failures);
    static TStep doorStep(const TLockSteps &steps, const TNetworkLockInfo &entry, TStep step, int withoutDoor);

    // A call the device refused is sent once more after a pause.
    static RemoteCallResult retried(int pauseMs, bool alsoAlreadyDone, const std::function<RemoteCallResult()> &once);

    // A notice of this command, for the caller to fill in and send.
    TNetworkCommandNotice notice(int message) const;
    void notify(int message, int wParam, int lParam, int room, const QString &text = QString());
    void notify(int message, TStep step, int room, const QString &text = QString())
    {
        notify(message, step.wParam, step.lParam, room, text);
    }
    // Once per command, when the lock server is gone or a call raised again
    // when it was sent a second time: the operator's box.
    void reportWorkerError();
    // The operator's box (9052), in the operator's language.
    void tellOperator(const QString &text, int room = 0);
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
    // The operation on one lock as the waiting-card list keeps it. Its
    // steps tell whether the lock is a common door's.
    TGuestInfo cardOperation(const TNetworkLockInfo &entry, int cardStatus);
    // Where the entry's device is: a common door for command 1049, else the
    // room or common door whose lock has its device code; nowhere (the room
    // the sender named stays) when the code is found nowhere.
    TLockPlace placeOfLock(const TNetworkLockInfo &entry);
    // Keeps the operation in the batch's results; one the lock did not take
    // waits in the waiting-card list (the row a take-back stored for it, while
    // that is still open, else a new one).
    // failure: why it was not done (failureCode), kept on the operation and logged.
    void keepOperation(TGuestInfo &operation, bool done, int failure = 0, int storedRow = 0);
    // The failure code in English words, for the debug log.
    static QString FailureLogText(int code);
    // Writes the waiting-card row; a row that cannot be written is told to
    // the operator, since the operation would otherwise be forgotten.
    void recordWaiting(const TGuestInfo &info);
    // The lock took the operation: what still waited for that card on that
    // lock is superseded, and the row a take-back stored for it goes.
    void closeWaiting(const TGuestInfo &info, int storedRow);
    // Whether the row a take-back stored for the operation still waits.
    bool stillWaits(int storedRow);
    static std::optional<int> lockCardNumber(const TNetworkLockInfo &entry);
    // A card number a lock cannot take: the call is not sent.
    static RemoteCallResult cardNumberNotRun(const TNetworkLockInfo &entry);
    // 1040 gives a lock that refuses a second try after 100 ms.
    RemoteCallResult addCard(const TNetworkLockInfo &entry, int tries);
    RemoteCallResult addCardOnce(const TNetworkLockInfo &entry, int card);
    RemoteCallResult deleteCard(const TNetworkLockInfo &entry);
    // A card operation that cannot be sent waits like one the lock refused.
    void skipWithoutDeviceCode(int message, const TNetworkLockInfo &entry, TGuestInfo *info);
    void cardAdd();
    void cardDelete();
    // 1047: the cards a room's lock must know, loaded again; only reported.
    void cardReload();
    void commonDoorAdd();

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
