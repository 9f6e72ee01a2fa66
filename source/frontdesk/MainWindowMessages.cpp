#include "frontdesk/MainWindowMessages.h"

#include "core/DbSchema.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/NoticeSink.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The worker's old waiting code; the language file keeps that text as event 62.
constexpr int LegacyWaitingCode = 1021;

QString workerMessage(int code)
{
    return VelLang.ControlMsg(qint16(code == LegacyWaitingCode ? CommandNotice::WaitingText : code));
}

bool isAllDoorCommand(int command)
{
    return command == CmdLongOpenDoor || command == CmdLongOpenAllDoor || command == CmdLongCloseAllDoor;
}

}

TMainWindowMessages::TMainWindowMessages(IMainWindowMessageTarget &target, const QSqlDatabase &db)
    : FTarget(target), FDb(db)
{
}

QString TMainWindowMessages::roomText(int room, int text)
{
    return QString::number(room) + QLatin1Char(' ') + VelLang.GetValue(text);
}

void TMainWindowMessages::handle(const TNetworkCommandNotice &notice)
{
    FRefusals.take(notice);
    switch (notice.message) {
    case WM_CardDeleteStep:
        if (notice.wParam == 3)
            batchEnded(notice);
        else
            stepNotice(notice, 46, 72);
        break;
    case WM_CardAddStep:
        if (notice.wParam == 3) {
            batchEnded(notice);
            FTarget.showWaitingCardList();
        } else {
            stepNotice(notice, 42, 72);
        }
        break;
    case WM_RemoteOpenStep:
    case WM_SwitchStep:
        // A refused or unreachable switch is shown like a lock.
        stepNotice(notice, 121, 72);
        break;
    case WM_LongOpenStep:
        longOpenNotice(notice);
        break;
    case WM_WorkerError:
        FTarget.showMessage(notice.text, notice.lParam != 0 ? notice.lParam : NoticeInformation);
        break;
    case WM_Waiting:
        FTarget.setStatusText(workerMessage(notice.lParam)
                              + (notice.text.isEmpty() ? QString::number(notice.wParam) : notice.text));
        break;
    case CommandNotice::CommandEnded:
        commandEnded(notice);
        break;
    default:
        // The other numbers belong to the dialogs that sent their commands.
        break;
    }
}

void TMainWindowMessages::stepNotice(const TNetworkCommandNotice &notice, int connectedText, int doneText)
{
    QString text;
    switch (notice.wParam) {
    case 0:
        if (notice.lParam == 0)
            text = roomText(notice.room, 20);
        else if (notice.lParam == 1)
            text = roomText(notice.room, connectedText);
        break;
    case 1:
        text = roomText(notice.room, doneText);
        break;
    case 2:
        text = workerMessage(notice.lParam);
        break;
    default:
        break;
    }
    FTarget.setStatusText(text);
}

void TMainWindowMessages::longOpenNotice(const TNetworkCommandNotice &notice)
{
    QString text;
    switch (notice.wParam) {
    case 0:
        if (notice.lParam >= 0 && notice.lParam <= 2)
            text = roomText(notice.room, notice.lParam == 0 ? 20 : 120 + notice.lParam);
        break;
    case 1:
        // The flag belongs to the room this notice is about, not to whichever
        // device the worker handles by the time the notice is read.
        if (notice.lParam == 0 || notice.lParam == 1) {
            FTarget.setLongOpenFlag(notice.room, notice.lParam);
            text = roomText(notice.room, notice.lParam == 0 ? 123 : 124);
        }
        break;
    case 2:
        FTarget.setAllDoorActionsEnabled(true);
        text = workerMessage(notice.lParam);
        break;
    case 3:
        FTarget.setAllDoorActionsEnabled(true);
        break;
    default:
        break;
    }
    FTarget.setStatusText(text);
}

// A batch whose devices all took the card ends on text 72; one that some
// refused names them instead (a refusal is never shown as success).
void TMainWindowMessages::batchEnded(const TNetworkCommandNotice &notice)
{
    const QStringList refused = FRefusals.places(notice.ticket);
    if (!refused.isEmpty())
        FTarget.setStatusText(TCommandRefusals::RefusalText(refused));
    else
        FTarget.setStatusText(notice.message == WM_CardAddStep ? VelLang.GetValue(72) : QString());
}

void TMainWindowMessages::commandEnded(const TNetworkCommandNotice &notice)
{
    FRefusals.forget(notice.ticket);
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

void TMainWindowMessages::switchEvent(const TSwitchEvent &event) { FTarget.sendSwitchCommand(event); }

void TMainWindowMessages::doorEvent(const TDoorEvent &event)
{
    SaveBrushCardLog(FDb, event);
    // The operator sees the event even when it could not be recorded.
    FTarget.addDoorEventLine(event);
}

bool TMainWindowMessages::SaveBrushCardLog(const QSqlDatabase &db, const TDoorEvent &event)
{
    using namespace Db::BrushCardLog;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
                      .arg(table, brushcardtime, Room, cardno, mac, eventtype, cardtype, holder));
    for (const QVariant &value : {QVariant(event.BrushCardTime), QVariant(event.RoomNumber), QVariant(event.CardNumber),
                                  QVariant(event.MACAddress), QVariant(event.EventType), QVariant(event.CardType),
                                  QVariant(event.CardHolder)})
        query.addBindValue(value);
    if (query.exec())
        return true;
    DebugLog.SaveError(QStringLiteral("Door event of room %1 not recorded: %2")
                           .arg(event.RoomNumber)
                           .arg(query.lastError().text()));
    return false;
}
