/*
 * Fetches the state a lock server reports about its devices and prints it as text. print connects
 * over TCP and sends a hello carrying the service name and token. Only when that succeeds does it
 * send a dump request. Each request goes out as one compact JSON line, and exchange reads each
 * reply up to its first newline. The dump object from the reply's Out field goes to format, which
 * writes the scanning state and the listed faults, then for each device either the switch or the
 * lock details, and the device's last log lines.
 */
#include "DeviceListing.h"

#include "LockServerProtocol.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTextStream>

namespace DeviceListing {

namespace P = LockServerProtocol;

namespace {
// Only the last ten log lines of a device are printed: a log of 25 lines shows entries 15 to 24.
constexpr int ShownLogLines = 10;

// Null, missing and empty-string values print as a dash. Numbers print through toInt, so a
// fraction is cut off, and a value that is neither string nor number, such as a bool, prints 0.
QString orDash(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
        return QStringLiteral("-");
    return value.isString() ? value.toString() : QString::number(value.toInt());
}

// A missing field reads as false and prints no.
QString yesNo(const QJsonValue &value) { return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no"); }

// One request and its reply on a connected socket; the reply object, or an
// empty one with the reason in *error.
QJsonObject exchange(QTcpSocket &socket, const QJsonObject &request, QString *error)
{
    // One five-second deadline covers the whole wait for the reply, not each read.
    QDeadlineTimer deadline(5000);
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray buffer;
    while (!buffer.contains('\n')) {
        // On a timeout, or once the buffer passes the reply limit, one last readAll still accepts
        // a reply whose newline has arrived; otherwise the socket's error text becomes the reason.
        if (buffer.size() > P::MaxReplyLine || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            buffer += socket.readAll();
            if (buffer.contains('\n'))
                break;
            *error = QStringLiteral("no answer from the lock server: %1").arg(socket.errorString());
            return {};
        }
        buffer += socket.readAll();
    }
    // Only the text before the first newline is parsed. JSON that does not parse gives an empty
    // object, which then fails the ok test.
    const QJsonObject reply = QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n'))).object();
    // A reply without ok set to true is an error; its message field is the reason, or "unreadable
    // reply" when it has none.
    if (!reply.value(QLatin1String(P::Field::Ok)).toBool()) {
        *error = reply.value(QLatin1String(P::Field::Message)).toString(QStringLiteral("unreadable reply"));
        return {};
    }
    return reply;
}

void formatLock(QTextStream &out, const QJsonObject &d)
{
    for (const QJsonValue &value : d.value(QLatin1String("cards")).toArray()) {
        const QJsonObject c = value.toObject();
        out << "  card " << c.value(QLatin1String("card")).toInt() << " type "
            << c.value(QLatin1String("cardType")).toInt() << " door " << c.value(QLatin1String("door")).toInt() << "  "
            << c.value(QLatin1String("begin")).toString() << " .. " << c.value(QLatin1String("end")).toString()
            << "  deadbolt " << c.value(QLatin1String("deadbolt")).toInt() << "  added "
            << c.value(QLatin1String("adds")).toInt() << "x\n";
    }
    out << "  door delay " << orDash(d.value(QLatin1String("doorDelayTime"))) << " s, data save mode "
        << orDash(d.value(QLatin1String("dataSaveMode"))) << ", foreign cards "
        << orDash(d.value(QLatin1String("hostilityBrushCard"))) << ", clock set "
        << orDash(d.value(QLatin1String("clock"))) << "\n  long open " << yesNo(d.value(QLatin1String("longOpen")))
        << ", long closed " << yesNo(d.value(QLatin1String("longClosed"))) << ", remote openings "
        << d.value(QLatin1String("remoteOpens")).toInt() << ", link tests " << d.value(QLatin1String("tests")).toInt()
        << '\n';
    for (const QJsonValue &value : d.value(QLatin1String("records")).toArray()) {
        const QJsonObject r = value.toObject();
        out << "  record " << r.value(QLatin1String("text")).toString()
            << (r.value(QLatin1String("read")).toBool() ? " (read)" : "") << '\n';
    }
}

void formatSwitch(QTextStream &out, const QJsonObject &d)
{
    out << "  circuits " << d.value(QLatin1String("circuitry1")).toInt() << '/'
        << d.value(QLatin1String("circuitry2")).toInt() << ", auto " << yesNo(d.value(QLatin1String("auto")))
        << ", card in switch " << d.value(QLatin1String("card")).toString() << '\n';
    for (const QJsonValue &value : d.value(QLatin1String("users")).toArray()) {
        const QJsonObject u = value.toObject();
        out << "  user " << u.value(QLatin1String("card")).toString() << "  "
            << u.value(QLatin1String("begin")).toString() << " .. " << u.value(QLatin1String("end")).toString() << '\n';
    }
}
}

QString format(const QJsonObject &dump)
{
    QString text;
    QTextStream out(&text);
    // Fields missing from the dump print as 0 or "stopped", since the JSON accessors fall back to
    // their defaults.
    out << "scanning " << (dump.value(QLatin1String("scanning")).toBool() ? "on" : "stopped") << ", suspended "
        << dump.value(QLatin1String("suspendDepth")).toInt() << " ("
        << dump.value(QLatin1String("suspendCalls")).toInt() << " suspends, "
        << dump.value(QLatin1String("resumeCalls")).toInt()
        << " resumes), reports to UDP 127.0.0.1:" << dump.value(QLatin1String("eventPort")).toInt() << '\n';
    for (const QJsonValue &value : dump.value(QLatin1String("faults")).toArray()) {
        const QJsonObject f = value.toObject();
        out << "fault " << f.value(QLatin1String("method")).toString() << ' ' << orDash(f.value(QLatin1String("mac")))
            << ' ' << f.value(QLatin1String("action")).toString() << ", times left "
            << f.value(QLatin1String("times")).toInt() << '\n';
    }
    const QJsonArray devices = dump.value(QLatin1String("devices")).toArray();
    if (devices.isEmpty())
        out << "no devices\n";
    for (const QJsonValue &value : devices) {
        const QJsonObject d = value.toObject();
        out << d.value(QLatin1String("kind")).toString() << ' ' << d.value(QLatin1String("mac")).toString() << "  ip "
            << orDash(d.value(QLatin1String("ip"))) << "  type " << d.value(QLatin1String("deviceType")).toInt()
            << (d.value(QLatin1String("registered")).toBool() ? "  in device list" : "") << '\n';
        // Any kind other than switch is formatted as a lock.
        if (d.value(QLatin1String("kind")).toString() == QLatin1String("switch"))
            formatSwitch(out, d);
        else
            formatLock(out, d);
        const QJsonArray log = d.value(QLatin1String("log")).toArray();
        for (qsizetype i = qMax<qsizetype>(0, log.size() - ShownLogLines); i < log.size(); ++i)
            out << "  > " << log.at(i).toString() << '\n';
    }
    return text;
}

int print(const QHostAddress &host, quint16 port, const QString &token)
{
    QTextStream err(stderr);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    // Gives up after three seconds when no server accepts the connection.
    if (!socket.waitForConnected(3000)) {
        err << "lockserver: no lock server at " << host.toString() << ':' << port << ": " << socket.errorString()
            << Qt::endl;
        return 1;
    }
    QString error;
    // The hello's arguments are the service name and the token, in that order.
    const QJsonArray hello{QLatin1String(P::ServiceName), token};
    exchange(socket,
             {{QLatin1String(P::Field::Id), 1},
              {QLatin1String(P::Field::Method), QLatin1String(P::Hello)},
              {QLatin1String(P::Field::Args), hello}},
             &error);
    // The hello reply itself is not used; only an error left empty by the hello lets the dump
    // request (id 2) go out.
    if (error.isEmpty()) {
        const QJsonObject reply =
            exchange(socket,
                     {{QLatin1String(P::Field::Id), 2}, {QLatin1String(P::Field::Method), QLatin1String(P::Dump)}},
                     &error);
        if (error.isEmpty()) {
            // The dump sits in the reply's Out field; Qt::flush writes it out before returning 0.
            QTextStream(stdout) << format(reply.value(QLatin1String(P::Field::Out)).toObject()) << Qt::flush;
            return 0;
        }
    }
    err << "lockserver: " << error << Qt::endl;
    return 1;
}

}
