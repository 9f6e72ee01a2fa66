#pragma once

#include <QString>

#include <memory>

class QProcess;

// The local lock server program ("server.rmtserver"), shipped beside this
// program as lockserver (lockserver.exe on Windows).
namespace LocalServer {

// The program's path in that folder (default: this program's folder).
QString ProgramPath(const QString &folder);

// Whether something accepts connections on 127.0.0.1:port within timeoutMs.
bool Listening(quint16 port, int timeoutMs = 300);

// Waits until something accepts connections on 127.0.0.1:port, at most
// timeoutMs; true when it did.
bool WaitUntilListening(quint16 port, int timeoutMs);

}

// The local lock server this program started, and only that one: it ends
// when the program ends (stop, or this object going away; on Linux also when
// the program dies without ending), so the next start finds its port free.
// A server that already listens on the port is someone else's: it is
// neither started again nor stopped.
class TLocalServerProcess {
public:
    TLocalServerProcess();
    ~TLocalServerProcess();
    TLocalServerProcess(const TLocalServerProcess &) = delete;
    TLocalServerProcess &operator=(const TLocalServerProcess &) = delete;

    // Starts the server from `programFolder` (default: beside this program)
    // directly (no shell, the arguments as a list), with --home the program
    // folder (where it finds the access token of the secrets file) and
    // --port `port`. True when a server listens there or was started; false,
    // with the reason, when the program file is missing or does not start.
    bool start(quint16 port, QString *error = nullptr, const QString &programFolder = QString());
    // Ends the server this object started (asks it to end, then kills it
    // after graceMs); does nothing when it started none.
    void stop(int graceMs = 3000);
    // Whether a server started by this object is running.
    bool running() const;
    qint64 processId() const;

private:
    std::unique_ptr<QProcess> FProcess;
};
