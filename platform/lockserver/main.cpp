// lockserver: the local lock server that the hotel lock program calls as
// "server.rmtserver" on port 2008, with simulated network locks and power
// switches behind it. The wire protocol is in LockServerProtocol.h.
//
//   lockserver [--port N] [--listen ADDR] [--home DIR] [--event-port N] [--fault RULE]...
//              [--switch-report-every SECONDS] [--allow-empty-token]
//   lockserver --list [--port N] [--listen ADDR] [--home DIR]
//
// A simulated lock or switch reports an event when the running server is
// sent the Event control request; --help says how.

#include "DeviceListing.h"
#include "FaultRules.h"
#include "LockServer.h"
#include "SecretsFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGTERM and SIGINT end the event loop, so the devices' state is written
// before the server goes (the program that started it ends it so).
int signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only writes one byte into the socket pair; the notifier on
// the other end calls quit from the event loop. A failed write is ignored, since a handler has no
// way to report it.
void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// Signals reach the loop through a socket pair. If socketpair fails, it returns before installing
// any handler, so SIGTERM and SIGINT keep their default action and the process ends without the
// event loop finishing.
void endOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier is parented to the application, so it lives as long as the event loop. Its
    // lambda only quits the loop, which lets main return normally.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // The brace initialisation zeroes every field before the handler, mask and flags are set.
    // SA_RESTART makes system calls that a signal interrupts resume instead of failing with EINTR.
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// An unset or empty TESSARYN_HOME falls back to the folder of the executable.
QString defaultHome()
{
    const QString home = qEnvironmentVariable("TESSARYN_HOME");
    return home.isEmpty() ? QCoreApplication::applicationDirPath() : home;
}

