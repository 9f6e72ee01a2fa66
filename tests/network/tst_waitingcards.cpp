// Waiting card operations on SQLite and PostgreSQL, with the real command
// thread and lock server on 127.0.0.1: a refused lock leaves one open row
// keyed on card and lock, with the card's own number; running it again
// while the lock still refuses leaves one row, and once the lock takes it
// the row is closed; a card revoked since is never sent again; the window
// lists the open rows and drops the chosen one, names the cause of each
// operation not done (the lock's refusal with its code, an unreachable
// server) and every place that refused, and answers every click.

#include "support/CheckInSupport.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "hotel/CardReach.h"
#include "hotel/CommandFollower.h"
#include "hotel/NetworkLockLists.h"
#include "hotel/WaitingCardRows.h"
#include "core/Language.h"
#include "core/TextNumbers.h"
#include "core/LockSystemInfo.h"
#include "core/SqlStatements.h"
#include "core/SqlDate.h"
#include "core/DataModule.h"
#include "cards/WaitingCardOperations.h"
#include "cards/dialogs/frm_waitmakecard.h"
#include "network/unt_controls.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTableView>
#include <QtTest>

namespace {

const QString Rom = QStringLiteral("0A1B2C3D");
const QString Lock = QStringLiteral("A1000201");

// The window with its questions answered.
class AnsweredWindow : public Tfrm_waitmakecard {
public:
    using Tfrm_waitmakecard::Tfrm_waitmakecard;
    QStringList texts;

protected:
    void inform(const QString &text, int, const QString &) override { texts << text; }
    bool ask(const QString &text, int, const QString &) override
    {
        texts << text;
        return true;
    }
};

TGuestInfo waiting(int status, const QString &rom = Rom)
{
    TGuestInfo info;
    info.RoomNo = 201;
    info.Rom = NetworkLockLists::LockCardNumber(rom);
    info.CardRom = rom;
    info.CardType = ctGuest;
    info.cardstatus = status;
    info.Mac = Lock;
    info.IpAddress = QStringLiteral("127.0.0.201");
    info.StartTime = NetworkLockHotel::start();
    info.EndTime = NetworkLockHotel::end();
    return info;
}

}

class TestWaitingCards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterLanguageResources();
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init()
    {
        resetSettings();
        LockSystemInfo.NetWorkLock = 1;
        QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    }
    void cleanup() { resetSettings(); }
    void refusedThenTaken_data() { addEngineRows(); }
    void refusedThenTaken();
    void laterOperationSupersedes_data() { addEngineRows(); }
    void laterOperationSupersedes();
    void revokedCardIsNotSent_data() { addEngineRows(); }
    void revokedCardIsNotSent();
    void windowListsAndDrops_data() { addEngineRows(); }
    void windowListsAndDrops();
    void windowSaysWhy();
    void staffRightRunAgain_data() { addEngineRows(); }
    void staffRightRunAgain();

private:
    void refuse(int times)
    {
        QVERIFY(
            FServer->client()
                ->call(QStringLiteral("Fault"),
                       QJsonObject{{"method", "UDPAddCardUser"}, {"mac", Lock}, {"action", "refuse"}, {"times", times}})
                .done());
    }
    static void waitFor(WaitingCardOperations &operations)
    {
        QTRY_COMPARE_WITH_TIMEOUT(operations.commandsRunning(), 0, 30000);
    }
    static int open(LookupFixture &f)
    {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE cardstatus <> 2"));
    }

    std::unique_ptr<LockServerFixture> FServer;
};

