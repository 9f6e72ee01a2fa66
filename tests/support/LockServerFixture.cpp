/*
 * Runs the lockserver program as a child process in a private home folder, with a UDP socket on
 * localhost that receives its event datagrams. start reads the server's port from its output.
 * client, dump, device and deviceHasCard query the running server through the remote API.
 * commandThread and commandOptions point a TOperateControl at this server and the given database.
 * stop, also called by start, kills any earlier process, so only one server runs per fixture.
 */
#include "support/LockServerFixture.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "hotel/NetworkLockLists.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

QString LockServerFixture::program() { return QStringLiteral(HOTEL_BIN_DIR "/lockserver"); }

LockServerFixture::LockServerFixture(const QString &token) : FToken(token)
{
    // With an empty token no secrets file is written, and start passes --allow-empty-token
    // instead.
    if (!token.isEmpty())
        writeSecrets(token);
    // Port 0 lets the system choose; start passes that port as the event port unless FEventPort is
    // set.
    FEvents.bind(QHostAddress(QHostAddress::LocalHost), 0);
}

bool LockServerFixture::start(const QStringList &extra)
{
    stop();
    FProcess = std::make_unique<QProcess>();
    if (FOpenFileLimit > 0) {
        // This runs in the child before lockserver starts. It lowers the soft open-file limit to
        // FOpenFileLimit, capped by the hard limit; for example, a limit of 64 with a hard limit
        // of 1024 gives 64.
        FProcess->setChildProcessModifier([limit = FOpenFileLimit] {
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = std::min(limit, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    // Its log goes to the test's own error output, so the pipe never fills.
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess->start(program(),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--home"), home(),
                                QStringLiteral("--event-port"),
                                QString::number(FEventPort != 0 ? FEventPort : FEvents.localPort())}
                        // Switches report only when a test makes them (a test may ask otherwise).
                        + QStringList{QStringLiteral("--switch-report-every"), QStringLiteral("0")}
                        + (FToken.isEmpty() ? QStringList{QStringLiteral("--allow-empty-token")} : QStringList())
                        + extra);
    if (!FProcess->waitForStarted(10000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    // Reads until at least one whole line has arrived, waiting up to 10 s for each chunk. The
    // match is then searched for in everything read so far.
    while (!output.contains('\n')) {
        if (!FProcess->waitForReadyRead(10000))
            return false;
        output += FProcess->readAllStandardOutput();
    }
    const auto match = listening.match(QString::fromUtf8(output));
    // Without a match the port is 0 and start fails, but the process keeps running until stop.
    FPort = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    return FPort != 0;
}

void LockServerFixture::stop()
{
    if (!FProcess)
        return;
    // The process is killed, not asked to quit, and the wait is capped at 5 s.
    FProcess->kill();
    FProcess->waitForFinished(5000);
    FProcess.reset();
}

void LockServerFixture::writeSecrets(const QString &token)
{
    QFile file(FHome.filePath(QStringLiteral("Tessaryn.secrets")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[LockServer]\nToken=" + token.toUtf8() + "\n");
}

bool LockServerFixture::serveProgramFolder() const
{
    if (!Secrets::write(Secrets::Key::LockServerToken, FToken))
        return false;
    IniFile ini(ProgramFolder::iniPath());
    ini.writeString(QStringLiteral("SystemInfo"), QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1"));
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LocalServer"), 0);
    return ini.save();
}

std::unique_ptr<RemoteServerClient> LockServerFixture::client() const
{
    auto c = std::make_unique<RemoteServerClient>(address());
    const RemoteCallResult hello = c->open();
    // A failed log-on only warns. The client is still returned, so its later calls show the
    // failure.
    if (!hello.done())
        qWarning("cannot log on to the lock server: %s", qPrintable(hello.describe()));
    return c;
}

QJsonObject LockServerFixture::dump() const
{
    // Each dump opens a new client and logs on again.
    auto c = client();
    const RemoteCallResult result = c->call(QStringLiteral("Dump"), QJsonObject());
    return result.out;
}

QJsonObject LockServerFixture::device(const QString &mac) const
{
    // Matches the MAC string exactly; an empty object means no such device.
    for (const QJsonValue &value : dump().value(QLatin1String("devices")).toArray())
        if (value.toObject().value(QLatin1String("mac")).toString() == mac)
            return value.toObject();
    return {};
}

bool LockServerFixture::deviceHasCard(const QString &mac, const QString &rom) const
{
    // The rom is turned into the lock's card number and compared as an integer with each stored
    // card.
    const int number = NetworkLockLists::LockCardNumber(rom).toInt();
    for (const QJsonValue &card : device(mac).value(QLatin1String("cards")).toArray())
        if (card.toObject().value(QLatin1String("card")).toInt() == number)
            return true;
    return false;
}

QByteArray LockServerFixture::nextDatagram()
{
    // Waits up to 5 s and returns an empty array when nothing comes. Otherwise exactly one pending
    // datagram is read, into a buffer of its size.
    if (!FEvents.hasPendingDatagrams() && !FEvents.waitForReadyRead(5000))
        return {};
    QByteArray data(int(FEvents.pendingDatagramSize()), '\0');
    FEvents.readDatagram(data.data(), data.size());
    return data;
}

std::unique_ptr<TOperateControl> LockServerFixture::commandThread(const DbSettings &settings) const
{
    return std::make_unique<TOperateControl>(commandOptions(settings));
}

TOperateControl::Options LockServerFixture::commandOptions(const DbSettings &settings) const
{
    TOperateControl::Options options;
    const RemoteServerAddress server = address();
    // The address and settings are captured by value as they are now, so later changes to the
    // fixture do not reach these options.
    options.server = [server] { return server; };
    options.database = [settings] { return settings; };
    return options;
}
