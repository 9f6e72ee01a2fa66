// The lock server (build/bin/lockserver) for a benchmark: on a free port of
// 127.0.0.1, serving a program folder.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace Bench {

// Starts the server with --home `home`, its reports sent to UDP `eventPort`
// of 127.0.0.1 (0: none), and reads the port it listens on into *port. Its
// error output goes where the caller set it. False when it did not start.
inline bool startLockServer(QProcess &server, const QString &home, quint16 eventPort, quint16 *port)
{
    server.start(QStringLiteral(HOTEL_BIN_DIR "/lockserver"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--home"), home,
                  QStringLiteral("--event-port"), QString::number(eventPort)});
    if (!server.waitForStarted(10000))
        return false;
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(10000))
        line += server.readAllStandardOutput();
    const auto match =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(line));
    *port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    return *port != 0;
}

}
