#pragma once

#include "core/DbConnection.h"
#include "frontdesk/Room.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/RoomStore.h"
#include "frontdesk/RoomTree.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QThread>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// What the room grid asks of a reload.
struct TRoomLoadRequest {
    TRoomTreeChoice Choice;
    QDateTime Now;
    QList<int> Force;               // rooms whose rows come whatever was read (the model changed them itself)
    int SortKind = kSortByRoomNo;   // the grid's order, for the rooms of a whole answer
};

// How the set of shown rooms changed since the last answer, by room number
// (ascending): naming only the rooms that came or went spares the window
// thread a look-up of every room shown.
struct TShownChange {
    QList<int> Appeared;   // shown now and not before
    QList<int> Hidden;     // shown before and not now
};

// A reload's answer, by value (TRoomModel::applyRoomLoad). Full: Rooms holds
// every shown room; otherwise Rows holds the rooms that changed since the
// last answer and, only when the set of shown rooms changed, Shown says how.
// The model sorts.
struct TRoomLoad {
    bool Ok = false;
    QString Error;
    bool Full = false;
    QList<TRoomRow> Rows;
    // A whole answer's rooms, made as the rows were read, in the request's
    // order: a model that knows no room yet takes them over (moved out, not
    // copied), which spares the window thread making 50,000 rooms.
    std::shared_ptr<TRoomSet> Rooms;
    std::optional<TShownChange> Shown;
    TRoomLegend Legend;
};

// What a room's row held when it was last answered, in 16 bytes: a keyed
// 128-bit hash of every column of TRoomRow. Two different rows share one
// with a chance of 2^-128: the loader keeps these instead of a copy of
// every row (8 MiB at 50,000 rooms).
using TRoomFingerprint = std::array<unsigned char, 16>;
struct TRoomFingerprintKey {
    std::array<unsigned char, 16> Bytes{};
    static TRoomFingerprintKey random();
};
TRoomFingerprint RoomRowFingerprint(const TRoomRow &row, const TRoomFingerprintKey &key);

// Reads the rooms on the thread it lives on, with its own connection, and
// answers with what changed since its last answer. A failure (the
// connection included) makes the next answer whole again.
class TRoomLoader {
public:
    explicit TRoomLoader(const DbSettings &settings) : FSettings(settings) {}

    TRoomLoad load(const TRoomLoadRequest &request);

private:
    // A room as last answered.
    struct TSent {
        int RoomNo = 0;
        TRoomFingerprint Fingerprint{};
    };

    bool connect(QString *error);
    bool read(const TRoomLoadRequest &request, TRoomLoad &answer, QString *error);
    bool readWhole(const TRoomLoadRequest &request, int expected, TRoomLoad &answer, QString *error);
    // The rows that differ from what was sent, or are forced, go into the
    // answer; FSent becomes what was read plus what was sent for rooms not
    // read now (a forced one dropped: it goes again when next shown).
    bool readChanges(const TRoomLoadRequest &request, TRoomLoad &answer, QString *error);
    // FShown becomes the rooms read now; answer.Shown says how they changed.
    void noteShown(QList<int> read, TRoomLoad &answer);

    static constexpr int RoomPageCacheKiB = 256;

    DbSettings FSettings;
    std::unique_ptr<ScopedDbConnection> FConnection;
    TRoomFingerprintKey FKey = TRoomFingerprintKey::random();
    // Every room answered so far, by room number.
    std::vector<TSent> FSent;
    QList<int> FShown;    // the last answer's shown rooms, by number
    bool FWhole = true;   // the next answer is a full one
};

// A TRoomLoader on its own thread. request() returns at once; loaded()
// follows on the thread that owns this object. Stopping (stop() or the
// destructor) waits for a running load and closes the loader's connection
// on its own thread.
class TRoomLoadThread : public QObject {
    Q_OBJECT
public:
    explicit TRoomLoadThread(const DbSettings &settings, QObject *parent = nullptr);
    ~TRoomLoadThread() override;

    void request(const TRoomLoadRequest &request);
    void stop();

signals:
    void loaded(const TRoomLoad &load);

private:
    QThread FThread;
    QObject *FWorkerContext = nullptr;      // lives on FThread: loads run in its events
    std::unique_ptr<TRoomLoader> FLoader;   // used on FThread only
};
