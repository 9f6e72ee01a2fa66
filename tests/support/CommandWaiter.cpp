/*
 * Turns an asynchronous network command into a blocking call for tests. doIt registers the waiter
 * as the command's listener and spins the event loop until a CommandEnded notice sets FEnded. It
 * then returns that notice's result. Every notice is also passed on to the optional listener.
 */
#include "support/CommandWaiter.h"

#include <QTest>

CommandWaiter::CommandWaiter(INetworkCommands &commands, INetworkCommandListener *listener)
    : FCommands(commands), FListener(listener)
{
}

CommandWaiter::~CommandWaiter() { FCommands.unsubscribe(this); }

int CommandWaiter::doIt(int command, TTCPIPLockInfos locks, int timeoutMs)
{
    // A command of an earlier call that did not end is followed no more.
    FCommands.unsubscribe(this);
    // Cleared so that a ticket or end left by an earlier command is not read as this one's.
    FTicket = 0;
    FEnded = false;
    if (!FCommands.doIt(command, std::move(locks), this))
        return 0;
    if (!QTest::qWaitFor([this] { return FEnded; }, timeoutMs)) {
        qWarning("command %d did not end within %d ms", command, timeoutMs);
        return NotEnded;
    }
    return FResult;
}

void CommandWaiter::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    FTicket = notice.ticket;
    if (notice.message == CommandNotice::CommandEnded) {
        FEnded = true;
        FResult = notice.result;
    }
    if (FListener)
        FListener->networkCommandNotice(notice);
}
