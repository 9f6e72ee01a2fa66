// The network settings dialog and the remote data module: the address is
// checked before it is stored, "Local as server" points at this computer,
// network locks off saves without connecting, a failed connection keeps the
// dialog open, and Close ends the program. The local server is started
// directly with its arguments as a list, and ends with the program that
// started it.

#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "core/SharedProcs.h"
#include "network/LocalServer.h"
#include "network/NetworkSettings.h"
#include "network/dialogs/frm_setportipadder.h"
#include "network/dm_rmt.h"
#include "support/LockServerFixture.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace {

// Collects each text the dialog would show instead of displaying it, so slots can count messages
// and read them.
class RecordingDialog : public Tfrm_setportipadder {
public:
    using Tfrm_setportipadder::Tfrm_setportipadder;
    QStringList messages;

protected:
    void inform(const QString &text, int, const QString &) override { messages << text; }
};

QString iniValue(const QString &key)
{
    return IniFile(ProgramFolder::iniPath()).readString(QStringLiteral("SystemInfo"), key, QStringLiteral("<none>"));
}

// Returns a port that a listener held only until return, so nothing listens there afterwards;
// slots use it to make a connection fail.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}

// Tests of the network settings dialog, the remote data module and the local server process, all
// sharing one program folder and one lock server.
class TestSetPortIpAdder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addressCheck_data();
    void addressCheck();
    void refusesBadAddress();
    void localServerConnects();
    void networkLocksOffSavesWithoutConnecting();
    void failedConnectionKeepsDialogOpen_data();
    void failedConnectionKeepsDialogOpen();
    void moduleReportsFailureThroughHandler();
    void startsLocalServerWithArgumentList();
    void localServerEndsWithProgram();
    void missingLocalServer();
    void closeEndsProgram();   // last: it asks the application to end

private:
    void writeIni(const QString &serverIp, int networkLock, int localServer);

    std::unique_ptr<TempProgramFolder> FFolder;
    std::unique_ptr<LockServerFixture> FServer;
};

// The token is written to the secrets file once, so every module that connects to the fixture can
// log on.
void TestSetPortIpAdder::initTestCase()
{
    RegisterLanguageResources();
    FFolder = std::make_unique<TempProgramFolder>();
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
    QVERIFY(Secrets::write(Secrets::Key::LockServerToken, FServer->token()));
}

// LockSystemInfo is global, so it is reset before each slot. The port is set back to the fixture's
// because some slots replace it with closedPort.
void TestSetPortIpAdder::init()
{
    LockSystemInfo = TLockSystemInfo{};
    LockSystemInfo.RmtPort = FServer->port();
}

void TestSetPortIpAdder::writeIni(const QString &serverIp, int networkLock, int localServer)
{
    // The file is removed first so keys from the previous slot do not carry over. A null serverIp
    // leaves ServerIp out entirely, which lets moduleReportsFailureThroughHandler see the default.
    QFile::remove(ProgramFolder::iniPath());
    IniFile ini(ProgramFolder::iniPath());
    if (!serverIp.isNull())
        ini.writeString(QStringLiteral("SystemInfo"), QStringLiteral("ServerIp"), serverIp);
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("NetWorkLock"), networkLock);
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LocalServer"), localServer);
    QVERIFY(ini.save());
}

void TestSetPortIpAdder::addressCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("all zeros") << "0.0.0.0" << true;
    // Dotted numbers need exactly four parts, each from 0 to 255. Other text must pass as a host
    // name: a leading hyphen, an underscore or a blank fails, labels may have up to 63 characters,
    // and blanks are not trimmed.
    QTest::newRow("part above 255") << "192.168.1.256" << false;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("empty part") << "1..2.3" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("host name") << "lockserver" << true;
    QTest::newRow("dotted host name") << "lock-server.hotel.local" << true;
    QTest::newRow("leading hyphen") << "-lock.hotel" << false;
    QTest::newRow("underscore") << "lock_server" << false;
    QTest::newRow("blank inside") << "lock server" << false;
    QTest::newRow("trailing blank") << "127.0.0.1 " << false;
    QTest::newRow("label of 64") << QString(64, u'a') + ".hotel" << false;
    QTest::newRow("label of 63") << QString(63, u'a') + ".hotel" << true;
    QTest::newRow("separators of a path") << "..\\x" << false;
}

void TestSetPortIpAdder::addressCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(NetworkSettings::IsValidServerAddress(address), valid);
}

