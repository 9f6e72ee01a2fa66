#pragma once

#include "core/IniFile.h"

#include <QString>

// The secrets of one installation (database password, card sector key, hotel
// code, lock-server token) in their own file of mode 0600 in the program
// folder, never in Tessaryn.ini. The file is an ini file so that the encoder
// library, which has no Qt, can read the sector key from it too.
namespace Secrets {

enum class Key {
    DatabasePassword,   // [Database] Pass
    SectorKey,          // [Card] KeyStr, 12 hexadecimal digits
    HotelCode,          // [Card] HotelCode, 8 hexadecimal digits
    LockServerToken,    // [LockServer] Token
};

QString filePath();   // program folder + "Tessaryn.secrets"

QString read(Key key);   // with the key's default when absent
bool write(Key key, const QString &value, QString *error = nullptr);
// The secrets file with the key set, not saved: for a caller that saves it
// together with another file (IniFile::prepare with ownerOnly).
IniFile withValue(Key key, const QString &value);

// Built-in defaults: the published Mifare transport key for the sector key;
// empty for the rest.
QString defaultValue(Key key);

// A secrets file that other users may read or write (an older installation,
// a copy from elsewhere) is narrowed to 0600, and the debug log says so.
// True when the mode was changed. The start-up calls it before any secret is
// read. The file is always written 0600 from its creation on.
bool tightenFileMode();

// Moves secrets that an older Tessaryn.ini still holds into the secrets file
// and removes them from the ini file. Returns false (with the reason) when a
// file could not be written; nothing is removed from the ini file unless the
// secrets file holds the values.
bool migrateFromIni(QString *error = nullptr);

// The lock server and this program share the [LockServer] Token. When none
// is set (a first start) a random one is made and saved, before the program
// starts the local lock server. False, with the reason, when it could not be
// saved. The token itself is never logged or shown.
bool ensureLockServerToken(QString *error = nullptr);

// Stars in place of each character: shows that a secret is set, never what it is.
QString masked(const QString &secret);

}
