// Door records collected from network locks through the real lock server on
// 127.0.0.1, stored in brushcardlog on SQLite and PostgreSQL, and searched
// by whole days; an opening the lock reported live and that is collected
// too is stored once; the collection window as the operator runs it.

#include "hotel/DoorEventRecords.h"
#include "hotel/NetworkLockLists.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/LockSystemInfo.h"
#include "core/dialogs/ReportPreview.h"
#include "frontdesk/RoomModel.h"
#include "network/DoorRecordCollector.h"
#include "network/MainWindowNetworkSide.h"
#include "network/dialogs/frm_opendoorecord.h"
#include "network/dialogs/frm_readcontroldata.h"
#include "support/EnglishTexts.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/RecordingDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QString Lock101 = QStringLiteral("A1000101"), Lock110 = QStringLiteral("A1000110");
const QDate Day(2026, 3, 14);

struct Step {
    int room;
    TCollectStep step;
    int value;
    bool operator==(const Step &) const = default;
};

// A record as the lock keeps it: card type 04, door 01, ten unused digits.
QString lockRecord(const QString &event, const QString &card, const QString &door, const QString &time)
{
    return event + card + QStringLiteral("04") + door + time + QString(10, u'0');
}

QString cardRecord(const QString &card, const QDateTime &time)
{
    return lockRecord("32", card, "01", time.toString(QStringLiteral("yyMMddHHmmss")));
}

int storedRows(const QSqlDatabase &db)
{
    QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM brushcardlog"), db);
    return q.next() ? q.value(0).toInt() : -1;
}

// Everything one collection reported, once it has ended.
struct Collection {
    QList<Step> steps;
    QList<TCollectedRecord> records;
    bool serverUnavailable = false;
};

Collection collect(TDoorRecordCollector &collector, const TTCPIPLockInfos &locks, bool readOld = false)
{
    Collection seen;
    QObject context;
    QObject::connect(&collector, &TDoorRecordCollector::step, &context,
                     [&seen](int room, TCollectStep step, int value) {
                         seen.steps.append({room, step, value});
                     });
    QObject::connect(&collector, &TDoorRecordCollector::recordCollected, &context,
                     [&seen](const TCollectedRecord &record) { seen.records.append(record); });
    QObject::connect(&collector, &TDoorRecordCollector::serverUnavailable, &context,
                     [&seen] { seen.serverUnavailable = true; });
    QSignalSpy ended(&collector, &TDoorRecordCollector::finished);
    if (!collector.start(locks, readOld))
        return seen;
    ended.wait(30000);
    return seen;
}

TTCPIPLockInfos locksOf(const QSqlDatabase &db, const QList<int> &rooms)
{
    return NetworkLockLists(db).GetRoomLocks(rooms);
}

// What the main window's network side hands on: door events once recorded.
struct HeardEvents : IMainWindowNetworkSink {
    QList<TNetworkLockRecords> doors;
    void doorEvents(const QList<TNetworkLockRecords> &events) override { doors << events; }
    void switchEvent(const TWMSwitch &) override {}
    void onlineCheckMethod(TOnlineCheckMethod) override {}
    void eventsNotHeard(const QString &, quint16) override {}
};
}

class TestDoorRecordCollection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recordFields_data();
    void recordFields();
    void queuedRecordsAreStoredOnceAndFound_data();
    void queuedRecordsAreStoredOnceAndFound();
    void recordsAreStoredOnceOffTheWindowsThread_data();
    void recordsAreStoredOnceOffTheWindowsThread();
    void failingLocksAreLeftAndTheOthersRead_data();
    void failingLocksAreLeftAndTheOthersRead();
    void noRecordTheLockGaveUpIsLost_data();
    void noRecordTheLockGaveUpIsLost();
    void openingHeardAndCollectedIsStoredOnce_data();
    void openingHeardAndCollectedIsStoredOnce();
    void searchTakesWholeDays_data();
    void searchTakesWholeDays();
    void collectionWindow();
    void searchForRoomsChosenOnTheGrid();

private:
    // Queues a record on the simulated lock: a card opening, or the text as given.
    void queue(const QString &mac, const QString &card, const QDateTime &time);
    void queueText(const QString &mac, const QString &text);
    void addFault(const QJsonObject &fault);

    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
};

