// The program's memory at a real start over a hotel of --rooms rooms
// (default 50,000; a TCP network lock in every third, a power switch in
// every fifth) on SQLite, as a clerk starts it: the program's own start
// (RunProgram, as main.cpp runs it, with the program's application object)
// in the language the program ships with (its Tessaryn.ini), the welcome
// form, SYSTEM logging on with his password typed, the main window shown
// maximised with its grid, network locks and switches on against the lock
// server (build/bin/lockserver) on a free port of 127.0.0.1, whose switches
// report to the program's network side on another free port; at the end the
// clerk logs on again from the main window (System, log on), the grid loaded.
// Each run is a fresh process of its own (--runs, default 3); the process
// reads its resident memory after each step of the start: what it holds then
// (VmRSS; of it the heap, RssAnon, the libraries' pages, RssFile, and the
// window's image shared with the X server, RssShmem) and the most it held
// during the step (VmHWM, set back to the resident memory after each step).
// Prints the medians of the runs in MiB, and the peak of the start against
// the goal. The program runs on the X display where there is one (xcb; the
// window's image grows with the screen: a clerk's 4K screen is
// xvfb-run -s "-screen 0 3840x2160x24"), else offscreen; QT_QPA_PLATFORM
// chooses. Where a message box would wait for a click, its text goes to the
// error output.

#include "BenchHotel.h"
#include "BenchLockServer.h"
#include "BenchSupport.h"

#include "app/ProgramRun.h"
#include "app/dialogs/MainForm.h"
#include "cards/EncoderLibrary.h"
#include "core/DbCreate.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "core/dialogs/ApplicationEvents.h"
#include "core/dialogs/LogonForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

// Set in the child process that starts the program once: the program
// folder, the lock server's port and the port the program hears reports on.
constexpr char kChildFolder[] = "BENCH_STARTMEMORY_FOLDER";
constexpr char kChildServerPort[] = "BENCH_STARTMEMORY_SERVER_PORT";
constexpr char kChildEventPort[] = "BENCH_STARTMEMORY_EVENT_PORT";
// How long (seconds) the started program runs on once its grid shows the
// rooms: the network side's first online check and the switches' reports
// come in.
constexpr char kChildSoak[] = "BENCH_STARTMEMORY_SOAK";

// One line per step on the child's output, in KiB: "step", VmRSS, VmHWM,
// RssAnon (the heap and the threads' stacks), RssFile (the libraries'
// pages and other files) and RssShmem (the window's image the X server
// shares), by tabs.
// The peak is then set back to the resident memory (clear_refs 5), so the
// next line's peak is that of its own step.
void reportStep(const QString &step)
{
    std::printf("%s\t%lld\t%lld\t%lld\t%lld\t%lld\n", qPrintable(step), Bench::statusKiB("VmRSS"),
                Bench::statusKiB("VmHWM"), Bench::statusKiB("RssAnon"), Bench::statusKiB("RssFile"),
                Bench::statusKiB("RssShmem"));
    std::fflush(stdout);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

// The clerk at the logon form: SYSTEM chosen, his password typed, OK.
void logOn(TLogonForm *logon, bool first)
{
    if (first)
        reportStep(QStringLiteral("lock server connected, welcome shown"));
    auto *name = logon->findChild<QComboBox *>(QStringLiteral("SystemLogin_Code"));
    auto *typed = logon->findChild<QLineEdit *>(QStringLiteral("SystemLogin_Pas"));
    auto *ok = logon->findChild<QPushButton *>(QStringLiteral("Ok_Bt"));
    if (!name || !typed || !ok || name->findText(QStringLiteral("SYSTEM")) < 0) {
        std::fprintf(stderr, "the logon form has no SYSTEM to choose\n");
        logon->reject();
        return;
    }
    name->setCurrentIndex(name->findText(QStringLiteral("SYSTEM")));
    typed->setText(InitialSystemPassword());
    ok->click();
}

// Waits, as the clerk, for the logon form and the main window.
class Clerk : public QObject {
public:
    bool grid = false;

    // The start's own steps; at the main window, waits for its rooms.
    void stepDone(const QString &step)
    {
        reportStep(step);
        if (step != QLatin1String("main window open"))
            return;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TMainForm *>(widget))
                connect(window, &TMainForm::roomsReloaded, this, &Clerk::roomsShown, Qt::SingleShotConnection);
        QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(1); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *logon = qobject_cast<TLogonForm *>(watched))
                QTimer::singleShot(0, logon, [this, logon] { logOn(logon, !grid); });
            else if (auto *box = qobject_cast<QMessageBox *>(watched))
                std::fprintf(stderr, "box: %s\n", qPrintable(box->text()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void roomsShown()
    {
        grid = true;
        reportStep(QStringLiteral("grid loaded"));
        // The network side at work: every 10 s (a round of the switches'
        // reports), then to the end of the soak.
        const int soak = qEnvironmentVariableIntValue(kChildSoak);
        for (int second = 10; second < soak; second += 10)
            QTimer::singleShot(second * 1000, qApp,
                               [second] { reportStep(QStringLiteral("network side running %1 s").arg(second)); });
        QTimer::singleShot(soak * 1000, qApp, [this, soak] {
            reportStep(QStringLiteral("network side running %1 s").arg(soak));
            logOnAgain();
            QCoreApplication::exit(0);
        });
    }

    // System, log on, from the main window over its loaded grid: the logon
    // form (which the event filter fills in) runs modal inside the action.
    void logOnAgain()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TMainForm *>(widget))
                if (auto *action = window->findChild<QAction *>(QStringLiteral("A_SysLogon"))) {
                    action->trigger();
                    reportStep(QStringLiteral("logged on again"));
                    return;
                }
        std::fprintf(stderr, "the main window has no System, log on\n");
    }
};

