#include "network/LocalServer.h"

#include "core/DebugLog.h"
#include "core/ProgramFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

namespace LocalServer {

QString ProgramPath(const QString &folder)
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("lockserver.exe");
#else
    const QString name = QStringLiteral("lockserver");
#endif
    return QDir(folder).filePath(name);
}

bool WaitUntilListening(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (probe.waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(500))))) {
            probe.abort();
            return true;
        }
        probe.abort();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

}

bool StartLocalServer(QString *error, const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? ProgramFolder::executableFolder() : programFolder;
    const QString program = LocalServer::ProgramPath(folder);
    QString reason;
    if (!QFileInfo(program).isExecutable()) {
        reason = QStringLiteral("the local lock server %1 is missing").arg(QDir::toNativeSeparators(program));
    } else {
        QProcess process;
        process.setProgram(program);
        // No trailing separator: on Windows a final backslash would escape the quote.
        const QString home = QDir::toNativeSeparators(QDir(ProgramFolder::path()).absolutePath());
        process.setArguments({QStringLiteral("--home"), home});
        process.setWorkingDirectory(folder);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (process.startDetached(&pid)) {
            DebugLog.SaveLog(QStringLiteral("Local lock server started (process %1)").arg(pid));
            return true;
        }
        reason = QStringLiteral("the local lock server %1 did not start: %2")
                     .arg(QDir::toNativeSeparators(program), process.errorString());
    }
    DebugLog.SaveError(reason);
    if (error)
        *error = reason;
    return false;
}
