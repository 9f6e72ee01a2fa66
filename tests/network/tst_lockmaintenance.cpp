// The maintenance windows of the network locks against the real command
// thread and lock server on 127.0.0.1: parameters typed in the window reach
// the lock and the room row, a room's cards are loaded into its lock again,
// and initialisation clears only what was chosen.

#include "hotel/CardType.h"
#include "core/DbSchema.h"
#include "core/SqlDate.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/TextNumbers.h"
#include "network/NetworkLockParameters.h"
#include "network/dialogs/frm_Initialize.h"
#include "network/dialogs/frm_networklockparameterset.h"
#include "frontdesk/dialogs/RoomInfo_Unit.h"
#include "frontdesk/dialogs/frm_ipinfo.h"
#include "support/EnglishTexts.h"
#include "support/LockServerFixture.h"
#include "support/NetworkLockHotel.h"
#include "support/RecordingDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The lock of room 101 as the server fixture names it; the parameter rows and card entries for
// room 101 carry this value as their Mac.
const QString Lock101 = QStringLiteral("A1000101");
// The ROM of the guest card that several tests add to room 101; the lock is later asked whether it
// holds this ROM.
const QString Rom = QStringLiteral("0A1B2C3D");

}

// Each test gets its own lock server, started in init and dropped in cleanup. The program folder
// and the English texts are set up once for the whole run.
class TestLockMaintenance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // Dropping the server after every test keeps one test's device state, cards, records and
    // injected faults, from reaching the next test, because init starts a new server.
    void cleanup() { FServer.reset(); }
    // The rows come from addEngineRows and fill the engine column that the test fetches, so the
    // test runs once for each engine.
    void parametersReachTheLock_data() { addEngineRows(); }
    void parametersReachTheLock();
    void storedValueOutsideTheRuleIsShownAsStored();
    void parameterRanges_data();
    void parameterRanges();
    void cardsReloaded_data() { addEngineRows(); }
    void cardsReloaded();
    void initialisationClearsTheChosenPart();
    void initialisationAsksTheSameQuestion_data();
    void initialisationAsksTheSameQuestion();
    void ipRunListsEveryLock();
    void roomEditorHearsOfCardsTaken();
    void userCardsClearedSaidAndReloaded();

private:
    // Kept for the whole run because UseEnglishTexts writes the texts into this folder once. The
    // expected messages are read back through VelLang.
    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
};

void TestLockMaintenance::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    // Every comparison against VelLang.GetValue depends on these texts, so a failure here stops
    // the run instead of letting each test fail on its own.
    QVERIFY(UseEnglishTexts(*FFolder));
    // A process-wide global, set once here and not touched by any test.
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
}

void TestLockMaintenance::init()
{
    FServer = std::make_unique<LockServerFixture>();
    // If init fails, QtTest does not run the test function, so no test runs without a live server.
    QVERIFY(FServer->start());
}