void TestSetPortIpAdder::refusesBadAddress()
{
    writeIni(QStringLiteral("127.0.0.1"), 1, 0);
    Tdmrmt module;
    RecordingDialog dialog(module);
    dialog.show();
    // The address field is enabled because the ini file has network locks on and the local server
    // off.
    QVERIFY(dialog.edt_ipadder->isEnabled());
    dialog.edt_ipadder->setText(QStringLiteral("192.168.1.256"));
    // BitBtn1 confirms. A bad address gives exactly one message, keeps the dialog open, leaves the
    // ini file unchanged and opens no connection.
    dialog.BitBtn1->click();
    QCOMPARE(dialog.messages.size(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(iniValue("ServerIp"), QString("127.0.0.1"));
    QVERIFY(!module.SocketCon().isOpen());
}

void TestSetPortIpAdder::localServerConnects()
{
    writeIni(QStringLiteral("127.0.0.9"), 1, 0);
    Tdmrmt module;
    RecordingDialog dialog(module);
    dialog.show();
    QCOMPARE(dialog.edt_ipadder->text(), QString("127.0.0.9"));
    dialog.chk_localserver->click();
    QCOMPARE(dialog.edt_ipadder->text(), QString("127.0.0.1"));
    QVERIFY(!dialog.edt_ipadder->isEnabled());
    dialog.chk_localserver->click();
    QCOMPARE(dialog.edt_ipadder->text(), QString("127.0.0.9"));
    dialog.chk_localserver->click();
    dialog.BitBtn1->click();
    QVERIFY2(dialog.messages.isEmpty(), qPrintable(dialog.messages.join(u'\n')));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(iniValue("ServerIp"), QString("127.0.0.1"));
    QCOMPARE(iniValue("LocalServer"), QString("1"));
    QCOMPARE(iniValue("NetWorkLock"), QString("1"));
    // Saving with a reachable server opens the module's connection, which logs on with the token
    // from initTestCase.
    QVERIFY(module.SocketCon().isOpen());
    QCOMPARE(module.SocketCon().TestLink().status, RemoteCallStatus::Done);
}

void TestSetPortIpAdder::networkLocksOffSavesWithoutConnecting()
{
    writeIni(QStringLiteral("127.0.0.1"), 1, 0);
    Tdmrmt module;
    RecordingDialog dialog(module);
    dialog.show();
    dialog.edt_ipadder->setText(QStringLiteral("not an address!"));
    // Turning network locks off disables both the address and the local-server box, so the
    // unusable text is neither checked nor saved.
    dialog.chk_networklock->click();
    QVERIFY(!dialog.edt_ipadder->isEnabled());
    QVERIFY(!dialog.chk_localserver->isEnabled());
    dialog.BitBtn1->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.messages.isEmpty());
    QCOMPARE(iniValue("NetWorkLock"), QString("0"));
    QCOMPARE(iniValue("ServerIp"), QString("127.0.0.1"));   // the unusable text was not stored
    QCOMPARE(LockSystemInfo.NetWorkLock, 0);
    QVERIFY(!module.SocketCon().isOpen());
}

void TestSetPortIpAdder::failedConnectionKeepsDialogOpen_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << 1033 << QStringLiteral("wrong 1 Server connect failed,please reset");
    QTest::newRow("Chinese") << 2052 << QStringLiteral("wrong 1 Server connect failed,please reset");
}

