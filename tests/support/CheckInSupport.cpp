/*
 * Test doubles and helpers for the check-in tests. Desk records every text, icon, caption and
 * question the card code shows, and answers each question with `agrees`. RecordingNetwork stores
 * each command it is handed and passes notices on only to listeners still registered.
 * FaultyEncoder fails a set number of writes before handing over to the library encoder.
 * RoomChangeLog is the room-change sink while it lives. The free functions build data rows, reset
 * the settings, build a stay request and look up cards as the check-out list shows them.
 */
#include "support/CheckInSupport.h"

#include "frontdesk/GuestLeaveList.h"
#include "support/Engines.h"

#include <QTest>

#include <limits>

void Desk::clear()
{
    texts.clear();
    icons.clear();
    captions.clear();
    questions.clear();
}

// The callbacks capture `this`, so the Desk must outlive them. Both question callbacks share one
// lambda, which logs the question and returns `agrees` as it is at the moment of asking. The
// message callback appends to three lists at once, so index i of texts, icons and captions is
// always the same message.
TCardPrompts Desk::prompts()
{
    const auto answer = [this](const QString &text) {
        questions << text;
        return agrees;
    };
    return {answer, answer, [this](const QString &text, const QString &caption, int icon) {
                texts << text;
                icons << icon;
                captions << caption;
            }};
}

bool RecordingNetwork::doIt(int command, TTCPIPLockInfos locks, INetworkCommandListener *listener)
{
    sent.append({command, locks, listener});
    // A listener is stored once, however many commands it sends; unsubscribe removes it, and
    // notify then drops its notices.
    if (listener && !listeners.contains(listener))
        listeners << listener;
    return true;
}

void RecordingNetwork::notify(const Sent &command, int message, int wParam, int lParam,
                              const TWaitMakeCardList &results)
{
    // Notices for a null or unsubscribed listener are dropped, like notices for a command that
    // nobody follows any more.
    if (!command.listener || !listeners.contains(command.listener))
        return;
    TNetworkCommandNotice notice;
    notice.command = command.command;
    notice.message = message;
    notice.wParam = wParam;
    notice.lParam = lParam;
    // The notice names the first lock's room, or 0 when the command had no locks.
    notice.room = command.locks.isEmpty() ? 0 : command.locks.first().Room;
    notice.results = results;
    command.listener->networkCommandNotice(notice);
}

int FaultyEncoder::make(TCardMaker maker, TLock_Make &card)
{
    // failMakes counts down. With failMakes 2, the first two makes return failCode (-10 unless
    // changed) and the third reaches the library encoder.
    if (failMakes > 0) {
        --failMakes;
        return failCode;
    }
    return TLibraryCardEncoder::make(maker, card);
}

RoomChangeLog::RoomChangeLog() { RoomChanges::setSink(this); }

// The destructor clears the sink whichever log set it last, so only one log should live at a time.
RoomChangeLog::~RoomChangeLog() { RoomChanges::setSink(nullptr); }

void addEncodeDirectlyRows()
{
    addEngineColumn();
    QTest::addColumn<int>("encodeDirectly");
    // Four rows, in order: "sqlite: EncodeDirectly=0", "sqlite: EncodeDirectly=1", then the same
    // two for postgres.
    for (Engine e : AllEngines)
        for (int direct : {0, 1})
            QTest::newRow(qPrintable(QStringLiteral("%1: EncodeDirectly=%2").arg(engineName(e)).arg(direct)))
                << e << direct;
}

void resetSettings()
{
    // The defaults are restored first, so nothing an earlier test set survives apart from these
    // two fields.
    LockSystemInfo = TLockSystemInfo{};
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
}

TCheckInRequest stayRequest(const QList<int> &rooms, const QString &guest, int days)
{
    TCheckInRequest request;
    // Only the first 8 rooms fit the request. MoreRooms is still true for any list of more than
    // one room, including one longer than 8.
    for (int i = 0; i < rooms.size() && i < 8; ++i)
        request.Rooms[size_t(i)] = rooms[i];
    request.MoreRooms = rooms.size() > 1;
    request.CheckInDate = fixtureNow().date();
    request.CheckInTime = QTime(12, 0);
    // With days 1, the stay ends at 12:00 on the day after the fixture's day.
    request.CheckOutDate = fixtureNow().date().addDays(days);
    request.CheckOutTime = QTime(12, 0);
    request.GuestName = guest;
    // For the default guest this gives "ID-Alice".
    request.GuestId = QStringLiteral("ID-") + guest;
    return request;
}

TTakeBackTarget shownCard(const QSqlDatabase &db, const QString &rom)
{
    // An empty filter lists every row. The first row whose Rom matches without regard to case
    // wins.
    for (const TGuestLeaveRow &row : FindGuestInData(db, QString()))
        if (row.Rom.compare(rom, Qt::CaseInsensitive) == 0)
            return row.target();
    return TTakeBackTarget{rom, std::numeric_limits<int>::max()};   // not listed: a row no card has
}

QList<TTakeBackTarget> shownCards(const QSqlDatabase &db, const QStringList &roms)
{
    QList<TTakeBackTarget> cards;
    for (const QString &rom : roms)
        cards << shownCard(db, rom);
    return cards;
}
