/*
 * Reads the door records stored on TCP locks on a worker thread and stores each in the database on
 * the worker's own connection. Progress comes back as signals posted to the collector's thread.
 * start hands the worker copies of the lock list and the database settings. collect opens the
 * database, then the lock server. For each lock it opens a connection, reads the record count,
 * then reads one record at a time with a pause between reads. Each record is parsed from its
 * fixed-width text, described by lookups and saved; text that does not parse is saved as it came.
 * stop only raises a flag. stopAndWait joins the worker, and workerEnded tidies up after a natural
 * end, checked by a generation number.
 */
#include "network/DoorRecordCollector.h"

#include "cards/Lock.h"
#include "hotel/CardLookup.h"
#include "hotel/RoomLookup.h"
#include "core/DebugLog.h"
#include "core/Language.h"
#include "core/DbError.h"
#include "core/SqlDate.h"
#include "core/TextNumbers.h"
#include "network/RemoteServerClient.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

// brushcardlog.cardno holds this many characters.
constexpr int UnreadableRecordWidth = 40;

// nullopt for empty text or any non-hex character; "1A" gives 26.
std::optional<int> hexNumber(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return text.toInt(nullptr, 16);
}

// yyMMddhhmmss, the year counted from 2000; invalid for any other text or a
// day the calendar lacks.
QDateTime recordTime(const QString &text)
{
    static const QRegularExpression twelveDigits(QStringLiteral("^[0-9]{12}$"));
    if (!twelveDigits.match(text).hasMatch())
        return {};
    // Pairs 0 to 2 give year, month and day; pairs 3 to 5 give hour, minute and second. A month of
    // 13 or an hour of 25 makes the result invalid.
    auto part = [&text](int i) { return text.mid(i * 2, 2).toInt(); };
    const QDate date(2000 + part(0), part(1), part(2));
    const QTime time(part(3), part(4), part(5));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

}

std::optional<TLockDoorRecord> TLockDoorRecord::parse(const QString &text)
{
    // Any other length is rejected before a field is read.
    if (text.size() != Length)
        return std::nullopt;
    // Characters 0–1 hold the event code in hex, 2–9 the card number, 10–11 and 12–13 the next two
    // fields as they stand, and 14–25 the time.
    const std::optional<int> event = hexNumber(text.mid(0, 2));
    const QDateTime time = recordTime(text.mid(14, 12));
    if (!event || !time.isValid())
        return std::nullopt;
    // The card number is upper-cased, so hex cards compare the same whatever case the lock used.
    return TLockDoorRecord{*event, text.mid(2, 8).toUpper(), text.mid(10, 2), text.mid(12, 2), time};
}

// False for a key opening or an all-zero card. Only then does describe skip the holder lookup.
bool TLockDoorRecord::namesCard() const { return eventCode != KeyOpening && cardNumber != QLatin1String("00000000"); }

int TLockDoorRecord::doorNumber() const
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Digits only, else 0: "07" gives 7 and "0A" gives 0.
    return digits.match(door).hasMatch() ? door.toInt() : 0;
}

TDoorRecordCollector::TDoorRecordCollector(const QSqlDatabase &db, QObject *parent) : QObject(parent), FDb(db) {}

TDoorRecordCollector::~TDoorRecordCollector() { stopAndWait(); }

bool TDoorRecordCollector::start(const TTCPIPLockInfos &locks, bool readOld)
{
    // A second start while one runs returns false and leaves the running worker with its own list.
    if (FRunning)
        return false;
    FRunning = true;
    FStop = false;
    // The worker's own connection reaches the same database.
    const DbSettings database = DbConnection::settingsOf(FDb);
    // Settings, locks and readOld are captured by value, so the caller's list may change once
    // start returns.
    FThread = QThread::create([this, database, locks, readOld] { collect(database, locks, readOld); });
    FThread->setObjectName(QStringLiteral("DoorRecordCollector"));
    // The end of a worker that stopAndWait() already took is not this one's.
    const int generation = ++FGeneration;
    // Queued, so workerEnded runs on the collector's thread.
    connect(
        FThread, &QThread::finished, this,
        [this, generation] {
            if (generation == FGeneration)
                workerEnded();
        },
        Qt::QueuedConnection);
    FThread->start();
    return true;
}

// Only raises the flag. The worker sees it between locks and during pause, not inside a server
// call.
void TDoorRecordCollector::stop() { FStop = true; }

