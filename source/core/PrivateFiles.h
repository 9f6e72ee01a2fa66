#pragma once

#include <QFileDevice>
#include <QString>

// The database and every copy of it hold guests, card numbers and the
// operators' password hashes: like the secrets file, only the account the
// program runs under may read them. Their folder is made 0700 and their
// files 0600 from creation on (SQLite gives its -wal and -shm files the
// mode of the database file), and what an older installation left wider is
// narrowed at start, with a line in the debug log.
namespace PrivateFiles {

// The bits of a mode that let other accounts in.
constexpr QFileDevice::Permissions GroupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                    | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The mode as ls shows it in octal ("0644").
QString octalMode(QFileDevice::Permissions permissions);

// Makes the folder (and its missing parents); a folder made here is 0700.
// A folder that exists is left as it is.
bool makeFolder(const QString &folder, QString *error = nullptr);

// Makes an empty file of mode 0600 where none is, for a writer (SQLite,
// pg_dump, VACUUM INTO) that takes an existing empty file as its own and
// keeps its mode. False when the file exists already or cannot be made.
bool createEmpty(const QString &path, QString *error = nullptr);

// Takes group's and others' bits off a file (to 0600) or folder (to 0700);
// the debug log names what was narrowed and from which mode. True when the
// mode was changed.
bool narrow(const QString &path);

// At start: the database file with its -wal, -shm and -journal files; the
// program's own database folder and everything in it (backups, replaced
// files); the copies made before an upgrade. A folder named in the settings
// outside the program folder's DB folder is not changed, as other things
// may live there. Returns how many were narrowed.
int narrowDatabaseFiles(const QString &databaseFile);

}