void TestDoorRecordCollection::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    QVERIFY(UseEnglishTexts(*FFolder));
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
}

// A fresh server per test: its locks start empty.
void TestDoorRecordCollection::init()
{
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
    QVERIFY(FServer->serveProgramFolder());
    LockSystemInfo.ServerIp = QStringLiteral("127.0.0.1");
    LockSystemInfo.RmtPort = FServer->port();
}

void TestDoorRecordCollection::cleanup() { FServer.reset(); }

void TestDoorRecordCollection::queue(const QString &mac, const QString &card, const QDateTime &time)
{
    const RemoteCallResult r = FServer->client()->call("Event", QJsonObject{{"mac", mac},
                                                                            {"type", "card"},
                                                                            {"card", card},
                                                                            {"time", time.toString(Qt::ISODate)}});
    QVERIFY2(r.done(), qPrintable(r.describe()));
}

void TestDoorRecordCollection::queueText(const QString &mac, const QString &text)
{
    const RemoteCallResult r =
        FServer->client()->call("Event", QJsonObject{{"mac", mac}, {"type", "record"}, {"text", text}});
    QVERIFY2(r.done(), qPrintable(r.describe()));
}

void TestDoorRecordCollection::addFault(const QJsonObject &fault)
{
    const RemoteCallResult r = FServer->client()->call("Fault", fault);
    QVERIFY2(r.done(), qPrintable(r.describe()));
}

void TestDoorRecordCollection::recordFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("namesCard");
    QTest::newRow("card opening") << lockRecord("32", "00a1b2c3", "01", "260314080910") << true << true;
    QTest::newRow("key opening") << lockRecord("35", "00A1B2C3", "01", "260314080910") << true << false;
    QTest::newRow("no card") << lockRecord("32", "00000000", "01", "260314080910") << true << false;
    // Card number, card type and door are kept as the lock wrote them.
    QTest::newRow("quote in card") << lockRecord("32", "00A1'2C3", "01", "260314080910") << true << true;
    QTest::newRow("door not a number") << lockRecord("32", "00A1B2C3", "x1", "260314080910") << true << true;
    QTest::newRow("card type not hexadecimal")
        << lockRecord("32", "00A1B2C3", "01", "260314080910").replace(10, 2, "G4") << true << true;
    QTest::newRow("too short") << lockRecord("32", "00A1B2C3", "01", "26031408091") << false << false;
    QTest::newRow("event not hexadecimal") << lockRecord("3Z", "00A1B2C3", "01", "260314080910") << false << false;
    QTest::newRow("31 February") << lockRecord("32", "00A1B2C3", "01", "260231080910") << false << false;
    QTest::newRow("hour 24") << lockRecord("32", "00A1B2C3", "01", "260314240910") << false << false;
}

void TestDoorRecordCollection::recordFields()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(bool, namesCard);
    const std::optional<TLockDoorRecord> record = TLockDoorRecord::parse(text);
    QCOMPARE(record.has_value(), reads);
    if (!record)
        return;
    QCOMPARE(record->namesCard(), namesCard);
    QCOMPARE(record->cardNumber, text.mid(2, 8).toUpper());
    QCOMPARE(record->cardType, text.mid(10, 2));
    QCOMPARE(record->door, text.mid(12, 2));
    QCOMPARE(record->doorNumber(), record->door == QLatin1String("01") ? 1 : 0);
    QCOMPARE(record->time, QDateTime(Day, QTime(8, 9, 10)));
}

void TestDoorRecordCollection::queuedRecordsAreStoredOnceAndFound_data() { addEngineRows(); }