void TDoorRecordCollector::stopAndWait()
{
    if (!FThread)
        return;
    FStop = true;
    // Blocks the caller until collect returns, which can wait for a server call in progress.
    FThread->wait();
    // What the worker posted is dropped with the thread object: nothing
    // reaches a caller that is going away.
    delete FThread;
    FThread = nullptr;
    FRunning = false;
    // The finished signal already queued from this worker now fails the generation check.
    ++FGeneration;
}

void TDoorRecordCollector::workerEnded()
{
    // Nothing to do when stopAndWait already took the worker.
    if (!FThread)
        return;
    // finished can arrive before the thread has fully returned; the wait makes deleting it sound.
    FThread->wait();
    FThread->deleteLater();
    FThread = nullptr;
    FRunning = false;
    emit finished();
}

// The QThread object lives on the thread that created it, so each emit runs there, not on the
// worker.
void TDoorRecordCollector::post(std::function<void()> work)
{
    // FThread is the context: what is still queued when it is deleted is dropped.
    QMetaObject::invokeMethod(
        FThread, [this, work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

bool TDoorRecordCollector::pause(int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (!FStop) {
        if (deadline.hasExpired())
            return true;
        // Sleeps 1 to 10 ms at a time, so a stop is seen within about 10 ms. Returns true after
        // the full wait and false on a stop.
        QThread::msleep(std::min<qint64>(10, std::max<qint64>(1, deadline.remainingTime())));
    }
    return false;
}

void TDoorRecordCollector::collect(const DbSettings &database, const TTCPIPLockInfos &locks, bool readOld)
{
    // Opened before any lock is read: a record a lock hands out is gone
    // from it, so none is read that could not be stored.
    ScopedDbConnection store(database, QStringLiteral("door-records"));
    // Without the database no lock is read at all.
    if (!store.isOpen()) {
        const QString reason = store.error();
        DebugLog.SaveError(QStringLiteral("Record collection: database not reached: ") + reason);
        post([this, reason] { emit databaseUnavailable(reason); });
        return;
    }
    const QSqlDatabase db = store.database();
    RemoteServerClient client(RemoteServerAddress::fromSettings());
    QString reason;
    // Opens the connection (again, after a failure closed it) and stops the
    // server's scan while the locks are read.
    auto connected = [&client, &reason] {
        if (client.isOpen())
            return true;
        const RemoteCallResult opened = client.open();
        if (!opened.done()) {
            reason = opened.describe();
            return false;
        }
        // Its result is not checked; DeviceResume at the end undoes it.
        client.DeviceSuspend();
        return true;
    };
    if (!connected()) {
        DebugLog.SaveError(QStringLiteral("Record collection: lock server not reached: ") + reason);
        post([this, reason] { emit serverUnavailable(reason); });
        return;
    }
    auto report = [this](int room, TCollectStep what, int value) {
        post([this, room, what, value] { emit step(room, what, value); });
    };
    for (const TNetworkLockInfo &lock : locks) {
        if (FStop)
            break;
        const int room = lock.Room;
        // A connection lost on an earlier lock is reopened here. If that fails, this lock counts
        // as OpenFailed and the next is tried.
        if (!connected()) {
            report(room, TCollectStep::OpenFailed, 0);
            continue;
        }
        report(room, TCollectStep::Connecting, 0);
        if (!client.OpenCon(lock.DeviceType, lock.Mac, lock.IpAdder).succeeded()) {
            client.CloseCon();
            report(room, TCollectStep::OpenFailed, 0);
            continue;
        }
        report(room, TCollectStep::Reading, 0);
        int count = 0;
        if (!client.GetControlRecordCount(lock.DeviceType, lock.Mac, lock.IpAdder, count, readOld).succeeded()) {
            client.CloseCon();
            report(room, TCollectStep::CountFailed, 0);
            continue;
        }
        // A negative count is reported as 0, and then no record is read.
        report(room, TCollectStep::Count, std::max(count, 0));
        bool whole = true;
        // Records 1 to count, each after a pause of RecordPauseMs. A stop during the pause ends
        // this lock, and the outer loop then ends at FStop.
        for (int i = 1; i <= count && whole; ++i) {
            if (!pause(RecordPauseMs)) {
                whole = false;
                break;
            }
            QString text;
            const RemoteCallResult read = client.GetRecords(lock.DeviceType, lock.Mac, lock.IpAdder, text);
            if (!read.succeeded()) {
                // The lock's other records stay on it for the next collection.
                DebugLog.SaveError(
                    QStringLiteral("Record collection: room %1, record %2: %3").arg(room).arg(i).arg(read.describe()));
                report(room, TCollectStep::RecordFailed, i);
                whole = false;
                break;
            }
            report(room, TCollectStep::Record, i);
            // Saved on this thread before the signal is posted.
            const TCollectedRecord collected = keep(db, lock, i, text);
            post([this, collected] { emit recordCollected(collected); });
        }
        client.CloseCon();
        // A lock with no records, or cut short, gets no Done.
        if (whole && count > 0)
            report(room, TCollectStep::Done, 0);
    }
    client.CloseCon();
    // Called once after all locks, to undo the DeviceSuspend.
    client.DeviceResume();
    client.close();
}

TCollectedRecord TDoorRecordCollector::keep(const QSqlDatabase &db, const TNetworkLockInfo &lock, int index,
                                            const QString &text)
{
    // The lock has given the record up: whatever it holds is stored.
    TCollectedRecord collected;
    if (const std::optional<TLockDoorRecord> record = TLockDoorRecord::parse(text)) {
        collected.namesCard = record->namesCard();
        collected.event = doorEvent(db, lock, *record);
    } else {
        DebugLog.SaveError(QStringLiteral("Record collection: room %1 handed out a record that does not read, "
                                          "stored as it came: %2")
                               .arg(lock.Room)
                               .arg(text));
        collected.unreadable = true;
        // A record that does not parse counts as naming a card.
        collected.namesCard = true;
        collected.event = unreadableEvent(db, lock, text);
        const int room = lock.Room;
        post([this, room, index] { emit step(room, TCollectStep::Malformed, index); });
    }
    // Saved whether it parsed or not; the save's outcome goes back with the record.
    collected.saved = SaveCollectedDoorEvent(db, collected.event);
    return collected;
}

TNetworkLockRecords TDoorRecordCollector::unreadableEvent(const QSqlDatabase &db, const TNetworkLockInfo &lock,
                                                          const QString &text)
{
    TNetworkLockRecords event;
    // No time can be read from the record, so the time of collection is stored instead.
    event.BrushCardTime = QDateTime::currentDateTime().toString(QLatin1String(SqlDate::Format));
    event.RoomNumber = lock.Room;
    event.MACAddress = lock.Mac;
    // The card number column holds the record (a lock's record fits it;
    // a longer text is in the debug log whole).
    event.CardNumber = text.left(UnreadableRecordWidth);
    event.EventType = VelLang.GetValue(TextUnreadableDoorRecord);
    try {
        describeRoom(db, event);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Record collection: room %1: %2").arg(lock.Room).arg(e.message()));
    }
    return event;
}

TNetworkLockRecords TDoorRecordCollector::doorEvent(const QSqlDatabase &db, const TNetworkLockInfo &lock,
                                                    const TLockDoorRecord &record)
{
    TNetworkLockRecords event;
    event.BrushCardTime = record.time.toString(QLatin1String(SqlDate::Format));
    event.RoomNumber = lock.Room;
    event.MACAddress = lock.Mac;
    // Kept even when namesCard is false; only the holder lookup is skipped then.
    event.CardNumber = record.cardNumber;
    event.DoorNumber = record.doorNumber();
    event.EventType = VelLang.CardEvtMsg(qint16(record.eventCode));
    // Without the lookups the record is still kept, as the lock reported it.
    try {
        describe(db, event, record);
    } catch (const DbError &e) {
        DebugLog.SaveError(QStringLiteral("Record collection: room %1: %2").arg(lock.Room).arg(e.message()));
    }
    return event;
}

void TDoorRecordCollector::describeRoom(const QSqlDatabase &db, TNetworkLockRecords &event)
{
    RoomLookup rooms(db);
    int building = 0;
    int floor = 0;
    rooms.GetRoomBuildingFloor(event.RoomNumber, building, floor);
    event.Building = rooms.GetBuildingName(building);
    event.Floor = QString::number(floor);
}

void TDoorRecordCollector::describe(const QSqlDatabase &db, TNetworkLockRecords &event, const TLockDoorRecord &record)
{
    // A room lookup that throws also skips the card lookups, because doorEvent catches around this
    // whole call.
    describeRoom(db, event);
    if (record.namesCard()) {
        CardLookup cards(db);
        event.CardHolder = cards.GetCardHolder(record.cardNumber);
        // A card type only for a card opening whose card is found; it stays empty otherwise.
        if (record.eventCode == TLockDoorRecord::CardOpening) {
            const TCardSearchResult card = cards.LookupReportedCard(record.cardNumber);
            if (card.status == TCardSearchResult::Found)
                event.CardType = GetCardTypeTitle(card.card.CardType, db);
        }
    }
}
