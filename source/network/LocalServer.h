#pragma once

#include <QString>

// The local lock server program ("server.rmtserver"), shipped beside this
// program as lockserver (lockserver.exe on Windows).
namespace LocalServer {

// The program's path in that folder (default: this program's folder).
QString ProgramPath(const QString &folder);

// Waits until something accepts connections on 127.0.0.1:port, at most
// timeoutMs; true when it did.
bool WaitUntilListening(quint16 port, int timeoutMs);

}

// StartLocalServer: starts the local lock server from beside this program,
// directly (no shell, the arguments as a list) and detached, so it keeps
// serving when the program ends, with --home the program folder (where it
// finds the access token of the secrets file). False, with the reason, when
// the program file is missing or does not start. The caller decides whether
// to start it (CheckLocalServer); nothing else is run or registered.
bool StartLocalServer(QString *error = nullptr, const QString &programFolder = QString());
