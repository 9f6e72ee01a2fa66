// A common door chosen in the check-in window reaches that door's lock on
// the lock server (127.0.0.1), on SQLite and PostgreSQL: the check-in
// window, its common-door button and the common-door dialog as the program
// wires them, the real command thread and the real encoder library.

#include "support/SimulatedEncoder.h"
#include "support/LockServerFixture.h"
#include "support/CheckInSupport.h"
#include "support/RecordingDialog.h"
#include "cards/EncoderMessages.h"
#include "frontdesk/dialogs/GuestQuickIn_Unit.h"
#include "network/unt_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

const QDateTime Now = fixtureNow();
const QString ChosenDoor = QStringLiteral("CD0005");   // common door 5
const QString OtherDoor = QStringLiteral("CD0006");    // common door 6, not chosen

using DeskForm = Recording<TGuestQuickIn_Form>;

// Chooses the doors in the common-door dialog once it is open, then OK.
void chooseDoorsWhenOpen(const QList<int> &doors)
{
    QTimer::singleShot(0, [doors] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog && dialog->objectName() == QLatin1String("CommonDoor_Form"));
        // Never left waiting for a click, whatever fails below.
        const auto closeAtEnd = qScopeGuard([dialog] { dialog->close(); });
        auto *grid = namedChild<QTableView>(*dialog, "DBGrid1");
        for (int door : doors) {
            const QModelIndex index = grid->model()->index(door - 1, 1);
            grid->scrollTo(index);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        }
        QTest::mouseClick(namedChild<QPushButton>(*dialog, "OK_Bt"), Qt::LeftButton);
    });
}

}

class TestCommonDoorLockServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FServer = std::make_unique<LockServerFixture>();
        QVERIFY(FServer->start());
    }
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }
    void chosenDoorReachesItsLock_data();
    void chosenDoorReachesItsLock();

private:
    std::unique_ptr<LockServerFixture> FServer;
};

void TestCommonDoorLockServer::chosenDoorReachesItsLock_data() { addEngineRows(); }

void TestCommonDoorLockServer::chosenDoorReachesItsLock()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    for (int door : {5, 6})
        f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = ?"),
               {door == 5 ? ChosenDoor : OtherDoor, QStringLiteral("127.0.0.%1").arg(door), door});
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.DataExtension = 1;
    encoder.writeIni("[Default Common doors]\nD0=32\nD1=0\nD2=0\nD3=0\n");   // door 6 by default

    TOperateControl::Options options;
    const RemoteServerAddress address = FServer->address();
    const DbSettings database = f.settings();
    options.server = [address] { return address; };
    options.database = [database] { return database; };
    TOperateControl control(options);

    const QString rom = encoder.createCard();
    DeskForm form(nullptr, f.db(), LibraryCardEncoder(), control);
    form.SetRooms({101});
    form.show();
    namedChild<QComboBox>(form, "E_H_GQI")->setEditText(QStringLiteral("Alice"));
    namedChild<QCheckBox>(form, "DefaultCommondoors_CB")->click();   // the operator chooses the doors
    auto *doors = namedChild<QPushButton>(form, "CommonDoor_Bt");
    QVERIFY(doors->isEnabled());
    chooseDoorsWhenOpen({5, 6});   // the dialog opens on the default door 6
    QTest::mouseClick(doors, Qt::LeftButton);

    QTest::mouseClick(namedChild<QPushButton>(form, "Confirm_Bt"), Qt::LeftButton);
    QCOMPARE(form.texts, QStringList{EncoderResultText(1)});
    QCOMPARE(f.scalar(QStringLiteral("SELECT commondoors FROM makecardrecord WHERE rom = ? AND cardstatus = 0"), {rom})
                 .toString(),
             QStringLiteral("10000000"));
    QTRY_COMPARE_WITH_TIMEOUT(form.service().commandsRunning(), 0, 30000);
    QVERIFY(FServer->deviceHasCard(ChosenDoor, rom));
    QVERIFY(!FServer->deviceHasCard(OtherDoor, rom));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM waitmakecard")), 0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM commondoor WHERE enabled <> 0")), 0);
}

QTEST_MAIN(TestCommonDoorLockServer)
#include "tst_commondoorlockserver.moc"
