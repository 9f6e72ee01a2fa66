// A desk program killed (SIGKILL) at random moments while it checks guests
// in, on SQLite and PostgreSQL, with the real encoder library: after every
// kill, a card on the reader that works as a guest card has its valid
// issued-card row; the only state a kill may leave is a recorded card that
// was never written. The desk is this test program started again with
// HOTEL_CHECKIN_DESK set: it checks in with one card until it is killed.

#include "support/SimulatedEncoder.h"
#include "support/CheckInSupport.h"
#include "hotel/CardNumber.h"
#include "cards/Lock.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>

namespace {

constexpr const char *DeskVariable = "HOTEL_CHECKIN_DESK";
constexpr int Kills = 20;

// The desk's database, handed over in its environment.
QProcessEnvironment deskEnvironment(const DbSettings &db)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(DeskVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("HOTEL_DESK_CONNTYPE"), QString::number(db.connType));
    env.insert(QStringLiteral("HOTEL_DESK_DBPATH"), db.dbPath);
    env.insert(QStringLiteral("HOTEL_DESK_SERVER"), db.serverName);
    env.insert(QStringLiteral("HOTEL_DESK_USER"), db.userName);
    env.insert(QStringLiteral("HOTEL_DESK_PASSWORD"), db.password);
    env.insert(QStringLiteral("HOTEL_DESK_DATABASE"), db.databaseName);
    return env;
}

// The desk: check-in after check-in with the card on the reader, the card
// taken back each time, until it is killed.
int runDesk(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    resetSettings();
    DbSettings settings;
    settings.connType = qEnvironmentVariableIntValue("HOTEL_DESK_CONNTYPE");
    settings.dbPath = qEnvironmentVariable("HOTEL_DESK_DBPATH");
    settings.serverName = qEnvironmentVariable("HOTEL_DESK_SERVER");
    settings.userName = qEnvironmentVariable("HOTEL_DESK_USER");
    settings.password = qEnvironmentVariable("HOTEL_DESK_PASSWORD");
    settings.databaseName = qEnvironmentVariable("HOTEL_DESK_DATABASE");
    QString error;
    QSqlDatabase db = DbConnection::open(settings, QStringLiteral("desk"), &error);
    if (!db.isOpen() || !Encoder().load(SimulatedEncoder::libraryPath())
        || Encoder().EncodeInit(qEnvironmentVariable("TESSARYN_HOME") + QStringLiteral("/Tessaryn.ini")) != 1) {
        std::fprintf(stderr, "desk: %s\n", qPrintable(error));
        return 1;
    }
    Desk desk;
    TNoNetworkCommands network;
    CheckInService service(db, LibraryCardEncoder(), network, desk.prompts());
    std::puts("ready");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        service.CheckIn(stayRequest({i % 2 ? 101 : 301}, QStringLiteral("Guest %1").arg(i)));
        desk.clear();
    }
}

}

class TestCheckInKills : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
};

void TestCheckInKills::killedAtRandomMoments_data() { addEngineRows(); }

void TestCheckInKills::killedAtRandomMoments()
{
    QFETCH(Engine, engine);
    SimulatedEncoder encoder;
    QCOMPARE(encoder.initResult(), 1);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    const QString rom = encoder.createCard();
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u", seed);
    QRandomGenerator moments(seed);

    int working = 0, recordedOnly = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        QProcess desk;
        desk.setProcessEnvironment(deskEnvironment(f.settings()));
        desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desk.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(desk.waitForReadyRead(30000));
        QVERIFY(desk.readAll().startsWith("ready"));
        QTest::qSleep(int(moments.bounded(400)));
        desk.kill();
        QVERIFY(desk.waitForFinished(10000));

        TLock_Make card;
        QCOMPARE(ReadCardToLockMake(card), 1);
        QCOMPARE(CardNumber::RomToHex(card.Rom), rom);
        const int validRows =
            f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 AND room = ?"),
                    {rom, int(card.Room[0])});
        if (card.FlagBit[0] == ctGuest) {
            ++working;
            QVERIFY2(validRows == 1, qPrintable(QStringLiteral("kill %1: a working card for room %2 without its row")
                                                    .arg(kill)
                                                    .arg(card.Room[0])));
        } else if (f.count(QStringLiteral("SELECT COUNT(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0"),
                           {rom})
                   > 0) {
            ++recordedOnly;
        }
    }
    qInfo("after %d kills: %d working cards, %d recorded but unwritten", Kills, working, recordedOnly);
    // Each kill struck a desk that had begun to check in.
    QVERIFY(working > 0);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(DeskVariable))
        return runDesk(argc, argv);
    QCoreApplication app(argc, argv);
    TestCheckInKills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkinkills.moc"
