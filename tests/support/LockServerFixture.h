#pragma once

// Runs the real lock server (build/bin/lockserver) for a test: on 127.0.0.1,
// a free port, a program folder of its own, and its reports sent to a UDP
// socket of the test on 127.0.0.1. Nothing leaves this computer.

#include "network/RemoteServerClient.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

#include <sys/resource.h>

class LockServerFixture {
public:
    static QString program() { return QStringLiteral(HOTEL_BIN_DIR "/lockserver"); }

    // Writes the token into the folder's secrets file. Without one the server
    // is started with the option that lets it serve an empty token (tests
    // only; it refuses to start without a token otherwise).
    explicit LockServerFixture(const QString &token = QStringLiteral("test-token")) : FToken(token)
    {
        if (!token.isEmpty())
            writeSecrets(token);
        FEvents.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }
    ~LockServerFixture() { stop(); }

    // Serves a program folder as the program left it, with the token its
    // secrets file holds, in place of the fixture's own folder.
    void useProgramFolder(const QString &folder, const QString &token)
    {
        FHomePath = folder;
        FToken = token;
    }

    // The server's limit of open files (its soft limit), 0 for the test's own.
    void setOpenFileLimit(rlim_t limit) { FOpenFileLimit = limit; }

    bool start(const QStringList &extra = {})
    {
        stop();
        FProcess = std::make_unique<QProcess>();
        if (FOpenFileLimit > 0) {
            FProcess->setChildProcessModifier([limit = FOpenFileLimit] {
                rlimit files{};
                getrlimit(RLIMIT_NOFILE, &files);
                files.rlim_cur = std::min(limit, files.rlim_max);
                setrlimit(RLIMIT_NOFILE, &files);
            });
        }
        // Its log goes to the test's own error output, so the pipe never fills.
        FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess->start(program(), QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                               QStringLiteral("--home"), home(), QStringLiteral("--event-port"),
                                               QString::number(FEvents.localPort())}
                                       + (FToken.isEmpty() ? QStringList{QStringLiteral("--allow-empty-token")}
                                                           : QStringList())
                                       + extra);
        if (!FProcess->waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        while (!output.contains('\n')) {
            if (!FProcess->waitForReadyRead(10000))
                return false;
            output += FProcess->readAllStandardOutput();
        }
        const auto match = listening.match(QString::fromUtf8(output));
        FPort = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
        return FPort != 0;
    }

    void stop()
    {
        if (!FProcess)
            return;
        FProcess->kill();
        FProcess->waitForFinished(5000);
        FProcess.reset();
    }

    QString home() const { return FHomePath.isEmpty() ? FHome.path() : FHomePath; }
    quint16 port() const { return FPort; }
    const QString &token() const { return FToken; }
    QProcess &process() { return *FProcess; }
    QUdpSocket &events() { return FEvents; }

    void writeSecrets(const QString &token)
    {
        QFile file(FHome.filePath(QStringLiteral("Tessaryn.secrets")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[LockServer]\nToken=" + token.toUtf8() + "\n");
    }

    RemoteServerAddress address(const QString &token) const
    {
        return RemoteServerAddress{QStringLiteral("127.0.0.1"), FPort, token};
    }
    RemoteServerAddress address() const { return address(FToken); }

    // An opened client; fails the test when it cannot log on.
    std::unique_ptr<RemoteServerClient> client() const
    {
        auto c = std::make_unique<RemoteServerClient>(address());
        const RemoteCallResult hello = c->open();
        if (!hello.done())
            qWarning("cannot log on to the lock server: %s", qPrintable(hello.describe()));
        return c;
    }

    // The server's state, by a connection of its own.
    QJsonObject dump() const
    {
        auto c = client();
        const RemoteCallResult result = c->call(QStringLiteral("Dump"), QJsonObject());
        return result.out;
    }

    // The dump entry of one device (empty when the server has none of that MAC).
    QJsonObject device(const QString &mac) const
    {
        for (const QJsonValue &value : dump().value(QLatin1String("devices")).toArray())
            if (value.toObject().value(QLatin1String("mac")).toString() == mac)
                return value.toObject();
        return {};
    }

    // The next report datagram, or empty after a few seconds without one.
    QByteArray nextDatagram()
    {
        if (!FEvents.hasPendingDatagrams() && !FEvents.waitForReadyRead(5000))
            return {};
        QByteArray data(int(FEvents.pendingDatagramSize()), '\0');
        FEvents.readDatagram(data.data(), data.size());
        return data;
    }

private:
    QString FToken;
    QTemporaryDir FHome;
    QString FHomePath;
    QUdpSocket FEvents;
    std::unique_ptr<QProcess> FProcess;
    quint16 FPort = 0;
    rlim_t FOpenFileLimit = 0;
};
