// The lock server's device list rewritten from the room editor and the
// common-door dialog, with network mode set up as the program sets it up
// (the functions main.cpp and the wiring call) against the real lock
// server on 127.0.0.1: a server that cannot be reached or refuses the new
// list is named, keeps its old list, and the program goes on; a list taken
// whole is reported with message 28 and ends the program.

#include "app/WireWindows.h"
#include "core/DataModule.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/SharedProcs.h"
#include "core/TextNumbers.h"
#include "frontdesk/dialogs/CommonDoor_Unit.h"
#include "frontdesk/dialogs/RoomInfo_Unit.h"
#include "network/dialogs/NetworkStartup.h"
#include "support/EnglishTexts.h"
#include "support/LockServerFixture.h"
#include "support/LookupFixture.h"
#include "support/RecordingDialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(TCommonDoorMode)

namespace {

const QString RoomLock = QStringLiteral("A1000101"), RoomSwitch = QStringLiteral("5A000101");
const QString Door1 = QStringLiteral("C3000001"), Door2 = QStringLiteral("C3000002"),
              Door3 = QStringLiteral("C3000003");

void setDoor(LookupFixture &f, int id, const QString &mac)
{
    f.exec(QStringLiteral("UPDATE commondoor SET locktype = 1, mac = ?, ipaddress = ? WHERE ID = ?"),
           {mac, QStringLiteral("127.0.0.%1").arg(200 + id), id});
}

// Closes as the main window does where there is no tray: never, it is
// only minimised.
class WindowThatOnlyMinimises : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        showMinimized();
    }
};

}

class TestDeviceListUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // In this order: the program's end, once asked for, stays asked for.
    void roomEditorNamesAServerItCannotReach();
    void buttonOnlyWhereTheDoorsAreAdministered_data();
    void buttonOnlyWhereTheDoorsAreAdministered();
    void commonDoorsReplaceTheListWholeOrNotAtAll();

private:
    // The device codes of the server's list, sorted.
    QStringList listedMacs() const;

    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
    std::unique_ptr<LookupFixture> FHotel;
    std::unique_ptr<Tdm> FDataModule;
    std::unique_ptr<Tdmrmt> FRemoteModule;
    std::unique_ptr<TNetworkMode> FNetworkMode;
    std::unique_ptr<TNetworkModeWiring> FNetworkWiring;
};

void TestDeviceListUpdate::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    QDir(FFolder->path()).mkpath(QStringLiteral("DB"));
    QVERIFY(UseEnglishTexts(*FFolder));
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
    QVERIFY(FServer->serveProgramFolder());
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    LockSystemInfo.RmtPort = FServer->port();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;

    FHotel = std::make_unique<LookupFixture>();
    QString error;
    QVERIFY2(FHotel->create(Engine::Sqlite, &error), qPrintable(error));
    FHotel->addRoom(101, 1, 1, 1, 1, RoomLock, RoomSwitch);
    FHotel->exec(QStringLiteral("UPDATE roominfo SET ipadder = ? WHERE room = ?"), {QStringLiteral("127.0.0.11"), 101});
    setDoor(*FHotel, 1, Door1);
    FDataModule = std::make_unique<Tdm>();
    QVERIFY(FDataModule->ConnectDatabase(FHotel->settings(), &error));

    // As main.cpp does: the remote data module (registering every device)
    // after the logon, then network mode, wired.
    TLocalServerProcess localServer;   // the fixture's server is already listening
    FRemoteModule = StartNetworkMode(localServer);
    QVERIFY(FRemoteModule->SocketCon().isOpen());
    FNetworkMode = MakeNetworkMode();
    FNetworkWiring = std::make_unique<TNetworkModeWiring>(*FNetworkMode);
    QCOMPARE(listedMacs(), (QStringList{RoomSwitch, RoomLock, Door1}));
}

void TestDeviceListUpdate::cleanupTestCase()
{
    FNetworkWiring.reset();
    FNetworkMode.reset();
    FRemoteModule.reset();
    FDataModule.reset();
    FHotel.reset();
}

QStringList TestDeviceListUpdate::listedMacs() const
{
    QStringList macs;
    for (const QJsonValue &entry : FServer->dump().value("deviceList").toArray())
        macs << entry.toObject().value("mac").toString();
    macs.sort();
    return macs;
}

void TestDeviceListUpdate::roomEditorNamesAServerItCannotReach()
{
    FRemoteModule->SocketCon().close();
    Recording<TroomInfo_Form> editor(nullptr, FHotel->db());
    auto *update = namedChild<QPushButton>(editor, "btnUpdateDevice");
    QVERIFY(!update->isHidden());
    update->click();
    QCOMPARE(editor.texts, QStringList{QStringLiteral("The lock server's device list was not changed: the lock "
                                                      "server is not connected")});
    QVERIFY(!ApplicationEndRequested());
    QVERIFY(FRemoteModule->ConnectRmtServer());
}

void TestDeviceListUpdate::buttonOnlyWhereTheDoorsAreAdministered_data()
{
    QTest::addColumn<TCommonDoorMode>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("choose for a card") << TCommonDoorMode::ChooseForCard << false;
    QTest::newRow("administer") << TCommonDoorMode::Administer << true;
    QTest::newRow("view only") << TCommonDoorMode::ViewOnly << false;
}

void TestDeviceListUpdate::buttonOnlyWhereTheDoorsAreAdministered()
{
    QFETCH(TCommonDoorMode, mode);
    QFETCH(bool, enabled);
    TCommonDoor_Form form(nullptr, FHotel->db());
    form.SetDataMode(mode);
    auto *update = namedChild<QPushButton>(form, "btnUpdateDevice");
    QVERIFY(!update->isHidden());
    QCOMPARE(update->isEnabled(), enabled);
}

void TestDeviceListUpdate::commonDoorsReplaceTheListWholeOrNotAtAll()
{
    const QStringList before = listedMacs();
    // Door 3 networked without a device code (a row of an older version):
    // the server refuses the list, and door 2 does not reach it either.
    setDoor(*FHotel, 2, Door2);
    setDoor(*FHotel, 3, QString());
    Recording<TCommonDoor_Form> form(nullptr, FHotel->db());
    form.SetDataMode(TCommonDoorMode::Administer);
    auto *update = namedChild<QPushButton>(form, "btnUpdateDevice");
    update->click();
    QCOMPARE(form.texts.size(), 1);
    QVERIFY2(form.texts.first().startsWith(QStringLiteral("The lock server's device list was not changed: the lock "
                                                          "server refused it")),
             qPrintable(form.texts.first()));
    QVERIFY(form.texts.first() != VelLang.GetValue(TextDeviceListUpdated));
    QCOMPARE(listedMacs(), before);
    QVERIFY(!ApplicationEndRequested());

    setDoor(*FHotel, 3, Door3);
    form.texts.clear();
    update->click();
    QCOMPARE(form.texts, QStringList{VelLang.GetValue(TextDeviceListUpdated)});
    QCOMPARE(listedMacs(), (QStringList{RoomSwitch, RoomLock, Door1, Door2, Door3}));
    QVERIFY(FServer->device(Door2).value("registered").toBool());
    QVERIFY(ApplicationEndRequested());

    // The end really comes, although the main window refuses to close (it
    // is only minimised): the event loop returns instead of running on.
    WindowThatOnlyMinimises window;
    window.show();
    int fallback = 0;
    QTimer::singleShot(5000, qApp, [&fallback] {
        fallback = 1;
        QCoreApplication::exit(1);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(fallback, 0);
}

QTEST_MAIN(TestDeviceListUpdate)
#include "tst_devicelistupdate.moc"