void TestWaitingCards::refusedThenTaken()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    // A card of its own: the lock server serves every test.
    const QString rom = engine == Engine::Sqlite ? Rom : QStringLiteral("0A1B2C3E");
    NetworkLockHotel(f).addCard(rom, 201, ctGuest);
    auto control = FServer->commandThread(f.settings());
    WaitingCardOperations operations(f.db(), *control);

    // The lock refuses the add (both tries): one row, with both numbers.
    refuse(2);
    TCardScope scope;
    scope.type = ctGuest;
    scope.start = NetworkLockHotel::start();
    scope.end = NetworkLockHotel::end();
    TCommandFollower follower(*control);
    QVERIFY(follower.send(CmdAdderUser, GetCardReach(f.db(), rom, scope).locks));
    QTRY_COMPARE_WITH_TIMEOUT(follower.running(), 0, 30000);
    QVERIFY(!FServer->deviceHasCard(Lock, rom));
    const QList<TWaitingCardOperation> rows = operations.Load();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().info.CardRom, rom);
    QCOMPARE(rows.first().info.Rom, NetworkLockLists::LockCardNumber(rom));

    // Run again while it still refuses: still one open row.
    refuse(2);
    QCOMPARE(operations.Rerun({rows.first().id}).sent, QList<int>{rows.first().id});
    waitFor(operations);
    QCOMPARE(open(f), 1);
    QVERIFY(!FServer->deviceHasCard(Lock, rom));

    // Run again once it takes cards: the lock has it and nothing waits, and
    // every workstation hears of it (the room's waiting mark goes).
    const int id = operations.Load().first().id;
    QVERIFY(id != rows.first().id);
    const QString flagBefore = Tdm::ReadMultiUserUpdateFlag(f.db());
    QCOMPARE(operations.Rerun({id}).sent, QList<int>{id});
    waitFor(operations);
    QVERIFY(FServer->deviceHasCard(Lock, rom));
    QCOMPARE(open(f), 0);
    QVERIFY(Tdm::ReadMultiUserUpdateFlag(f.db()) != flagBefore);
    // Running a closed row again sends nothing.
    QVERIFY(operations.Rerun({id}).sent.isEmpty());
}

void TestWaitingCards::laterOperationSupersedes()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    AddWaitMakeCard(f.db(), waiting(WaitingCardStatus::Add));
    AddWaitMakeCard(f.db(), waiting(WaitingCardStatus::Add, QStringLiteral("00FFFFFF")));
    // The delete of the same card on the same lock cancels its add.
    AddWaitMakeCard(f.db(), waiting(WaitingCardStatus::Delete));
    const QList<TWaitingCardOperation> rows = LoadWaitMakeCardList(f.db());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).info.CardRom, QStringLiteral("00FFFFFF"));
    QCOMPARE(rows.at(1).info.cardstatus, WaitingCardStatus::Delete);
    QCOMPARE(rows.at(1).info.CardRom, Rom);

    // A success for the card on the lock closes what waited for it.
    CloseWaitingFor(f.db(), waiting(WaitingCardStatus::Add));
    QCOMPARE(LoadWaitMakeCardList(f.db()).size(), 1);
}

void TestWaitingCards::revokedCardIsNotSent()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    // A card of its own: the lock server serves every test.
    const QString rom = engine == Engine::Sqlite ? QStringLiteral("0A9B8C7D") : QStringLiteral("0A9B8C7E");
    NetworkLockHotel(f).addCard(rom, 201, ctGuest, 1);   // checked out since
    // A row of an older version knows only the lock's number.
    TGuestInfo old = waiting(WaitingCardStatus::Add, rom);
    old.CardRom.clear();
    AddWaitMakeCard(f.db(), old);
    auto control = FServer->commandThread(f.settings());
    WaitingCardOperations operations(f.db(), *control);
    const int id = operations.Load().first().id;

    const TWaitingRerun rerun = operations.Rerun({id});
    QVERIFY(rerun.sent.isEmpty());
    QCOMPARE(rerun.notValid, QList<int>{id});
    waitFor(operations);
    QVERIFY(!FServer->deviceHasCard(Lock, rom));
    QCOMPARE(open(f), 1);

    // Issued again: the old row finds it by the lock's number.
    NetworkLockHotel(f).addCard(rom, 201, ctGuest);
    QCOMPARE(operations.Rerun({id}).sent, QList<int>{id});
    waitFor(operations);
    QVERIFY(FServer->deviceHasCard(Lock, rom));
    QCOMPARE(open(f), 0);
}

