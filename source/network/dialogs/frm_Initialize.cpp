/*
 * Runs network-lock initialisation. The constructor fills a ticked room list from the network-lock
 * rooms, InitializeClick turns the ticked rooms and the chosen option into entries and hands them
 * to the network command sender with this window as listener, and networkCommandNotice follows the
 * run's steps in the info panel. FRunOption and FCleared carry state from the start of a run to
 * its end notice: when an option-2 run ends with rooms reported initialised, OfferReload is queued
 * to send those rooms' cards as a second command. Start and Close are disabled from a successful
 * send until the end notice.
 */
#include "network/dialogs/frm_Initialize.h"
#include "ui_frm_Initialize.h"

#include "core/DataModule.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/ServiceRights.h"
#include "network/NetworkLockParameters.h"
#include "network/dialogs/RoomTicks.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Numbers passed to VelLang.GetValue for the step and question texts.
enum Text {
    ConnectingText = 20,
    ConfirmInitialize = 32,
    Initializing = 34,
    Initialized = 35,
    InitializeFinished = 36,
};

QString message(int number) { return VelLang.GetValue(number); }

QString text(const char *key, const QVariantList &args = {}) { return VelText("frm_Initialize", key, args); }

}

// A failed read in FillDevices shows its notice while the window is still being built and leaves
// the list empty.
Tfrm_Initialize::Tfrm_Initialize(QWidget *parent, const QSqlDatabase &db, INetworkCommands &network)
    : TranslatedDialog(parent), ui(new Ui::Tfrm_Initialize), FDb(ProgramConnection(db)), FNetwork(network)
{
    ui->setupUi(this);
    connect(ui->atnInitilizedevice, &QPushButton::clicked, this, &Tfrm_Initialize::InitializeClick);
    connect(ui->atnClose, &QPushButton::clicked, this, &Tfrm_Initialize::reject);
    RoomTicks::ConnectButtons(ui->lstview_device, ui->Action1, ui->Action2, ui->Action3);
    RoomTicks::TickOnClick(ui->lstview_device);
    applyLanguage();
    FillDevices();
}

// Unsubscribing here keeps notices of a command still running from reaching a destroyed window.
Tfrm_Initialize::~Tfrm_Initialize() { FNetwork.unsubscribe(this); }

void Tfrm_Initialize::Execute(QWidget *parent)
{
    // Runs modally with the default connection and sender; the window is destroyed, and so
    // unsubscribed, when exec returns.
    Tfrm_Initialize form(parent);
    form.exec();
}

void Tfrm_Initialize::FillDevices()
{
    TTCPIPLockInfos locks;
    try {
        locks = NetworkLockLists(FDb).GetNetworkLockRooms();
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Network locks not read: ") + e.message());
        inform(text("NotRead"));
        return;
    }
    // Sorted by room so the list reads in room order whatever order the query returns.
    std::sort(locks.begin(), locks.end(),
              [](const TNetworkLockInfo &a, const TNetworkLockInfo &b) { return a.Room < b.Room; });
    ui->lstview_device->clear();
    for (const TNetworkLockInfo &lock : std::as_const(locks))
        RoomTicks::AddRoom(ui->lstview_device, lock.Room, {QString::number(lock.Room), lock.IpAdder, lock.Mac});
}

// With neither rbOption0 nor rbOption2 checked the result is 1, so option 1 is also the fallback.
int Tfrm_Initialize::Option() const
{
    if (ui->rbOption0->isChecked())
        return 0;
    return ui->rbOption2->isChecked() ? 2 : 1;
}

void Tfrm_Initialize::SetRunning(bool running)
{
    ui->atnInitilizedevice->setEnabled(!running);
    ui->atnClose->setEnabled(!running);
}