int startOnce(int argc, char **argv)
{
    reportStep(QStringLiteral("process"));
    TLockApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Hotel lock system"));
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    reportStep(QStringLiteral("Qt and platform, screen %1x%2").arg(screen.width()).arg(screen.height()));
    Clerk clerk;
    app.installEventFilter(&clerk);
    TProgramRunOptions options;
    options.lockServerPort = quint16(qEnvironmentVariableIntValue(kChildServerPort));
    options.eventPort = quint16(qEnvironmentVariableIntValue(kChildEventPort));
    options.stepDone = [&clerk](const QString &step) { clerk.stepDone(step); };
    const int code = RunProgram(options);
    if (code != 0 || !clerk.grid) {
        std::fprintf(stderr, "the program did not start to its grid (exit code %d)\n", code);
        return 1;
    }
    return 0;
}

// A free port of 127.0.0.1 for the program's network side (UDP).
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

// The lock server on a free port, serving the program folder (its token).
bool startServer(QProcess &server, const QString &home, quint16 eventPort, quint16 *port)
{
    // Its log of every device registered is not the program's.
    server.setStandardErrorFile(QProcess::nullDevice());
    return Bench::startLockServer(server, home, eventPort, port);
}

// The program folder as an installation with network locks and switches
// keeps it: its database, the lock server's token, the encoder's library,
// the settings the program ships with (its language among them).
bool setUpFolder(const QString &folder, int rooms, QString *error)
{
    DbSettings settings;
    if (!BenchHotel::setUpProgramFolder(folder, rooms, true, &settings, error))
        return false;
    // The settings as shipped, then this installation's own.
    QFile::remove(ProgramFolder::iniPath());
    if (!QFile::copy(QStringLiteral(":/defaults/Tessaryn.ini"), ProgramFolder::iniPath())
        || !QFile::setPermissions(ProgramFolder::iniPath(), QFile::ReadOwner | QFile::WriteOwner)) {
        *error = QStringLiteral("the shipped settings cannot be copied");
        return false;
    }
    if (!settings.save(error))
        return false;
    if (!Secrets::write(Secrets::Key::LockServerToken, QStringLiteral("bench-start-token"))) {
        *error = QStringLiteral("the token cannot be written");
        return false;
    }
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("NetworkLock"), 1);
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("NetworkSwitch"), 1);
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LocalServer"), 0);
    ini.writeString(QStringLiteral("SystemInfo"), QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1"));
    // The simulated encoder's library, which ships beside the program.
    ini.writeString(QStringLiteral("Config"), QStringLiteral("EncoderLibrary"),
                    QStringLiteral(HOTEL_BIN_DIR "/") + EncoderLibrary::libraryFileName());
    if (!ini.save()) {
        *error = QStringLiteral("the settings cannot be written");
        return false;
    }
    return true;
}

