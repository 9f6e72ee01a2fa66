#pragma once

#include "hotel/NetworkCommands.h"

// Hands one command to the network commands and waits for its end, for a
// test that checks the outcome before it goes on. The program never waits
// like this: its windows follow a command by its notices.
class CommandWaiter : public INetworkCommandListener {
public:
    // The result when the command's end did not come in time.
    static constexpr int NotEnded = -2;

    // The notices reach listener too, as they arrive (null: none).
    explicit CommandWaiter(INetworkCommands &commands, INetworkCommandListener *listener = nullptr);
    // Notices that still come go nowhere.
    ~CommandWaiter() override;
    CommandWaiter(const CommandWaiter &) = delete;
    CommandWaiter &operator=(const CommandWaiter &) = delete;

    // Hands the command over and waits up to timeoutMs for its end: 1 when a
    // device succeeded, -1 when none did, 0 when nothing was sent, NotEnded
    // (with a warning) when the end did not come.
    int doIt(int command, TTCPIPLockInfos locks, int timeoutMs = 20000);
    // The last command's ticket, once a notice of it arrived (else 0).
    quint64 ticket() const { return FTicket; }

    void networkCommandNotice(const TNetworkCommandNotice &notice) override;

private:
    INetworkCommands &FCommands;
    INetworkCommandListener *FListener;
    quint64 FTicket = 0;
    bool FEnded = false;
    int FResult = 0;
};
