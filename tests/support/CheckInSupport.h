#pragma once

// Shared by the check-in tests: what the operator is asked and shown, a
// network-command road that records what is sent, the main window's room
// refresh, a faulty encoder over the simulated one, and a stay request.

#include "support/LookupFixture.h"
#include "cards/CardEncoder.h"
#include "core/LockSystemInfo.h"
#include "core/NetworkCommands.h"
#include "core/NoticeSink.h"
#include "core/RoomChanges.h"
#include "frontdesk/CheckInService.h"

#include <QStringList>

// The desk: answers the questions and keeps every text shown.
struct Desk {
    QStringList texts;
    QList<int> icons;
    QStringList questions;
    bool agrees = true;

    void clear()
    {
        texts.clear();
        icons.clear();
        questions.clear();
    }

    TCheckInPrompts prompts()
    {
        const auto answer = [this](const QString &text) {
            questions << text;
            return agrees;
        };
        return {answer, answer, [this](const QString &text, const QString &, int icon) {
                    texts << text;
                    icons << icon;
                }};
    }
};

// The command road as the worker will take it, recording each command.
class RecordingNetwork : public INetworkCommands {
public:
    struct Sent {
        int command = 0;
        TTCPIPLockInfos locks;
        INetworkCommandListener *listener = nullptr;
    };
    QList<Sent> sent;
    QList<INetworkCommandListener *> listeners;   // registered listeners

    bool doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener) override
    {
        sent.append({command, locks, listener});
        if (listener && !listeners.contains(listener))
            listeners << listener;
        return true;
    }
    void unsubscribe(INetworkCommandListener *listener) override { listeners.removeAll(listener); }

    // Delivers a notice of a command as the worker would, to registered listeners only.
    void notify(const Sent &command, int message, int wParam, int lParam = 0, const TWaitMakeCardList &results = {})
    {
        if (!command.listener || !listeners.contains(command.listener))
            return;
        TNetworkCommandNotice notice;
        notice.command = command.command;
        notice.message = message;
        notice.wParam = wParam;
        notice.lParam = lParam;
        notice.room = command.locks.isEmpty() ? 0 : command.locks.first().Room;
        notice.results = results;
        command.listener->networkCommandNotice(notice);
    }
};

// The simulated encoder, with writes that can be made to fail.
class FaultyEncoder : public TLibraryCardEncoder {
public:
    int failMakes = 0;
    int failCode = -10;
    int make(TCardMaker maker, TLock_Make &card) override
    {
        if (failMakes > 0) {
            --failMakes;
            return failCode;
        }
        return TLibraryCardEncoder::make(maker, card);
    }
};

// The main window as card code tells it of changed rooms (message 9048).
struct RoomChangeLog : IRoomChangeSink {
    QList<int> rooms;
    RoomChangeLog() { RoomChanges::setSink(this); }
    ~RoomChangeLog() override { RoomChanges::setSink(nullptr); }
    void roomsChanged(const QList<int> &changed) override { rooms << changed; }
};

// The settings every check-in test starts from.
inline void resetSettings()
{
    LockSystemInfo = TLockSystemInfo{};
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
}

// A stay from the fixture's day at 12:00 for `days` days, leaving at 12:00.
inline TCheckInRequest stayRequest(const QList<int> &rooms, const QString &guest = QStringLiteral("Alice"), int days = 1)
{
    TCheckInRequest request;
    for (int i = 0; i < rooms.size() && i < 8; ++i)
        request.Rooms[size_t(i)] = rooms[i];
    request.MoreRooms = rooms.size() > 1;
    request.CheckInDate = fixtureNow().date();
    request.CheckInTime = QTime(12, 0);
    request.CheckOutDate = fixtureNow().date().addDays(days);
    request.CheckOutTime = QTime(12, 0);
    request.GuestName = guest;
    request.GuestId = QStringLiteral("ID-") + guest;
    return request;
}