void TestLockMaintenance::parametersReachTheLock()
{
    QFETCH(Engine, engine);
    // The macro declares f, the hotel database on the fetched engine. The windows read from it and
    // the queries below check it.
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    // The command thread is built from f's settings, so the windows' commands go to this fixture's
    // server.
    auto control = FServer->commandThread(f.settings());
    // Messages the window shows are collected in form.texts. The test checks that list to learn
    // whether anything was refused.
    Recording<Tfrm_networklockparameterset> form(nullptr, f.db(), *control);
    auto *grid = form.findChild<QTableWidget *>("DBGrid1");
    QCOMPARE(grid->rowCount(), 5);   // the TCP-lock rooms, 101 first
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("101"));
    // What is typed is what the lock gets, and what the room row keeps.
    form.findChild<QSpinBox *>("DBEdit_doordelaytime")->setValue(7);
    form.findChild<QSpinBox *>("DBEdit_hostilitybrushcard")->setValue(12);
    auto *modes = form.findChild<QComboBox *>("DBLookupComboBox1");
    QVERIFY(modes->count() > 1);
    modes->setCurrentIndex(1);
    // The value is read after the index changes, so the lock is compared with the combo's data and
    // not with its index.
    const int mode = modes->currentData().toInt();
    // The send runs in the background. That is why the lock's values are polled with QTRY and a
    // 20-second timeout.
    form.SetControlInfoClick();
    QTRY_COMPARE_WITH_TIMEOUT(FServer->device(Lock101).value("doorDelayTime").toInt(), 7, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(FServer->device(Lock101).value("hostilityBrushCard").toInt(), 12, 20000);
    // A plain compare is enough here: the polls above have already waited for the send that
    // carries this value.
    QCOMPARE(FServer->device(Lock101).value("dataSaveMode").toInt(), mode);
    QCOMPARE(f.count(
                 "SELECT COUNT(*) FROM roominfo WHERE room = 101 AND doordelaytime = 7 AND hostilitybrushcard = 12"),
             1);
    // Column 4 of the grid shows the door delay. It reads 7 only if the grid was refreshed after
    // the save.
    QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("7"));
    // An empty list means no range rule refused the values.
    QVERIFY(form.texts.isEmpty());
}

// A room stored with a count the rule refuses (an older version's default)
// shows what is stored; it is not sent until someone sets a value the rule takes.
void TestLockMaintenance::storedValueOutsideTheRuleIsShownAsStored()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    // A delay of 5 lies within 1 to 25, but a count of 0 is below 4, the lowest count that
    // parameterRanges accepts.
    f.exec(QStringLiteral("UPDATE roominfo SET doordelaytime = 5, hostilitybrushcard = 0 WHERE room = 101"));
    auto control = FServer->commandThread(f.settings());
    Recording<Tfrm_networklockparameterset> form(nullptr, f.db(), *control);
    auto *count = form.findChild<QSpinBox *>("DBEdit_hostilitybrushcard");
    // The spin box is not clamped to the rule. It shows the stored 0.
    QCOMPARE(count->value(), 0);
    form.SetControlInfoClick();
    // Only the card-count text appears; the delay of 5 gives no message.
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(TextInvalidCardCountRange)});
    // After the refusal, the room row still holds 0.
    QCOMPARE(f.count("SELECT hostilitybrushcard FROM roominfo WHERE room = 101"), 0);
    // 4 is the lowest count that the rule takes, so this second click goes through.
    count->setValue(4);
    form.SetControlInfoClick();
    QTRY_COMPARE_WITH_TIMEOUT(FServer->device(Lock101).value("hostilityBrushCard").toInt(), 4, 20000);
}

void TestLockMaintenance::parameterRanges_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("foreignCards");
    QTest::addColumn<int>("refusal");   // 0: stored
    // The bounds are a delay of 1 to 25 and a foreign-card count of 4 to 200. Each refused row
    // moves one value a single step past a bound and keeps the other value inside.
    QTest::newRow("lowest") << 1 << 4 << 0;
    QTest::newRow("highest") << 25 << 200 << 0;
    QTest::newRow("no delay") << 0 << 10 << int(TextDoorDelayRange);
    QTest::newRow("delay too long") << 26 << 10 << int(TextDoorDelayRange);
    QTest::newRow("too few foreign cards") << 5 << 3 << int(TextInvalidCardCountRange);
    QTest::newRow("too many foreign cards") << 5 << 201 << int(TextInvalidCardCountRange);
}

