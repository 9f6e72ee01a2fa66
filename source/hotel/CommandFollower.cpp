/*
 * Sends network commands and follows their notices. send counts a command as running only once the
 * network accepts it with this follower as listener. Each notice then adjusts the count, records
 * refusals and reaches the progress handler, in that order. The free functions turn a notice into
 * progress-line text from language texts.
 */
#include "hotel/CommandFollower.h"

#include "core/Language.h"
#include "core/TextNumbers.h"

TCommandFollower::TCommandFollower(INetworkCommands &network) : FNetwork(&network) {}

// Detaching on destruction unsubscribes, so the network keeps no pointer to a listener that is
// gone.
TCommandFollower::~TCommandFollower() { detach(); }

bool TCommandFollower::send(int command, TTCPIPLockInfos locks)
{
    if (!FNetwork || !FNetwork->doIt(command, std::move(locks), this))
        return false;
    ++FRunning;
    return true;
}

void TCommandFollower::detach()
{
    if (FNetwork)
        FNetwork->unsubscribe(this);
    // After unsubscribing, no CommandEnded arrives to count down, so the count is cleared here.
    FRunning = 0;
}

void TCommandFollower::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // Only the end notice counts down, never below zero, even for notices of commands another
    // sender started.
    if (notice.message == CommandNotice::CommandEnded && FRunning > 0)
        --FRunning;
    // Refusals are recorded before the handler runs and forgotten only after it, so a handler
    // reading refused(ticket) on the end notice still sees them all.
    FRefusals.take(notice);
    if (FProgress)
        FProgress(notice);
    if (notice.message == CommandNotice::CommandEnded)
        FRefusals.forget(notice.ticket);
}

QString RoomStepText(int room, int text)
{
    const QString words = VelLang.GetValue(text);
    // For room 301, a text of " card sent to the lock" gives "301 card sent to the lock", while
    // "done" gives "301 done".
    return QString::number(room) + (words.startsWith(u' ') ? QString() : QStringLiteral(" ")) + words;
}

QString CommandFailureText(int code)
{
    if (code == CommandNotice::ServerUnreachableCode)
        return VelLang.GetValue(TextServerUnreachableStep);
    if (code == CommandNotice::ConnectionLostCode)
        return VelLang.GetValue(TextConnectionLostStep);
    // The waiting code is shown through WaitingText; any other code is taken as its own message
    // number, narrowed to qint16.
    return VelLang.ControlMsg(qint16(code == CommandNotice::WaitingCode ? CommandNotice::WaitingText : code));
}

QString StepText(const TNetworkCommandNotice &notice, const TStepWording &wording, const QStringList &refused)
{
    switch (notice.wParam) {
    case 0:
        if (notice.lParam == 0)
            return RoomStepText(notice.room, TextConnecting);
        if (notice.lParam == 1)
            return RoomStepText(notice.room, wording.connected);
        return QString();
    case 1: return RoomStepText(notice.room, wording.done);
    case 2: return CommandFailureText(notice.lParam);
    case 3: return refused.isEmpty() ? wording.batchDone : TCommandRefusals::RefusalText(refused);
    default: return QString();
    }
}

QString CommandProgressText(const TNetworkCommandNotice &notice, std::initializer_list<TStepWording> wordings,
                            const QStringList &refused)
{
    if (notice.message == CommandNotice::WorkerError)
        return notice.text;
    for (const TStepWording &wording : wordings)
        if (wording.message == notice.message)
            return StepText(notice, wording, refused);
    return QString();
}
