// The lock server program driven through the program's client: log-on,
// every method, bad requests, injected faults, its listing and its reports.

#include "support/LockServerFixture.h"
#include "support/TestSupport.h"
#include "core/Secrets.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace P = LockServerProtocol;
namespace R = LockServerProtocol::Result;

namespace {
const QString LockIp = QStringLiteral("127.0.0.11");

// Returns the server's JSON view of the device with this MAC. A missing device only logs a warning
// and still returns the empty object, so the caller's next comparison fails on the missing field
// and not here.
QJsonObject requireDevice(LockServerFixture &server, const QString &mac)
{
    const QJsonObject d = server.device(mac);
    if (d.isEmpty())
        qWarning("no device %s on the server", qPrintable(mac));
    return d;
}

// A raw connection for what the client never sends.
struct RawConnection {
    // Connects in the constructor and ignores a failed connect; such a connection shows up later
    // as empty replies from send.
    QTcpSocket socket;
    explicit RawConnection(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    // Writes the line exactly as given, so the caller must end it with '\n'. Reads one reply line,
    // waiting at most 5 s for each chunk of data. Returns an empty object on a timeout or when the
    // reply is not a JSON object. Any further lines stay buffered for the next call.
    QJsonObject send(const QByteArray &line)
    {
        socket.write(line);
        socket.waitForBytesWritten(5000);
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(5000))
                return {};
        return QJsonDocument::fromJson(socket.readLine()).object();
    }
    // Sends the same Hello request that helloLine builds, naming the service the server expects
    // and carrying the given token.
    QJsonObject hello(const QString &token)
    {
        return send(
            QJsonDocument(QJsonObject{{"id", 1}, {"method", "Hello"}, {"args", QJsonArray{"server.rmtserver", token}}})
                .toJson(QJsonDocument::Compact)
            + '\n');
    }
};

// Empty when the reply has no "error" member or that member is not a string. The tests compare it
// against the server's error names.
QString errorOf(const QJsonObject &reply) { return reply.value("error").toString(); }

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when not there.
qint64 memoryKb(qint64 pid, const char *field)
{
    // Read from /proc, so this only works on Linux. Every failure path returns -1, which the
    // caller checks with `before > 0`.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Matching on the name plus ':' keeps one field from matching another field whose name merely
    // starts the same way. For a line "VmRSS:   51234 kB", the text after the colon is trimmed to
    // "51234 kB", its first word is taken, and this returns 51234.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A client that writes one request after another and never reads a reply.
// A plain socket, so that nothing reads on the client's side behind the test.
struct UnreadPipeline {
    // Stays -1 when the connect or the first send failed; the tests check it before pouring.
    int fd = -1;
    // Counts only the bytes that pour got out; the first message is not included.
    qint64 sent = 0;

    // Connects with a blocking socket, then sends the first message in one call, so the server
    // sees it before any poured request. An empty first message sends 0 bytes, which equals its
    // size and counts as success; this is the "without Hello" case.
    UnreadPipeline(quint16 port, const QByteArray &first)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // MSG_NOSIGNAL makes a send on a connection the server has closed return an error instead
        // of raising SIGPIPE. A short first send is treated as a failure, like a failed connect.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL) != first.size()) {
            ::close(fd);
            fd = -1;
        }
    }
    // Closes only a descriptor that is still open; the constructor already closed it and set -1 on
    // failure.
    ~UnreadPipeline()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Sends until `limit` bytes went out, the server takes nothing for a
    // second, or it closes the connection.
    void pour(const QByteArray &request, qint64 limit)
    {
        // Repeats whole requests until the chunk reaches 256 KiB. With the 39-byte TestLink
        // request that takes 6722 copies, or 262158 bytes. Wrapping the offset modulo the chunk
        // size therefore keeps the stream a sequence of whole requests.
        QByteArray chunk;
        while (chunk.size() < 256 * 1024)
            chunk += request;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        qsizetype offset = 0;
        QElapsedTimer clock;
        clock.start();
        // Bounded by the byte limit and by 30 s of wall time, whichever comes first.
        while (sent < limit && clock.elapsed() < 30000) {
            pollfd ready{fd, POLLOUT, 0};
            // No room to write for a whole second means the server has stopped reading and the
            // kernel buffers are full. That is the condition unreadRepliesDoNotGrowTheServer waits
            // for.
            if (::poll(&ready, 1, 1000) <= 0 || !(ready.revents & POLLOUT))
                return;
            const ssize_t n = ::send(fd, chunk.constData() + offset, size_t(chunk.size() - offset), MSG_NOSIGNAL);
            // Zero or an error, for example when the server has closed the connection, ends the
            // pour.
            if (n <= 0)
                return;
            sent += n;
            offset = (offset + n) % chunk.size();
        }
    }
};

// Compact JSON on one line with a trailing newline, as the server's line protocol needs.
QByteArray helloLine(const QString &token)
{
    return QJsonDocument(QJsonObject{{"id", 1}, {"method", "Hello"}, {"args", QJsonArray{"server.rmtserver", token}}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

// Raises this test's own limit of open files, for the many connections it opens.
void raiseOpenFileLimit(rlim_t wanted)
{
    // The soft limit is raised toward the wanted value but never lowered, and it is capped at the
    // hard limit. For example, with wanted 1456, a soft limit of 1024 and a hard limit of 4096,
    // the soft limit becomes 1456; with a hard limit of 1024 it stays 1024. Errors from getrlimit
    // and setrlimit are ignored.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max(files.rlim_cur, std::min(wanted, files.rlim_max));
    setrlimit(RLIMIT_NOFILE, &files);
}

// A MAC of its own for each test row, so rows sharing one server do not meet.
QString freshMac(const char *prefix)
{
    // One counter shared by all prefixes for the whole run. The first call, freshMac("1A"), gives
    // "1A000001"; a tenth call would give "…00000A": six zero-padded hex digits, uppercased.
    static int serial = 0;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++serial, 6, 16, QChar('0')).toUpper();
}
}

// Lets RemoteCallStatus be a data column in faults_data and be read with QFETCH.
Q_DECLARE_METATYPE(RemoteCallStatus)

class TestLockServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void hello_data();
    void hello();
    void helloFirstAndServiceName();

    void lockMethods_data();
    void lockMethods();
    void switchMethods_data();
    void switchMethods();
    void cardAddAndDelete();
    void deviceFailures_data();
    void deviceFailures();
    void doorRecords();
    void rawRecordAndMidwayFailure();
    void suspendAndResume();
    void deviceListSurvivesRestart();
    void switchReportsAndStateSurviveRestart();

    void badRequests_data();
    void badRequests();
    void oversizeLine();

    void faults_data();
    void faults();
    void delayedCallStillTakesEffect();
    void faultFromCommandLine();

    void listShowsWhatWasSent();
    void helpShowsHowToRaiseADoorEvent();
    void reports_data();
    void reports();
    void refusesToServeWithoutToken_data();
    void refusesToServeWithoutToken();
    void servesTheTokenTheProgramMade();

    void unreadRepliesDoNotGrowTheServer_data();
    void unreadRepliesDoNotGrowTheServer();
    void idleConnectionsDoNotLockOutAClient();
    void connectionWithoutHelloIsClosed();
    void wrongTokensAreSlowedDown();

private:
    // One server started in initTestCase and shared by every test that does not start its own. Its
    // devices, records and counters build up from test to test, which is why rows use fresh or
    // distinct MACs.
    std::unique_ptr<LockServerFixture> FServer;
};

