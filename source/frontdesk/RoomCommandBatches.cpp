/*
 * Tracks each handed-over command as a batch of rooms still waiting for an answer. Acceptances are
 * passed to the batch's callback as step notices arrive. When the command ends, the refused and
 * unanswered rooms are reported in one warning notice. Batches are queued in send order, and every
 * notice is applied to the first one.
 */
#include "frontdesk/RoomCommandBatches.h"

#include "core/Language.h"
#include "core/NoticeSink.h"

namespace {
// The controller message of a device that did not answer.
constexpr qint16 NoAnswer = 1;
}

TRoomCommandBatches::TRoomCommandBatches(const char *refusedKey, const char *refusedFallback)
    : FRefusedKey(refusedKey), FRefusedFallback(refusedFallback)
{
}

void TRoomCommandBatches::sent(const QList<int> &rooms, std::function<void(int room)> taken)
{
    FPending.append({rooms, {}, std::move(taken)});
}

void TRoomCommandBatches::follow(const TNetworkCommandNotice &notice, int steps)
{
    // Notices that arrive with no pending batch are ignored.
    if (FPending.isEmpty())
        return;
    if (notice.message == CommandNotice::CommandEnded) {
        ended(FPending.takeFirst());
        return;
    }
    // wParam 1 means the device took the command, and 2 means it refused it with lParam as the
    // controller message. Any other wParam, or another message, is ignored.
    const bool done = notice.wParam == 1;
    if (notice.message != steps || (!done && notice.wParam != 2))
        return;
    Batch &batch = FPending.first();
    const qsizetype at = batch.waiting.indexOf(notice.room);
    // A room that is not waiting (already answered, or not in this batch) is ignored, so a
    // repeated step calls taken only once.
    if (at < 0)
        return;
    batch.waiting.removeAt(at);
    if (done)
        batch.taken(notice.room);
    else
        batch.refused.append(QStringLiteral("%1: %2").arg(notice.room).arg(VelLang.ControlMsg(qint16(notice.lParam))));
}

void TRoomCommandBatches::ended(const Batch &batch) const
{
    QStringList refused = batch.refused;
    // Not answered at all: the command was withdrawn or the server was lost.
    for (int room : batch.waiting)
        refused.append(QStringLiteral("%1: %2").arg(room).arg(VelLang.ControlMsg(NoAnswer)));
    if (refused.isEmpty())
        return;
    bool found = false;
    QString text = VelLang.ReadString(QStringLiteral("MainForm"), QLatin1String(FRefusedKey), &found);
    // The language text is used when it exists and is non-empty; otherwise the fallback is used.
    if (!found || text.isEmpty())
        text = QString::fromUtf8(FRefusedFallback);
    // The reasons are joined with "; " into the text's %s, for example "101: <reason>; 102:
    // <reason>".
    Notices::post(VelFormat(text, {refused.join(QStringLiteral("; "))}), NoticeWarning);
}
