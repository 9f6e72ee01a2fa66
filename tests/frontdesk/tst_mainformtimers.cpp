/*
 * Tests the main window's refresh timer and its command notices on a real window over an English
 * desk fixture. Each test gets its own program folder and hotel from init, and cleanup drops the
 * hotel before the folder. The refresh test lets one tick take the starting stamp. It then changes
 * a room through a second connection and raises the multi-user update flag, so that only the next
 * tick can bring the change into the room model.
 */
#include "core/DataModule.h"
#include "core/Language.h"
#include "frontdesk/dialogs/MainForm.h"
#include "support/MainFormSupport.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomRefreshController.h"

#include "support/LookupFixture.h"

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
    // The first tick takes the stamp the window started with.
    form->Timer1Timer();
    QTRY_VERIFY(!form->refreshController()->isPending() && !form->refreshController()->isUpdating());
    QCOMPARE(form->roomModel()->FindRoomByNo(103)->RoomState(), FstNormal);

    QString error;
    // A second, uniquely named connection does the work another workstation would do. The room's
    // state changes in the table only, and the window's model learns of it just through the update
    // flag set below.
    QSqlDatabase second = DbConnection::open(FHotel->settings(), DbConnection::uniqueName(QStringLiteral("other")), &error);
    QVERIFY2(second.isOpen(), qPrintable(error));
    QSqlQuery query(second);
    query.prepare(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"));
    query.addBindValue(int(Occupied));
    query.addBindValue(103);
    QVERIFY(query.exec());
    QVERIFY(!Tdm::SetMultiUserUpdateFlag(second).isEmpty());
    second.close();

    // The spy exists before the tick fires, so a reload signalled during the tick is not missed.
    // wait() then blocks until the signal arrives or the spy's default timeout runs out.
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
    // Status field 1 shows the notice's room number, a space, and text 121 of the loaded language.
    QCOMPARE(form->statusText(1), QStringLiteral("305 ") + VelLang.GetValue(121));
}

QTEST_MAIN(TestMainFormTimers)
#include "tst_mainformtimers.moc"