// If this fails, QtTest runs none of the test functions, so a missing lockserver build is reported
// once, with the message below.
void TestLockServer::initTestCase()
{
    QVERIFY2(QFile::exists(LockServerFixture::program()), "build the lockserver target first");
    FServer = std::make_unique<LockServerFixture>();
    QVERIFY(FServer->start());
}

// Each row starts its own server with serverToken, and a client logs on with clientToken. An empty
// server token accepts only an empty client token here; a server without a token turns away a
// client that sends one.
void TestLockServer::hello_data()
{
    QTest::addColumn<QString>("serverToken");
    QTest::addColumn<QString>("clientToken");
    QTest::addColumn<bool>("accepted");
    // clang-format off
    QTest::newRow("right token") << "s3cret" << "s3cret" << true;
    QTest::newRow("wrong token") << "s3cret" << "s3creT" << false;
    QTest::newRow("longer token") << "s3cret" << "s3cret2" << false;
    QTest::newRow("no token against a set one") << "s3cret" << "" << false;
    QTest::newRow("no token on loopback") << "" << "" << true;
    QTest::newRow("token against none") << "" << "s3cret" << false;
    // clang-format on
}

// A fresh server per row, so the token rows do not share state or the server's count of wrong
// tokens.
void TestLockServer::hello()
{
    QFETCH(QString, serverToken);
    QFETCH(QString, clientToken);
    QFETCH(bool, accepted);
    LockServerFixture server(serverToken);
    QVERIFY(server.start());
    RemoteServerClient client(server.address(clientToken));
    const RemoteCallResult result = client.open();
    QCOMPARE(result.done(), accepted);
    QCOMPARE(client.isOpen(), accepted);
    if (!accepted) {
        QCOMPARE(result.status, RemoteCallStatus::NotAuthorized);
        // Every string contains the empty string, so the check is skipped when the server has no
        // token. Otherwise describe() would always appear to contain the token.
        QVERIFY2(!result.describe().contains(serverToken) || serverToken.isEmpty(), "the token is never shown");
        // A refused log-on must not leave the client half open; later calls report NotConnected
        // without reaching the server.
        QCOMPARE(client.TestLink().status, RemoteCallStatus::NotConnected);
    }
}

// Uses a raw connection because the client always says Hello first. A request before Hello is
// answered with "hello-required". A Hello naming another service gets "unknown-service", echoes
// the request id, and the server then closes the connection.
void TestLockServer::helloFirstAndServiceName()
{
    RawConnection raw(FServer->port());
    QCOMPARE(errorOf(raw.send("{\"id\":5,\"method\":\"Dump\"}\n")), QString("hello-required"));
    const QJsonObject reply = raw.send("{\"id\":6,\"method\":\"Hello\",\"args\":[\"server.other\",\"test-token\"]}\n");
    QCOMPARE(errorOf(reply), QString("unknown-service"));
    QCOMPARE(reply.value("id").toInt(), 6);
    // The close may already have happened before this check, so either an unconnected socket or a
    // disconnect within 5 s passes.
    QVERIFY(raw.socket.state() == QAbstractSocket::UnconnectedState || raw.socket.waitForDisconnected(5000));
}

// Each row gives a method, its arguments, the lock field to inspect and the value that field must
// hold afterwards.
void TestLockServer::lockMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("args");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("expected");
    QTest::newRow("remote open") << "RmtOpenDoor" << QJsonArray{1} << "remoteOpens" << QJsonValue(1);
    QTest::newRow("long open") << "ExigLongOpenDoor" << QJsonArray{1} << "longOpen" << QJsonValue(true);
    QTest::newRow("long closed") << "ExigLongCloseDoor" << QJsonArray{"", 1} << "longClosed" << QJsonValue(true);
    QTest::newRow("link test") << "TestLink" << QJsonArray{} << "tests" << QJsonValue(1);
    QTest::newRow("door open time") << "OpenDoorDelayTime" << QJsonArray{1, 12} << "doorDelayTime" << QJsonValue(12);
    QTest::newRow("record keeping") << "DataSaveMode" << QJsonArray{2} << "dataSaveMode" << QJsonValue(2);
    QTest::newRow("foreign cards") << "HostilityBrushCard" << QJsonArray{10} << "hostilityBrushCard" << QJsonValue(10);
    // lockMethods first sets the door delay to 7, so this row requires InitializeControl(0) to
    // leave doorDelayTime as JSON null.
    QTest::newRow("initialise parameters") << "InitializeControl" << QJsonArray{0} << "doorDelayTime" << QJsonValue();
    // The card that lockMethods adds first must be gone after InitializeControl(2).
    QTest::newRow("initialise cards") << "InitializeControl" << QJsonArray{2} << "cards" << QJsonValue(QJsonArray());
}

// A new MAC per row keeps rows on the shared server apart. The card add, made before OpenCon with
// that unused MAC, gives the lock a card; OpenCon gives it LockIp; the delay of 7 gives the "door
// open time" and "initialise parameters" rows a value to change.
void TestLockServer::lockMethods()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, args);
    QFETCH(QString, field);
    QFETCH(QJsonValue, expected);
    const QString mac = freshMac("1A");

    auto client = FServer->client();
    const QDateTime begin(QDate(2026, 1, 2), QTime(12, 0)), end = begin.addDays(3);
    QCOMPARE(client->UDPAddCardUser(mac, 1193046, 4, 1, 0, 0, begin, end, 0, 0).value, R::Ok);
    QCOMPARE(client->OpenCon(1, mac, LockIp).value, R::Ok);
    QCOMPARE(client->OpenDoorDelayTime(1, 7).value, R::Ok);
    // The generic call sends the row's arguments as they stand, so one test body covers every
    // method.
    const RemoteCallResult result = client->call(method, args);
    QVERIFY2(result.done(), qPrintable(result.describe()));
    QCOMPARE(result.value, R::Ok);
    QCOMPARE(client->CloseCon().value, R::Ok);

    const QJsonObject lock = requireDevice(*FServer, mac);
    QCOMPARE(lock.value("ip").toString(), LockIp);
    // A null field is compared as QJsonValue(), to match the null expectation of the "initialise
    // parameters" row.
    QCOMPARE(lock.value(field).isNull() ? QJsonValue() : lock.value(field), expected);
    // CloseCon is the last call made, so the last log entry naming it shows that calls are logged
    // in the order they came.
    QVERIFY2(lock.value("log").toArray().last().toString().contains("CloseCon"), "every call is logged");
}

