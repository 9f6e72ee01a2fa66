#pragma once

// The main window's custom message numbers and the two device reports that
// reach it. In core, so every layer that raises them can name them; the
// window's handler (frontdesk) turns them into what it shows or does.

#include <QString>

enum TMainWindowMessage : int {
    WM_CardDeleteStep = 9025,      // command 1041
    WM_CardAddStep = 9026,         // commands 1040, 1047, 1049, 1060, 1061
    WM_RecordProgress = 9030,      // record collection (its own dialog)
    WM_RemoteOpenStep = 9031,      // command 1042
    WM_ClockStep = 9032,           // command 1043 (card dialogs)
    WM_ParameterStep = 9033,       // command 1045
    WM_TestLinkStep = 9034,        // command 1044
    WM_LongOpenStep = 9035,        // commands 1046, 1056, 1057
    WM_CardDialog = 9040,          // card dialogs' own
    WM_AddressStep = 9042,         // command 1048
    WM_CheckInDialog = 9043,       // check-in dialog's own
    WM_CollectionClosing = 9044,   // record collection dialog closes: resume the online check
    WM_CollectionOpening = 9045,   // record collection dialog opens: suspend the online check
    WM_InitializeStep = 9046,      // command 1058
    WM_SwitchStep = 9047,          // command 1059
    WM_RoomsChanged = 9048,        // rooms whose state or guest count changed
    WM_SwitchEvent = 9049,         // a power switch reported: command 1059 for it
    WM_DoorEvent = 9050,           // a network lock reported a card or door event
    WM_CardBatchResults = 9051,    // card dialogs
    WM_WorkerError = 9052,         // a message box with the text
    WM_Waiting = 9053,             // a command is still being waited for
};

// A door event of a network lock, as the event list and brushcardlog hold it.
// A common door's lock names its door, never a room.
struct TNetworkLockRecords {
    QString BrushCardTime;
    int RoomNumber = 0;   // 0 for a common door
    QString Building;
    QString Floor;
    QString CardNumber;
    QString MACAddress;
    QString CardHolder;
    QString CardType;
    QString EventType;
    int CommonDoor = 0;   // a common door's lock: the door's ID, else 0
    int DoorNumber = 0;   // the lock's door, when the lock named it; 0 when not
};

// A power-switch report handed on as command 1059.
struct TWMSwitch {
    int RoomNumber = 0;
    QString Mac;
    int Circuitry1 = 0;
    int Circuitry2 = 0;
};
