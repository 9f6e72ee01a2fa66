#include "frontdesk/RoomLoader.h"

#include "core/SqlDialect.h"
#include "frontdesk/RoomQuery.h"

#include <QVarLengthArray>

#include <sodium.h>

#include <algorithm>
#include <iterator>
#include <tuple>

bool TRoomLoader::connect(QString *error)
{
    if (FConnection && FConnection->isOpen())
        return true;
    FConnection = std::make_unique<ScopedDbConnection>(FSettings, QStringLiteral("rooms"));
    if (FConnection->isOpen()) {
        // Every load reads the whole room table: its pages would only turn
        // over in a large cache.
        QSqlDatabase db = FConnection->database();
        if (FConnection->dialect()->limitPageCache(db, RoomPageCacheKiB, error))
            return true;
    } else {
        *error = FConnection->error();
    }
    FConnection.reset();
    return false;
}

TRoomLoad TRoomLoader::load(const TRoomLoadRequest &request)
{
    TRoomLoad answer;
    QString error;
    if (!connect(&error) || !read(request, answer, &error)) {
        // The connection may be what broke: the next load opens a new one
        // and answers in full.
        answer = TRoomLoad();
        answer.Error = error;
        FConnection.reset();
        FWhole = true;
    }
    return answer;
}

namespace {

// A value's bytes, as the fingerprint reads them.
using TRowBytes = QVarLengthArray<char, 256>;

template <typename Number>
void putNumber(TRowBytes &bytes, Number value)
{
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// A text with its length first, so that no two rows read alike.
void putText(TRowBytes &bytes, const QString &text)
{
    putNumber(bytes, qint32(text.size()));
    bytes.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

// Room numbers in order, each once.
QList<int> sortedOnce(QList<int> rooms)
{
    std::sort(rooms.begin(), rooms.end());
    rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
    return rooms;
}

// Orders rooms by number; of a room named twice the last one stays.
template <typename Sent>
void sortKeepingLast(std::vector<Sent> &sent)
{
    std::stable_sort(sent.begin(), sent.end(), [](const Sent &a, const Sent &b) { return a.RoomNo < b.RoomNo; });
    auto kept = sent.begin();
    for (auto at = sent.begin(); at != sent.end(); ++at) {
        if (std::next(at) != sent.end() && std::next(at)->RoomNo == at->RoomNo)
            continue;
        *kept++ = *at;
    }
    sent.erase(kept, sent.end());
}

}

TRoomFingerprintKey TRoomFingerprintKey::random()
{
    TRoomFingerprintKey key;
    // sodium_init only fails where the system has no source of randomness,
    // and then randombytes_buf cannot be called: a fixed key serves as well
    // for telling rows apart.
    if (sodium_init() >= 0)
        randombytes_buf(key.Bytes.data(), key.Bytes.size());
    return key;
}

TRoomFingerprint RoomRowFingerprint(const TRoomRow &row, const TRoomFingerprintKey &key)
{
    static_assert(crypto_shorthash_siphashx24_BYTES == std::tuple_size_v<TRoomFingerprint>);
    static_assert(crypto_shorthash_siphashx24_KEYBYTES == std::tuple_size_v<decltype(key.Bytes)>);
    TRowBytes bytes;
    for (int number : {row.RoomNo, row.GuestCount, row.ExpiryCount, row.ExistfailedCard, row.Building, row.Floor,
                       int(row.RoomState), row.Devices.LockType, row.Devices.LongOpenDoor})
        putNumber(bytes, qint32(number));
    for (const QString *text :
         {&row.RoomName, &row.RoomType, &row.Devices.Mac, &row.Devices.IpAddress, &row.Devices.SwitchMac})
        putText(bytes, *text);
    TRoomFingerprint print;
    crypto_shorthash_siphashx24(print.data(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                quint64(bytes.size()), key.Bytes.data());
    return print;
}

bool TRoomLoader::read(const TRoomLoadRequest &request, TRoomLoad &answer, QString *error)
{
    const std::optional<TRoomLegend> legend = RoomReload(FConnection->database()).legend(error);
    if (!legend)
        return false;
    answer.Legend = *legend;
    if (!(FWhole ? readWhole(request, legend->TotalRooms, answer, error) : readChanges(request, answer, error)))
        return false;
    answer.Ok = true;
    return true;
}

bool TRoomLoader::readWhole(const TRoomLoadRequest &request, int expected, TRoomLoad &answer, QString *error)
{
    // Each row becomes its room as it is read: the rows themselves are
    // never held all at once.
    auto rooms = std::make_shared<TRoomSet>();
    rooms->reserve(expected);
    std::vector<TSent> sent;
    sent.reserve(size_t(std::max(expected, 0)));
    QList<int> shown;
    shown.reserve(expected);
    const auto take = [&](TRoomRow &&row) {
        if (!request.Choice.shows(row))
            return;
        sent.push_back({row.RoomNo, RoomRowFingerprint(row, FKey)});
        shown.append(row.RoomNo);
        rooms->add(row);
    };
    if (!RoomQuery(FConnection->database()).each(request.Choice.Filter, request.Now, take, error))
        return false;
    rooms->finish(request.SortKind);
    sortKeepingLast(sent);
    FSent = std::move(sent);
    FWhole = false;
    answer.Full = true;
    answer.Rooms = std::move(rooms);
    FShown = sortedOnce(std::move(shown));
    return true;
}

bool TRoomLoader::readChanges(const TRoomLoadRequest &request, TRoomLoad &answer, QString *error)
{
    // The model changed these rooms itself: what it shows is no longer what
    // was sent, so they go again (now, or when they are next shown).
    QList<int> forced = request.Force;
    std::sort(forced.begin(), forced.end());
    const auto isForced = [&forced](int roomNo) { return std::binary_search(forced.cbegin(), forced.cend(), roomNo); };
    std::vector<bool> read(FSent.size(), false);
    std::vector<TSent> added;
    QList<int> shown;
    shown.reserve(FShown.size());
    const auto take = [&](TRoomRow &&row) {
        if (!request.Choice.shows(row))
            return;
        shown.append(row.RoomNo);
        const TRoomFingerprint print = RoomRowFingerprint(row, FKey);
        const auto before = std::lower_bound(FSent.begin(), FSent.end(), row.RoomNo,
                                             [](const TSent &sent, int roomNo) { return sent.RoomNo < roomNo; });
        bool same = false;
        if (before != FSent.end() && before->RoomNo == row.RoomNo) {
            read[size_t(before - FSent.begin())] = true;
            same = before->Fingerprint == print && !isForced(row.RoomNo);
            before->Fingerprint = print;
        } else {
            added.push_back({row.RoomNo, print});
        }
        if (!same)
            answer.Rows.append(std::move(row));
    };
    // A failure leaves FSent half updated; the next answer is whole.
    if (!RoomQuery(FConnection->database()).each(request.Choice.Filter, request.Now, take, error))
        return false;
    std::vector<TSent> sent;
    sent.reserve(FSent.size() + added.size());
    for (size_t k = 0; k < FSent.size(); ++k)
        if (read[k] || !isForced(FSent[k].RoomNo))
            sent.push_back(FSent[k]);
    sent.insert(sent.end(), added.cbegin(), added.cend());
    sortKeepingLast(sent);
    FSent = std::move(sent);
    noteShown(std::move(shown), answer);
    return true;
}

void TRoomLoader::noteShown(QList<int> read, TRoomLoad &answer)
{
    QList<int> shown = sortedOnce(std::move(read));
    if (shown == FShown)
        return;
    TShownChange change;
    std::set_difference(shown.cbegin(), shown.cend(), FShown.cbegin(), FShown.cend(),
                        std::back_inserter(change.Appeared));
    std::set_difference(FShown.cbegin(), FShown.cend(), shown.cbegin(), shown.cend(),
                        std::back_inserter(change.Hidden));
    answer.Shown = std::move(change);
    FShown = std::move(shown);
}

TRoomLoadThread::TRoomLoadThread(const DbSettings &settings, QObject *parent)
    : QObject(parent), FWorkerContext(new QObject), FLoader(std::make_unique<TRoomLoader>(settings))
{
    FWorkerContext->moveToThread(&FThread);
    FThread.setObjectName(QStringLiteral("room loader"));
    FThread.start();
}

TRoomLoadThread::~TRoomLoadThread()
{
    stop();
    delete FWorkerContext;
}

void TRoomLoadThread::request(const TRoomLoadRequest &request)
{
    if (!FThread.isRunning())
        return;
    QMetaObject::invokeMethod(
        FWorkerContext,
        [this, request] {
            TRoomLoad answer = FLoader->load(request);
            QMetaObject::invokeMethod(
                this, [this, answer = std::move(answer)] { emit loaded(answer); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TRoomLoadThread::stop()
{
    if (!FThread.isRunning())
        return;
    // The connection belongs to the loader's thread: it is closed there,
    // after a load that is running.
    QMetaObject::invokeMethod(
        FWorkerContext, [this] { FLoader.reset(); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}
