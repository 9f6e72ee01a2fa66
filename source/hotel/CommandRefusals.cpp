#include "hotel/CommandRefusals.h"

#include "core/Language.h"

namespace {

// The waiting-card window's section of the language file: these texts
// name what waits there.
const QString Section = QStringLiteral("frm_waitmakecard");

QString text(const QString &key, const QString &fallback) { return SectionText(Section, key, fallback); }

bool isCardCommand(int command)
{
    return command == CmdAdderUser || command == CmdDeleteUser || command == CmdAddCommonDoor;
}

bool isCardStep(int message)
{
    return message == CommandNotice::CardAddStep || message == CommandNotice::CardDeleteStep;
}

// A remote opening and a long open (or its cancel) are followed too: their
// batch end names the locks that refused rather than saying it was done.
bool isDoorStep(const TNetworkCommandNotice &notice)
{
    if (notice.command == CmdRmtOpenDoor)
        return notice.message == CommandNotice::RemoteOpenStep;
    return (notice.command == CmdLongOpenDoor || notice.command == CmdLongOpenAllDoor)
           && notice.message == CommandNotice::LongOpenStep;
}

}

void TCommandRefusals::take(const TNetworkCommandNotice &notice)
{
    if (notice.wParam != 2)
        return;
    if (!(isCardCommand(notice.command) && isCardStep(notice.message)) && !isDoorStep(notice))
        return;
    const QString place = notice.commonDoor ? DoorPlace(QString::number(notice.room)) : RoomPlace(notice.room);
    QStringList &places = FPlaces[notice.ticket];
    if (!places.contains(place))
        places << place;
}

QString TCommandRefusals::batchEndText(quint64 ticket, const QString &doneText) const
{
    const QStringList refused = places(ticket);
    return refused.isEmpty() ? doneText : RefusalText(refused);
}

QString TCommandRefusals::RoomPlace(int room) { return QString::number(room); }

QString TCommandRefusals::DoorPlace(const QString &door)
{
    return VelFormat(text(QStringLiteral("CommonDoor"), QStringLiteral("common door %s")), {door});
}

QStringList TCommandRefusals::Places(const TWaitMakeCardList &operations)
{
    QStringList places;
    for (const TGuestInfo &operation : operations) {
        if (operation.IssusStaus != 0)
            continue;
        // A common door's operation names no room; its device code names it.
        const QString place = operation.RoomNo > 0 ? RoomPlace(operation.RoomNo) : DoorPlace(operation.Mac.trimmed());
        if (!places.contains(place))
            places << place;
    }
    return places;
}

QString TCommandRefusals::RefusalText(const QStringList &places)
{
    if (places.isEmpty())
        return QString();
    return VelFormat(text(QStringLiteral("NotDone"),
                          QStringLiteral("Not done on the locks of: %s. The card operation waits in the list of "
                                         "waiting card operations.")),
                     {places.join(QStringLiteral(", "))});
}