void TestDoorRecordCollection::queuedRecordsAreStoredOnceAndFound()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    const QDateTime first(Day, QTime(0, 0, 0)), last(Day, QTime(23, 59, 59));
    queue(Lock101, "00A1B2C3", first);
    queue(Lock101, "00A1B2C4", QDateTime(Day, QTime(12, 0, 0)));
    // The same second on another lock is another opening.
    queue(Lock110, "00A1B2C3", first);
    queue(Lock110, "00A1B2C5", last);

    TDoorRecordCollector collector(f.db());
    const TTCPIPLockInfos locks = locksOf(f.db(), {101, 110});
    Collection seen = collect(collector, locks);
    QVERIFY(!seen.serverUnavailable);
    QCOMPARE(seen.records.size(), 4);
    for (const TCollectedRecord &record : std::as_const(seen.records))
        QCOMPARE(record.saved, TDoorEventSave::Stored);
    QVERIFY(seen.steps.contains(Step{101, TCollectStep::Count, 2}));
    QVERIFY(seen.steps.contains(Step{101, TCollectStep::Done, 0}));
    QVERIFY(seen.steps.contains(Step{110, TCollectStep::Done, 0}));
    QCOMPARE(storedRows(f.db()), 4);
    // The server scans its devices again once the collection has ended.
    QCOMPARE(FServer->dump().value("suspendDepth").toInt(), 0);

    // Read again with the old records: nothing is stored twice.
    seen = collect(collector, locks, true);
    QCOMPARE(seen.records.size(), 4);
    for (const TCollectedRecord &record : std::as_const(seen.records))
        QCOMPARE(record.saved, TDoorEventSave::AlreadyStored);
    QCOMPARE(storedRows(f.db()), 4);

    const TReportRows found = FindDoorEvents(f.db(), Day, Day, {});
    QCOMPARE(found.rowCount(), 4);
    QCOMPARE(found.text(0, "Room"), QStringLiteral("101"));
    QCOMPARE(found.text(0, "brushcardtime"), QStringLiteral("2026-03-14 00:00:00"));
    QCOMPARE(found.text(0, "cardno"), QStringLiteral("00A1B2C3"));
    QCOMPARE(found.text(3, "brushcardtime"), QStringLiteral("2026-03-14 23:59:59"));
    QCOMPARE(FindDoorEvents(f.db(), Day, Day, {110}).rowCount(), 2);
    QCOMPARE(FindDoorEvents(f.db(), Day.addDays(1), Day.addDays(1), {}).rowCount(), 0);
}

void TestDoorRecordCollection::recordsAreStoredOnceOffTheWindowsThread_data() { addEngineRows(); }

// The duplicate check and the store run on the worker: the window's thread,
// kept busy from the lock's count on without returning to its event loop,
// still finds every record stored, and each only once.
void TestDoorRecordCollection::recordsAreStoredOnceOffTheWindowsThread()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    for (int second = 0; second < 3; ++second)
        queue(Lock101, QStringLiteral("00A1B2C%1").arg(second), QDateTime(Day, QTime(8, 0, second)));
    // The lock hands the first opening out twice.
    queue(Lock101, "00A1B2C0", QDateTime(Day, QTime(8, 0, 0)));

    TDoorRecordCollector collector(f.db());
    int storedWhileBusy = -1;
    QObject context;
    QObject::connect(&collector, &TDoorRecordCollector::step, &context, [&](int, TCollectStep step, int) {
        if (step != TCollectStep::Count || storedWhileBusy >= 0)
            return;
        const QDeadlineTimer deadline(20000);
        while ((storedWhileBusy = storedRows(f.db())) < 3 && !deadline.hasExpired())
            QThread::msleep(20);
    });
    const Collection seen = collect(collector, locksOf(f.db(), {101}));
    QCOMPARE(storedWhileBusy, 3);
    QCOMPARE(seen.records.size(), 4);
    QList<TDoorEventSave> saved;
    for (const TCollectedRecord &record : seen.records)
        saved << record.saved;
    QCOMPARE(saved, (QList<TDoorEventSave>{TDoorEventSave::Stored, TDoorEventSave::Stored, TDoorEventSave::Stored,
                                           TDoorEventSave::AlreadyStored}));
    QCOMPARE(storedRows(f.db()), 3);
    QCOMPARE(seen.records.at(1).event.CardNumber, QStringLiteral("00A1B2C1"));
}

void TestDoorRecordCollection::failingLocksAreLeftAndTheOthersRead_data() { addEngineRows(); }