// A staff card is no issued card: its row runs again while the staff member
// holds the right, and says what it is.
void TestWaitingCards::staffRightRunAgain()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    const QString rom = engine == Engine::Sqlite ? QStringLiteral("0B5C6D7E") : QStringLiteral("0B5C6D7F");
    f.exec(QStringLiteral("INSERT INTO staffer (staffername, cardnumber) VALUES (?, ?)"),
           {QStringLiteral("Wang"), rom});
    const int staff = f.count(QStringLiteral("SELECT MAX(ID) FROM staffer"));
    f.exec(QStringLiteral(
               "INSERT INTO stafferroom (stafferid, staffername, cardnumber, room, begdatetime, enddatetime) "
               "VALUES (?, ?, ?, ?, ?, ?)"),
           {staff, QStringLiteral("Wang"), rom, 201, SqlDate::toSql(NetworkLockHotel::start()),
            SqlDate::toSql(NetworkLockHotel::end())});
    auto control = FServer->commandThread(f.settings());
    WaitingCardOperations operations(f.db(), *control);

    // The lock refuses the right (both tries): its row is a staff right's.
    refuse(2);
    TCommandFollower follower(*control);
    QVERIFY(follower.send(CmdAdderUser, GetStaffRightsReach(f.db(), staff, rom)));
    QTRY_COMPARE_WITH_TIMEOUT(follower.running(), 0, 30000);
    QList<TWaitingCardOperation> rows = operations.Load();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().info.CardType, StaffRightCardType);
    QCOMPARE(WaitingCardOperations::KindTitle(rows.first().info, f.db()), VelLang.GetValue(TextStaffRightKind));

    // Run again: it goes, and the lock takes it.
    const TWaitingRerun rerun = operations.Rerun({rows.first().id});
    QVERIFY(rerun.notValid.isEmpty());
    QCOMPARE(rerun.sent, QList<int>{rows.first().id});
    waitFor(operations);
    QVERIFY(FServer->deviceHasCard(Lock, rom));
    QCOMPARE(open(f), 0);

    // Refused again, then the right is taken away: not sent any more.
    refuse(2);
    QVERIFY(follower.send(CmdAdderUser, GetStaffRightsReach(f.db(), staff, rom)));
    QTRY_COMPARE_WITH_TIMEOUT(follower.running(), 0, 30000);
    rows = operations.Load();
    QCOMPARE(rows.size(), 1);
    f.exec(QStringLiteral("DELETE FROM stafferroom WHERE stafferid = ?"), {staff});
    QCOMPARE(operations.Rerun({rows.first().id}).notValid, QList<int>{rows.first().id});
}

