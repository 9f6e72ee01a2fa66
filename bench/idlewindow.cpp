// What the main window costs when nothing happens: the real window over a
// hotel of --rooms rooms (default 3,000; a TCP network lock in every third,
// a power switch in every fifth), network locks and power switches on, shown
// (offscreen unless QT_QPA_PLATFORM says otherwise, e.g. xcb under
// xvfb-run), its first reload done and a few seconds to settle. Then --soak
// seconds (default 10) of an idle event loop: prints the process's CPU time
// over them as a share of one core, and how often the grid was painted.

#include "BenchHotel.h"
#include "BenchMainWindow.h"
#include "BenchSupport.h"

#include "core/LockSystemInfo.h"
#include "frontdesk/RoomModel.h"
#include "frontdesk/dialogs/VelsRoomGrid.h"
#include "app/dialogs/MainForm.h"
#include "network/MainWindowNetworkSide.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Bench::Args args = Bench::parseArgs({3000, 0, 0, 1, 10}, Bench::Rooms | Bench::Soak,
                                              QStringLiteral("CPU of an idle main window."));

    QTemporaryDir folder;
    DbSettings settings;
    QString error;
    if (!BenchHotel::setUpProgramFolder(folder.path(), args.rooms, true, &settings, &error)) {
        std::fprintf(stderr, "cannot build the test database: %s\n", qPrintable(error));
        return 1;
    }
    LockSystemInfo.NetWorkSwitch = 1;
    ScopedDbConnection own(settings, QStringLiteral("window"));
    if (!own.isOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(own.error()));
        return 1;
    }
    // The network side as the program makes it, on a free port and asking
    // no lock whether it is online (that work is the check's, not the window's).
    TMainWindowNetworkSide::Options options;
    options.events.port = 0;
    options.onlineCheck.probes.order = {};
    options.db = own.database();
    TMainForm form(nullptr, own.database(), settings, nullptr, std::make_unique<TMainWindowNetworkSide>(options));
    if (!Bench::showMainWindow(form)) {
        std::fprintf(stderr, "the window did not show its rooms\n");
        return 1;
    }
    idle(3000);

    PaintCounter counter;
    form.grid()->viewport()->installEventFilter(&counter);
    const double before = cpuSeconds();
    idle(args.soak * 1000);
    const double share = (cpuSeconds() - before) / args.soak * 100.0;
    std::printf("idle main window, %d rooms, power switches on, %s: CPU %.1f%% of a core, grid painted %d times in "
                "%d s\n",
                form.roomModel()->rowCount(), qPrintable(QGuiApplication::platformName()), share, counter.paints,
                args.soak);
    Bench::printGoal(QStringLiteral("idle window CPU"), QStringLiteral("<= 2%"),
                     QStringLiteral("%1%").arg(share, 0, 'f', 1), share <= 2.0);
    form.close();
    return 0;
}
