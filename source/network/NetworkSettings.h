#pragma once

#include <QString>

// The network settings of [SystemInfo] in Tessaryn.ini that the remote
// server connection and its settings dialog read and write.
namespace NetworkSettings {

// Where a missing ServerIp points the connection.
inline constexpr char DefaultServerIp[] = "192.168.0.100";
inline constexpr char LocalServerIp[] = "127.0.0.1";

// ServerIp (default DefaultServerIp) into LockSystemInfo.
void ReloadServerIp();
// ServerIp, NetWorkLock (default 0) and LocalServer (default 1) into
// LockSystemInfo.
void Reload();
// Writes ServerIp (unless empty), NetWorkLock and LocalServer (1 or 0);
// false with the reason when the file cannot be written.
bool Save(const QString &serverIp, bool networkLock, bool localServer, QString *error = nullptr);

// An address the connection can be pointed at: an IPv4 address (four
// numbers 0-255 joined by dots), or a host name (labels of letters, digits
// and inner hyphens, each at most 63 characters, at most 253 in all, not
// all digits). Surrounding blanks are not part of it.
bool IsValidServerAddress(const QString &text);

}