void TestLockMaintenance::parameterRanges()
{
    QFETCH(int, delay);
    QFETCH(int, foreignCards);
    QFETCH(int, refusal);
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    NetworkLockParameters parameters(f.db());
    // The first row is room 101. The copy in before keeps its old values for the refused rows.
    TLockParameterRow row = parameters.Rows().first();
    const TLockParameterRow before = row;
    row.DoorDelayTime = delay;
    row.HostilityBrushCard = foreignCards;
    // Save gives back the number of the refusal text, or nothing when it stores. value_or(0) turns
    // nothing into 0 to match the column. For example, "delay too long" (26) gives
    // TextDoorDelayRange.
    QCOMPARE(parameters.Save(row).value_or(0), refusal);
    // A refused value leaves the room row as it was.
    const TLockParameterRow stored = parameters.Rows().first();
    // For "no delay", the refusal is not 0, so the expected delay is the one held before the save.
    QCOMPARE(stored.DoorDelayTime, refusal == 0 ? delay : before.DoorDelayTime);
    QCOMPARE(stored.HostilityBrushCard, refusal == 0 ? foreignCards : before.HostilityBrushCard);
}

void TestLockMaintenance::cardsReloaded()
{
    QFETCH(Engine, engine);
    OPEN_NETWORK_LOCK_HOTEL(f, engine);
    auto control = FServer->commandThread(f.settings());
    Recording<Tfrm_networklockparameterset> form(nullptr, f.db(), *control);
    auto *grid = form.findChild<QTableWidget *>("DBGrid1");
    // A room without valid cards is told so, and nothing is sent.
    grid->selectRow(grid->rowCount() - 1);   // 201
    form.BarterLockClick();
    // Refused with text 37.
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(37)});
    // An empty device record means the server never heard from lock 201 at all.
    QVERIFY(FServer->device("A1000201").isEmpty());
    // The list is cleared so that the final isEmpty check covers only the loads that follow.
    form.texts.clear();

    NetworkLockHotel hotel(f);
    hotel.addCard(Rom, 101, ctGuest);
    hotel.addStay(Rom, 101);
    const QString master = QStringLiteral("0A0B0C01"), setUp = QStringLiteral("0A0B0C02"),
                  packet = QStringLiteral("0A0B0C03");
    // The master card has room 0. The test expects it in the locks of both 101 and 110.
    hotel.addCard(master, 0, ctMaster);
    // A set-up card made for room 101 configures the lock; it opens no door.
    hotel.addCard(setUp, 101, ctSetUp);
    // A packet card (packet 9) made for rooms 110 and 201: its valid row and,
    // written with it, its rooms' rows, cancelled from the start.
    namespace M = Db::MakeCardRecord;
    // The first pair stands for the card's valid row. Its room is bound as a typed null int, not
    // as 0. The rows for 110 and 201 get status 1. The input time of every row is the start time.
    for (const auto &[room, status] : {std::pair{0, 0}, std::pair{110, 1}, std::pair{201, 1}})
        f.exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(M::table, M::rom, M::room, M::cardtype, M::cardstatus, M::district, M::starttime, M::endtime,
                        M::inputtime),
               {packet, room == 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(room), ctDistrict, status, 9,
                SqlDate::toSql(NetworkLockHotel::start()), SqlDate::toSql(NetworkLockHotel::end()),
                SqlDate::toSql(NetworkLockHotel::start())});

    // Each card goes as its own kind, by what it reaches.
    NetworkLockParameters parameters(f.db());
    const QList<TLockParameterRow> rows = parameters.Rows();
    QMap<QString, int> kinds;
    // CardEntries lists the cards for the given row's lock. Each entry carries that lock's Mac.
    for (const TNetworkLockInfo &card : parameters.CardEntries(rows.first())) {
        QCOMPARE(card.Mac, Lock101);
        // Keyed by ROM, so the set-up card and the packet card count as absent only if neither ROM
        // appears.
        kinds.insert(card.CardRom, card.UserCardType);
    }
    // Only the guest card and the master card belong to room 101. Each keeps its own card type.
    QCOMPARE(kinds, (QMap<QString, int>{{Rom, ctGuest}, {master, ctMaster}}));

    grid->selectRow(0);
    form.BarterLockClick();   // room 101
    // Each card is awaited on its own, because they arrive in the background.
    QTRY_VERIFY_WITH_TIMEOUT(FServer->deviceHasCard(Lock101, Rom), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(FServer->deviceHasCard(Lock101, master), 20000);
    // Checked only after both other cards have arrived, so the set-up card's absence is not just a
    // matter of timing.
    QVERIFY(!FServer->deviceHasCard(Lock101, setUp));

    // The packet card reaches room 110 (district 2, not the packet's 9).
    grid->selectRow(1);   // 110
    // Room 110 is the second grid row.
    form.BarterLockClick();
    QTRY_VERIFY_WITH_TIMEOUT(FServer->deviceHasCard(QStringLiteral("A1000110"), packet), 20000);
    // The master card, with room 0, reaches room 110 too. The guest card of room 101 does not.
    QVERIFY(FServer->deviceHasCard(QStringLiteral("A1000110"), master));
    QVERIFY(!FServer->deviceHasCard(QStringLiteral("A1000110"), Rom));
    // Neither load raised a message.
    QVERIFY(form.texts.isEmpty());
}