// switchMethods first adds card 777, and deletes it again except in the "user deleted" row. That
// way "user added" finds only its own user and "user deleted" has one to remove.
void TestLockServer::switchMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("args");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("expected");
    // clang-format off
    QTest::newRow("own control") << "AutoContol" << QJsonArray{1} << "auto" << QJsonValue(true);
    // Both power rows make the same call. After the setup's RmtOperatorPower(0, 1), the row's (1,
    // 0) must leave circuitry1 at 1 and circuitry2 at 0.
    QTest::newRow("circuit 1 on") << "RmtOperatorPower" << QJsonArray{1, 0} << "circuitry1" << QJsonValue(1);
    QTest::newRow("circuit 2 off") << "RmtOperatorPower" << QJsonArray{1, 0} << "circuitry2" << QJsonValue(0);
    QTest::newRow("user added") << "SwitchAddUser"
                                << QJsonArray{"1193046", "2026-01-02T12:00:00", "2026-01-05T12:00:00", 1, 0}
                                << "users" << QJsonValue(QJsonArray{QJsonObject{{"card", "1193046"}, {"begin", "2026-01-02T12:00:00"}, {"end", "2026-01-05T12:00:00"}}});
    QTest::newRow("user deleted") << "SwitchDelUser" << QJsonArray{"777"} << "users" << QJsonValue(QJsonArray());
    // clang-format on
}

// A switch is opened with device type 3 and no IP, and the server must then report its kind as
// "switch". Fields are compared exactly; there is no null mapping as in lockMethods.
void TestLockServer::switchMethods()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, args);
    QFETCH(QString, field);
    QFETCH(QJsonValue, expected);
    const QString mac = freshMac("5A");

    auto client = FServer->client();
    QCOMPARE(client->OpenCon(3, mac, QString()).value, R::Ok);
    QCOMPARE(client->RmtOperatorPower(0, 1).value, R::Ok);
    QCOMPARE(client->SwitchAddUser("777", QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(1), 1, 0)
                 .value,
             R::Ok);
    // The delete row needs card 777 still present, so the setup skips its own delete only there.
    if (method != QLatin1String("SwitchDelUser"))
        QCOMPARE(client->SwitchDelUser("777").value, R::Ok);
    const RemoteCallResult result = client->call(method, args);
    QVERIFY2(result.done(), qPrintable(result.describe()));
    QCOMPARE(result.value, R::Ok);
    client->CloseCon();

    const QJsonObject sw = requireDevice(*FServer, mac);
    QCOMPARE(sw.value("kind").toString(), QString("switch"));
    QCOMPARE(sw.value(field), expected);
}

// The same card added twice leaves one entry whose "adds" is 2. Card 42, though added last, must
// come first in the list.
void TestLockServer::cardAddAndDelete()
{
    const QString mac = QStringLiteral("2B000001");
    auto client = FServer->client();
    const QDateTime begin(QDate(2026, 3, 1), QTime(14, 0)), end(QDate(2026, 3, 4), QTime(12, 0));
    QCOMPARE(client->UDPAddCardUser(mac, 0x123456, 4, 1, 0, 0, begin, end, 0, 1).value, R::Ok);
    QCOMPARE(client->UDPAddCardUser(mac, 0x123456, 4, 1, 0, 0, begin, end, 0, 1).value, R::Ok);
    QCOMPARE(client->UDPAddCardUser(mac, 42, 10, 1, 0, 0, begin, end, 0, 0).value, R::Ok);

    QJsonArray cards = requireDevice(*FServer, mac).value("cards").toArray();
    QCOMPARE(cards.size(), 2);
    const QJsonObject guest = cards.at(1).toObject();
    QCOMPARE(guest.value("card").toInt(), 0x123456);
    QCOMPARE(guest.value("cardType").toInt(), 4);
    QCOMPARE(guest.value("begin").toString(), QString("2026-03-01T14:00:00"));
    QCOMPARE(guest.value("end").toString(), QString("2026-03-04T12:00:00"));
    QCOMPARE(guest.value("deadbolt").toInt(), 1);
    QCOMPARE(guest.value("adds").toInt(), 2);

    // Deleting a card that is already gone still succeeds; only card 42 remains.
    QCOMPARE(client->UDPDeleteCardUser(mac, 0x123456).value, R::Ok);
    QCOMPARE(client->UDPDeleteCardUser(mac, 0x123456).value, R::Ok);
    cards = requireDevice(*FServer, mac).value("cards").toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0).toObject().value("card").toInt(), 42);
}

// A raw "args" array reaches the server unchecked by the client, so each row exercises the
// server's own checks.
void TestLockServer::deviceFailures_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonArray>("args");
    QTest::addColumn<int>("expected");
    // Before each row a lock 3C000001 at 127.0.0.11 and a switch 3C0000FF exist, nothing opened.
    // clang-format off
    QTest::newRow("lock method before OpenCon") << "RmtOpenDoor" << QJsonArray{1} << R::NotConnected;
    QTest::newRow("wrong address") << "OpenCon" << QJsonArray{1, "3C000001", "127.0.0.12"} << R::Unreachable;
    QTest::newRow("no device type") << "OpenCon" << QJsonArray{0, "3C000001", "127.0.0.11"} << R::BadValue;
    QTest::newRow("no MAC") << "OpenCon" << QJsonArray{1, "", "127.0.0.11"} << R::BadValue;
    // 3C0000FF was registered with kind 3, so opening it as device type 1 is refused as the wrong
    // device.
    QTest::newRow("switch opened as a lock") << "OpenCon" << QJsonArray{1, "3C0000FF", ""} << R::WrongDevice;
    QTest::newRow("card for a switch") << "UDPAddCardUser"
                                       << QJsonArray{"3C0000FF", 5, 4, 1, 0, 0, "2026-01-01T00:00:00", "2026-01-02T00:00:00", 0, 0}
                                       << R::WrongDevice;
    QTest::newRow("records of an unknown lock") << "GetControlRecordCount" << QJsonArray{1, "3C00DEAD", "", 0, false} << R::Unreachable;
    // 300 is not a valid address octet.
    QTest::newRow("bad link address") << "UDPLoadLinkInfo" << QJsonArray{"3C000001", "", "127.0.0.300", "255.0.0.0", ""} << R::BadValue;
    // Kind 2 is refused here; kinds 1 and 3 are accepted in the setup.
    QTest::newRow("unknown device kind") << "AddDeviceToList" << QJsonArray{"127.0.0.20", "3C000002", 2} << R::BadValue;
    // clang-format on
}

