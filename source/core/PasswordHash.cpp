/*
 * Holds the process-wide Argon2id cost behind a mutex and makes password hash strings at that cost
 * with libsodium. fromIni reads the cost from the program's ini file, limited to the range from
 * lowest() up to the limits below; setHashCost stores it, and each later hash() takes a copy under
 * the lock, so a change never affects a hash already being computed.
 */
#include "core/PasswordHash.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"

#include <QMutex>
#include <QMutexLocker>

#include <sodium.h>

namespace {

constexpr int kMaxOpsLimit = 16;
constexpr int kMaxMemoryKiB = 1024 * 1024;

QMutex costLock;
TPasswordHashCost currentCost = TPasswordHashCost::shipped();

}

TPasswordHashCost TPasswordHashCost::shipped()
{
    // libsodium gives its memory limits in bytes; they are stored here in KiB.
    return {int(crypto_pwhash_OPSLIMIT_INTERACTIVE), int(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024)};
}

TPasswordHashCost TPasswordHashCost::lowest()
{
    return {int(crypto_pwhash_OPSLIMIT_MIN), int(crypto_pwhash_MEMLIMIT_MIN / 1024)};
}

TPasswordHashCost TPasswordHashCost::fromIni()
{
    const IniFile ini(ProgramFolder::iniPath());
    const QString section = QStringLiteral("Client Config");
    const TPasswordHashCost def = shipped();
    const TPasswordHashCost low = lowest();
    return {ini.readInteger(section, QStringLiteral("PasswordHashOpsLimit"), def.OpsLimit, low.OpsLimit, kMaxOpsLimit),
            ini.readInteger(section, QStringLiteral("PasswordHashMemoryKiB"), def.MemoryKiB, low.MemoryKiB,
                            kMaxMemoryKiB)};
}

namespace PasswordHash {

void setHashCost(const TPasswordHashCost &cost)
{
    QMutexLocker locker(&costLock);
    currentCost = cost;
}

TPasswordHashCost hashCost()
{
    QMutexLocker locker(&costLock);
    return currentCost;
}

QString hash(const QString &password)
{
    // A negative result means libsodium could not initialise; 0 and 1 (already initialised) both
    // let hashing go on.
    if (sodium_init() < 0)
        return QString();
    const TPasswordHashCost cost = hashCost();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The KiB value is widened to size_t before it is multiplied by 1024: the ini maximum of
    // 1048576 KiB becomes 1073741824 bytes.
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          static_cast<unsigned long long>(cost.OpsLimit), static_cast<size_t>(cost.MemoryKiB) * 1024)
        != 0)
        return QString();
    return QString::fromLatin1(hash);
}

}