void TestSetPortIpAdder::failedConnectionKeepsDialogOpen()
{
    QFETCH(int, language);
    QFETCH(QString, message);
    // The dialog takes the settings' language.
    LockSystemInfo.LanguageID = language;
    writeIni(QStringLiteral("127.0.0.1"), 1, 0);
    // Set after writeIni so the connection attempt finds nothing listening. The dialog's result
    // stays 0, meaning neither accepted nor rejected.
    LockSystemInfo.RmtPort = closedPort();
    Tdmrmt module;
    RecordingDialog dialog(module);
    dialog.show();
    dialog.BitBtn1->click();
    QCOMPARE(dialog.messages, QStringList{message});
    QCOMPARE(ConnectFailedText(), message);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void TestSetPortIpAdder::moduleReportsFailureThroughHandler()
{
    // With no ServerIp key, the module takes NetworkSettings::DefaultServerIp when it is
    // constructed.
    writeIni(QString(), 1, 0);
    Tdmrmt module;
    QCOMPARE(LockSystemInfo.ServerIp, QString(NetworkSettings::DefaultServerIp));
    LockSystemInfo.ServerIp = QStringLiteral("127.0.0.1");
    LockSystemInfo.RmtPort = closedPort();
    int failures = 0;
    module.setConnectFailedHandler([&](Tdmrmt &) { ++failures; });
    QVERIFY(!module.ConnectRmtServer());
    QCOMPARE(failures, 1);
    QCOMPARE(module.LastFailure().status, RemoteCallStatus::ConnectFailed);

    LockSystemInfo.RmtPort = FServer->port();
    QVERIFY(module.ConnectRmtServer());
    QCOMPARE(failures, 1);
}

// The program is run directly: each argument arrives whole, whatever the
// program folder's name holds.
void TestSetPortIpAdder::startsLocalServerWithArgumentList()
{
    QTemporaryDir bin;
    // The folder name holds quotes, blanks and $HOME, all of which a shell would act on. They
    // arrive intact only if no shell parses the arguments.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/folder with 'quotes' and $HOME-XXXXXX"));
    const QString record = bin.filePath(QStringLiteral("arguments.txt"));
    QFile stub(LocalServer::ProgramPath(bin.path()));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    // The stub writes each argument on its own line to a .part file and then renames it, so the
    // test never reads a half-written record.
    stub.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.toUtf8()
               + ".part\"\n"
                 "mv \""
               + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    stub.close();
    stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);

    // start takes the home folder from TESSARYN_HOME. The old value is restored straight after, so
    // later slots do not see the temporary folder.
    const QByteArray oldHome = qgetenv("TESSARYN_HOME");
    qputenv("TESSARYN_HOME", home.path().toUtf8());
    QString error;
    TLocalServerProcess server;
    const quint16 port = closedPort();
    const bool started = server.start(port, &error, bin.path());
    qputenv("TESSARYN_HOME", oldHome);
    QVERIFY2(started, qPrintable(error));
    // The stub runs on its own, so the test waits up to 5 s for the renamed record to appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
    QFile arguments(record);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts),
             QStringList({"--home", QDir(home.path()).absolutePath(), "--port", QString::number(port)}));
}

// The server the program started ends with it, and its port is free for
// the next start; a server that was already there is not the program's to end.
void TestSetPortIpAdder::localServerEndsWithProgram()
{
    QVERIFY(Secrets::write(Secrets::Key::LockServerToken, QStringLiteral("local-server-token")));
    const quint16 port = closedPort();
    qint64 pid = 0;
    {
        TLocalServerProcess server;
        QString error;
        // HOTEL_BIN_DIR is where the real local server program is looked for.
        QVERIFY2(server.start(port, &error, QStringLiteral(HOTEL_BIN_DIR)), qPrintable(error));
        QVERIFY(server.running());
        pid = server.processId();
        QVERIFY(LocalServer::WaitUntilListening(port, 5000));
        // Asked again while it runs: still the one server.
        QVERIFY(server.start(port, &error, QStringLiteral(HOTEL_BIN_DIR)));
        QCOMPARE(server.processId(), pid);
    }
    // Destroying TLocalServerProcess at the end of the block ends its server, so the port no
    // longer listens and the process's /proc entry is gone.
    QVERIFY(!LocalServer::Listening(port));
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));

    // The port is already taken by another listener. start still returns true but runs nothing,
    // and stop leaves the other listener open.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    {
        TLocalServerProcess server;
        QVERIFY(server.start(other.serverPort(), nullptr, QStringLiteral(HOTEL_BIN_DIR)));
        QVERIFY(!server.running());
        server.stop();
    }
    QVERIFY(other.isListening());
    QVERIFY(LocalServer::Listening(other.serverPort()));
}

void TestSetPortIpAdder::missingLocalServer()
{
    QTemporaryDir empty;
    QString error;
    TLocalServerProcess server;
    // A folder without the program makes start fail, with "missing" in the error text.
    QVERIFY(!server.start(closedPort(), &error, empty.path()));
    QVERIFY(!server.running());
    QVERIFY(error.contains("missing"));
}

void TestSetPortIpAdder::closeEndsProgram()
{
    writeIni(QStringLiteral("127.0.0.1"), 1, 0);
    Tdmrmt module;
    RecordingDialog dialog(module);
    dialog.show();
    QVERIFY(!ApplicationEndRequested());
    // BitBtn2 closes the dialog and asks the application to end.
    dialog.BitBtn2->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(ApplicationEndRequested());
}

QTEST_MAIN(TestSetPortIpAdder)
#include "tst_setportipadder.moc"
