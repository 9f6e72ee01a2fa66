#include "core/DataModule.h"
#include "core/Language.h"
#include "app/dialogs/MainForm.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomRefreshController.h"

#include "support/LookupFixture.h"
#include "support/MainFormSupport.h"

#include "SimulatedHandheld.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// The main window's refresh tick and command notices, with a real window.
class TestMainFormTimers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void anotherWorkstationsChangeShowsAfterOneTick();
    void commandNoticeReachesTheStatusLine();
    void lowMemoryMinimisesForASecond();
    void pluggedInHandheldsNamedInTheStatusBar();
    void announcedHandheldsShowAtOnce();

private:
    std::unique_ptr<RecordingMainForm> openWindow();
    std::unique_ptr<TempProgramFolder> FHome;
    std::unique_ptr<LookupFixture> FHotel;
};

void TestMainFormTimers::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    QString error;
    FHotel = OpenEnglishDesk(*FHome, &error);
    QVERIFY2(FHotel, qPrintable(error));
}

void TestMainFormTimers::cleanup()
{
    FHotel.reset();
    FHome.reset();
}

std::unique_ptr<RecordingMainForm> TestMainFormTimers::openWindow() { return OpenMainWindow(*FHotel); }

void TestMainFormTimers::anotherWorkstationsChangeShowsAfterOneTick()
{
    const auto form = openWindow();
    QVERIFY(form);
    QTRY_VERIFY(!form->refreshController()->isPending() && !form->refreshController()->isUpdating());
    QCOMPARE(form->roomModel()->FindRoomByNo(103)->RoomState(), FstNormal);
    // The first load read everything up to the stamp the window started
    // with: a tick with nothing new reads the rooms no second time.
    form->Timer1Timer();
    QVERIFY(!form->refreshController()->isPending() && !form->refreshController()->isUpdating());

    QString error;
    QSqlDatabase second =
        DbConnection::open(FHotel->settings(), DbConnection::uniqueName(QStringLiteral("other")), &error);
    QVERIFY2(second.isOpen(), qPrintable(error));
    QSqlQuery query(second);
    query.prepare(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"));
    query.addBindValue(int(Occupied));
    query.addBindValue(103);
    QVERIFY(query.exec());
    QVERIFY(!Tdm::SetMultiUserUpdateFlag(second).isEmpty());
    second.close();

    QSignalSpy reloaded(form.get(), &TMainForm::roomsReloaded);
    form->Timer1Timer();
    QVERIFY(reloaded.wait());
    QCOMPARE(form->roomModel()->FindRoomByNo(103)->RoomState(), Occupied);
}

void TestMainFormTimers::commandNoticeReachesTheStatusLine()
{
    const auto form = openWindow();
    QVERIFY(form);
    TNetworkCommandNotice notice;
    notice.message = CommandNotice::RemoteOpenStep;
    notice.wParam = 0;
    notice.lParam = 1;
    notice.room = 305;
    form->networkCommandNotice(notice);
    QCOMPARE(form->statusText(1), QStringLiteral("305 ") + VelLang.GetValue(121));
}

// Below 10 MiB the tick minimises the window, the timer waits, and a second
// later the window is back as it was and the timer runs again.
void TestMainFormTimers::lowMemoryMinimisesForASecond()
{
    const auto form = openWindow();
    QVERIFY(form);
    form->Timer1Timer();
    QVERIFY(!form->isMinimized());
    form->setMemoryReader([] { return std::optional<qint64>(9 * 1024 * 1024); });
    const Qt::WindowStates before = form->windowState();
    form->Timer1Timer();
    QVERIFY(form->memoryPauseRunning());
    QVERIFY(form->isMinimized());
    QTRY_VERIFY_WITH_TIMEOUT(!form->memoryPauseRunning(), 3000);
    QVERIFY(!form->isMinimized());
    QCOMPARE(form->windowState() & Qt::WindowMaximized, before & Qt::WindowMaximized);
    form->setMemoryReader([] { return std::optional<qint64>(512LL * 1024 * 1024); });
    form->Timer1Timer();
    QVERIFY(!form->memoryPauseRunning());
    QVERIFY(!form->isMinimized());
}

// Status panels 4 and 5 name the lock programmer and the meal terminal
// while each is plugged in, as the devices name themselves.
void TestMainFormTimers::pluggedInHandheldsNamedInTheStatusBar()
{
    auto programmer = std::make_unique<SimulatedProgrammer>();
    auto meal = std::make_unique<SimulatedMealDevice>();
    SimulatedProgrammer *programmerDevice = programmer.get();
    SimulatedMealDevice *mealDevice = meal.get();
    mealDevice->present = false;
    // The simulated devices announce nothing: the window looks for them.
    HandheldDevices::instance().install(std::move(programmer), std::move(meal));
    const auto form = openWindow();
    QVERIFY(form);
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), programmerDevice->product);
    QCOMPARE(form->statusText(TMainForm::MealTerminalPanel), QString());

    mealDevice->present = true;
    programmerDevice->present = false;
    form->CheckHandhelds();
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), QString());
    QCOMPARE(form->statusText(TMainForm::MealTerminalPanel), mealDevice->product);
    // The watch also looks by itself.
    programmerDevice->present = true;
    QTRY_COMPARE_WITH_TIMEOUT(form->statusText(TMainForm::ProgrammerPanel), programmerDevice->product, 5000);
}

// Where the system announces devices plugged in and taken away, the status
// panels follow each announcement at once, and the window no longer looks
// by itself.
void TestMainFormTimers::announcedHandheldsShowAtOnce()
{
    auto programmer = std::make_unique<SimulatedProgrammer>();
    SimulatedProgrammer *programmerDevice = programmer.get();
    // The stand-in leaves with the test.
    const auto quiet = qScopeGuard([] {
        HandheldDevices::instance().install(std::make_unique<SimulatedProgrammer>(),
                                            std::make_unique<SimulatedMealDevice>());
    });
    struct AnnouncingSystem : HidPlugMonitor {};
    std::function<void()> announce;
    HandheldDevices::instance().install(std::move(programmer), std::make_unique<SimulatedMealDevice>(),
                                        [&announce](std::function<void()> changed) {
                                            announce = std::move(changed);
                                            return std::make_unique<AnnouncingSystem>();
                                        });
    const auto form = openWindow();
    QVERIFY(form);
    QVERIFY(announce);
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), programmerDevice->product);

    programmerDevice->present = false;
    announce();
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), QString());
    // Unannounced, a device is not looked for.
    programmerDevice->present = true;
    QTest::qWait(TMainForm::HandheldLookMs + 1000);
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), QString());
    announce();
    QCOMPARE(form->statusText(TMainForm::ProgrammerPanel), programmerDevice->product);
}

QTEST_MAIN(TestMainFormTimers)
#include "tst_mainformtimers.moc"
