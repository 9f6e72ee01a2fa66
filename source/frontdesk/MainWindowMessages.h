#pragma once

// The main window's custom messages in one place: their numbers, and one
// handler that turns each notice into what the window shows or does. The
// window implements IMainWindowMessageTarget; tests drive the handler with a
// target of their own, no window needed. Every payload is a value copy that
// carries its own room, so a queued notice never reads a global that a later
// device has changed meanwhile.

#include "CommandRefusals.h"
#include "NetworkCommands.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

enum TMainWindowMessage : int {
    WM_CardDeleteStep = 9025,     // command 1041
    WM_CardAddStep = 9026,        // commands 1040, 1047, 1049, 1060, 1061
    WM_RecordProgress = 9030,     // record collection (its own dialog)
    WM_RemoteOpenStep = 9031,     // command 1042
    WM_ClockStep = 9032,          // command 1043 (card dialogs)
    WM_ParameterStep = 9033,      // command 1045
    WM_TestLinkStep = 9034,       // command 1044
    WM_LongOpenStep = 9035,       // commands 1046, 1056, 1057
    WM_CardDialog = 9040,         // card dialogs' own
    WM_AddressStep = 9042,        // command 1048
    WM_CheckInDialog = 9043,      // check-in dialog's own
    WM_CollectionClosing = 9044,  // record collection dialog closes: resume the online check
    WM_CollectionOpening = 9045,  // record collection dialog opens: suspend the online check
    WM_InitializeStep = 9046,     // command 1058
    WM_SwitchStep = 9047,         // command 1059
    WM_RoomsChanged = 9048,       // rooms whose state or guest count changed
    WM_SwitchEvent = 9049,        // a power switch reported: command 1059 for it
    WM_DoorEvent = 9050,          // a network lock reported a card or door event
    WM_CardBatchResults = 9051,   // card dialogs
    WM_WorkerError = 9052,        // a message box with the text
    WM_Waiting = 9053,            // a command is still being waited for
};

// A door event of a network lock, as the event list and brushcardlog hold it.
struct TDoorEvent {
    QString BrushCardTime;
    int RoomNumber = 0;
    QString Building;
    QString Floor;
    QString CardNumber;
    QString MACAddress;
    QString CardHolder;
    QString CardType;
    QString EventType;
};

// A power-switch report handed on as command 1059.
struct TSwitchEvent {
    int RoomNumber = 0;
    QString Mac;
    int Circuitry1 = 0;
    int Circuitry2 = 0;
};

// What the handler asks of the window.
class IMainWindowMessageTarget {
public:
    virtual ~IMainWindowMessageTarget() = default;
    // Status bar panel 1.
    virtual void setStatusText(const QString &text) = 0;
    // The all-doors long-open and clean-door actions.
    virtual void setAllDoorActionsEnabled(bool enabled) = 0;
    // Stores the room's long-open flag (0 or 1).
    virtual void setLongOpenFlag(int room, int value) = 0;
    // Opens the waiting-card list (after the current handler returns; one window).
    virtual void showWaitingCardList() = 0;
    // Suspends or resumes the online check of network locks.
    virtual void setOnlineCheckSuspended(bool suspended) = 0;
    // Re-reads guest count and state of these rooms (those the grid holds).
    virtual void refreshRooms(const QList<int> &rooms) = 0;
    // A new first line of the event list.
    virtual void addDoorEventLine(const TDoorEvent &event) = 0;
    // Command 1059 for one switch.
    virtual void sendSwitchCommand(const TSwitchEvent &event) = 0;
    // A message box with the application title as caption.
    virtual void showMessage(const QString &text, int flags) = 0;
};

class TMainWindowMessages {
public:
    // db: where door events are recorded.
    TMainWindowMessages(IMainWindowMessageTarget &target, const QSqlDatabase &db);

    // A notice of a running command (the messages 9025 to 9053 that commands
    // send, and the command's end).
    void handle(const TNetworkCommandNotice &notice);
    // 9044 / 9045 from the record collection dialog.
    void collectionDialog(bool opening);
    // 9048: room numbers, 0 = empty slot.
    void roomsChanged(const QList<int> &rooms);
    // 9049.
    void switchEvent(const TSwitchEvent &event);
    // 9050: recorded in brushcardlog, then shown.
    void doorEvent(const TDoorEvent &event);

    // Records a door event with bound values; false (and logged) on failure.
    static bool SaveBrushCardLog(const QSqlDatabase &db, const TDoorEvent &event);

private:
    // "<room> " + language text n.
    static QString roomText(int room, int text);
    void stepNotice(const TNetworkCommandNotice &notice, int connectedText, int doneText);
    void longOpenNotice(const TNetworkCommandNotice &notice);
    void batchEnded(const TNetworkCommandNotice &notice);
    void commandEnded(const TNetworkCommandNotice &notice);

    IMainWindowMessageTarget &FTarget;
    QSqlDatabase FDb;
    TCommandRefusals FRefusals;
};