// Both devices are added again for every row; adding an already listed device must still return
// Ok.
void TestLockServer::deviceFailures()
{
    QFETCH(QString, method);
    QFETCH(QJsonArray, args);
    QFETCH(int, expected);
    auto client = FServer->client();
    QCOMPARE(client->AddDeviceToList(LockIp, "3C000001", 1).value, R::Ok);
    QCOMPARE(client->AddDeviceToList("", "3C0000FF", 3).value, R::Ok);
    const RemoteCallResult result = client->call(method, args);
    QVERIFY2(result.done(), qPrintable(result.describe()));
    QCOMPARE(result.value, expected);
    // Refusals come back as result values, so the connection stays open for the next call.
    QVERIFY2(client->isOpen(), "a refused call keeps the connection");
}

// Event is how a test makes the lock produce a record. The card record's hex is "32", then card
// 00A1B2C3, type 04, "01", the time 2026-02-03T04:05:06 as 260203040506, and ten zeros: 36
// characters, which is the size checked below.
void TestLockServer::doorRecords()
{
    const QString mac = QStringLiteral("4D000001");
    auto client = FServer->client();
    QCOMPARE(client->AddDeviceToList(LockIp, mac, 1).value, R::Ok);
    const RemoteCallResult card = client->call("Event", QJsonObject{{"mac", mac},
                                                                    {"type", "card"},
                                                                    {"card", "00A1B2C3"},
                                                                    {"cardType", 4},
                                                                    {"time", "2026-02-03T04:05:06"}});
    QVERIFY2(card.done(), qPrintable(card.describe()));
    QCOMPARE(card.out.value("record").toString(), QString("3200A1B2C30401260203040506") + QString(10, '0'));
    QVERIFY(client->call("Event", QJsonObject{{"mac", mac}, {"type", "key"}, {"time", "2026-02-03T04:06:00"}}).done());

    // The records come out in the order they were raised, the key event's starting with "35" and
    // zeros. A third read finds none left.
    int count = -1;
    QCOMPARE(client->GetControlRecordCount(1, mac, LockIp, count, false).value, R::Ok);
    QCOMPARE(count, 2);
    QString record;
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Ok);
    QVERIFY(record.startsWith("3200A1B2C3"));
    QCOMPARE(record.size(), 36);
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Ok);
    QVERIFY(record.startsWith("3500000000"));
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::NoRecord);

    // With false the count leaves out records already read, giving 0. With true it counts them
    // again, giving 2, and reading starts over from the first record, which begins with "32".
    QCOMPARE(client->GetControlRecordCount(1, mac, LockIp, count, false).value, R::Ok);
    QCOMPARE(count, 0);
    QCOMPARE(client->GetControlRecordCount(1, mac, LockIp, count, true).value, R::Ok);
    QCOMPARE(count, 2);
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Ok);
    QVERIFY(record.startsWith("32"));

    // InitializeControl(1) after OpenCon clears the records for good: even the count that includes
    // read records is 0.
    QCOMPARE(client->OpenCon(1, mac, LockIp).value, R::Ok);
    QCOMPARE(client->InitializeControl(1).value, R::Ok);
    QCOMPARE(client->GetControlRecordCount(1, mac, LockIp, count, true).value, R::Ok);
    QCOMPARE(count, 0);
}

// A record queued as given comes out as given; a rule with "after" lets
// that many calls through before it fires, so a lock can fail midway.
void TestLockServer::rawRecordAndMidwayFailure()
{
    // Three records queued as raw text. The first one contains a quote to show that the text is
    // not reformatted.
    const QString mac = QStringLiteral("4D000002");
    auto client = FServer->client();
    QCOMPARE(client->AddDeviceToList(LockIp, mac, 1).value, R::Ok);
    for (const QString &text : {QStringLiteral("32'"), QStringLiteral("second"), QStringLiteral("third")})
        QVERIFY(client->call("Event", QJsonObject{{"mac", mac}, {"type", "record"}, {"text", text}}).done());
    // The Fault reply lists the rules it now holds, with "after" as set. With after 1, the first
    // GetRecords passes and the second is refused.
    const RemoteCallResult set =
        client->call("Fault", QJsonObject{{"method", "GetRecords"}, {"mac", mac}, {"action", "refuse"}, {"after", 1}});
    QVERIFY2(set.done(), qPrintable(set.describe()));
    QCOMPARE(set.out.value("faults").toArray().first().toObject().value("after").toInt(), 1);

    int count = -1;
    QCOMPARE(client->GetControlRecordCount(1, mac, LockIp, count, false).value, R::Ok);
    QCOMPARE(count, 3);
    QString record;
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Ok);
    QCOMPARE(record, QStringLiteral("32'"));
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Refused);
    // The refused record was not handed out: it is the next one.
    QCOMPARE(client->GetRecords(1, mac, LockIp, record).value, R::Ok);
    QCOMPARE(record, QStringLiteral("second"));
    // A negative "after" is rejected; the call raises an error instead of adding a rule.
    QVERIFY(client->call("Fault", QJsonObject{{"method", "GetRecords"}, {"action", "refuse"}, {"after", -1}}).status
            == RemoteCallStatus::Raised);
}

// A server of its own, because the test reads the server-wide suspend counters.
void TestLockServer::suspendAndResume()
{
    LockServerFixture server;
    QVERIFY(server.start());
    {
        auto first = server.client();
        // Suspends nest: two suspends and one resume leave a depth of 1.
        QCOMPARE(first->DeviceSuspend().value, R::Ok);
        QCOMPARE(first->DeviceSuspend().value, R::Ok);
        QCOMPARE(first->DeviceResume().value, R::Ok);
        QJsonObject state = server.dump();
        QCOMPARE(state.value("suspendDepth").toInt(), 1);
        QCOMPARE(state.value("suspendCalls").toInt(), 2);
        QCOMPARE(state.value("resumeCalls").toInt(), 1);
    }
    // A connection that ends while it holds the scan suspended releases it.
    QTRY_COMPARE(server.dump().value("suspendDepth").toInt(), 0);
    // Ending the connection drops the depth to 0 but is not counted as a resume call. QTRY waits,
    // because the release follows the disconnect.
    QCOMPARE(server.dump().value("resumeCalls").toInt(), 1);
}

