/*
 * Loads the network keys of [SystemInfo] from the program's ini file into the shared
 * LockSystemInfo, stores them back, and checks a server address as typed. Reload and
 * ReloadServerIp read the file afresh on each call. Save writes only to the file and leaves
 * LockSystemInfo unchanged until the next reload.
 */
#include "network/NetworkSettings.h"

#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "hotel/NetworkLockLists.h"

#include <QRegularExpression>

namespace {
const QString Section = QStringLiteral("SystemInfo");
}

namespace NetworkSettings {

void ReloadServerIp()
{
    const IniFile ini(ProgramFolder::iniPath());
    LockSystemInfo.ServerIp = ini.readString(Section, QStringLiteral("ServerIp"), QLatin1String(DefaultServerIp));
}

void Reload()
{
    const IniFile ini(ProgramFolder::iniPath());
    LockSystemInfo.ServerIp = ini.readString(Section, QStringLiteral("ServerIp"), QLatin1String(DefaultServerIp));
    LockSystemInfo.NetWorkLock = ini.readInteger(Section, QStringLiteral("NetWorkLock"), 0);
    LockSystemInfo.LocalServer = ini.readInteger(Section, QStringLiteral("LocalServer"), 1);
}

bool Save(const QString &serverIp, bool networkLock, bool localServer, QString *error)
{
    IniFile ini(ProgramFolder::iniPath());
    // An empty address leaves the stored one as it is, while both flags are always written as 1 or
    // 0.
    if (!serverIp.isEmpty())
        ini.writeString(Section, QStringLiteral("ServerIp"), serverIp);
    ini.writeInteger(Section, QStringLiteral("NetWorkLock"), networkLock ? 1 : 0);
    ini.writeInteger(Section, QStringLiteral("LocalServer"), localServer ? 1 : 0);
    return ini.save(error);
}

bool IsValidServerAddress(const QString &text)
{
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // An empty text is no address, and 253 characters is the longest host name accepted.
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Digits and dots only: an IPv4 address or nothing (1.2.3 is no host name).
    if (digitsAndDots.match(text).hasMatch())
        return NetworkLockLists::IsValidIPAddress(text);
    // Each dot-separated label must start and end with a letter or digit, with hyphens only
    // inside, and be at most 63 characters. An empty label, as in a..b or after a trailing dot,
    // fails.
    const QStringList labels = text.split(u'.');
    for (const QString &part : labels)
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

}