void TestWaitingCards::windowListsAndDrops()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    TNoNetworkCommands noWorker;
    AnsweredWindow empty(nullptr, f.db(), noWorker);
    // Nothing runs, so nothing is awaited: the window says the list is empty.
    QVERIFY(empty.findChild<QLabel *>("Label1")->isHidden());
    QCOMPARE(empty.findChild<QLabel *>("pl2")->text(), VelLang.GetValue(TextNothingWaiting));

    AddWaitMakeCard(f.db(), waiting(WaitingCardStatus::Delete));
    TGuestInfo door = waiting(WaitingCardStatus::Add, QStringLiteral("00ABCDEF"));
    door.RoomNo = 0;
    door.Mac = QStringLiteral("CD000001");
    door.CardRom.clear();
    AddWaitMakeCard(f.db(), door);
    AnsweredWindow window(nullptr, f.db(), noWorker);
    auto *view = window.findChild<QTableView *>("ListView1");
    QCOMPARE(view->model()->rowCount(), 2);
    QVERIFY(window.findChild<QLabel *>("Label1")->isHidden());
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("201"));
    QCOMPARE(view->model()->index(0, 1).data().toString(), Rom);
    QCOMPARE(view->model()->index(1, 1).data().toString(), QStringLiteral("00ABCDEF"));
    // Dates read as in every other list of the program, whatever the locale.
    QCOMPARE(view->model()->index(0, 3).data().toString(),
             NetworkLockHotel::start().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    // Without the command thread nothing is sent and the rows wait on.
    view->selectRow(0);
    QTest::mouseClick(window.findChild<QPushButton *>("btnExecute"), Qt::LeftButton);
    QCOMPARE(window.texts.size(), 1);
    QCOMPARE(open(f), 2);

    view->selectRow(1);
    QTest::mouseClick(window.findChild<QPushButton *>("ReadCard_Bt"), Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(open(f), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard WHERE cardstatus <> 2 AND mac = ?"), {Lock}), 1);
}

void TestWaitingCards::windowSaysWhy()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    const QString added = QStringLiteral("0C0D0E0F"), deleted = QStringLiteral("0C0D0E10");
    NetworkLockHotel(f).addCard(added, 201, ctGuest);
    AddWaitMakeCard(f.db(), waiting(WaitingCardStatus::Add, added));
    TGuestInfo remove = waiting(WaitingCardStatus::Delete, deleted);
    remove.RoomNo = 110;
    remove.Mac = QStringLiteral("A1000110");
    AddWaitMakeCard(f.db(), remove);
    const auto fault = [this](const char *method, const QString &mac, int code) {
        QVERIFY(FServer->client()
                    ->call(QStringLiteral("Fault"), QJsonObject{{"method", method},
                                                                {"mac", mac},
                                                                {"action", "refuse"},
                                                                {"times", 0},
                                                                {"code", code}})
                    .done());
    };
    fault("UDPAddCardUser", Lock, LockServerProtocol::Result::BadValue);
    fault("UDPDeleteCardUser", "A1000110", LockServerProtocol::Result::Refused);
    auto control = FServer->commandThread(f.settings());
    AnsweredWindow window(nullptr, f.db(), *control);
    auto *view = window.findChild<QTableView *>("ListView1");
    auto *line = window.findChild<QLabel *>("pl2");
    auto *run = window.findChild<QPushButton *>("btnExecute");
    QCOMPARE(view->model()->rowCount(), 2);
    // A row is chosen from the start.
    QVERIFY(view->currentIndex().isValid());
    QVERIFY(view->selectionModel()->isRowSelected(0, {}));

    // Both refuse (the add and the delete go as two commands): each row
    // names its lock's refusal and code, the line names both places.
    view->selectAll();
    QTest::mouseClick(run, Qt::LeftButton);
    waitFor(window.operations());
    QTRY_COMPARE(view->model()->rowCount(), 2);
    QStringList results;
    for (int row = 0; row < 2; ++row) {
        results << view->model()->index(row, 6).data().toString();
        // A result wider than its column is read whole in the cell's tip.
        QCOMPARE(view->model()->index(row, 6).data(Qt::ToolTipRole).toString(), results.last());
    }
    results.sort();
    QStringList expected{VelFormat(VelLang.GetValue(TextRefusedByLock),
                                   {CommandFailureText(LockServerProtocol::Result::BadValue),
                                    LockServerProtocol::Result::BadValue}),
                         VelFormat(VelLang.GetValue(TextRefusedByLock),
                                   {CommandFailureText(LockServerProtocol::Result::Refused),
                                    LockServerProtocol::Result::Refused})};
    expected.sort();
    QCOMPARE(results, expected);
    QVERIFY2(line->text().contains(QStringLiteral("201")) && line->text().contains(QStringLiteral("110")),
             qPrintable(line->text()));
    QVERIFY(window.findChild<QLabel *>("Label1")->isHidden());
    QVERIFY(window.texts.isEmpty());

    // No row chosen: the click is answered, nothing is sent.
    view->clearSelection();
    view->setCurrentIndex(QModelIndex());
    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(window.texts, QStringList{VelLang.GetValue(TextChooseRowsToRun)});

    // The server cannot be reached: the row says so, blaming no lock.
    TOperateControl::Options away;
    RemoteServerAddress nowhere = FServer->address();
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        nowhere.port = probe.serverPort();
    }
    away.server = [nowhere] { return nowhere; };
    const DbSettings settings = f.settings();
    away.database = [settings] { return settings; };
    TOperateControl unreachable(away);
    AnsweredWindow cut(nullptr, f.db(), unreachable);
    auto *cutView = cut.findChild<QTableView *>("ListView1");
    cutView->selectRow(0);
    QTest::mouseClick(cut.findChild<QPushButton *>("btnExecute"), Qt::LeftButton);
    waitFor(cut.operations());
    const QString serverAway =
        VelFormat(VelLang.GetValue(TextFailedBecause), {VelLang.GetValue(TextServerUnreachableStep)});
    const auto rowSays = [cutView](const QString &text) {
        for (int row = 0; row < cutView->model()->rowCount(); ++row)
            if (cutView->model()->index(row, 6).data().toString() == text)
                return true;
        return false;
    };
    QTRY_VERIFY(rowSays(serverAway));

    // The locks take them: nothing waits, and nothing says it still waits.
    QVERIFY(FServer->client()->call(QStringLiteral("ClearFaults"), QJsonObject()).done());
    window.FillList();   // the other window wrote its row anew
    view->selectAll();
    QTest::mouseClick(run, Qt::LeftButton);
    waitFor(window.operations());
    QTRY_COMPARE(view->model()->rowCount(), 0);
    QVERIFY(window.findChild<QLabel *>("Label1")->isHidden());
    QVERIFY(FServer->deviceHasCard(Lock, added));
}

QTEST_MAIN(TestWaitingCards)
#include "tst_waitingcards.moc"
