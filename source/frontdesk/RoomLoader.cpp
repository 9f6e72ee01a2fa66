#include "frontdesk/RoomLoader.h"

#include "frontdesk/RoomQuery.h"

#include <algorithm>
#include <iterator>

bool TRoomLoader::connect(QString *error)
{
    if (FConnection && FConnection->isOpen())
        return true;
    FConnection = std::make_unique<ScopedDbConnection>(FSettings, QStringLiteral("rooms"));
    if (FConnection->isOpen())
        return true;
    *error = FConnection->error();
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

bool TRoomLoader::read(const TRoomLoadRequest &request, TRoomLoad &answer, QString *error)
{
    const QSqlDatabase db = FConnection->database();
    const std::optional<TRoomLegend> legend = RoomReload(db).legend(error);
    if (!legend)
        return false;
    answer.Legend = *legend;
    TRoomQueryResult result = RoomQuery(db).run(request.Choice.Filter, request.Now, legend->TotalRooms);
    if (!result.ok) {
        *error = result.error;
        return false;
    }
    result.rows.removeIf([&request](const TRoomRow &row) { return !request.Choice.shows(row); });
    answer.Ok = true;
    diff(request, std::move(result.rows), answer);
    return true;
}

void TRoomLoader::diff(const TRoomLoadRequest &request, QList<TRoomRow> rows, TRoomLoad &answer)
{
    const auto byRoomNo = [](const TRoomRow &a, const TRoomRow &b) { return a.RoomNo < b.RoomNo; };
    // The query orders by room number; the merge below relies on it.
    if (!std::is_sorted(rows.cbegin(), rows.cend(), byRoomNo))
        std::sort(rows.begin(), rows.end(), byRoomNo);
    QList<int> shown;
    shown.reserve(rows.size());
    for (const TRoomRow &row : std::as_const(rows))
        shown.append(row.RoomNo);
    if (FWhole) {
        FWhole = false;
        FSent = rows;
        answer.Full = true;
        answer.Rooms = std::make_shared<TRoomSet>(TRoomSet::build(rows, request.SortKind));
        answer.Rows = std::move(rows);
        FShown = std::move(shown);
        return;
    }
    // The model changed these rooms itself: what it shows is no longer what
    // was sent, so they go again (now, or when they are next shown).
    QList<int> forced = request.Force;
    std::sort(forced.begin(), forced.end());
    const auto isForced = [&forced](int roomNo) { return std::binary_search(forced.cbegin(), forced.cend(), roomNo); };
    const auto sameRoom = [](const TRoomRow &a, const TRoomRow &b) { return a.RoomNo == b.RoomNo; };
    if (std::equal(rows.cbegin(), rows.cend(), FSent.cbegin(), FSent.cend(), sameRoom)) {
        // The usual refresh: the same rooms as last time, updated in place.
        for (qsizetype k = 0; k < rows.size(); ++k) {
            if (rows.at(k) == FSent.at(k) && !isForced(rows.at(k).RoomNo))
                continue;
            FSent[k] = rows.at(k);
            answer.Rows.append(std::move(rows[k]));
        }
    } else {
        mergeSent(rows, forced, answer);
    }
    if (shown != FShown) {
        TShownChange change;
        std::set_difference(shown.cbegin(), shown.cend(), FShown.cbegin(), FShown.cend(),
                            std::back_inserter(change.Appeared));
        std::set_difference(FShown.cbegin(), FShown.cend(), shown.cbegin(), shown.cend(),
                            std::back_inserter(change.Hidden));
        answer.Shown = std::move(change);
        FShown = std::move(shown);
    }
}

void TRoomLoader::mergeSent(QList<TRoomRow> &rows, const QList<int> &forced, TRoomLoad &answer)
{
    const auto isForced = [&forced](int roomNo) { return std::binary_search(forced.cbegin(), forced.cend(), roomNo); };
    // Both lists run by room number: one walk pairs each row read with the
    // one sent before, and keeps what was sent for rooms not read now.
    QList<TRoomRow> sent;
    sent.reserve(std::max(FSent.size(), rows.size()));
    auto before = FSent.cbegin();
    for (TRoomRow &row : rows) {
        for (; before != FSent.cend() && before->RoomNo < row.RoomNo; ++before)
            if (!isForced(before->RoomNo))
                sent.append(*before);
        const bool known = before != FSent.cend() && before->RoomNo == row.RoomNo;
        const bool same = known && *before == row && !isForced(row.RoomNo);
        if (known)
            ++before;
        if (!same)
            answer.Rows.append(row);
        sent.append(std::move(row));
    }
    for (; before != FSent.cend(); ++before)
        if (!isForced(before->RoomNo))
            sent.append(*before);
    FSent = std::move(sent);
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
