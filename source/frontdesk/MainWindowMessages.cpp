#include "frontdesk/MainWindowMessages.h"

#include "core/Language.h"
#include "core/NoticeSink.h"
#include "core/TextNumbers.h"

namespace {

bool isAllDoorCommand(int command)
{
    return command == CmdLongOpenDoor || command == CmdLongOpenAllDoor || command == CmdLongCloseAllDoor;
}

}

TMainWindowMessages::TMainWindowMessages(IMainWindowMessageTarget &target) : FTarget(target)
{
    FFollower.setProgressHandler([this](const TNetworkCommandNotice &notice) { show(notice); });
}

void TMainWindowMessages::handle(const TNetworkCommandNotice &notice) { FFollower.networkCommandNotice(notice); }

void TMainWindowMessages::show(const TNetworkCommandNotice &notice)
{
    switch (notice.message) {
    case WM_CardDeleteStep:
        stepNotice(notice, {WM_CardDeleteStep, TextDeletingCard, TextSucceeded, QString()});
        batchEnded(notice);
        break;
    case WM_CardAddStep:
        // A batch whose devices all took the card ends on "succeeded"; one
        // that some refused names them instead (a refusal is never shown as
        // success).
        stepNotice(notice, {WM_CardAddStep, TextSendingCard, TextSucceeded, VelLang.GetValue(TextSucceeded)});
        batchEnded(notice);
        if (notice.wParam == 3)
            FTarget.showWaitingCardList(notice.results);
        break;
    case WM_RemoteOpenStep: remoteOpenNotice(notice); break;
    case WM_SwitchStep:
        // A refused or unreachable switch is shown like a lock.
        stepNotice(notice, {notice.message, TextSendingCommand, TextSucceeded, QString()});
        break;
    case WM_LongOpenStep: longOpenNotice(notice); break;
    case WM_WorkerError:
        FTarget.showMessage(notice.text, notice.lParam != 0 ? notice.lParam : NoticeInformation);
        break;
    case WM_Waiting:
        // "Waiting ...: 3" (the language file keeps no blank at a text's end).
        FTarget.setStatusText(CommandFailureText(notice.lParam) + u' '
                              + (notice.text.isEmpty() ? QString::number(notice.wParam) : notice.text));
        break;
    case CommandNotice::CommandEnded: commandEnded(notice); break;
    default:
        // The other numbers belong to the dialogs that sent their commands.
        break;
    }
}

void TMainWindowMessages::batchEnded(const TNetworkCommandNotice &notice)
{
    // A lock that took a card closed what waited for that card on it, and
    // one that did not wrote a waiting row: the rooms' waiting marks follow
    // at once, whichever window ran the batch (a run again from the
    // waiting-card list too).
    if (notice.wParam != 3 || notice.results.isEmpty())
        return;
    QList<int> rooms;
    for (const TGuestInfo &operation : notice.results)
        if (operation.RoomNo > 0 && !rooms.contains(operation.RoomNo))
            rooms << operation.RoomNo;
    if (!rooms.isEmpty())
        FTarget.refreshRooms(rooms);
}

void TMainWindowMessages::stepNotice(const TNetworkCommandNotice &notice, const TStepWording &wording)
{
    FTarget.setStatusText(StepText(notice, wording, FFollower.refused(notice.ticket)));
}

void TMainWindowMessages::remoteOpenNotice(const TNetworkCommandNotice &notice)
{
    // The batch's end would otherwise leave the line empty: the operator sees
    // that the locks took the opening, or which refused it (in a door
    // command's words: no card operation waits for a door).
    const QStringList refused = FFollower.refused(notice.ticket);
    if (notice.wParam == 3 && !refused.isEmpty()) {
        FTarget.setStatusText(VelText("MainForm", "LocksRefused", {refused.join(QStringLiteral(", "))}));
        return;
    }
    stepNotice(notice, {notice.message, TextSendingCommand, TextSucceeded, VelText("MainForm", "RemoteOpenDone")});
}

void TMainWindowMessages::longOpenNotice(const TNetworkCommandNotice &notice)
{
    QString text;
    switch (notice.wParam) {
    case 0:
        if (notice.lParam == 0)
            text = RoomStepText(notice.room, TextConnecting);
        else if (notice.lParam == 1 || notice.lParam == 2)
            text = RoomStepText(notice.room, notice.lParam == 1 ? TextSendingCommand : TextSettingLongOpen);
        break;
    case 1:
        // The flag belongs to the room this notice is about, not to whichever
        // device the worker handles by the time the notice is read.
        if (notice.lParam == 0 || notice.lParam == 1) {
            FTarget.setLongOpenFlag(notice.room, notice.lParam);
            text = RoomStepText(notice.room, notice.lParam == 0 ? TextLongOpenCancelled : TextLongOpenSet);
            FLongOpenTaken.insert(notice.ticket, notice.lParam == 1);
        }
        break;
    case 2:
        FTarget.setAllDoorActionsEnabled(true);
        text = CommandFailureText(notice.lParam);
        break;
    case 3: {
        FTarget.setAllDoorActionsEnabled(true);
        // The batch's end says what the locks did, as a remote opening's does:
        // the locks that refused, else what those that answered took.
        const QStringList refused = FFollower.refused(notice.ticket);
        if (!refused.isEmpty())
            text = VelText("MainForm", "LocksRefused", {refused.join(QStringLiteral(", "))});
        else if (const auto taken = FLongOpenTaken.constFind(notice.ticket); taken != FLongOpenTaken.cend())
            text = VelText("MainForm", *taken ? "LongOpenDone" : "LongOpenCancelDone");
        break;
    }
    default: break;
    }
    FTarget.setStatusText(text);
}

void TMainWindowMessages::commandEnded(const TNetworkCommandNotice &notice)
{
    FLongOpenTaken.remove(notice.ticket);
    // Whatever way the command ended (a raised call, a time-out, withdrawn),
    // the all-door actions come back; the batch step alone is not enough.
    if (isAllDoorCommand(notice.command))
        FTarget.setAllDoorActionsEnabled(true);
}

void TMainWindowMessages::collectionDialog(bool opening) { FTarget.setOnlineCheckSuspended(opening); }

void TMainWindowMessages::roomsChanged(const QList<int> &rooms)
{
    QList<int> wanted;
    for (int room : rooms)
        if (room > 0)
            wanted.append(room);
    if (!wanted.isEmpty())
        FTarget.refreshRooms(wanted);
}

void TMainWindowMessages::switchEvent(const TWMSwitch &event) { FTarget.sendSwitchCommand(event); }

void TMainWindowMessages::doorEvent(const TNetworkLockRecords &event) { doorEvents({event}); }

void TMainWindowMessages::doorEvents(const QList<TNetworkLockRecords> &events) { FTarget.addDoorEventLines(events); }
