#pragma once

// The program folder as the tools beside the program find it: the folder
// named by $TESSARYN_HOME, else the tool's own folder when it may write
// there, else the tool's data folder of the user. The program itself follows
// the same rule, so a tool started from the program folder works on the
// program's files. The tools keep this to themselves: they are the hands at
// the simulated equipment and take nothing of the program's libraries.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace ToolFolder {

// With a trailing slash.
inline QString programFolder()
{
    const auto withSlash = [](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        return clean.endsWith(u'/') ? clean : clean + u'/';
    };
    const QString home = qEnvironmentVariable("TESSARYN_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSlash(QFileInfo(home).absoluteFilePath());
    }
    const QString own = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QFileInfo ownInfo(own);
    if (ownInfo.isDir() && ownInfo.isWritable())
        return withSlash(own);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return withSlash(data);
}

// A file of the program folder, by its path there ("Handheld/programmer.img").
inline QString programFile(const QString &relative) { return programFolder() + relative; }

}
