#pragma once

#include <QString>

#include <optional>

namespace SecretsFile {

// The [LockServer] Token of the program's secrets file (a Windows-style ini
// file: names without regard to case, first match wins, values may be
// quoted). A missing file or key gives an empty token; a file that exists
// but cannot be read gives nullopt and the reason.
std::optional<QString> readLockServerToken(const QString &path, QString *error);

}