void TestLockMaintenance::initialisationClearsTheChosenPart()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    LockServerFixture &server = *FServer;
    // The client talks to the server directly, not through the command thread, to seed the lock
    // before the window opens.
    auto client = server.client();
    // A card event gives lock 101 something in its records.
    QVERIFY(client->call("Event", QJsonObject{{"mac", Lock101}, {"type", "card"}, {"card", "00A1B2C3"}}).done());
    // The seeded user card must survive clearing the card records. Afterwards, cards still holds
    // exactly one entry.
    QVERIFY(client
                ->UDPAddCardUser(Lock101, 1234, 4, 1, 0, 0, QDateTime::currentDateTime(),
                                 QDateTime::currentDateTime().addDays(1), 0, 0)
                .succeeded());
    auto control = server.commandThread(f.settings());
    Recording<Tfrm_Initialize> form(nullptr, f.db(), *control);
    QCOMPARE(form.Option(), 1);   // card records
    auto *devices = form.findChild<QTreeWidget *>("lstview_device");
    QCOMPARE(devices->topLevelItem(0)->text(0), QStringLiteral("101"));
    // A click on a line turns its tick over.
    const auto clickLine = [devices](int row) {
        const QRect line = devices->visualItemRect(devices->topLevelItem(row));
        QTest::mouseClick(devices->viewport(), Qt::LeftButton, {},
                          QPoint(devices->header()->sectionPosition(1) + 5, line.center().y()));
    };
    // The window is shown so that visualItemRect returns real geometry and the clicks reach the
    // viewport.
    form.show();
    // Enter initialises, never ticks every line.
    QVERIFY(form.findChild<QPushButton *>("atnInitilizedevice")->isDefault());
    QVERIFY(!form.findChild<QPushButton *>("Action1")->isDefault());
    clickLine(0);
    clickLine(1);
    clickLine(1);
    QCOMPARE(devices->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(devices->topLevelItem(1)->checkState(0), Qt::Unchecked);
    form.InitializeClick();
    QTRY_VERIFY_WITH_TIMEOUT(server.device(Lock101).value("records").toArray().isEmpty(), 20000);
    QCOMPARE(server.device(Lock101).value("cards").toArray().size(), 1);
    // atnClose is disabled while a run is going. Waiting for it to come back lets the run finish
    // before cleanup drops the server.
    QTRY_VERIFY_WITH_TIMEOUT(form.findChild<QPushButton *>("atnClose")->isEnabled(), 20000);
}

void TestLockMaintenance::initialisationAsksTheSameQuestion_data()
{
    QTest::addColumn<QString>("option");
    // rbOption0 to rbOption2 correspond to Option() values 0 to 2. Other tests read 1 for card
    // records and 2 for user cards.
    QTest::newRow("lock data") << QStringLiteral("rbOption0");
    QTest::newRow("card records") << QStringLiteral("rbOption1");
    QTest::newRow("user cards") << QStringLiteral("rbOption2");
}

