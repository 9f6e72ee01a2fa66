// The program's lock-server client: how it reports each way a call can end,
// its settings, and its use from worker threads.

#include "support/LockServerFixture.h"
#include "support/TestSupport.h"
#include "core/LockSystemInfo.h"
#include "core/Secrets.h"

#include <QTcpServer>
#include <QThread>

namespace R = LockServerProtocol::Result;

// Tests of RemoteServerClient against one LockServerFixture that every slot shares, except
// serverGone, which starts its own server so that stopping it leaves the shared one running.
class TestRemoteServerClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cannotConnect_data();
    void cannotConnect();
    void opensFromSettings();
    void keepsConnectionAfterRaisedCall();
    void timeOutClosesConnection();
    void serverGone();
    void workersUseOwnConnections();
    void refusesCallsFromAnotherThread();

private:
    // Created and started in initTestCase, and held until the test object is destroyed.
    std::unique_ptr<LockServerFixture> FServer;
};

void TestRemoteServerClient::initTestCase()
{
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
}

void TestRemoteServerClient::cannotConnect_data()
{
    QTest::addColumn<QString>("host");
    // An empty host ends the same way as a host where nothing listens: open reports ConnectFailed
    // with a non-empty message, and the client stays closed.
    QTest::newRow("no address") << "";
    QTest::newRow("nobody listening") << "127.0.0.1";
}

void TestRemoteServerClient::cannotConnect()
{
    QFETCH(QString, host);
    // The probe closes at the end of the block, so the client is given a port where nothing is
    // listening.
    quint16 port = 0;
    {
        QTcpServer probe;   // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    RemoteServerClient client(RemoteServerAddress{host, port, "test-token"});
    // Before open, a call reports NotConnected and does not try to connect.
    QCOMPARE(client.TestLink().status, RemoteCallStatus::NotConnected);
    const RemoteCallResult result = client.open();
    QCOMPARE(result.status, RemoteCallStatus::ConnectFailed);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!client.isOpen());
}

void TestRemoteServerClient::opensFromSettings()
{
    TempProgramFolder folder;
    QVERIFY(Secrets::write(Secrets::Key::LockServerToken, FServer->token()));
    LockSystemInfo.ServerIp = QStringLiteral(" 127.0.0.1 ");
    LockSystemInfo.RmtPort = FServer->port();
    const RemoteServerAddress address = RemoteServerAddress::fromSettings();
    QCOMPARE(address.host, QString("127.0.0.1"));
    QCOMPARE(address.port, FServer->port());
    RemoteServerClient client(address);
    QVERIFY2(client.open().done(), "the token of the secrets file logs on");
    QCOMPARE(client.TestLink().status, RemoteCallStatus::Done);
}

void TestRemoteServerClient::keepsConnectionAfterRaisedCall()
{
    auto client = FServer->client();
    const RemoteCallResult unknown = client->call("NoSuchMethod", QJsonArray{});
    QCOMPARE(unknown.status, RemoteCallStatus::Raised);
    QCOMPARE(unknown.error, QString("unknown-method"));
    const RemoteCallResult miscounted = client->call("OpenCon", QJsonArray{1});
    QCOMPARE(miscounted.status, RemoteCallStatus::ProtocolError);
    QVERIFY(client->isOpen());
    // The call itself succeeds; its value is the protocol's R::NotConnected result code, which is
    // not the same thing as RemoteCallStatus::NotConnected.
    QCOMPARE(client->TestLink().value, R::NotConnected);
}

