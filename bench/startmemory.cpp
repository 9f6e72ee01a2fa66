// The program's memory at a real start over a hotel of --rooms rooms
// (default 50,000; a TCP network lock in every third, a power switch in
// every fifth) on SQLite, as a clerk starts it: the program's own start
// (RunProgram, as main.cpp runs it, with the program's application object),
// the welcome form, SYSTEM logging on with his password typed, the main
// window shown with its grid, network locks and switches on against the
// lock server (build/bin/lockserver) on a free port of 127.0.0.1, whose
// switches report to the program's network side on another free port.
// Each run is a fresh process of its own (--runs, default 3); the process
// reads its resident memory after each step of the start: what it holds then
// (VmRSS; of it the heap, RssAnon, and the libraries' pages, RssFile) and
// the most it held during the step (VmHWM, set back to the resident memory
// after each step). Prints the medians of the runs in MiB, and the peak of
// the whole start against the goal. The program runs offscreen unless
// QT_QPA_PLATFORM says otherwise (xcb under xvfb-run), where a message box
// would wait for a click: its text goes to the error output.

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

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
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
// RssAnon (the heap and the threads' stacks) and RssFile (the libraries'
// pages and other files), by tabs.
// The peak is then set back to the resident memory (clear_refs 5), so the
// next line's peak is that of its own step.
void reportStep(const QString &step)
{
    std::printf("%s\t%lld\t%lld\t%lld\t%lld\n", qPrintable(step), Bench::statusKiB("VmRSS"), Bench::statusKiB("VmHWM"),
                Bench::statusKiB("RssAnon"), Bench::statusKiB("RssFile"));
    std::fflush(stdout);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

// The clerk at the logon form: SYSTEM chosen, his password typed, OK.
void logOn(TLogonForm *logon)
{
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
                QTimer::singleShot(0, logon, [logon] { logOn(logon); });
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
        QTimer::singleShot(soak * 1000, qApp, [soak] {
            reportStep(QStringLiteral("network side running %1 s").arg(soak));
            QCoreApplication::exit(0);
        });
    }
};

int startOnce(int argc, char **argv)
{
    reportStep(QStringLiteral("process"));
    TLockApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Hotel lock system"));
    reportStep(QStringLiteral("Qt and platform"));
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
// English.
bool setUpFolder(const QString &folder, int rooms, QString *error)
{
    DbSettings settings;
    if (!BenchHotel::setUpProgramFolder(folder, rooms, true, &settings, error))
        return false;
    if (!settings.save(error))
        return false;
    if (!Secrets::write(Secrets::Key::LockServerToken, QStringLiteral("bench-start-token"))) {
        *error = QStringLiteral("the token cannot be written");
        return false;
    }
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(QStringLiteral("SystemInfo"), QStringLiteral("LanguageID"), 1033);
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
    QList<double> resident, peak, anonymous, files;   // MiB, one per run
};

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    QList<double> runPeaks;   // MiB, the whole start's peak of each run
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
            if (fields.size() != 5) {
                std::fprintf(stderr, "the start gave no figures: %s\n", lines.at(k).constData());
                return 1;
            }
            if (steps.size() <= k)
                steps.append(Step{QString::fromUtf8(fields.at(0)), {}, {}, {}, {}});
            steps[k].resident.append(fields.at(1).toDouble() / 1024.0);
            steps[k].peak.append(fields.at(2).toDouble() / 1024.0);
            steps[k].anonymous.append(fields.at(3).toDouble() / 1024.0);
            steps[k].files.append(fields.at(4).toDouble() / 1024.0);
            runPeak = std::max(runPeak, steps[k].peak.constLast());
        }
        runPeaks.append(runPeak);
    }

    std::printf("real start, %d rooms, network locks and switches on, %s, median of %d fresh processes (MiB)\n",
                args.rooms, qgetenv("QT_QPA_PLATFORM").constData(), args.runs);
    std::printf("  after the step                           resident (heap  files)     grew   peak in the step\n");
    double before = 0;
    for (const Step &step : steps) {
        const double resident = Bench::median(step.resident);
        const double stepPeak = Bench::median(step.peak);
        std::printf("  %-40s %7.1f (%5.1f %6.1f) %+8.1f %7.1f\n", qPrintable(step.name), resident,
                    Bench::median(step.anonymous), Bench::median(step.files), resident - before, stepPeak);
        before = resident;
    }
    server.terminate();
    server.waitForFinished(5000);
    const double peak = Bench::median(runPeaks);
    Bench::printGoal(QStringLiteral("peak resident memory (VmHWM) of a real start at %1 rooms").arg(args.rooms),
                     QStringLiteral("< 120 MiB"), QStringLiteral("%1 MiB").arg(peak, 0, 'f', 1), peak < 120.0);
    return 0;
}
