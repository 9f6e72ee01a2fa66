#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QString>

// `lockserver --list`: asks a running server for its Dump and prints what
// each simulated lock and switch holds.
namespace DeviceListing {

// Returns the process exit code: 0 when printed, 1 when the server could
// not be asked.
int print(const QHostAddress &host, quint16 port, const QString &token);

// The Dump as text for a person.
QString format(const QJsonObject &dump);

}
