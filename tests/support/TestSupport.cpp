/*
 * Provides shared test helpers. TempProgramFolder points TESSARYN_HOME at a fresh temporary folder
 * and puts the earlier value back when it goes. Other helpers read file bytes, fingerprint a
 * folder's entries to detect changes, and describe the PostgreSQL test server from environment
 * variables.
 */
#include "support/TestSupport.h"

#include "core/PasswordHash.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

TempProgramFolder::TempProgramFolder()
{
    // Whether the variable existed is kept apart from its value, so an unset variable is unset
    // again rather than left empty.
    FHadHome = qEnvironmentVariableIsSet("TESSARYN_HOME");
    FOldHome = qgetenv("TESSARYN_HOME");
    qputenv("TESSARYN_HOME", FDir.path().toUtf8());
    // Lowers the cost of each later hash in the process; the destructor does not restore it.
    PasswordHash::setHashCost(TPasswordHashCost::lowest());
}

TempProgramFolder::~TempProgramFolder()
{
    if (FHadHome)
        qputenv("TESSARYN_HOME", FOldHome);
    else
        qunsetenv("TESSARYN_HOME");
}

void TempProgramFolder::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString full = file(relative);
    // Parent folders are made first, so a nested name such as "Encoder/cards/x.mfd" can be
    // written.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    // Writes nothing when the file cannot be opened.
    if (out.open(QIODevice::WriteOnly))
        out.write(content);
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> FolderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    // Only one level is read: subfolders are marked but not entered, so changes inside them do not
    // show.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            contents[entry.fileName()] = "folder";
            continue;
        }
        QFile file(entry.filePath());
        // The raw 32-byte SHA-256 digest is used, not its hex text.
        contents[entry.fileName()] = file.open(QIODevice::ReadOnly)
                                         ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                         : QByteArray("unreadable");
    }
    return contents;
}

// Only a nonempty port counts; host and user fall back to defaults.
bool PgTestServer::available() { return !qEnvironmentVariable("HOTELLOCK_PG_PORT").isEmpty(); }

PgTestServer PgTestServer::fromEnvironment()
{
    PgTestServer server;
    server.host = qEnvironmentVariable("HOTELLOCK_PG_HOST", QStringLiteral("127.0.0.1"));
    // A non-numeric port becomes 0.
    server.port = qEnvironmentVariable("HOTELLOCK_PG_PORT").toInt();
    server.user = qEnvironmentVariable("HOTELLOCK_PG_USER", QStringLiteral("hotel"));
    server.password = qEnvironmentVariable("HOTELLOCK_PG_PASSWORD");
    server.bin = qEnvironmentVariable("HOTELLOCK_PG_BIN");
    return server;
}

QString PgTestServer::uniqueDatabaseName(const QString &prefix)
{
    // Id128 gives 32 hex digits without braces; 12 are kept, so prefix "stays" gives "stays_"
    // followed by 12 hex digits.
    return prefix + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}