// Kind 9 is refused before the list is cleared. StopScanControl turns scanning off, and
// SaveDeviceList turns it back on.
void TestLockServer::deviceListSurvivesRestart()
{
    LockServerFixture server;
    QVERIFY(server.start());
    {
        auto client = server.client();
        QCOMPARE(client->AddDeviceToList("127.0.0.30", "6E000001", 9).value, R::BadValue);
        QCOMPARE(client->ClearDeviceList().value, R::Ok);
        QCOMPARE(client->AddDeviceToList("127.0.0.30", "6E000001", 1).value, R::Ok);
        QCOMPARE(client->AddDeviceToList("", "6E0000FF", 3).value, R::Ok);
        QCOMPARE(client->StopScanControl().value, R::Ok);
        QCOMPARE(server.dump().value("scanning").toBool(), false);
        QCOMPARE(client->SaveDeviceList().value, R::Ok);
        QCOMPARE(server.dump().value("scanning").toBool(), true);
        bool connected = false;
        // A listed device returns 1 and sets connected; an unknown MAC returns 0 and clears it.
        QCOMPARE(client->getDeviceConnectState(1, "6E000001", connected).value, 1);
        QVERIFY(connected);
        QCOMPARE(client->getDeviceConnectState(1, "6E00DEAD", connected).value, 0);
        QVERIFY(!connected);
        // The call succeeds, yet after the restart the lock is still at 127.0.0.30.
        QCOMPARE(client->UDPLoadLinkInfo("6E000001", "", "127.0.0.31", "255.0.0.0", "").value, R::Ok);
    }
    // The list is written to the server's home folder, and start() on the same fixture runs a new
    // server in that same folder.
    QVERIFY(QFile::exists(server.home() + "/lockserver-devices.json"));
    QVERIFY(server.start());
    const QJsonArray list = server.dump().value("deviceList").toArray();
    QCOMPARE(list.size(), 2);
    // The list keeps its order across the restart: the lock added first is first.
    QCOMPARE(list.at(0).toObject().value("mac").toString(), QString("6E000001"));
    const QJsonObject lock = server.device("6E000001");
    QVERIFY(lock.value("registered").toBool());
    QCOMPARE(lock.value("ip").toString(), QString("127.0.0.30"));
    QCOMPARE(server.device("6E0000FF").value("kind").toString(), QString("switch"));
}

// A switch says how it stands when it is registered, when it changes and
// when the server starts again (a power-up); what the devices hold outlives
// the server. Switch reports: MAC at 2, circuit 1 at 10, state at 13.
void TestLockServer::switchReportsAndStateSurviveRestart()
{
    LockServerFixture server;
    QVERIFY(server.start());
    const QString mac = QStringLiteral("6F0000AA");
    // A report is 16 bytes with 3 at byte 1 and the MAC at bytes 2-5. For "6F0000AA" these are 6f
    // 00 00 aa, which read back as uppercase hex match the MAC's text.
    const auto isReportOf = [&mac](const QByteArray &datagram) {
        return datagram.size() == 16 && datagram.at(1) == 3 && datagram.mid(2, 4).toHex().toUpper() == mac.toLatin1();
    };
    {
        auto client = server.client();
        QCOMPARE(client->AddDeviceToList("", mac, 3).value, R::Ok);
        // Registering the switch makes it send a report at once, with circuit 1 off.
        QByteArray report = server.nextDatagram();
        QVERIFY2(isReportOf(report), report.toHex().constData());
        QCOMPARE(int(report.at(10)), 0);
        QCOMPARE(int(report.at(13)), 2);   // no card in the switch
        QCOMPARE(client->OpenCon(3, mac, QString()).value, R::Ok);
        // Changing the power makes the switch report again, now with circuit 1 at 1.
        QCOMPARE(client->RmtOperatorPower(1, 0).value, R::Ok);
        report = server.nextDatagram();
        QVERIFY(isReportOf(report));
        QCOMPARE(int(report.at(10)), 1);
        client->CloseCon();
        // A lock with one card, so the test can check below that card lists outlive the restart
        // too.
        QCOMPARE(client->AddDeviceToList(LockIp, "6F000001", 1).value, R::Ok);
        QCOMPARE(client
                     ->UDPAddCardUser("6F000001", 4242, 4, 1, 0, 0, QDateTime::currentDateTime(),
                                      QDateTime::currentDateTime().addDays(1), 0, 0)
                     .value,
                 R::Ok);
        QCOMPARE(client->SaveDeviceList().value, R::Ok);
    }
    // Waits for the state file to exist before restarting.
    QTRY_VERIFY(QFile::exists(server.home() + "/lockserver-state.json"));
    QTest::qWait(300);   // the state is written a moment after the last change
    QVERIFY(server.start());
    // Power-up: the registered switch reports what it kept.
    const QByteArray report = server.nextDatagram();
    QVERIFY2(isReportOf(report), report.toHex().constData());
    QCOMPARE(int(report.at(10)), 1);
    QCOMPARE(server.device(mac).value("circuitry1").toInt(), 1);
    const QJsonArray cards = server.device("6F000001").value("cards").toArray();
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0).toObject().value("card").toInt(), 4242);

    // Asked to, a registered switch also reports now and then.
    QVERIFY(server.start({"--switch-report-every", "1"}));
    QVERIFY(isReportOf(server.nextDatagram()));
    QVERIFY(isReportOf(server.nextDatagram()));
}

void TestLockServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("not JSON") << QByteArray("OpenCon(1)") << "bad-json";
    // Bytes that are not valid UTF-8 are treated like text that is not JSON.
    QTest::newRow("not UTF-8") << QByteArray("{\"id\":1,\"method\":\"Open\xff\xfe\"}") << "bad-json";
    QTest::newRow("array, not object") << QByteArray("[1,2]") << "bad-json";
    QTest::newRow("no method") << QByteArray("{\"id\":1,\"args\":[]}") << "bad-request";
    QTest::newRow("unknown method") << QByteArray("{\"id\":1,\"method\":\"FormatDisk\",\"args\":[]}") << "unknown-method";
    QTest::newRow("args not an array") << QByteArray("{\"id\":1,\"method\":\"RmtOpenDoor\",\"args\":{\"d\":1}}") << "bad-request";
    QTest::newRow("too few args") << QByteArray("{\"id\":1,\"method\":\"OpenCon\",\"args\":[1,\"AA\"]}") << "bad-arguments";
    QTest::newRow("text for integer") << QByteArray("{\"id\":1,\"method\":\"RmtOpenDoor\",\"args\":[\"1\"]}") << "bad-arguments";
    QTest::newRow("fraction") << QByteArray("{\"id\":1,\"method\":\"RmtOpenDoor\",\"args\":[1.5]}") << "bad-arguments";
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
    QTest::newRow("beyond 32 bits") << QByteArray("{\"id\":1,\"method\":\"RmtOpenDoor\",\"args\":[4294967296]}") << "bad-arguments";
    // 2026 has no 30 February, so the date is rejected as an argument, not as JSON.
    QTest::newRow("bad date") << QByteArray("{\"id\":1,\"method\":\"SwitchAddUser\",\"args\":[\"1\",\"2026-02-30T00:00:00\",\"2026-03-01T00:00:00\",1,0]}") << "bad-arguments";
    // Fault and Event take an object as "args". An unknown action and a MAC that is not hex are
    // both argument errors.
    QTest::newRow("bad fault") << QByteArray("{\"id\":1,\"method\":\"Fault\",\"args\":{\"method\":\"OpenCon\",\"action\":\"explode\"}}") << "bad-arguments";
    QTest::newRow("bad event") << QByteArray("{\"id\":1,\"method\":\"Event\",\"args\":{\"mac\":\"XYZ\",\"type\":\"card\"}}") << "bad-arguments";
    // clang-format on
}