void TestDoorRecordCollection::failingLocksAreLeftAndTheOthersRead()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    for (int minute = 0; minute < 3; ++minute)
        queue(Lock101, "00A1B2C3", QDateTime(Day, QTime(9, minute)));
    queue(Lock110, "00A1B2C3", QDateTime(Day, QTime(10, 0)));
    // Room 101's lock gives its first record, then breaks off; room 111's
    // does not answer at all.
    addFault({{"method", "GetRecords"}, {"mac", Lock101}, {"action", "refuse"}, {"after", 1}});
    addFault({{"method", "OpenCon"}, {"mac", "A1000111"}, {"action", "refuse"}});

    TDoorRecordCollector collector(f.db());
    const Collection seen = collect(collector, locksOf(f.db(), {101, 111, 110}));
    QCOMPARE(seen.records.size(), 2);
    QVERIFY(seen.steps.contains(Step{101, TCollectStep::RecordFailed, 2}));
    QVERIFY(!seen.steps.contains(Step{101, TCollectStep::Record, 3}));
    QVERIFY(!seen.steps.contains(Step{101, TCollectStep::Done, 0}));
    QVERIFY(seen.steps.contains(Step{111, TCollectStep::OpenFailed, 0}));
    QVERIFY(seen.steps.contains(Step{110, TCollectStep::Done, 0}));
    QCOMPARE(storedRows(f.db()), 2);

    // What the lock did not hand out is collected the next time.
    const Collection again = collect(collector, locksOf(f.db(), {101}));
    QCOMPARE(again.records.size(), 2);
    QCOMPARE(storedRows(f.db()), 4);
}

void TestDoorRecordCollection::noRecordTheLockGaveUpIsLost_data() { addEngineRows(); }

// A record is taken off the lock when it is read: each one is stored, the
// ones that do not read whole and marked.
void TestDoorRecordCollection::noRecordTheLockGaveUpIsLost()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    const QString badDate = lockRecord("32", "00A1B2C3", "01", "260231080910");
    const QString tooShort = QStringLiteral("3200A1B2C3");
    queueText(Lock101, lockRecord("32", "00A1'2C3", "01", "260314080910"));
    queueText(Lock101, lockRecord("32", "00A1B2C3", "x1", "260314080911"));
    queueText(Lock101, lockRecord("32", "00A1B2C3", "01", "260314080912").replace(10, 2, "G4"));
    queueText(Lock101, badDate);
    queueText(Lock101, tooShort);
    queueText(Lock101, cardRecord("00A1B2C3", QDateTime(Day, QTime(8, 0))));

    TDoorRecordCollector collector(f.db());
    const Collection seen = collect(collector, locksOf(f.db(), {101}));
    QCOMPARE(seen.records.size(), 6);
    for (const TCollectedRecord &record : std::as_const(seen.records))
        QCOMPARE(record.saved, TDoorEventSave::Stored);
    QCOMPARE(storedRows(f.db()), 6);
    QCOMPARE(seen.records.at(0).event.CardNumber, QStringLiteral("00A1'2C3"));
    QCOMPARE(seen.records.at(1).event.DoorNumber, 0);
    QCOMPARE(seen.records.at(2).event.BrushCardTime, QStringLiteral("2026-03-14 08:09:12"));
    QVERIFY(!seen.records.at(2).unreadable);
    // The two that do not read: marked, whole, and said in the progress.
    QVERIFY(seen.steps.contains(Step{101, TCollectStep::Malformed, 4}));
    QVERIFY(seen.steps.contains(Step{101, TCollectStep::Malformed, 5}));
    for (int i : {3, 4}) {
        QVERIFY(seen.records.at(i).unreadable);
        QCOMPARE(seen.records.at(i).event.EventType, VelLang.GetValue(TextUnreadableDoorRecord));
    }
    QSqlQuery stored(f.db());
    QVERIFY(
        stored.prepare(QStringLiteral("SELECT cardno, Room, mac FROM brushcardlog WHERE eventtype = ? ORDER BY ID")));
    stored.addBindValue(VelLang.GetValue(TextUnreadableDoorRecord));
    QVERIFY(stored.exec());
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toString(), badDate);
    QCOMPARE(stored.value(1).toInt(), 101);
    QCOMPARE(stored.value(2).toString(), Lock101);
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toString(), tooShort);
    QVERIFY(!stored.next());
}

