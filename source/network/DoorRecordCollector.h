#pragma once

#include "core/DbConnection.h"
#include "hotel/DoorEventRecords.h"
#include "hotel/NetworkLockInfo.h"
#include "hotel/NetworkLockRule.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

// One record as a lock keeps it in its memory: 36 characters, the event code
// (two hexadecimal digits), the card number (eight hexadecimal digits, all
// zeros without a card), the card type (two characters), the door (two
// characters) and the time as yyMMddhhmmss; the rest is unused. Card number,
// card type and door are kept as the lock wrote them: they are stored and
// shown, never computed with.
struct TLockDoorRecord {
    static constexpr int Length = 36;
    static constexpr int CardOpening = 0x32;
    static constexpr int KeyOpening = 0x35;

    int eventCode = 0;
    QString cardNumber;   // upper case
    QString cardType;
    QString door;
    QDateTime time;

    // The record when its length, event code and time read; nullopt else.
    static std::optional<TLockDoorRecord> parse(const QString &text);
    // Whether the opening names a card (a key opening and the empty card do not).
    bool namesCard() const;
    // The door as a number where it is one (brushcardlog keeps a number), else 0.
    int doorNumber() const;
};

// What happened to one lock during a collection, for the progress lines.
enum class TCollectStep {
    Connecting,     // opening the lock
    Reading,        // asking for the number of records
    Count,          // value: the number of records waiting (0: none, the lock is closed)
    Record,         // value: the index of the record just read (from 1)
    Done,           // the lock's records are read
    OpenFailed,     // the lock could not be opened
    CountFailed,    // the number of records could not be read
    RecordFailed,   // value: the index of the record that could not be read; the lock is left
    Malformed,      // value: the index of a record that does not read; it is stored whole, marked
};

// A collected record as the collection window lists it.
struct TCollectedRecord {
    TNetworkLockRecords event;   // as stored (card number as received)
    bool namesCard = false;      // false: the list leaves card number and holder empty
    // The lock handed out a record that does not read: event holds it whole
    // (in its card number), marked, with the time it was collected.
    bool unreadable = false;
    TDoorEventSave saved = TDoorEventSave::Failed;
};

// Collects the records that network locks keep, through the lock server:
// one worker thread reads the locks in turn (the server stops scanning
// meanwhile) and stores each record in brushcardlog once
// (SaveCollectedDoorEvent) on a database connection of its own, so the
// duplicate check and the lookups never hold the window. Each record then
// reaches this object on the thread that made it as a queued value copy.
// The object owns its worker: it runs one collection at a time, and
// destroying it stops the worker and waits for it.
//
// A lock that cannot be opened, counted or read is reported and left; the
// others are still read. The connection is opened again for the next lock
// when a failure closed it.
class TDoorRecordCollector : public QObject {
    Q_OBJECT
public:
    // Pause between two records of a lock, as the locks need it.
    static constexpr int RecordPauseMs = 100;

    // db: the database where records are stored and cards and rooms are
    // looked up; the worker opens its own connection to it (db itself is
    // only read on this object's thread, when a collection starts).
    explicit TDoorRecordCollector(const QSqlDatabase &db, QObject *parent = nullptr);
    ~TDoorRecordCollector() override;

    // The locks a collection reads: TCP network locks, the rooms its list
    // offers. The records of another kind (RS-485) are only searched among
    // those stored.
    static bool Reads(int lockType) { return lockType == NetworkLockRule::TcpIpLock; }

    // Starts reading the locks (room, address, device code and type of each)
    // at the lock server of the settings; readOld: records handed out before
    // are read again. False when a collection is still running.
    bool start(const TTCPIPLockInfos &locks, bool readOld);
    // Asks the worker to end after the call it is in; finished() follows.
    void stop();
    // Until finished() has been emitted.
    bool isRunning() const { return FRunning; }
    // Stops the worker and waits for it; no signal comes after.
    void stopAndWait();

signals:
    void step(int room, TCollectStep step, int value);
    void recordCollected(const TCollectedRecord &record);
    // The lock server could not be reached (or refused this workstation); nothing was read.
    void serverUnavailable(const QString &reason);
    // The worker's connection to the database could not be opened; no lock was read.
    void databaseUnavailable(const QString &reason);
    void finished();

private:
    void collect(const DbSettings &database, const TTCPIPLockInfos &locks, bool readOld);
    // On the worker, with its connection: stores one record read from the lock.
    TCollectedRecord keep(const QSqlDatabase &db, const TNetworkLockInfo &lock, int index, const QString &text);
    static TNetworkLockRecords doorEvent(const QSqlDatabase &db, const TNetworkLockInfo &lock,
                                         const TLockDoorRecord &record);
    // A record the lock gave up that does not read: kept as it came.
    static TNetworkLockRecords unreadableEvent(const QSqlDatabase &db, const TNetworkLockInfo &lock,
                                               const QString &text);
    // The building and floor of the event's room; raises DbError.
    static void describeRoom(const QSqlDatabase &db, TNetworkLockRecords &event);
    // The building, floor, holder and card type; raises DbError.
    static void describe(const QSqlDatabase &db, TNetworkLockRecords &event, const TLockDoorRecord &record);
    // Runs on this object's thread, in order with everything posted before.
    void post(std::function<void()> work);
    void workerEnded();
    // Waits ms milliseconds unless asked to stop meanwhile; false when asked.
    bool pause(int ms) const;

    QSqlDatabase FDb;
    QThread *FThread = nullptr;
    std::atomic<bool> FStop{false};
    bool FRunning = false;
    int FGeneration = 0;
};
