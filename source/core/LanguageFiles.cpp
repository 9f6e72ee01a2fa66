/*
 * Copies the program's built-in language files and default settings file into the program folder
 * wherever they are missing, leaving any existing file untouched. builtInLanguages lists the *.ini
 * resources under :/language. InstallDefaultLanguageFiles copies each one into Language/ and
 * reloads the texts if any file was written. InstallDefaultFiles runs the settings install and
 * then the languages install.
 */
#include "core/LanguageFiles.h"

#include "core/Language.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace LanguageFiles {

namespace {
// Copies a built-in file to target unless target exists. Written through a
// temporary file so that an interrupted first start leaves no half file.
bool installIfMissing(const QString &resource, const QString &target, QString *error, bool *installed)
{
    // An existing target counts as success and leaves *installed unchanged.
    if (QFileInfo::exists(target))
        return true;
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(resource, source.errorString());
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    // QSaveFile replaces the target only on commit, so a failed open, write or commit leaves no
    // target at all.
    if (!file.open(QIODevice::WriteOnly) || file.write(source.readAll()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), file.errorString());
        return false;
    }
    *installed = true;
    return true;
}
}

QStringList builtInLanguages()
{
    RegisterLanguageResources();
    QStringList names;
    // completeBaseName turns "ENU.ini" into "ENU".
    for (const QString &file : QDir(QStringLiteral(":/language")).entryList({QStringLiteral("*.ini")}, QDir::Files))
        names.append(QFileInfo(file).completeBaseName());
    return names;
}

bool InstallDefaultLanguageFiles(QString *error)
{
    const QString dir = ProgramFolder::path() + QStringLiteral("Language/");
    bool installed = false;
    bool ok = true;
    // The call comes before "&& ok", so every language is still tried after a failure; error keeps
    // the last reason.
    for (const QString &name : builtInLanguages())
        ok = installIfMissing(QStringLiteral(":/language/%1.ini").arg(name), dir + name + QStringLiteral(".ini"), error,
                              &installed)
             && ok;
    // Texts taken from the built-in copy until now come from the files from here on.
    if (installed)
        VelLang.Reload();
    return ok;
}

bool InstallDefaultSettingsFile(QString *error)
{
    RegisterLanguageResources();
    bool installed = false;
    return installIfMissing(QStringLiteral(":/defaults/Tessaryn.ini"), ProgramFolder::iniPath(), error, &installed);
}

bool InstallDefaultFiles(QString *error)
{
    const bool settings = InstallDefaultSettingsFile(error);
    // Both calls run before their results are combined, so a settings failure does not skip the
    // languages.
    const bool languages = InstallDefaultLanguageFiles(error);
    return settings && languages;
}

}
