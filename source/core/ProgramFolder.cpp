/*
 * Decides the one program folder and turns paths from settings into absolute paths. path() takes
 * TESSARYN_HOME first, then the executable's folder if it is a writable folder, then the per-user
 * data location, makes the chosen folder where needed and ends the result in '/'. path() is worked
 * out again on each call, and resolve() checks every relative path against it after cleaning, so a
 * path that climbs out is refused.
 */
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace ProgramFolder {

namespace {
QString withSlash(QString path)
{
    // cleanPath drops a trailing slash, so it is added back afterwards; a root "/" keeps its
    // single slash.
    path = QDir::cleanPath(path);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool isWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
}

QString executableFolder()
{
    // Without an application object there is no application folder, so the working folder is used
    // instead.
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QDir::currentPath());
}

QString path()
{
    const QString home = qEnvironmentVariable("TESSARYN_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSlash(QFileInfo(home).absoluteFilePath());
    }
    const QString exe = executableFolder();
    if (isWritableFolder(exe))
        return exe;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return withSlash(data);
}

QString iniPath() { return path() + QStringLiteral("Tessaryn.ini"); }

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString visible(const QString &text)
{
    QString shown;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

QString resolve(const QString &settingPath)
{
    QString text = settingPath.trimmed();
    if (text.isEmpty() || hasControlCharacter(text))
        return QString();
    text.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);

    // Only leading "./" segments are dropped; any "../" stays for cleanPath and the check below.
    while (text.startsWith(QLatin1String("./")))
        text = text.mid(2);
    QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
        parts.first() = QStringLiteral("DB");

    const QString base = path();
    const QString full = QDir::cleanPath(base + parts.join(u'/'));
    // cleanPath folds "../", so "../x" against "/opt/app/" gives "/opt/x", which does not start
    // with the base and is refused; the slash is added so that the program folder itself, returned
    // by cleanPath without one, still passes.
    if (!withSlash(full).startsWith(base))
        return QString();
    return full;
}

QString file(const QString &relative) { return resolve(relative); }

}