void TestRemoteServerClient::timeOutClosesConnection()
{
    auto client = FServer->client();
    // Asks the fixture to hold back its DeviceSuspend reply for 400 ms.
    QVERIFY(
        client->call("Fault", QJsonObject{{"method", "DeviceSuspend"}, {"action", "delay"}, {"delayMs", 400}}).done());
    // With the second limit at 100 ms, below the 400 ms delay, the call ends TimedOut. The
    // time-out closes the connection, so the DeviceResume that follows reports NotConnected
    // without being sent.
    client->setTimeouts(3000, 100);
    const RemoteCallResult late = client->DeviceSuspend();
    QCOMPARE(late.status, RemoteCallStatus::TimedOut);
    QVERIFY(late.describe().contains("time-out"));
    QVERIFY(!client->isOpen());
    QCOMPARE(client->DeviceResume().status, RemoteCallStatus::NotConnected);

    client->setTimeouts(3000, 5000);
    QVERIFY(client->open().done());
    const RemoteCallResult next = client->TestLink();
    QCOMPARE(next.status, RemoteCallStatus::Done);
    QCOMPARE(next.value, R::NotConnected);   // its own reply, not the late one
    // QTRY is used because the server finishes the delayed suspend in its own time; exactly one
    // suspend is counted.
    QTRY_COMPARE(FServer->dump().value("suspendCalls").toInt(), 1);
}

void TestRemoteServerClient::serverGone()
{
    LockServerFixture server;
    QVERIFY(server.start());
    auto client = server.client();
    QVERIFY(client->isOpen());
    server.stop();
    // Once the server stops, the next call reports ConnectionLost and marks the client closed;
    // open then fails because nothing listens on the port.
    QCOMPARE(client->TestLink().status, RemoteCallStatus::ConnectionLost);
    QVERIFY(!client->isOpen());
    QCOMPARE(client->open().status, RemoteCallStatus::ConnectFailed);
}

void TestRemoteServerClient::workersUseOwnConnections()
{
    // Three workers add 40 cards each, each to its own lock C0000000, C0000001 or C0000002, while
    // the test thread keeps calling on its own connection.
    constexpr int Workers = 3, CardsEach = 40;
    QList<QThread *> threads;
    QList<int> failures(Workers, 0);
    const RemoteServerAddress address = FServer->address();
    for (int w = 0; w < Workers; ++w) {
        // Each worker builds and opens its own client inside its thread from a copy of the
        // address. failures is shared by reference, but worker w writes only slot w; if open
        // fails, all 40 of its cards count as failed.
        threads.append(QThread::create([w, address, &failures] {
            RemoteServerClient client(address);
            if (!client.open().done()) {
                failures[w] = CardsEach;
                return;
            }
            const QString mac = QStringLiteral("C000000%1").arg(w);
            const QDateTime begin = QDateTime::currentDateTime();
            for (int card = 1; card <= CardsEach; ++card)
                failures[w] +=
                    client.UDPAddCardUser(mac, card, 4, 1, 0, 0, begin, begin.addDays(1), 0, 0).succeeded() ? 0 : 1;
        }));
        threads.last()->start();
    }
    // The user-interface thread's own connection goes on meanwhile.
    auto mine = FServer->client();
    for (int i = 0; i < 20; ++i)
        QVERIFY(mine->call("Dump", QJsonObject()).done());
    for (QThread *thread : threads) {
        // QThread::create returns a thread with no parent, so each thread is deleted here after it
        // has finished, or after the 30 s wait ends.
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    for (int w = 0; w < Workers; ++w) {
        QCOMPARE(failures[w], 0);
        // Each lock holds exactly 40 cards, which shows that no add was lost or landed on another
        // worker's lock.
        QCOMPARE(FServer->device(QStringLiteral("C000000%1").arg(w)).value("cards").toArray().size(), CardsEach);
    }
}

void TestRemoteServerClient::refusesCallsFromAnotherThread()
{
    auto client = FServer->client();
    RemoteCallStatus status = RemoteCallStatus::Done;
    // The client belongs to the test thread; a call from another thread must come back as
    // ProtocolError and leave the connection open. status is read only after wait returns.
    std::unique_ptr<QThread> other(QThread::create([&] { status = client->TestLink().status; }));
    other->start();
    QVERIFY(other->wait(10000));
    QCOMPARE(status, RemoteCallStatus::ProtocolError);
    QVERIFY(client->isOpen());
}

QTEST_GUILESS_MAIN(TestRemoteServerClient)
#include "tst_remoteserverclient.moc"
