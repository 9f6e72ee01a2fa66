/*
 * Connects the windows and the code without a window of its own through process-wide hooks and
 * registrations. WireNotices and WireWindows fill the hooks once at start-up. The two wiring
 * classes register network mode or the main window in their constructor and clear the same
 * registrations, in reverse order, in their destructor. TWiredMainWindow makes network mode, its
 * wiring, the window and the window's wiring in that order, and its destructor undoes them
 * backwards, so no registration points at an object that has gone.
 */
#include "app/WireWindows.h"

#include "app/dialogs/MainForm.h"
#include "cards/dialogs/SharedWindows.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "core/DataModule.h"
#include "core/LockServerCalls.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/dialogs/LogonForm.h"
#include "core/dialogs/MessageBoxNoticeSink.h"
#include "hotel/NetworkCommands.h"
#include "hotel/RoomChanges.h"
#include "network/MainWindowNetworkSide.h"
#include "network/NetworkMode.h"
#include "network/dialogs/NetworkStartup.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/RoomList_Unit.h"
#include "frontdesk/dialogs/unt_camera.h"
#include "records/dialogs/MC_R_From.h"
#include "records/dialogs/unt_staffer.h"

#include <QDialog>

namespace {

// A card batch's outcome goes to the waiting-card list; the card, front-desk
// and record windows reach the windows of the layers beside or above their
// own.
void wireSharedWindows()
{
    Tfrm_waitmakecard::Hooks().showBatchResults = &Tfrm_waitmakecard::ShowWaitingOperations;
    TSharedWindows &shared = SharedWindows();
    shared.pickRoom = [](QWidget *parent, const QSqlDatabase &db) { return TRoomList_Form::PickRoom(parent, db); };
    // The holder lists' "..." buttons open the staff editor; the lists are
    // read again when it closes.
    shared.editStaff = [](QWidget *parent) { Tfrm_staffer::Execute(parent); };
    shared.pickIssuedCard = [](QWidget *parent, const QSqlDatabase &db) {
        return TMC_R_From::PickCardNumber(parent, db);
    };
    shared.cardCommonDoors = [](QWidget *parent, std::array<quint16, 4> &doors, bool editable) {
        return TCommonDoor_Form::EditCardDoors(parent, doors, editable);
    };
    shared.takePhoto = &Tfrm_camera::TakePhoto;
}

// The main window reaches the program's own logon, restore and rebuild.
void wireMainWindow(Tdm &dataModule, const TProgramActions &program)
{
    TMainFormHooks &main = TMainForm::Hooks();
    // The lambda holds the data module by reference, so the module must outlive the hook;
    // RunProgram keeps it alive until the event loop ends.
    main.logOn = [&dataModule](QWidget *parent, const QString &operatorId) {
        TLogonForm logon(dataModule.conn(), parent, operatorId);
        return logon.exec() == QDialog::Accepted;
    };
    // Empty functions are copied as they are: the main window then leaves the restore item
    // unconnected and the language items disabled.
    main.restoreDatabase = program.restoreDatabase;
    main.rebuildWindow = program.rebuildWindow;
}

}

void WireWindows(Tdm &dataModule, const TProgramActions &program)
{
    wireSharedWindows();
    wireMainWindow(dataModule, program);
}

void WireNotices()
{
    // A function-local static lives until the process ends, so the pointer given to Notices never
    // dangles.
    static MessageBoxNoticeSink boxes;
    Notices::setDirectSink(&boxes);
}

TNetworkModeWiring::TNetworkModeWiring(TNetworkMode &mode)
{
    SetNetworkCommands(&mode.commands());
    LockServerCalls::set(mode.lockServerCalls());
}

TNetworkModeWiring::~TNetworkModeWiring()
{
    LockServerCalls::set({});
    SetNetworkCommands(nullptr);
}

TMainWindowWiring::TMainWindowWiring(TMainForm &window)
{
    Notices::setMainWindowSink(&window);
    RoomChanges::setSink(&window);
}

TMainWindowWiring::~TMainWindowWiring()
{
    RoomChanges::setSink(nullptr);
    Notices::setMainWindowSink(nullptr);
}

std::unique_ptr<IMainWindowNetwork> MakeMainWindowNetwork(quint16 eventPort)
{
    TMainWindowNetworkSide::Options side = TMainWindowNetworkSide::fromSettings();
    // Only the port replaces what the settings give; every other option keeps the settings' value.
    side.events.port = eventPort;
    return std::make_unique<TMainWindowNetworkSide>(std::move(side));
}

TWiredMainWindow::TWiredMainWindow(std::shared_ptr<TSwitchStateItems> switches, quint16 eventPort)
{
    std::unique_ptr<IMainWindowNetwork> network;
    // With network off, both the network side and FNetworkMode stay null, and the window runs
    // without them.
    if (IsNetworkEnabled()) {
        FNetworkMode = MakeNetworkMode();
        // FormCreate reaches NetworkCommands() for its door and power commands and its listener,
        // so this registration must come before the window.
        FNetworkWiring.emplace(*FNetworkMode);
        network = MakeMainWindowNetwork(eventPort);
    }
    // An empty database and no settings make TMainForm fall back to ProgramConnection and the data
    // module's own settings.
    FWindow =
        std::make_unique<TMainForm>(nullptr, QSqlDatabase(), std::nullopt, std::move(switches), std::move(network));
    FWindow->InitializeItem();
    // The window is registered only after InitializeItem has finished its set-up.
    FWindowWiring.emplace(*FWindow);
}

TWiredMainWindow::~TWiredMainWindow()
{
    FWindowWiring.reset();
    FWindow.reset();
    FNetworkWiring.reset();
    FNetworkMode.reset();
}