void TestDoorRecordCollection::openingHeardAndCollectedIsStoredOnce_data()
{
    addEngineColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("heardFirst");
    for (Engine engine : AllEngines)
        for (const char *type : {"key", "card"})
            for (bool heardFirst : {true, false})
                QTest::addRow("%s, %s opening, %s", engineName(engine), type,
                              heardFirst ? "heard first" : "collected first")
                    << engine << QString::fromLatin1(type) << heardFirst;
}

// The lock reports an opening at once and keeps it for the collection: one
// row, whichever road brings it first. A key opening is reported without
// its card number and kept with it.
void TestDoorRecordCollection::openingHeardAndCollectedIsStoredOnce()
{
    QFETCH(Engine, engine);
    QFETCH(QString, type);
    QFETCH(bool, heardFirst);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    // The main window's network side, its rooms not read yet: the database
    // knows the lock.
    TRoomModel rooms;
    HeardEvents heard;
    TMainWindowNetworkSide::Options options;
    options.events.port = 0;
    options.db = f.db();
    options.onlineCheck.probes.order = {};
    TMainWindowNetworkSide side(options);
    QString error;
    QVERIFY2(side.start(rooms, heard, &error), qPrintable(error));

    const QDateTime time(Day, QTime(8, 30, 15));
    const RemoteCallResult raised = FServer->client()->call("Event", QJsonObject{{"mac", Lock101},
                                                                                 {"type", type},
                                                                                 {"card", "00A1B2C3"},
                                                                                 {"time", time.toString(Qt::ISODate)}});
    QVERIFY2(raised.done(), qPrintable(raised.describe()));
    // The lock server's report, as it sent it, from its address.
    const QByteArray report = QByteArray::fromHex(raised.out.value("datagram").toString().toLatin1());
    QUdpSocket lockServer;
    QVERIFY(lockServer.bind(QHostAddress(QHostAddress::LocalHost), 0));

    TDoorRecordCollector collector(f.db());
    if (heardFirst) {
        lockServer.writeDatagram(report, QHostAddress(QHostAddress::LocalHost), side.eventPort());
        QTRY_COMPARE(heard.doors.size(), 1);
        QCOMPARE(storedRows(f.db()), 1);
    }
    const Collection seen = collect(collector, locksOf(f.db(), {101}));
    QCOMPARE(seen.records.size(), 1);
    QCOMPARE(seen.records.first().event.CardNumber, QStringLiteral("00A1B2C3"));
    QCOMPARE(seen.records.first().saved, heardFirst ? TDoorEventSave::AlreadyStored : TDoorEventSave::Stored);
    if (!heardFirst) {
        lockServer.writeDatagram(report, QHostAddress(QHostAddress::LocalHost), side.eventPort());
        QTRY_COMPARE(heard.doors.size(), 1);
    }
    // Still shown on the event list, as the lock reported it.
    QCOMPARE(heard.doors.first().CardNumber, type == QLatin1String("key") ? QString() : QStringLiteral("00A1B2C3"));
    QCOMPARE(storedRows(f.db()), 1);
    QCOMPARE(FindDoorEvents(f.db(), Day, Day, {101}).rowCount(), 1);
}

void TestDoorRecordCollection::searchTakesWholeDays_data() { addEngineRows(); }

void TestDoorRecordCollection::searchTakesWholeDays()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    const QDate end = Day.addDays(2);
    const QList<std::pair<int, QDateTime>> openings{
        {101, QDateTime(Day.addDays(-1), QTime(23, 59, 59))},   // before
        {101, QDateTime(Day, QTime(0, 0, 0))},                  // first second of the first day
        {110, QDateTime(Day.addDays(1), QTime(12, 0, 0))},
        {101, QDateTime(end, QTime(23, 59, 59))},           // last second of the last day
        {110, QDateTime(end.addDays(1), QTime(0, 0, 0))},   // after
    };
    for (const auto &[room, time] : openings) {
        TNetworkLockRecords event;
        event.RoomNumber = room;
        event.BrushCardTime = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        event.MACAddress = QStringLiteral("A1000%1").arg(room);
        event.CardNumber = QStringLiteral("00A1B2C3");
        QVERIFY(SaveDoorEvent(f.db(), event));
    }
    const TReportRows all = FindDoorEvents(f.db(), Day, end, {});
    QCOMPARE(all.rowCount(), 3);
    QCOMPARE(all.text(0, "brushcardtime"), QStringLiteral("2026-03-14 00:00:00"));
    QCOMPARE(all.text(1, "brushcardtime"), QStringLiteral("2026-03-16 23:59:59"));
    QCOMPARE(all.text(2, "Room"), QStringLiteral("110"));
    QCOMPARE(FindDoorEvents(f.db(), Day, end, {110}).rowCount(), 1);
    QCOMPARE(FindDoorEvents(f.db(), Day, end, {110, 101}).rowCount(), 3);
    QCOMPARE(FindDoorEvents(f.db(), Day, Day, {}).rowCount(), 1);
}

