#pragma once

#include "hotel/CommandRefusals.h"
#include "hotel/NetworkCommands.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

// Follows network commands for one service or window: how many of those it
// sent are still running, which devices refused each, and every notice
// handed on (for a progress line). Every command ends with exactly one
// CommandEnded notice, whatever went wrong on the way (a worker error is
// followed by its end steps too), so only that notice counts a command done.
class TCommandFollower : public INetworkCommandListener {
public:
    // Follows the notices handed to it and sends nothing (the main window
    // follows every command, whoever sent it).
    TCommandFollower() = default;
    // Also sends commands through `network`; stops following them when it goes.
    explicit TCommandFollower(INetworkCommands &network);
    ~TCommandFollower() override;
    TCommandFollower(const TCommandFollower &) = delete;
    TCommandFollower &operator=(const TCommandFollower &) = delete;

    // Hands the command over, this follower its listener; false when nothing was sent.
    bool send(int command, TTCPIPLockInfos locks);
    // Commands sent whose end has not arrived yet.
    int running() const { return FRunning; }
    // Where each notice goes once it is counted and its refusals noted.
    void setProgressHandler(std::function<void(const TNetworkCommandNotice &)> handler)
    {
        FProgress = std::move(handler);
    }
    // Stops following the commands sent (the window closes): no notice
    // arrives afterwards, and none counts as running.
    void detach();
    // The places (rooms, common doors) that refused the command of this
    // ticket so far; a command's own end forgets them.
    QStringList refused(quint64 ticket) const { return FRefusals.places(ticket); }

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

private:
    INetworkCommands *FNetwork = nullptr;
    std::function<void(const TNetworkCommandNotice &)> FProgress;
    TCommandRefusals FRefusals;
    int FRunning = 0;
};

// The part every service that sends network commands shares with the
// window that shows them: the window hands it a progress handler, asks
// whether commands still run, and detaches it when it closes. The service
// derives from it and sends through FFollower.
class TFollowedCommands {
public:
    // Notices of the commands this service sent, for a progress line.
    void setProgressHandler(std::function<void(const TNetworkCommandNotice &)> handler)
    {
        FFollower.setProgressHandler(std::move(handler));
    }
    // Stops following the commands sent (the window closes).
    void Detach() { FFollower.detach(); }
    // Commands sent whose end (CommandEnded) has not arrived yet.
    int commandsRunning() const { return FFollower.running(); }

protected:
    explicit TFollowedCommands(INetworkCommands &network) : FFollower(network) {}
    ~TFollowedCommands() = default;
    TFollowedCommands(const TFollowedCommands &) = delete;
    TFollowedCommands &operator=(const TFollowedCommands &) = delete;

    TCommandFollower FFollower;
};

// How one window words the steps of one notice message of a command that
// goes device by device: language text numbers, and the end of a batch.
struct TStepWording {
    int message = 0;     // the CommandNotice number
    int connected = 0;   // step 0 with lParam 1 (lParam 0 says TextConnecting)
    int done = 0;        // step 1: the device did it
    QString batchDone;   // step 3 when no device refused; empty says nothing
};

// The text of a step notice: step 0 "<room> " + text 20 (lParam 0) or
// `connected` (lParam 1); step 1 "<room> " + `done`; step 2 the failure
// code's text; step 3 the refusal naming `refused`, else `batchDone`;
// nothing for any other step.
QString StepText(const TNetworkCommandNotice &notice, const TStepWording &wording, const QStringList &refused = {});

// A progress line's text of any notice: a worker error's own text, the
// steps of a message that `wordings` names (StepText), else nothing.
QString CommandProgressText(const TNetworkCommandNotice &notice, std::initializer_list<TStepWording> wordings,
                            const QStringList &refused = {});

// The room number and a language text, one space between (a text that
// begins with its own space, as " card sent to the lock" does, gets none).
QString RoomStepText(int room, int text);

// The text of a command's failure code (VelLang.ControlMsg); the waiting
// notice's code 1021 is code 62.
QString CommandFailureText(int code);