void Tfrm_Initialize::InitializeClick()
{
    const QList<int> rooms = RoomTicks::Ticked(ui->lstview_device);
    if (rooms.isEmpty())
        return;
    const int option = Option();
    TTCPIPLockInfos entries;
    QList<int> skipped;
    try {
        // skipped receives the ticked rooms no longer found. A TServiceRefused message goes to the
        // operator as it is; a DbError is logged and replaced by a general text.
        entries = NetworkLockParameters(FDb).InitializeEntries(rooms, option, &skipped);
    } catch (const TServiceRefused &e) {
        inform(e.message());
        return;
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Network locks not read: ") + e.message());
        inform(text("NotRead"));
        return;
    }
    for (int room : std::as_const(skipped))
        ui->pnlInfoMation->setText(text("RoomGone", {room}));
    // An empty entry list, e.g. when every ticked room is gone, ends here without asking.
    if (entries.isEmpty() || !ask(message(ConfirmInitialize), NoticeQuestion | NoticeYesNo))
        return;
    // Set only after confirmation, so FRunOption and FCleared describe the run about to start;
    // FCleared is filled from its notices.
    FRunOption = option;
    FCleared.clear();
    // When doIt returns false nothing was sent, and the buttons stay enabled.
    if (!FNetwork.doIt(CmdInitializedevice, entries, this)) {
        ui->pnlInfoMation->setText(text("NotSent"));
        return;
    }
    SetRunning(true);
}

void Tfrm_Initialize::OfferReload()
{
    // exchange empties FCleared before the reads, so every early return below still leaves it
    // empty for the next run.
    const QList<int> rooms = std::exchange(FCleared, {});
    TTCPIPLockInfos cards;
    try {
        cards = NetworkLockParameters(FDb).ReloadEntries(rooms);
    } catch (const TServiceRefused &e) {
        DebugLog.SaveError(QStringLiteral("Cards for the cleared locks not read: ") + e.message());
        inform(text("NotRead"));
        return;
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Cards for the cleared locks not read: ") + e.message());
        inform(text("NotRead"));
        return;
    }
    QStringList names;
    for (int room : rooms)
        names << QString::number(room);
    if (cards.isEmpty() || !ask(text("ReloadQuestion", {names.join(QStringLiteral(", "))})))
        return;
    if (!FNetwork.doIt(CmdBarterLock, cards, this)) {
        ui->pnlInfoMation->setText(text("NotSent"));
        return;
    }
    SetRunning(true);
}

void Tfrm_Initialize::networkCommandNotice(const TNetworkCommandNotice &notice)
{
    // The reload command's notices only end it or report errors; its steps are not shown.
    if (notice.command == CmdBarterLock) {
        if (notice.message == CommandNotice::CommandEnded) {
            SetRunning(false);
            ui->pnlInfoMation->setText(text("CardsReloaded"));
        } else if (notice.message == CommandNotice::WorkerError) {
            ui->pnlInfoMation->setText(notice.text);
        }
        return;
    }
    if (notice.command != CmdInitializedevice)
        return;
    if (notice.message == CommandNotice::CommandEnded) {
        SetRunning(false);
        // Asked once this notice is handled, not inside it.
        if (std::exchange(FRunOption, -1) == 2 && !FCleared.isEmpty())
            QTimer::singleShot(0, this, &Tfrm_Initialize::OfferReload);
        return;
    }
    if (notice.message == CommandNotice::WorkerError) {
        ui->pnlInfoMation->setText(notice.text);
        return;
    }
    if (notice.message != CommandNotice::InitializeStep)
        return;
    auto roomStep = [&](const QString &what) {
        ui->pnlInfoMation->setText(VelFormat(QStringLiteral(" %d %s "), {notice.room, what}));
    };
    // wParam is the step: 0 connecting, 1 initialising and 2 initialised for notice.room, 3 the
    // whole run finished; any other value shows the control message for lParam.
    switch (notice.wParam) {
    case 0: roomStep(message(ConnectingText)); break;
    case 1: roomStep(message(Initializing)); break;
    case 2:
        roomStep(message(Initialized));
        // Only rooms reported initialised are offered the reload.
        FCleared << notice.room;
        break;
    case 3: ui->pnlInfoMation->setText(VelFormat(QStringLiteral(" %s "), {message(InitializeFinished)})); break;
    default: roomStep(VelLang.ControlMsg(qint16(notice.lParam))); break;
    }
}
