#pragma once

// Shared by the check-in tests: what the operator is asked and shown, a
// network-command road that records what is sent, the main window's room
// refresh, a faulty encoder over the simulated one, and a stay request.

#include "cards/CardEncoder.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "hotel/NetworkCommands.h"
#include "hotel/RoomChanges.h"
#include "hotel/CardTakeBack.h"
#include "frontdesk/CheckInService.h"
#include "support/LookupFixture.h"

#include <QStringList>

// The desk: answers the questions and keeps every text shown.
struct Desk {
    QStringList texts;
    QList<int> icons;
    QStringList captions;   // of each text; empty: the window's own
    QStringList questions;
    bool agrees = true;

    void clear();
    TCardPrompts prompts();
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

    bool doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener) override;
    void unsubscribe(INetworkCommandListener *listener) override { listeners.removeAll(listener); }

    // Delivers a notice of a command as the worker would, to registered listeners only.
    void notify(const Sent &command, int message, int wParam, int lParam = 0, const TWaitMakeCardList &results = {});
};

// The simulated encoder, with writes that can be made to fail.
class FaultyEncoder : public TLibraryCardEncoder {
public:
    int failMakes = 0;
    int failCode = -10;
    int make(TCardMaker maker, TLock_Make &card) override;
};

// The main window as card code tells it of changed rooms (message 9048).
struct RoomChangeLog : IRoomChangeSink {
    QList<int> rooms;
    RoomChangeLog();
    ~RoomChangeLog() override;
    void roomsChanged(const QList<int> &changed) override { rooms << changed; }
};

// The settings every check-in test starts from.
void resetSettings();

// The columns "engine" and "encodeDirectly" (the setting EncodeDirectly),
// a row for each engine with each value.
void addEncodeDirectlyRows();

// A stay from the fixture's day at 12:00 for `days` days, leaving at 12:00.
TCheckInRequest stayRequest(const QList<int> &rooms, const QString &guest = QStringLiteral("Alice"), int days = 1);

// The cards as the check-out list shows them now (each by its first row), as
// the check-out window hands them to a check-out without the card.
TTakeBackTarget shownCard(const QSqlDatabase &db, const QString &rom);
QList<TTakeBackTarget> shownCards(const QSqlDatabase &db, const QStringList &roms);
