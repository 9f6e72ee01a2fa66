/*
 * Finds a pg_dump that can copy the connected PostgreSQL server and runs it to write a plain SQL
 * file. ChoosePgDump reads the server's major version, walks PgDumpCandidates in order, asks each
 * program for its own major version and takes the first one that is not older. When none fits, the
 * problem text lists each program tried with its version, so the user sees what to install.
 * RunPgDump then runs the chosen program with the connection settings as arguments and reports its
 * error output on failure.
 */
#include "core/PgDump.h"

#include "core/DbConnection.h"
#include "core/Language.h"

#include <QCollator>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A null error pointer means the caller does not want the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Looks up a message of the "Database" section of the language texts, filling in args.
QString text(const char *key, const QVariantList &args = {}) { return VelText("Database", key, args); }

// The server's major version (15 for 15.5); 0 when it cannot be read.
int serverMajorVersion(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SHOW server_version_num")) || !query.next())
        return 0;
    const int number = query.value(0).toInt();
    // server_version_num 150005 gives 15.
    return number >= 100000 ? number / 10000 : number / 100;
}

}

QStringList PgDumpCandidates()
{
    const QString name = QStringLiteral("pg_dump");
    const QString fromEnvironment = qEnvironmentVariable("HOTELLOCK_PG_BIN");
    if (!fromEnvironment.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(name, {fromEnvironment});
        // When the variable is set, only that folder is searched; nothing found there means no
        // candidates at all, not a fall back to the other places.
        return found.isEmpty() ? QStringList() : QStringList{found};
    }
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        candidates << onPath;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation sorts version folders newest first, so "16" comes before "9", where plain
    // text order would put "9" first.
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString found =
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version)});
        // The PATH's program can also sit in one of these folders; it is listed only once.
        if (!found.isEmpty() && !candidates.contains(found))
            candidates << found;
    }
    return candidates;
}

int PgDumpMajorVersion(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    // A program that does not start or stays running for 30 seconds is killed and counts as
    // version 0.
    if (!process.waitForStarted() || !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return 0;
    }
    // "pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)"
    static const QRegularExpression version(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)"));
    const QRegularExpressionMatch match = version.match(QString::fromLocal8Bit(process.readAllStandardOutput()));
    // For "15.5" this captures 15.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

PgDumpChoice ChoosePgDump(QSqlDatabase db)
{
    const int needed = serverMajorVersion(db);
    QStringList found;
    for (const QString &program : PgDumpCandidates()) {
        const int major = PgDumpMajorVersion(program);
        // When the server version could not be read (0), any program that reports a version is
        // accepted.
        if (major > 0 && major >= needed)
            return {program, QString()};
        found << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(program),
                                               major > 0 ? QString::number(major) : QStringLiteral("?"));
    }
    const QString version = needed > 0 ? QString::number(needed) : QStringLiteral("?");
    if (found.isEmpty())
        return {QString(), text("PgDumpMissing", {version, version, version})};
    return {QString(), text("PgDumpTooOld", {found.join(QStringLiteral(", ")), version, version, version})};
}

bool RunPgDump(const DbSettings &settings, const QString &program, const QString &target, QString *error)
{
    QStringList arguments;
    if (!settings.pgHost().isEmpty())
        arguments << QStringLiteral("--host=") + settings.pgHost();
    if (settings.pgPort() > 0)
        arguments << QStringLiteral("--port=%1").arg(settings.pgPort());
    if (!settings.userName.isEmpty())
        arguments << QStringLiteral("--username=") + settings.userName;
    arguments << QStringLiteral("--no-password") << QStringLiteral("--format=plain")
              << QStringLiteral("--file=") + target << QStringLiteral("--dbname=") + settings.databaseName;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), settings.password);
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Runs without a shell, with up to an hour for the dump; --no-password stops pg_dump from
    // prompting, so the password reaches it only through PGPASSWORD, and PGCONNECT_TIMEOUT limits
    // the connection attempt to 10 seconds.
    const bool finished = process.waitForStarted() && process.waitForFinished(60 * 60 * 1000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // A dump that did not finish is killed before its error output is read.
    if (!finished)
        process.kill();
    const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // pg_dump's own error output is preferred; when it wrote none, the process's error text
    // explains the failure.
    setError(error, text("PgDumpFailed", {output.isEmpty() ? process.errorString() : output}));
    return false;
}