// The window collects the ticked room, lists and finds its records, and
// keeps Start and Close off while the collection runs.
void TestDoorRecordCollection::collectionWindow()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    const QDate today = QDate::currentDate();
    queueText(Lock101, QStringLiteral("damaged"));
    queue(Lock101, "00A1B2C3", QDateTime(today, QTime(0, 0, 1)));
    queue(Lock101, "00000000", QDateTime(today, QTime(7, 30, 0)));
    queue(Lock110, "00A1B2C5", QDateTime(today, QTime(8, 0, 0)));

    Recording<Tfrm_readcontroldata> form(nullptr, f.db());
    form.resize(1100, 600);
    form.show();
    auto *rooms = form.findChild<QTreeWidget *>("lv1");
    auto *records = form.findChild<QTreeWidget *>("lvt");
    auto *start = form.findChild<QPushButton *>("atn_getdata");
    auto *close = form.findChild<QPushButton *>("atn_close");
    QVERIFY(rooms && records && start && close);
    QCOMPARE(rooms->topLevelItemCount(), 5);   // the TCP-lock rooms
    // The room filter takes a room number and nothing else.
    auto *filter = form.findChild<QLineEdit *>("edt_rooms");
    auto *find = form.findChild<QPushButton *>("atn_searchroom");
    filter->setText("110) OR (1=1");
    find->click();
    QCOMPARE(form.texts, QStringList{"Please enter a room number."});
    QCOMPARE(rooms->topLevelItemCount(), 5);
    filter->setText("110");
    find->click();
    QCOMPARE(rooms->topLevelItemCount(), 1);
    QCOMPARE(rooms->topLevelItem(0)->text(0), QStringLiteral("110"));
    filter->clear();
    find->click();
    QCOMPARE(rooms->topLevelItemCount(), 5);
    rooms->topLevelItem(0)->setCheckState(0, Qt::Checked);   // 101
    rooms->topLevelItem(1)->setCheckState(0, Qt::Checked);   // 110, deleted below
    f.exec("DELETE FROM roominfo WHERE room = 110");

    form.StartReadData();
    QVERIFY(form.collecting());
    QVERIFY(!start->isEnabled());
    QVERIFY(!close->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form.collecting(), 30000);
    QVERIFY(start->isEnabled());
    QCOMPARE(records->topLevelItemCount(), 3);
    // Newest at the top; a record without a card shows no card number; the
    // damaged one is listed as it came, marked.
    QCOMPARE(records->topLevelItem(0)->text(4), QString());
    QCOMPARE(records->topLevelItem(1)->text(4), QStringLiteral("00A1B2C3"));
    QCOMPARE(records->topLevelItem(2)->text(4), QStringLiteral("damaged"));
    QCOMPARE(records->topLevelItem(2)->text(7), QStringLiteral("Unreadable record, kept as the lock handed it out"));
    QCOMPARE(storedRows(f.db()), 3);
    // The room deleted since the list was filled is named and skipped.
    const QString memo = form.findChild<QPlainTextEdit *>("mem_resultdata")->toPlainText();
    QVERIFY2(memo.contains("-> 110 room no longer exists, skipped"), qPrintable(memo));
    QVERIFY(memo.contains("-> 101 Done"));
    QVERIFY2(memo.contains("-> 101 record 1 cannot be read; it is stored as the lock handed it out, marked"),
             qPrintable(memo));

    form.Search();
    QCOMPARE(records->topLevelItemCount(), 3);
    QCOMPARE(form.searchResult().rowCount(), 3);
    QCOMPARE(records->topLevelItem(0)->text(0), QDateTime(today, QTime(0, 0, 1)).toString("yyyy-MM-dd HH:mm:ss"));
    // Printing shows the preview every list prints from (and saves as PDF).
    bool previewed = false;
    QTimer::singleShot(0, &form, [&] {
        if (auto *preview = qobject_cast<TReportPreview *>(QApplication::activeModalWidget())) {
            previewed = preview->savePdfAction() != nullptr;
            preview->close();
        }
    });
    form.findChild<QPushButton *>("atn_print")->click();
    QVERIFY(previewed);
    QVERIFY(form.texts.isEmpty() || !form.texts.last().contains("printer"));
    // For a look at the window after a run: HOTEL_SCREENSHOT_DIR names where its picture goes.
    if (const QString dir = qEnvironmentVariable("HOTEL_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(form.grab().save(QDir(dir).filePath("readcontroldata.png")));

    // Closing while a collection runs stops it first.
    queue(Lock101, "00A1B2C6", QDateTime(today, QTime(9, 0, 0)));
    form.StartReadData();
    QVERIFY(form.collecting());
    form.reject();
    QVERIFY(form.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
    QVERIFY(!form.collecting());
}

// The search of rooms chosen on the grid: nothing stored yet, so it offers
// to collect; OK reads the chosen rooms' TCP locks (not the others), and the
// next search finds what was stored. A chosen RS-485 lock, which the
// collection cannot read, is named before the search and in the
// collection's lines, not left out silently.
void TestDoorRecordCollection::searchForRoomsChosenOnTheGrid()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    const QDate today = QDate::currentDate();
    queue(Lock101, "00A1B2C3", QDateTime(today, QTime(0, 0, 1)));
    queue(Lock110, "00A1B2C5", QDateTime(today, QTime(8, 0, 0)));
    queue("A1000111", "00A1B2C7", QDateTime(today, QTime(9, 0, 0)));    // not chosen
    queue("A1000301", "00A1B2C9", QDateTime(today, QTime(10, 0, 0)));   // RS-485: not read

    Tfrm_opendoorecord form(nullptr, f.db());
    form.setRoomItems({101, 110, 301});
    form.show();
    QCOMPARE(form.findChild<QLabel *>("lblRooms")->text(), QStringLiteral("101 110 301"));
    const auto *notCollected = form.findChild<QLabel *>("lblNotCollected");
    QVERIFY(notCollected && notCollected->isVisible());
    QCOMPARE(notCollected->text(), VelText("frm_opendoorecord", "NotCollected", {QStringLiteral("301")}));

    // What each search window showed once its collection had ended.
    QStringList questions;
    QList<QStringList> shown;
    QString memo;
    bool collectionHidden = false;
    form.onSearchWindow = [&](Tfrm_readcontroldata &window) {
        collectionHidden = !window.findChild<QWidget *>("Panel14")->isVisibleTo(&window);
        auto *poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, &shown, &memo, poll] {
            if (!window.isVisible() || window.collecting())
                return;
            poll->stop();
            memo = window.findChild<QPlainTextEdit *>("mem_resultdata")->toPlainText();
            QStringList lines;
            const auto *records = window.findChild<QTreeWidget *>("lvt");
            for (int i = 0; i < records->topLevelItemCount(); ++i)
                lines << records->topLevelItem(i)->text(1) + u' ' + records->topLevelItem(i)->text(4);
            lines.sort();
            shown << lines;
            window.reject();
        });
        poll->start(50);
    };
    // The question comes before the window shows: answered OK.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&questions] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(50);

    form.SearchClick();
    QCOMPARE(questions.size(), 1);
    QVERIFY(collectionHidden);
    QCOMPARE(shown, (QList<QStringList>{{"101 00A1B2C3", "110 00A1B2C5"}}));
    QVERIFY2(memo.contains(QStringLiteral("-> 301 ") + VelText("frm_readcontroldata", "NotCollected")),
             qPrintable(memo));
    QCOMPARE(storedRows(f.db()), 2);

    form.SearchClick();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(shown.value(1), (QStringList{"101 00A1B2C3", "110 00A1B2C5"}));
}

QTEST_MAIN(TestDoorRecordCollection)
#include "tst_doorrecordcollection.moc"
