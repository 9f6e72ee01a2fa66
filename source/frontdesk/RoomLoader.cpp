#include "frontdesk/RoomLoader.h"

#include "frontdesk/RoomQuery.h"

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
    QList<int> shown;   // by room number, as the query orders them
    shown.reserve(rows.size());
    for (const TRoomRow &row : std::as_const(rows))
        shown.append(row.RoomNo);
    if (FWhole) {
        FWhole = false;
        FSent.clear();
        FSent.reserve(rows.size());
        for (const TRoomRow &row : std::as_const(rows))
            FSent.insert(row.RoomNo, row);
        answer.Full = true;
        answer.Rows = std::move(rows);
        answer.Shown = shown;
        FShown = std::move(shown);
        return;
    }
    // The model changed these rooms itself: what it shows is no longer what
    // was sent, so they go again (now, or when they are next shown).
    for (int room : request.Force)
        FSent.remove(room);
    for (TRoomRow &row : rows) {
        auto sent = FSent.find(row.RoomNo);
        if (sent != FSent.end() && *sent == row)
            continue;
        FSent.insert(row.RoomNo, row);
        answer.Rows.append(std::move(row));
    }
    if (shown != FShown) {
        answer.Shown = shown;
        FShown = std::move(shown);
    }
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
            QMetaObject::invokeMethod(this, [this, answer = std::move(answer)] { emit loaded(answer); },
                                      Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TRoomLoadThread::stop()
{
    if (!FThread.isRunning())
        return;
    // The connection belongs to the loader's thread: it is closed there,
    // after a load that is running.
    QMetaObject::invokeMethod(FWorkerContext, [this] { FLoader.reset(); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}