// Logs on first, so the error comes from the line itself and not from "hello-required".
void TestLockServer::badRequests()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    RawConnection raw(FServer->port());
    QVERIFY(raw.hello(FServer->token()).value("ok").toBool());
    const QJsonObject reply = raw.send(line + '\n');
    // The default of true makes a reply with no "ok" member fail here instead of passing.
    QCOMPARE(reply.value("ok").toBool(true), false);
    QCOMPARE(errorOf(reply), error);
    // The connection goes on serving.
    QVERIFY(raw.send("{\"id\":2,\"method\":\"TestLink\",\"args\":[]}\n").value("ok").toBool());
}

// 8 pieces of 16 KiB, 128 KiB in all with no line end, are written before the newline that ends
// the line.
void TestLockServer::oversizeLine()
{
    RawConnection raw(FServer->port());
    QVERIFY(raw.hello(FServer->token()).value("ok").toBool());
    // Sent in pieces, with no line end for far more than the limit.
    const QByteArray piece(16 * 1024, 'x');
    QJsonObject reply;
    for (int i = 0; i < 8; ++i) {
        raw.socket.write(piece);
        raw.socket.waitForBytesWritten(5000);
    }
    reply = raw.send("\n");
    QCOMPARE(errorOf(reply), QString("line-too-long"));
    // The line was not read as JSON, so the error reply has no id to echo.
    QVERIFY(reply.value("id").isNull());
    // The server drops the long line and keeps the connection; the next request gets its own id
    // back.
    const QJsonObject next = raw.send("{\"id\":3,\"method\":\"TestLink\",\"args\":[]}\n");
    QCOMPARE(next.value("id").toInt(), 3);
    QVERIFY(next.value("ok").toBool());
}

void TestLockServer::faults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("times");
    QTest::addColumn<RemoteCallStatus>("status");
    QTest::addColumn<int>("value");
    // A refusal still completes the call; only its value, Refused, shows the refusal.
    QTest::newRow("refused twice") << "refuse" << 2 << RemoteCallStatus::Done << R::Refused;
    // "fail" raises an error reply and "drop" closes the connection. Neither has a result value,
    // hence -1.
    QTest::newRow("fails once") << "fail" << 1 << RemoteCallStatus::Raised << -1;
    QTest::newRow("dropped once") << "drop" << 1 << RemoteCallStatus::ConnectionLost << -1;
}

// The rule names both a method and a MAC, so a card add to another lock goes through while the
// rule is active.
void TestLockServer::faults()
{
    QFETCH(QString, action);
    QFETCH(int, times);
    QFETCH(RemoteCallStatus, status);
    QFETCH(int, value);
    const QString target = freshMac("7F"), other = freshMac("7E");
    const QDateTime begin = QDateTime::currentDateTime(), end = begin.addDays(1);

    auto client = FServer->client();
    QCOMPARE(client->AddDeviceToList(LockIp, target, 1).value, R::Ok);
    const RemoteCallResult set =
        client->call("Fault",
                     QJsonObject{{"method", "UDPAddCardUser"}, {"mac", target}, {"action", action}, {"times", times}});
    QVERIFY2(set.done(), qPrintable(set.describe()));
    // Another lock is not touched by the rule.
    QCOMPARE(client->UDPAddCardUser(other, 9, 4, 1, 0, 0, begin, end, 0, 0).value, R::Ok);

    // Every call during the rule fails the row's way. After a drop the client has to log on again
    // before the next try.
    for (int i = 0; i < times; ++i) {
        const RemoteCallResult r = client->UDPAddCardUser(target, 9, 4, 1, 0, 0, begin, end, 0, 0);
        QCOMPARE(r.status, status);
        QCOMPARE(r.value, value);
        if (!client->isOpen())
            QVERIFY(client->open().done());
    }
    // Once the rule has fired `times` times, the same call succeeds.
    QCOMPARE(client->UDPAddCardUser(target, 9, 4, 1, 0, 0, begin, end, 0, 0).value, R::Ok);

    const QJsonObject lock = requireDevice(*FServer, target);
    // Faulted calls added no card: the card shows a single add.
    QCOMPARE(lock.value("cards").toArray().at(0).toObject().value("adds").toInt(), 1);
    int calls = 0;
    for (const QJsonValue &line : lock.value("log").toArray())
        calls += line.toString().contains("UDPAddCardUser") ? 1 : 0;
    // Faulted calls are still logged, so the log holds times + 1 card adds.
    QCOMPARE(calls, times + 1);
    // A rule that has used up its count is removed from the server.
    QVERIFY(FServer->dump().value("faults").toArray().isEmpty());
}

// The rule delays the lock's reply by 800 ms, longer than the short timeout set next, so the
// client gives up before the reply arrives.
void TestLockServer::delayedCallStillTakesEffect()
{
    const QString mac = QStringLiteral("7D000001");
    auto client = FServer->client();
    QVERIFY(client
                ->call("Fault",
                       QJsonObject{{"method", "UDPAddCardUser"}, {"mac", mac}, {"action", "delay"}, {"delayMs", 800}})
                .done());
    client->setTimeouts(3000, 100);
    const QDateTime begin = QDateTime::currentDateTime();
    const RemoteCallResult late = client->UDPAddCardUser(mac, 77, 4, 1, 0, 0, begin, begin.addDays(1), 0, 0);
    QCOMPARE(late.status, RemoteCallStatus::TimedOut);
    // The client closes a connection after a timeout, so a late reply cannot be taken as the
    // answer to a later call.
    QVERIFY2(!client->isOpen(), "a timed-out connection is not used again");
    // The lock answered late, but it did take the card.
    QTRY_COMPARE(FServer->device(mac).value("cards").toArray().size(), 1);
}

void TestLockServer::faultFromCommandLine()
{
    LockServerFixture server;
    // The OpenCon rule makes the first OpenCon return 9 and the second succeed. The TestLink rule
    // has an empty MAC field and 0 as its count, and it goes on failing until ClearFaults.
    QVERIFY(server.start({"--fault", "OpenCon:0A0A0A0A:refuse:1:9", "--fault", "TestLink::fail:0"}));
    auto client = server.client();
    QCOMPARE(client->OpenCon(1, "0A0A0A0A", LockIp).value, 9);
    QCOMPARE(client->OpenCon(1, "0A0A0A0A", LockIp).value, R::Ok);
    QCOMPARE(client->TestLink().status, RemoteCallStatus::Raised);
    QCOMPARE(client->TestLink().error, QString("device-fault"));
    QVERIFY(client->call("ClearFaults", QJsonObject()).done());
    QCOMPARE(client->TestLink().value, R::Ok);

    QProcess bad;
    // A spec with an unknown action stops the program with exit code 2 before it serves.
    bad.start(LockServerFixture::program(), {"--port", "0", "--event-port", "0", "--fault", "OpenCon:x:explode"});
    QVERIFY(bad.waitForFinished(10000));
    QCOMPARE(bad.exitCode(), 2);
}

