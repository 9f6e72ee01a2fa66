#pragma once

#include <QString>

// The one folder that holds everything the program keeps beside itself:
// $TESSARYN_HOME when set, else the executable's folder when writable, else
// the per-user data folder. Every path taken from a setting is resolved here.
namespace ProgramFolder {

// The program folder, absolute, with a trailing '/'.
QString path();

// The folder of the running executable (what ships with the program).
QString executableFolder();

// Full path of Tessaryn.ini.
QString iniPath();

// Resolves a path from a setting: '\' and '/' both separate, a leading ".\"
// is dropped, the folder names "DB" and "Db" are one folder "DB", a relative
// path is taken against the program folder. A relative path that climbs out
// of the program folder is refused (empty result), and so is a path holding
// a control character (a NUL would cut the name short at the file system).
// An absolute path stays.
QString resolve(const QString &settingPath);

// True when the text holds a control character (NUL included).
bool hasControlCharacter(const QString &text);

// The text with each control character written as \xNN, for messages.
QString visible(const QString &text);

// A path relative to the program folder, as a setting would name it.
QString file(const QString &relative);

}
