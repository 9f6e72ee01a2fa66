#pragma once

#include "hotel/GuestInfo.h"
#include "hotel/NetworkLockInfo.h"

#include <QList>
#include <QString>

// The commands the command worker runs on network locks, common doors and
// power switches (1050 to 1055 carry no command).
enum TLockControlCommand : int {
    CmdAdderUser = 1040,
    CmdDeleteUser = 1041,
    CmdRmtOpenDoor = 1042,
    CmdAdjustDateTime = 1043,
    CmdTestLink = 1044,
    CmdSetControlProp = 1045,
    CmdLongOpenDoor = 1046,
    CmdBarterLock = 1047,
    CmdSetControlAllIp = 1048,
    CmdAddCommonDoor = 1049,
    CmdLongOpenAllDoor = 1056,
    CmdLongCloseAllDoor = 1057,
    CmdInitializedevice = 1058,
    CmdSwitchOperator = 1059,
    CmdSwitchAddUser = 1060,
    CmdSwitchDelUser = 1061,
};

// The card operations of the last card batch, one per lock (the worker's
// results, and the operations still waiting for a lock).
class TWaitMakeCardList : public QList<TGuestInfo> {
public:
    qsizetype Add(const TGuestInfo &item)
    {
        append(item);
        return size() - 1;
    }
};

// The message numbers of the notices a command sends while it runs.
// (wParam, lParam) steps; "code" is a failure code shown with VelLang.ControlMsg.
namespace CommandNotice {
// clang-format off
constexpr int CardDeleteStep = 9025;   // command 1041: (0,0) start, (0,1) connecting, (1,0) deleted, (2,code) failed, (3,0) batch done
constexpr int CardAddStep = 9026;      // commands 1040, 1047, 1049, 1060, 1061: (0,0), (0,1), (1,0), (2,code), (3,n)
constexpr int RemoteOpenStep = 9031;   // command 1042: (0,0), (0,1) connected, (1,0) done, (2,code), (3,0) batch done
constexpr int ClockStep = 9032;        // command 1043: as 9031 without the batch step
constexpr int ParameterStep = 9033;    // command 1045: as 9031 without the batch step
constexpr int TestLinkStep = 9034;     // command 1044: (0,0), (1,0) done, (2,code)
constexpr int LongOpenStep = 9035;     // commands 1046, 1056, 1057: (0,0); (0,1)/(0,2) connected to open/cancel;
                                       // (1,1)/(1,0) opened/cancelled; (2,code); (3,0) batch done (not 1057)
constexpr int AddressStep = 9042;      // command 1048: (0,0) batch start; (code, 0) per device with the MAC in text
constexpr int InitializeStep = 9046;   // command 1058: (0,0) start, (1,0) connected, (2,0) done, (-1,code) failed,
                                       // (3,0) batch done; the device's MAC in text
constexpr int SwitchStep = 9047;       // command 1059: as 9031
constexpr int CardBatchResults = 9051; // commands 1040, 1041: the batch's results; 1048: the batch ended
constexpr int WorkerError = 9052;      // the lock server could not be reached or a call failed; text holds the message
constexpr int Waiting = 9053;          // a command waits for the one before it (main window only): wParam the
                                       // waiting count (ms / 200), lParam WaitingCode, text the count
constexpr int CommandEnded = 9100;     // the last notice of every command: result and ticket (not a window message)

constexpr int WaitingText = 62;        // ControlMsg code of the main window's waiting message (9053)
constexpr int WaitingCode = 1021;      // the worker message a Waiting notice names (shown as WaitingText)
// clang-format on

// Failure codes of a step that are no device's answer: the lock server
// could not be reached (nothing was sent), or the connection to it ended or
// went silent during the call (the device may or may not have taken it).
constexpr int ServerUnreachableCode = -2;
constexpr int ConnectionLostCode = -3;
}

// One notice of a running command, delivered on the user-interface thread.
// Everything in it is a copy: nothing points into the worker's state.
struct TNetworkCommandNotice {
    quint64 ticket = 0;          // the command's ticket (doIt hands out one per command)
    int command = 0;             // the command it belongs to (TLockControlCommand)
    int message = 0;             // CommandNotice number
    int wParam = 0;              // the step
    int lParam = 0;              // detail: connecting/connected, the failure code, failed devices
    int room = 0;                // the room (or common door) of the device the step is about
    bool commonDoor = false;     // card commands: the step's device is a common door (room: its ID)
    int result = 0;              // CommandEnded: 1 a device succeeded, -1 none did
    TWaitMakeCardList results;   // CardBatchResults and the batch's end step: the per-lock outcome of the batch
    QString text;                // WorkerError: what went wrong; failures: why; 1048, 1058: the device's MAC
};

// A window (or service) that wants to follow a command it sent.
class INetworkCommandListener {
public:
    virtual ~INetworkCommandListener() = default;
    virtual void networkCommandNotice(const TNetworkCommandNotice &notice) = 0;
};

// The one road by which commands reach network devices: the command worker
// implements it. doIt hands over the command with its own copy of the device
// list and returns at once (no waiting loop that could re-enter a dialog);
// the command runs when the worker reaches it. Its notices go to the
// listener while the listener is registered, always on the user-interface
// thread, and to the main window as the worker decides.
class INetworkCommands {
public:
    virtual ~INetworkCommands() = default;

    // False when nothing was sent (network locks are off, or the worker is
    // not there); the listener then gets no notice for this command.
    virtual bool doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener) = 0;

    // The listener goes away: no notice reaches it after this returns, also
    // none of a command still queued or running. Safe for unknown listeners.
    virtual void unsubscribe(INetworkCommandListener *listener) = 0;

    // The main window follows every command, whoever sent it (null: none).
    virtual void setMainListener(INetworkCommandListener *listener) { Q_UNUSED(listener); }

    // The open window that hears of every card a lock took (the (1,0) step
    // of a card add), whoever sent it (null: none). The last one set counts;
    // unsubscribe removes it.
    virtual void setCardListener(INetworkCommandListener *listener) { Q_UNUSED(listener); }
};

// Network locks off, or no worker yet: sends nothing, notifies nobody.
class TNoNetworkCommands : public INetworkCommands {
public:
    bool doIt(int, TTCPIPLockInfos, INetworkCommandListener *) override { return false; }
    void unsubscribe(INetworkCommandListener *) override {}
};

// The commands of this program: the worker the wiring registered, else the
// one that sends nothing.
INetworkCommands &NetworkCommands();
// The program's wiring (app/WireWindows) registers the worker (nullptr:
// back to sending nothing). The registered object must outlive every user.
void SetNetworkCommands(INetworkCommands *commands);