// Whatever is cleared, the question is text 32 with Yes and No; No sends
// nothing.
void TestLockMaintenance::initialisationAsksTheSameQuestion()
{
    QFETCH(QString, option);
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    auto control = FServer->commandThread(f.settings());
    Recording<Tfrm_Initialize> form(nullptr, f.db(), *control);
    form.findChild<QRadioButton *>(option)->setChecked(true);
    form.findChild<QTreeWidget *>("lstview_device")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The first and only question is answered No.
    form.answers = {false};
    form.InitializeClick();
    QCOMPARE(form.questions, QStringList{VelLang.GetValue(32)});
    // The question has an empty caption.
    QCOMPARE(form.questionCaptions, QStringList{QString()});
    QCOMPARE(form.questionButtons, QList<QMessageBox::StandardButtons>{QMessageBox::Yes | QMessageBox::No});
    QCOMPARE(NoticeBoxIcon(form.questionIcons.first()), QMessageBox::Question);
    // Nothing was sent: the window is not waiting for a run.
    QVERIFY(form.findChild<QPushButton *>("atnClose")->isEnabled());
    QVERIFY(form.texts.isEmpty());
}

// An IP run of the room editor where one lock refuses its address: the
// results window lists every lock of the run with its outcome.
void TestLockMaintenance::ipRunListsEveryLock()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    // NetWorkLock is a global that outlives the test. The guard puts it back to 0 even when a
    // failed compare returns early.
    LockSystemInfo.NetWorkLock = 1;
    const auto reset = qScopeGuard([] { LockSystemInfo.NetWorkLock = 0; });
    // Refused every time, retries included.
    QVERIFY(FServer->client()
                ->call("Fault", QJsonObject{{"method", "UDPLoadLinkInfo"},
                                            {"mac", "A1000110"},
                                            {"action", "refuse"},
                                            {"times", 100}})
                .done());
    auto control = FServer->commandThread(f.settings());
    Recording<TroomInfo_Form> editor(nullptr, f.db(), *control);
    editor.show();

    QStringList lines;
    // The timer polls every 50 ms for the results window as the active modal widget. Once it finds
    // the window, it stops, records each line's four cells and closes the window with btnClose.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *results = qobject_cast<Tfrm_ipinfo *>(QApplication::activeModalWidget());
        if (!results)
            return;
        watch.stop();
        const QTreeWidget *list = results->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            // The four cells are room, IP, MAC and outcome, as the expected lines show.
            for (int c = 0; c < 4; ++c)
                cells << list->topLevelItem(i)->text(c);
            lines << cells.join(u' ');
        }
        results->findChild<QPushButton *>("btnClose")->click();
    });
    watch.start(50);
    auto *run = editor.findChild<QPushButton *>("BitBtn1");
    QVERIFY(run->isEnabled());
    run->click();
    // Allowed 60 seconds because of the retries against lock 110.
    QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 60000);
    // Sorted, so the comparison does not depend on the order of the lines.
    lines.sort();
    QCOMPARE(lines, (QStringList{"101 127.0.0.101 A1000101 succeeded", "110 127.0.0.110 A1000110 failed",
                                 "111 127.0.0.111 A1000111 succeeded", "127 127.0.0.127 A1000127 succeeded",
                                 "201 127.0.0.201 A1000201 succeeded"}));
    // The run button comes back only when the run is over, which keeps the run from outliving the
    // server.
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 20000);
}

