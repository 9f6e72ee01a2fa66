/*
 * Reads the lock server's token from an ini-style secrets file. It strips a leading UTF-8 byte
 * order mark, looks for the first [LockServer] section and returns the unquoted value of the first
 * Token key in it.
 */
#include "SecretsFile.h"

#include <QFile>
#include <QStringList>

namespace SecretsFile {

namespace {
QString unquote(const QString &value)
{
    // Strips one matching pair of outer quotes, double or single: "'abc'" gives abc, while a lone
    // quote or a mismatched pair such as "a' is returned unchanged.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}
}

std::optional<QString> readLockServerToken(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Once inside the section, any later header ends the search; an earlier section with
            // another name only leaves inSection false, so a [LockServer] after it still counts.
            if (inSection)
                break;   // only the first [LockServer] section counts
            const qsizetype close = line.indexOf(u']');
            inSection =
                close > 0
                && line.mid(1, close - 1).trimmed().compare(QLatin1String("LockServer"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines that start with '=' or have no '='; lines starting with ';' are
        // comments; the key is compared without regard to case or surrounding spaces.
        if (inSection && eq > 0 && !line.startsWith(u';')
            && line.left(eq).trimmed().compare(QLatin1String("Token"), Qt::CaseInsensitive) == 0)
            return unquote(line.mid(eq + 1).trimmed());
    }
    return QString();
}

}