// The listing runs as a separate process that asks the running server, using the same port and
// home folder.
void TestLockServer::listShowsWhatWasSent()
{
    const QString mac = QStringLiteral("8A000001");
    auto client = FServer->client();
    const QDateTime begin(QDate(2026, 5, 1), QTime(12, 0));
    QCOMPARE(client->UDPAddCardUser(mac, 0xA1B2C3, 4, 1, 0, 0, begin, begin.addDays(2), 0, 0).value, R::Ok);

    QProcess list;
    list.start(LockServerFixture::program(),
               {"--list", "--port", QString::number(FServer->port()), "--home", FServer->home()});
    QVERIFY(list.waitForFinished(10000));
    QCOMPARE(list.exitCode(), 0);
    const QString text = QString::fromUtf8(list.readAllStandardOutput());
    QVERIFY2(text.contains("lock 8A000001"), qPrintable(text));
    // The card appears in decimal: 0xA1B2C3 is 10597059.
    QVERIFY2(text.contains(QString("card %1 type 4").arg(0xA1B2C3)), qPrintable(text));
    QVERIFY2(text.contains("2026-05-01T12:00:00 .. 2026-05-03T12:00:00"), qPrintable(text));

    QProcess refused;
    refused.start(LockServerFixture::program(),
                  {"--list", "--port", QString::number(FServer->port()), "--home", QDir::tempPath() + "/no-such-home"});
    QVERIFY(refused.waitForFinished(10000));
    // With a home folder that does not exist, the listing fails with exit code 1.
    QCOMPARE(refused.exitCode(), 1);
}

// The requests --help gives as its example, sent as they stand (with the
// server's token), make the lock report a card opening.
void TestLockServer::helpShowsHowToRaiseADoorEvent()
{
    // Takes every help line that begins with '{' as a request and puts the server's token in place
    // of TOKEN. There must be exactly two.
    QProcess help;
    help.start(LockServerFixture::program(), {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    QVERIFY2(text.contains("LockServerProtocol.h"), qPrintable(text));
    QList<QByteArray> requests;
    for (const QString &line : text.split(u'\n'))
        if (line.trimmed().startsWith(u'{'))
            requests << line.trimmed().replace(QStringLiteral("TOKEN"), FServer->token()).toUtf8() + '\n';
    QCOMPARE(requests.size(), 2);

    // Earlier tests may have left datagrams waiting; dropping them makes the next datagram the one
    // these requests cause.
    while (FServer->events().hasPendingDatagrams())
        FServer->nextDatagram();
    RawConnection raw(FServer->port());
    QVERIFY(raw.send(requests.at(0)).value("ok").toBool());
    const QJsonObject reply = raw.send(requests.at(1));
    QVERIFY2(reply.value("ok").toBool(), qPrintable(QJsonDocument(reply).toJson()));
    // A card event of lock 0A1B2C3D with card 1A2B3C4D, as the reply says it sent.
    const QByteArray datagram = FServer->nextDatagram().toHex();
    // The datagram received must be exactly the hex that the reply's "out" says was sent.
    QCOMPARE(datagram, reply.value("out").toObject().value("datagram").toString().toLatin1());
    QVERIFY2(datagram.startsWith("0201020a1b2c3d1a2b3c4d3204"), datagram.constData());
}

void TestLockServer::reports_data()
{
    // Each row gives a MAC, the calls to make and the hex datagram expected after the last call.
    // Time bytes vary, so they are written as 't'.
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("expected");   // hex; "tt" stands for any time byte
    // clang-format off
    QTest::newRow("card event") << "9A0B0C0D" << QStringList{"Event card"}
                                << QByteArray("0201029a0b0c0d00a1b2c332041a02030405060003" "03");
    QTest::newRow("key event") << "9A0B0C0E" << QStringList{"Event key"}
                               << QByteArray("0201029a0b0c0e0000000035041a02030405060003" "03");
    QTest::newRow("door status after remote open") << "9A0B0C0F" << QStringList{"OpenCon lock", "RmtOpenDoor"}
                                                   << QByteArray("0201019a0b0c0f0000000030" "00tttttttttttt" "000303");
    QTest::newRow("closed after cancelling long open") << "9A0B0C10" << QStringList{"OpenCon lock", "ExigLongOpenDoor 0"}
                                                       << QByteArray("0201019a0b0c100000000030" "00tttttttttttt" "000103");
    QTest::newRow("switch report after power") << "9B0B0C0D" << QStringList{"OpenCon switch", "RmtOperatorPower"}
                                               << QByteArray("02039b0b0c0d00000000" "0100000200" "03");
    QTest::newRow("switch card inserted") << "9B0B0C0E" << QStringList{"Event switch"}
                                          << QByteArray("02039b0b0c0e00a1b2c3" "0000000300" "03");
    // clang-format on
}

// Pending datagrams are dropped first. Each call must succeed, and the first datagram received
// afterwards is compared with the expected hex.
void TestLockServer::reports()
{
    QFETCH(QString, mac);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, expected);
    auto client = FServer->client();
    while (FServer->events().hasPendingDatagrams())
        FServer->nextDatagram();
    for (const QString &call : calls) {
        RemoteCallResult r;
        if (call == "Event card")
            r = client->call("Event", QJsonObject{{"mac", mac},
                                                  {"type", "card"},
                                                  {"card", "00A1B2C3"},
                                                  {"time", "2026-02-03T04:05:06"}});
        else if (call == "Event key")
            r = client->call("Event", QJsonObject{{"mac", mac}, {"type", "key"}, {"time", "2026-02-03T04:05:06"}});
        else if (call == "Event switch")
            r = client->call("Event", QJsonObject{{"mac", mac}, {"type", "switch"}, {"card", "00a1b2c3"}});
        else if (call == "OpenCon lock")
            r = client->OpenCon(1, mac, LockIp);
        else if (call == "OpenCon switch")
            r = client->OpenCon(3, mac, "");
        else if (call == "RmtOpenDoor")
            r = client->RmtOpenDoor(1);
        else if (call == "ExigLongOpenDoor 0")
            r = client->ExigLongOpenDoor(0);
        else if (call == "RmtOperatorPower")
            r = client->RmtOperatorPower(1, 0);
        QVERIFY2(r.succeeded(), qPrintable(call + ": " + r.describe()));
    }
    const QByteArray got = FServer->nextDatagram().toHex();
    // Compared in length first, then character by character, skipping every 't'. For example, a
    // 't' at position 24 accepts any hex digit there.
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        if (expected.at(i) != 't')
            QVERIFY2(got.at(i) == expected.at(i),
                     qPrintable(QString("datagram %1 differs at %2").arg(QString(got)).arg(i)));
}

// Without a token the server refuses to start, on loopback and on an open address alike. On an
// open address, --allow-empty-token does not help; only the message differs.
void TestLockServer::refusesToServeWithoutToken_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("no token") << QStringList() << "no access token";
    QTest::newRow("no token on an open address") << QStringList{"--listen", "0.0.0.0"} << "no access token";
    QTest::newRow("test option on an open address") << QStringList{"--listen", "0.0.0.0", "--allow-empty-token"}
                                                    << "without an access token";
    // clang-format on
}

