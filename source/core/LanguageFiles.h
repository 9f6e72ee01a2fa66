#pragma once

#include <QString>

// The files that ship with the program and are installed into the program
// folder on first use: the default language files (Language/CHS.ini,
// Language/ENU.ini) and a default Tessaryn.ini whose language is Chinese.
// An existing file is never overwritten, so edits made by the operators (room
// state names, templates) stay.
namespace LanguageFiles {

// Installs what is missing; the start-up calls it before the settings are
// read. Returns false with the reason when a file could not be written.
bool InstallDefaultFiles(QString *error = nullptr);

bool InstallDefaultLanguageFiles(QString *error = nullptr);
bool InstallDefaultSettingsFile(QString *error = nullptr);

// The language files built into the program (abbreviations: CHS, ENU).
QStringList builtInLanguages();

}
