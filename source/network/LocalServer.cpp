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

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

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

bool Listening(quint16 port, int timeoutMs)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool listening = probe.waitForConnected(timeoutMs);
    // abort drops the connection without a graceful close; the probe only needs to know whether
    // the connect succeeded.
    probe.abort();
    return listening;
}

bool WaitUntilListening(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        // Each try waits for the time left before the deadline, clamped to 1–500 ms. With a 2000
        // ms timeout, the first try waits at most 500 ms, so a server that comes up late is still
        // caught by a later try.
        if (probe.waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(500))))) {
            probe.abort();
            return true;
        }
        probe.abort();
        // A refused connect returns at once, so this pause keeps the loop from spinning.
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

}

TLocalServerProcess::TLocalServerProcess() = default;

TLocalServerProcess::~TLocalServerProcess() { stop(); }

bool TLocalServerProcess::start(quint16 port, QString *error, const QString &programFolder)
{
    // A server this object already started is reused, not started a second time.
    if (running())
        return true;
    // Someone else's server (one started by hand, or by another program
    // folder): used as it is, and left running at the end.
    if (LocalServer::Listening(port)) {
        DebugLog.SaveLog(
            QStringLiteral("A lock server already listens on port %1; it is used and left running").arg(port));
        return true;
    }
    const QString folder = programFolder.isEmpty() ? ProgramFolder::executableFolder() : programFolder;
    const QString program = LocalServer::ProgramPath(folder);
    QString reason;
    if (!QFileInfo(program).isExecutable()) {
        reason = QStringLiteral("the local lock server %1 is missing").arg(QDir::toNativeSeparators(program));
    } else {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        // No trailing separator: on Windows a final backslash would escape the quote.
        const QString home = QDir::toNativeSeparators(QDir(ProgramFolder::path()).absolutePath());
        process->setArguments({QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(port)});
        process->setWorkingDirectory(folder);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
#if defined(Q_OS_LINUX)
        // Should this program die without ending (a crash, a kill), the
        // server it started ends with it.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        process->start();
        // A true result only means the process launched; it does not mean the port listens yet,
        // which WaitUntilListening can check.
        if (process->waitForStarted(5000)) {
            DebugLog.SaveLog(QStringLiteral("Local lock server started (process %1)").arg(process->processId()));
            FProcess = std::move(process);
            return true;
        }
        reason = QStringLiteral("the local lock server %1 did not start: %2")
                     .arg(QDir::toNativeSeparators(program), process->errorString());
    }
    DebugLog.SaveError(reason);
    if (error)
        *error = reason;
    return false;
}

void TLocalServerProcess::stop(int graceMs)
{
    if (!FProcess)
        return;
    // FProcess is emptied before waiting, so running() is false from here on and a later stop,
    // such as the destructor's, returns at once.
    const std::unique_ptr<QProcess> process = std::move(FProcess);
    if (process->state() == QProcess::NotRunning)
        return;
    // Read now, because processId() gives 0 once the process has ended.
    const qint64 pid = process->processId();
    process->terminate();
    // Blocks at most about twice graceMs: terminate, then kill, each followed by a wait.
    if (!process->waitForFinished(graceMs)) {
        process->kill();
        process->waitForFinished(graceMs);
    }
    DebugLog.SaveLog(QStringLiteral("Local lock server (process %1) stopped").arg(pid));
}

bool TLocalServerProcess::running() const { return FProcess && FProcess->state() != QProcess::NotRunning; }

qint64 TLocalServerProcess::processId() const { return running() ? FProcess->processId() : 0; }
