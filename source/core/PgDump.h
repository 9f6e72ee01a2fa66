#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct DbSettings;

// The pg_dump that can copy the server db is connected to: its major version
// must not be older than the server's. problem tells the user which version is
// needed and what was found when none fits.
struct PgDumpChoice {
    QString program;
    QString problem;
};
PgDumpChoice ChoosePgDump(QSqlDatabase db);

// The pg_dump programs to try, in order: the one in $HOTELLOCK_PG_BIN when
// that is set (then no other), else the PATH's, then those of
// /usr/lib/postgresql/*/bin, newest first.
QStringList PgDumpCandidates();

// The major version a pg_dump reports (--version); 0 when unknown.
int PgDumpMajorVersion(const QString &program);

// Writes the server database as plain SQL into target with program, run
// without a shell, the password in its environment (PGPASSWORD).
bool RunPgDump(const DbSettings &settings, const QString &program, const QString &target, QString *error);
