/*
 * Maps each secret to a section and key of the secrets ini file and reads or writes it through
 * IniFile, saving with owner-only permissions. migrateFromIni() copies the secrets that the older
 * places in the settings ini still hold into the secrets file and deletes them from the settings.
 * It saves the secrets file first, so the settings lose their copies only once the secrets file
 * has been written. tightenFileMode() narrows the mode of an existing file and logs it, and
 * ensureLockServerToken() creates the token on first use.
 */
#include "core/Secrets.h"

#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/PrivateFiles.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <array>

namespace Secrets {

namespace {
struct Place {
    const char *section;
    const char *key;
};

// The empty place after the switch is reached only for a value outside the enum.
Place secretPlace(Key key)
{
    switch (key) {
    case Key::DatabasePassword: return {"Database", "Pass"};
    case Key::SectorKey: return {"Card", "KeyStr"};
    case Key::HotelCode: return {"Card", "HotelCode"};
    case Key::LockServerToken: return {"LockServer", "Token"};
    }
    return {"", ""};
}

// Where older ini files kept each secret.
Place legacyIniPlace(Key key)
{
    switch (key) {
    case Key::DatabasePassword: return {"Client Config", "Pass"};
    case Key::SectorKey: return {"Config", "KeyStr"};
    case Key::HotelCode: return {"SystemInfo", "Pass"};
    // The token never lived in the older ini, and migrateFromIni() does not ask for it.
    case Key::LockServerToken: return {"", ""};
    }
    return {"", ""};
}

// Every save of the secrets file goes through here, so it is written owner-only both when it is
// created and when it is rewritten.
bool saveRestricted(IniFile &ini, QString *error) { return ini.saveOwnerOnly(error); }

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}

QString filePath() { return ProgramFolder::path() + QStringLiteral("Tessaryn.secrets"); }

QString defaultValue(Key key) { return key == Key::SectorKey ? QStringLiteral("FFFFFFFFFFFF") : QString(); }

QString read(Key key)
{
    const Place place = secretPlace(key);
    // Opens the file anew on each call, so a value written in the meantime is seen. The key's
    // default is returned when the section or key is missing.
    return IniFile(filePath()).readString(QLatin1String(place.section), QLatin1String(place.key), defaultValue(key));
}

// Only changes the copy in memory; the caller decides when and how it is saved.
IniFile withValue(Key key, const QString &value)
{
    IniFile ini(filePath());
    const Place place = secretPlace(key);
    ini.writeString(QLatin1String(place.section), QLatin1String(place.key), value);
    return ini;
}

bool write(Key key, const QString &value, QString *error)
{
    IniFile ini = withValue(key, value);
    return saveRestricted(ini, error);
}

bool tightenFileMode()
{
    const QString path = filePath();
    QFile file(path);
    if (!file.exists())
        return false;
    const QFileDevice::Permissions permissions = file.permissions();
    // When neither group nor others have any permission bit there is nothing to narrow, and
    // nothing is logged.
    if (!(permissions & PrivateFiles::GroupAndOthers))
        return false;
    const QString was = PrivateFiles::octalMode(permissions);
    // Sets the mode outright to read and write for the owner, so any execute bit is dropped as
    // well.
    if (!file.setPermissions(kOwnerOnly)) {
        DebugLog.SaveError(QStringLiteral("The secrets file %1 can be read by other users (mode %2) and its mode "
                                          "could not be changed: %3")
                               .arg(QDir::toNativeSeparators(path), was, file.errorString()));
        return false;
    }
    DebugLog.SaveError(QStringLiteral("The secrets file %1 could be read by other users (mode %2); it was set to 0600.")
                           .arg(QDir::toNativeSeparators(path), was));
    return true;
}

bool migrateFromIni(QString *error)
{
    IniFile settings(ProgramFolder::iniPath());
    IniFile secrets(filePath());
    bool found = false;
    // The lock-server token is not in the list, since it has no older place.
    for (Key key : {Key::DatabasePassword, Key::SectorKey, Key::HotelCode}) {
        const Place legacy = legacyIniPlace(key);
        const QString section = QLatin1String(legacy.section), name = QLatin1String(legacy.key);
        if (!settings.valueExists(section, name))
            continue;
        found = true;
        const Place place = secretPlace(key);
        // A value already in the secrets file is newer than the ini's copy.
        if (!secrets.valueExists(QLatin1String(place.section), QLatin1String(place.key)))
            secrets.writeString(QLatin1String(place.section), QLatin1String(place.key),
                                settings.readString(section, name));
        // The key is deleted in memory only; the settings file is saved last, after the secrets
        // file.
        settings.deleteKey(section, name);
    }
    // When no older key was found, neither file is touched.
    if (!found)
        return true;
    // When every value was already in the secrets file, it is not rewritten. If its save fails,
    // the function returns before the settings are saved, so the ini keeps its copies.
    if (secrets.isModified() && !saveRestricted(secrets, error))
        return false;
    return settings.save(error);
}

bool ensureLockServerToken(QString *error)
{
    // A token of only spaces counts as unset and is replaced.
    if (!read(Key::LockServerToken).trimmed().isEmpty())
        return true;
    // 256 bits from the system's random source, as hexadecimal digits so the
    // value needs no quoting in the ini file.
    std::array<quint32, 8> words;
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof words);
    // 8 words of 4 bytes give 32 bytes, which toHex() writes as 64 lower-case digits.
    return write(Key::LockServerToken, QString::fromLatin1(bytes.toHex()), error);
}

QString masked(const QString &secret)
{
    if (secret.isEmpty())
        return QString();
    return QString(secret.size(), u'*');
}

}