// While the room editor is open, a card that another window sends and a
// lock takes shows in its status panel.
void TestLockMaintenance::roomEditorHearsOfCardsTaken()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    NetworkLockHotel hotel(f);
    hotel.addCard(Rom, 101, ctGuest);
    LockSystemInfo.NetWorkLock = 1;
    const auto reset = qScopeGuard([] { LockSystemInfo.NetWorkLock = 0; });
    auto control = FServer->commandThread(f.settings());
    Recording<TroomInfo_Form> editor(nullptr, f.db(), *control);
    auto *panel = editor.findChild<QLabel *>(QStringLiteral("Pl7"));
    QVERIFY(panel);
    // The status panel starts empty.
    QVERIFY(panel->text().isEmpty());

    struct Sender : INetworkCommandListener {
        bool ended = false;
        void networkCommandNotice(const TNetworkCommandNotice &notice) override
        {
            // Once set, ended stays true, so a later notice cannot hide the end of the command.
            ended = ended || notice.message == CommandNotice::CommandEnded;
        }
    } sender;
    NetworkLockParameters parameters(f.db());
    const TTCPIPLockInfos cards = parameters.CardEntries(parameters.Rows().first());
    QCOMPARE(cards.size(), 1);
    // The editor does not send this command; it only has to hear of the outcome.
    QVERIFY(control->doIt(CmdAdderUser, cards, &sender));
    QTRY_VERIFY_WITH_TIMEOUT(sender.ended, 20000);
    QVERIFY(FServer->deviceHasCard(Lock101, Rom));
    // The panel shows the downloaded-cards text followed by a space.
    QCOMPARE(panel->text(), VelLang.GetValue(TextCardsDownloaded) + u' ');

    // Closed, it hears no more.
    panel->clear();
    // Closed with reject. The same command is then sent again, and the panel must stay empty.
    editor.reject();
    sender.ended = false;
    QVERIFY(control->doIt(CmdAdderUser, cards, &sender));
    QTRY_VERIFY_WITH_TIMEOUT(sender.ended, 20000);
    QVERIFY(panel->text().isEmpty());
}

// Clearing the user cards offers to load the valid ones again: the guest's
// card is back, a stale one is not.
void TestLockMaintenance::userCardsClearedSaidAndReloaded()
{
    OPEN_NETWORK_LOCK_HOTEL(f, Engine::Sqlite);
    NetworkLockHotel hotel(f);
    hotel.addCard(Rom, 101, ctGuest);
    hotel.addStay(Rom, 101);
    auto client = FServer->client();
    const QDateTime now = QDateTime::currentDateTime();
    // This stale user card sits in lock 101 before clearing. It must not come back.
    QVERIFY(client->UDPAddCardUser(Lock101, 1234, 4, 1, 0, 0, now, now.addDays(1), 0, 0).succeeded());
    auto control = FServer->commandThread(f.settings());
    Recording<Tfrm_Initialize> form(nullptr, f.db(), *control);
    form.findChild<QRadioButton *>("rbOption2")->setChecked(true);
    QCOMPARE(form.Option(), 2);
    form.findChild<QTreeWidget *>("lstview_device")->topLevelItem(0)->setCheckState(0, Qt::Checked);   // 101
    form.InitializeClick();
    // Two questions appear: the confirmation (text 32), then the offer to reload, which names room
    // 101.
    QTRY_COMPARE_WITH_TIMEOUT(form.questions.size(), 2, 20000);
    QCOMPARE(form.questions.at(0), VelLang.GetValue(32));
    QVERIFY2(form.questions.at(1).contains(QLatin1String("101")), qPrintable(form.questions.at(1)));
    QTRY_VERIFY_WITH_TIMEOUT(FServer->deviceHasCard(Lock101, Rom), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(form.findChild<QPushButton *>("atnClose")->isEnabled(), 20000);
    // One card left, the guest's. The stale card did not return.
    QCOMPARE(FServer->device(Lock101).value("cards").toArray().size(), 1);
    QVERIFY(form.texts.isEmpty());
}

QTEST_MAIN(TestLockMaintenance)
#include "tst_lockmaintenance.moc"
