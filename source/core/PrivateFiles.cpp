/*
 * Keeps the database files and folders readable only by the account the program runs under.
 * makeFolder and createEmpty give new folders and files owner-only modes from the moment they are
 * made. narrow strips group and other bits from what already exists and writes each change to
 * DebugLog. narrowDatabaseFiles runs narrow over the database file and its SQLite companions, the
 * program folder's DB folder with its direct files, and the Backup_Ver copies, and adds up how
 * many changed; octalMode only formats modes for those log lines.
 */
#include "core/PrivateFiles.h"

#include "core/DebugLog.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PrivateFiles {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Only the owner's execute bit lets a folder be entered, so the folder mode is the file mode plus
// ExeOwner.
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ProgramFolder::path() already ends in '/', so the plain concatenation yields the DB folder
// inside it.
QString ownDatabaseFolder() { return QDir::cleanPath(ProgramFolder::path() + QStringLiteral("DB")); }

}

QString octalMode(QFileDevice::Permissions permissions)
{
    // Each set flag adds its octal weight to its digit; ReadOwner|WriteOwner|ReadGroup|ReadOther
    // gives owner 6, group 4 and other 4, so "0644".
    const auto bit = [&](QFileDevice::Permission p, int value) { return permissions.testFlag(p) ? value : 0; };
    const int owner = bit(QFileDevice::ReadOwner, 4) | bit(QFileDevice::WriteOwner, 2) | bit(QFileDevice::ExeOwner, 1);
    const int group = bit(QFileDevice::ReadGroup, 4) | bit(QFileDevice::WriteGroup, 2) | bit(QFileDevice::ExeGroup, 1);
    const int other = bit(QFileDevice::ReadOther, 4) | bit(QFileDevice::WriteOther, 2) | bit(QFileDevice::ExeOther, 1);
    return QStringLiteral("0%1%2%3").arg(owner).arg(group).arg(other);
}

bool makeFolder(const QString &folder, QString *error)
{
    const QFileInfo info(folder);
    // An existing folder returns true without its mode being touched, even when it is wider than
    // 0700.
    if (info.isDir())
        return true;
    // mkpath also makes missing parents, but only the last folder gets the owner-only mode below.
    if (!QDir().mkpath(folder)) {
        setError(error, QDir::toNativeSeparators(folder));
        return false;
    }
    // Still empty: nothing was readable before the mode is set.
    if (!QFile::setPermissions(folder, kOwnerFolder)) {
        setError(error, QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

bool createEmpty(const QString &path, QString *error)
{
    QFile file(path);
    // NewOnly makes the open fail when the file already exists, so an existing file keeps its
    // contents and mode; the permissions argument applies to the file made here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile)) {
        setError(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

bool narrow(const QString &path)
{
    const QFileInfo info(path);
    // A missing path or a symbolic link is left alone and counts as not narrowed.
    if (!info.exists() || info.isSymLink())
        return false;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (!(permissions & GroupAndOthers))
        return false;
    const QString was = octalMode(permissions);
    const QString shown = QDir::toNativeSeparators(path);
    const bool folder = info.isDir();
    // Only the owner bits already set are kept: a 0644 file becomes 0600 and a 0755 folder 0700,
    // but a 0444 file becomes 0400, not 0600.
    const QFileDevice::Permissions owner = permissions & (folder ? kOwnerFolder : kOwnerFile);
    if (!QFile::setPermissions(path, owner)) {
        DebugLog.SaveError(QStringLiteral("%1 can be read by other users (mode %2) and its mode could not be changed.")
                               .arg(shown, was));
        return false;
    }
    DebugLog.SaveError(QStringLiteral("%1 could be read by other users (mode %2); it was set to %3.")
                           .arg(shown, was, octalMode(owner)));
    return true;
}

int narrowDatabaseFiles(const QString &databaseFile)
{
    int narrowed = 0;
    // A suffix that names no file returns false from narrow and adds nothing; each true adds 1.
    if (!databaseFile.isEmpty())
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            narrowed += narrow(databaseFile + QLatin1String(suffix));
    const QString own = ownDatabaseFolder();
    if (QFileInfo(own).isDir()) {
        narrowed += narrow(own);
        const QDir folder(own);
        // Only the folder's direct entries, hidden and system ones included, are narrowed;
        // subfolders are not entered.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            narrowed += narrow(folder.filePath(name));
    }
    // The copies made before an upgrade lie in the program folder.
    const QDir program(ProgramFolder::path());
    // Backup_Ver* is matched by name among the files of the program folder only.
    for (const QString &name : program.entryList({QStringLiteral("Backup_Ver*")}, QDir::Files))
        narrowed += narrow(program.filePath(name));
    return narrowed;
}

}