// The home folder is new and empty, so the server finds no token there.
void TestLockServer::refusesToServeWithoutToken()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QTemporaryDir home;   // no secrets file
    QProcess process;
    process.start(LockServerFixture::program(),
                  QStringList{"--port", "0", "--event-port", "0", "--home", home.path()} + args);
    // A server that keeps running is killed, so it does not outlive the test; the check below then
    // fails with that message.
    const bool ended = process.waitForFinished(10000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY2(ended, "a server without a token went on serving");
    // Exit code 2 and the reason on standard error show the server refused to start rather than
    // failing some other way.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains(reason.toUtf8()));
}

// The token the program makes on its first start is the one the server it
// starts on the same folder wants.
void TestLockServer::servesTheTokenTheProgramMade()
{
    // The token is created the way the program creates it, in a temporary program folder, and the
    // server is started on that same folder.
    TempProgramFolder folder;
    QString error;
    QVERIFY2(Secrets::ensureLockServerToken(&error), qPrintable(error));
    const QString token = Secrets::read(Secrets::Key::LockServerToken);
    LockServerFixture server;
    server.useProgramFolder(folder.path(), token);
    QVERIFY(server.start());
    // A client with that token logs on; one with an empty token is refused.
    RemoteServerClient client(RemoteServerAddress{QStringLiteral("127.0.0.1"), server.port(), token});
    QVERIFY(client.open().done());
    RemoteServerClient without(server.address(QString()));
    QCOMPARE(without.open().status, RemoteCallStatus::NotAuthorized);
}

void TestLockServer::unreadRepliesDoNotGrowTheServer_data()
{
    QTest::addColumn<bool>("loggedOn");
    QTest::newRow("without Hello") << false;
    QTest::newRow("after Hello") << true;
}

// Requests poured in without reading a reply: the server stops reading while
// a reply waits, so its memory stays put and the client stops being served.
void TestLockServer::unreadRepliesDoNotGrowTheServer()
{
    // A server of its own, so memory is measured for one connection only. VmHWM is the peak, so
    // growth that was later freed still counts against the 32 MiB allowance.
    QFETCH(bool, loggedOn);
    LockServerFixture server;
    QVERIFY(server.start());
    const qint64 pid = server.process().processId();
    const qint64 before = memoryKb(pid, "VmRSS");
    QVERIFY(before > 0);

    UnreadPipeline pipeline(server.port(), loggedOn ? helloLine(server.token()) : QByteArray());
    QVERIFY(pipeline.fd >= 0);
    const qint64 limit = 64 * 1024 * 1024;
    // Up to 64 MiB of TestLink requests; the pour stops early once the server stops taking bytes
    // for a second.
    pipeline.pour("{\"id\":2,\"method\":\"TestLink\",\"args\":[]}\n", limit);
    QTest::qWait(300);

    const qint64 growthKb = memoryKb(pid, "VmHWM") - before;
    QVERIFY2(growthKb < 32 * 1024,
             qPrintable(QStringLiteral("grew by %1 kB after %2 bytes").arg(growthKb).arg(pipeline.sent)));
    // Stopping short of the limit shows that the server stopped reading from this connection.
    QVERIFY2(pipeline.sent < limit, qPrintable(QStringLiteral("took all %1 bytes").arg(pipeline.sent)));
    // A client with the token is served all the same.
    auto client = server.client();
    QVERIFY(client->TestLink().done());
}

// Idle connections beyond the server's open-file limit: the oldest give way,
// and a client with the token logs on as usual.
void TestLockServer::idleConnectionsDoNotLockOutAClient()
{
    // 1200 idle sockets exceed the server's 1024 open files. This test's own limit is raised to
    // 1456, room for them plus its other files.
    const int idleCount = 1200;
    raiseOpenFileLimit(idleCount + 256);
    LockServerFixture server;
    server.setOpenFileLimit(1024);   // a desktop's usual limit
    QVERIFY(server.start());

    // One after another, each waiting (briefly) to be let in, as a flood would.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < idleCount; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
        // Each socket waits 200 ms at most; one not yet accepted is left pending, and the loop
        // moves on.
        idle.back()->waitForConnected(200);
    }

    RemoteServerClient client(server.address());
    const RemoteCallResult hello = client.open();
    QVERIFY2(hello.done(), qPrintable(hello.describe()));
    QVERIFY(client.TestLink().done());
    const auto stillOpen = [&idle] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    // Within 10 s, the server must have closed enough of the idle sockets that at most
    // MaxConnections stay connected.
    QTRY_VERIFY2_WITH_TIMEOUT(stillOpen() <= P::MaxConnections, qPrintable(QString::number(stillOpen())), 10000);
}

// No Hello within the time allowed, not even half of one: closed. A connection
// that logged on stays.
void TestLockServer::connectionWithoutHelloIsClosed()
{
    // One connection logs on; a second sends only the start of a Hello and then nothing.
    RawConnection loggedOn(FServer->port());
    QVERIFY(loggedOn.hello(FServer->token()).value("ok").toBool());
    RawConnection silent(FServer->port());
    silent.socket.write("{\"id\":1,\"method\":\"Hel");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(silent.socket.waitForDisconnected(P::HelloTimeoutMs + 5000));
    // It must not be closed early: at least 90% of the Hello timeout has to pass, which allows for
    // timer slack.
    QVERIFY2(clock.elapsed() >= P::HelloTimeoutMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(loggedOn.send("{\"id\":2,\"method\":\"TestLink\",\"args\":[]}\n").value("ok").toBool());
}

// Each wrong token in a row waits twice as long for its refusal; the right
// token is answered at once all the same.
void TestLockServer::wrongTokensAreSlowedDown()
{
    // The wait for each wrong token is the first delay doubled per earlier wrong token and capped
    // at the maximum. The fourth wrong token (i = 3) waits eight times the first delay, unless the
    // cap is lower.
    LockServerFixture server;   // a count of wrong tokens of its own
    QVERIFY(server.start());
    for (int i = 0; i < 4; ++i) {
        RemoteServerClient guess(server.address(QStringLiteral("guess-%1").arg(i)));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(guess.open().status, RemoteCallStatus::NotAuthorized);
        const qint64 expected = qMin(P::WrongTokenFirstDelayMs << i, P::WrongTokenMaxDelayMs);
        QVERIFY2(clock.elapsed() >= expected * 9 / 10, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    }
    QElapsedTimer clock;
    clock.start();
    RemoteServerClient right(server.address());
    QVERIFY(right.open().done());
    // The right token, even after four wrong ones, must be answered in less than 16 times the
    // first delay.
    QVERIFY2(clock.elapsed() < (P::WrongTokenFirstDelayMs << 4),
             qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

// Runs the tests without a GUI. The moc include is needed because the test class with Q_OBJECT is
// declared in this file.
QTEST_GUILESS_MAIN(TestLockServer)
#include "tst_lockserver.moc"