// Accepts only a decimal value from 0 to 65535. For example, "70000" exceeds the limit, while "-1"
// and "abc" fail toUInt. "0" passes only when allowZero is set. The output port is written only on
// success.
bool parsePort(const QString &text, bool allowZero, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535 || (value == 0 && !allowZero))
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// Every start-up error goes to stderr with the program prefix. The returned 2 becomes the process
// exit code.
int fail(const QString &message)
{
    QTextStream(stderr) << "lockserver: " << message << Qt::endl;
    return 2;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lockserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local lock server (server.rmtserver) with simulated network locks and power switches.\n"
        "\n"
        "Door events: a simulated lock reports one when the running server is sent an Event\n"
        "request (protocol: platform/lockserver/protocol/LockServerProtocol.h). Connect to the\n"
        "server's TCP port and send one JSON object per line: first the log-on, with the\n"
        "[LockServer] Token of Tessaryn.secrets in place of TOKEN, then the event, for example\n"
        "  {\"id\":1,\"method\":\"Hello\",\"args\":[\"server.rmtserver\",\"TOKEN\"]}\n"
        "  {\"id\":2,\"method\":\"Event\",\"args\":{\"mac\":\"0A1B2C3D\",\"type\":\"card\",\"card\":\"1A2B3C4D\","
        "\"cardType\":4}}\n"
        "\"mac\" is the lock's device code; \"type\" card or key (an opening, kept as the lock's\n"
        "door record too) or door (its door state: \"doorState\" 3 open, the default, or 1\n"
        "closed); \"time\" yyyy-MM-ddTHH:mm:ss, default now. Each request is answered with one\n"
        "line. The report goes to the --event-port of 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port; 0 picks a free one (default 2008)."),
                                        QStringLiteral("port"), QStringLiteral("2008"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address to listen on (default 127.0.0.1). Any "
                                                         "other than loopback needs an access token."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption homeOption(QStringLiteral("home"),
                                        QStringLiteral("Program folder holding Tessaryn.secrets and the saved "
                                                       "device list (default $TESSARYN_HOME, else this "
                                                       "program's folder)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption eventOption(QStringLiteral("event-port"),
                                         QStringLiteral("UDP port on 127.0.0.1 that receives the lock and switch "
                                                        "reports; 0 sends none (default 7800)."),
                                         QStringLiteral("port"), QStringLiteral("7800"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Inject a fault: METHOD:MAC:ACTION[:TIMES[:VALUE]], ACTION refuse|fail|drop|delay, MAC "
                       "empty or * for any device, TIMES 0 for always, VALUE the refusal code or the delay in "
                       "ms. May be repeated."),
        QStringLiteral("rule"));
    const QCommandLineOption emptyTokenOption(
        QStringLiteral("allow-empty-token"),
        QStringLiteral("For tests only: serve without an access token (on a loopback address only). Without "
                       "it the server refuses to start when the secrets file holds no token."));
    const QCommandLineOption switchReportOption(
        QStringLiteral("switch-report-every"),
        QStringLiteral("Registered power switches report their state this often, as well as when they are "
                       "registered, when the server starts and when they change; 0 only then (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Show what each device of the running server holds, "
                                                       "then exit."));
    parser.addOptions({portOption, listenOption, homeOption, eventOption, faultOption, switchReportOption,
                       emptyTokenOption, listOption});
    parser.process(app);

    LockServerOptions options;
    // Port 0 (pick a free one) makes sense only when serving; --list must reach a running server
    // at a real port, so there 0 is refused.
    if (!parsePort(parser.value(portOption), !parser.isSet(listOption), &options.port))
        return fail(QStringLiteral("bad --port %1").arg(parser.value(portOption)));
    if (!options.listen.setAddress(parser.value(listenOption)))
        return fail(QStringLiteral("bad --listen %1").arg(parser.value(listenOption)));
    // Event port 0 is allowed and means no reports are sent.
    if (!parsePort(parser.value(eventOption), true, &options.eventPort))
        return fail(QStringLiteral("bad --event-port %1").arg(parser.value(eventOption)));

    // A relative --home is resolved against the current directory, so the secrets, device list and
    // state paths below are absolute.
    const QString home = QDir(parser.isSet(homeOption) ? parser.value(homeOption) : defaultHome()).absolutePath();
    QString error;
    // The token is read before the --list branch because the listing also has to log on with
    // Hello. A missing or unreadable secrets file ends the program here.
    const auto token = SecretsFile::readLockServerToken(home + QStringLiteral("/Tessaryn.secrets"), &error);
    if (!token)
        return fail(error);
    options.token = *token;
    options.allowEmptyToken = parser.isSet(emptyTokenOption);

    // With --list, the report interval and fault rules are never parsed; the exit code is whatever
    // the listing returns.
    if (parser.isSet(listOption))
        return DeviceListing::print(options.listen, options.port, options.token);

    options.deviceListPath = home + QStringLiteral("/lockserver-devices.json");
    options.statePath = home + QStringLiteral("/lockserver-state.json");
    bool secondsOk = false;
    const int reportSeconds = parser.value(switchReportOption).toInt(&secondsOk);
    // The 86400 upper bound keeps the millisecond product within int: 86400 × 1000 = 86,400,000.
    // With the default "10" the interval becomes 10000 ms.
    if (!secondsOk || reportSeconds < 0 || reportSeconds > 86400)
        return fail(QStringLiteral("bad --switch-report-every %1").arg(parser.value(switchReportOption)));
    options.switchReportMs = reportSeconds * 1000;
    // Rules are parsed in the order given. The first one that does not parse stops start-up with
    // its own error text.
    for (const QString &text : parser.values(faultOption)) {
        const auto rule = FaultRule::fromText(text, &error);
        if (!rule)
            return fail(error);
        options.faults.append(*rule);
    }

    // The handlers are installed before the server starts. A signal that arrives before exec
    // leaves a byte waiting in the socket pair, and the notifier fires once the loop runs.
    endOnSignals(app);
    LockServer server(options);
    if (!server.start(&error))
        return fail(error);
    // The first line on standard output tells a starter which port was taken.
    QTextStream(stdout) << "lockserver listening on " << options.listen.toString() << ':' << server.port() << Qt::endl;
    // exec returns after quit. The server is a local object, so it is destroyed only when main
    // returns, after the loop has ended.
    return app.exec();
}