struct Step {
    QString name;
    QList<double> resident, peak, anonymous, files, shared;   // MiB, one per run
};

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    if (qEnvironmentVariableIsSet(kChildFolder))
        return startOnce(argc, argv);
    QCoreApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({50000, 0, 0, 3, 10}, Bench::Rooms | Bench::Runs | Bench::Soak,
                                              QStringLiteral("Memory of the program at a real start."));

    QTemporaryDir folder;
    QString error;
    if (!setUpFolder(folder.path(), args.rooms, &error)) {
        std::fprintf(stderr, "cannot build the program folder: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 eventPort = freeUdpPort();
    QProcess server;
    quint16 serverPort = 0;
    if (!startServer(server, folder.path(), eventPort, &serverPort)) {
        std::fprintf(stderr, "the lock server did not start (%s)\n", HOTEL_BIN_DIR "/lockserver");
        return 1;
    }

    const QString ownTemp = QDir(folder.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(ownTemp);
    QList<Step> steps;
    QList<double> runPeaks;     // MiB, the start's peak of each run
    QList<double> againPeaks;   // MiB, the peak of each run's second logon
    for (int run = 0; run < args.runs; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), folder.path());
        environment.insert(QStringLiteral("TESSARYN_HOME"), folder.path());
        // The program's one-copy lock lies in the temporary folder: a
        // program running beside the benchmark is no other copy of this one.
        environment.insert(QStringLiteral("TMPDIR"), ownTemp);
        environment.insert(QString::fromLatin1(kChildServerPort), QString::number(serverPort));
        environment.insert(QString::fromLatin1(kChildEventPort), QString::number(eventPort));
        environment.insert(QString::fromLatin1(kChildSoak), QString::number(args.soak));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the start failed after:\n%s\n", child.readAllStandardOutput().constData());
            return 1;
        }
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        double runPeak = 0;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QList<QByteArray> fields = lines.at(k).split('\t');
            if (fields.size() != 6) {
                std::fprintf(stderr, "the start gave no figures: %s\n", lines.at(k).constData());
                return 1;
            }
            if (steps.size() <= k)
                steps.append(Step{QString::fromUtf8(fields.at(0)), {}, {}, {}, {}, {}});
            steps[k].resident.append(fields.at(1).toDouble() / 1024.0);
            steps[k].peak.append(fields.at(2).toDouble() / 1024.0);
            steps[k].anonymous.append(fields.at(3).toDouble() / 1024.0);
            steps[k].files.append(fields.at(4).toDouble() / 1024.0);
            steps[k].shared.append(fields.at(5).toDouble() / 1024.0);
            if (k + 1 < lines.size())
                runPeak = std::max(runPeak, steps[k].peak.constLast());
            else
                againPeaks.append(steps[k].peak.constLast());
        }
        runPeaks.append(runPeak);
    }

    std::printf("real start, %d rooms, network locks and switches on, %s, median of %d fresh processes (MiB)\n",
                args.rooms, qgetenv("QT_QPA_PLATFORM").constData(), args.runs);
    std::printf(
        "  after the step                             resident (heap  files window)    grew  peak in the step\n");
    double before = 0;
    for (const Step &step : steps) {
        const double resident = Bench::median(step.resident);
        const double stepPeak = Bench::median(step.peak);
        std::printf("  %-42s %7.1f (%5.1f %6.1f %6.1f) %+7.1f %7.1f\n", qPrintable(step.name), resident,
                    Bench::median(step.anonymous), Bench::median(step.files), Bench::median(step.shared),
                    resident - before, stepPeak);
        before = resident;
    }
    server.terminate();
    server.waitForFinished(5000);
    // The password check's memory (its cost in the settings) on top of the
    // loaded grid; not part of the start.
    std::printf("  peak of the second logon over the loaded grid: %.1f MiB\n", Bench::median(againPeaks));
    const double peak = Bench::median(runPeaks);
    Bench::printGoal(QStringLiteral("peak resident memory (VmHWM) of a real start at %1 rooms").arg(args.rooms),
                     QStringLiteral("< 120 MiB"), QStringLiteral("%1 MiB").arg(peak, 0, 'f', 1), peak < 120.0);
    return 0;
}
