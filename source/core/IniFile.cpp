/*
 * Keeps an ini file as a list of lines, each holding its raw text and the section, key or value
 * parsed from it. Reads search that list, and writes replace or insert lines while every other
 * line goes back as read. The constructor reads and decodes the file once. Lookups use
 * findSection, sectionEnd and findKey, each a linear scan. Saving re-encodes each line with the
 * file's own newline and byte-order mark through QSaveFile. prepare and commitPrepared split this
 * in two so that saveTogether can prepare every file before committing any.
 */
#include "core/IniFile.h"

#include "core/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {
QString unquote(const QString &value)
{
    // Strips one pair of matching quotes, single or double: 'a b' gives a b, while a lone quote or
    // mismatched ends are kept as they are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}
}

bool IniFile::isTooLarge(const QString &path)
{
    const QFileInfo info(path);
    // A missing path or a folder is never too large.
    return info.isFile() && info.size() > kMaxBytes;
}

IniFile::IniFile(const QString &path) : FPath(path)
{
    QFile file(path);
    // A file that cannot be opened leaves the object empty with FExisted false, like a new file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    FExisted = true;
    // FLines stays empty here, and FTooLarge later stops every save.
    if (file.size() > kMaxBytes) {
        FTooLarge = true;
        return;
    }
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        FHasBom = true;
        data.remove(0, 3);
    }
    // One CRLF anywhere makes the whole file be written back with CRLF; otherwise LF.
    if (data.contains("\r\n"))
        FNewline = QStringLiteral("\r\n");
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(data);
    // The text is decoded again only when UTF-8 reports an error; if the GB18030 codec is
    // unavailable, the UTF-8 result is kept and FLegacyEncoding stays false, so no backup is made.
    if (utf8.hasError()) {
        // Written by an older installation in the Windows code page.
        QStringDecoder legacy("GB18030");
        if (legacy.isValid()) {
            text = legacy.decode(data);
            FLegacyEncoding = true;
        }
    }
    QStringList lines = text.split(u'\n');
    // Splitting "a\nb\n" gives "a", "b" and ""; the empty piece after the final newline is
    // dropped, so saving adds no blank line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    FLines.reserve(lines.size());
    for (QString &line : lines) {
        // Lines are split on LF only, so the CR of each CRLF pair is removed here.
        if (line.endsWith(u'\r'))
            line.chop(1);
        FLines.append(parseLine(line));
    }
}

IniFile::Line IniFile::parseLine(const QString &text)
{
    // text keeps the raw line, so any line never rewritten is saved exactly as read.
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    // Blank lines and ';' comments stay Other.
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return line;
    if (trimmed.startsWith(u'[')) {
        // A '[' with no ']' after it stays Other, and "[]" gives a section with an empty name.
        const int close = trimmed.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.section = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const int eq = trimmed.indexOf(u'=');
    // A line without '=', or with '=' first (an empty key), stays Other: kept as text but never
    // read.
    if (eq <= 0)
        return line;
    line.kind = Line::Key;
    line.key = trimmed.left(eq).trimmed();
    // Key and value are trimmed before unquoting, so a = "x" gives key a and value x.
    line.value = unquote(trimmed.mid(eq + 1).trimmed());
    return line;
}

int IniFile::findSection(const QString &section) const
{
    // Returns the first header of that name, so reads and writeString never reach a later
    // duplicate section.
    for (int i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == Line::Section && FLines[i].section.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int headerIndex) const
{
    // One past the section's last line: the next header, or the end of the list.
    int i = headerIndex + 1;
    while (i < FLines.size() && FLines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return -1;
    const int end = sectionEnd(header);
    // Only the first section of that name is searched.
    for (int i = header + 1; i < end; ++i)
        if (FLines[i].kind == Line::Key && FLines[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int i = findKey(section, key);
    return i < 0 ? def : FLines[i].value;
}

std::optional<int> IniFile::parseInteger(const QString &input)
{
    // The sign comes before the base prefix: "-$10" gives -16 and "+0x1f" gives 31, while "$-1"
    // fails the digit check.
    QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text.remove(0, 1);
    } else if (text.startsWith(u'+')) {
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Every remaining character must be a digit of the base, so spaces, inner signs or "0x0x1"
    // fail.
    for (QChar c : text)
        if (!(c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c))))
            return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // Hexadecimal values fill the 32 bits (colours such as $FF00001B).
    if (base == 16) {
        // Values up to 0xFFFFFFFF have their bits reinterpreted: "$FFFFFFFF" gives -1 and
        // "$80000000" gives the lowest int. A ninth significant digit fails.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
        const int bits = static_cast<int>(static_cast<quint32>(value));
        return negative ? -bits : bits;
    }
    const qlonglong signedValue = negative ? -value : value;
    // Decimal must fit an int: "2147483648" fails, "-2147483648" is accepted.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(signedValue);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    // A value that is present but not an integer, such as "yes", also yields def.
    return parseInteger(FLines[i].value).value_or(def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def, int min, int max) const
{
    // def is clamped too, and min must not exceed max (std::clamp requires it).
    return std::clamp(readInteger(section, key, def), min, max);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero integer is true; text such as "true" is not an integer, so it yields def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QTime IniFile::readTime(const QString &section, const QString &key, const QTime &def) const
{
    const QString text = readString(section, key).trimmed();
    if (text.isEmpty())
        return def;
    // Tried in order and the first valid parse wins; the 12-hour forms with AM/PM come last.
    static const char *const formats[] = {"HH:mm:ss",   "H:mm:ss",    "H:m:s",      "HH:mm",     "H:mm",
                                          "h:mm:ss AP", "h:mm:ss ap", "AP h:mm:ss", "ap h:mm:ss"};
    for (const char *format : formats) {
        const QTime time = QTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return def;
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString &section, const QString &key) const { return findKey(section, key) >= 0; }

QStringList IniFile::sections() const
{
    QStringList names;
    // Every header in file order, duplicates included.
    for (const Line &line : FLines)
        if (line.kind == Line::Section)
            names.append(line.section);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    // Keys of the first section of that name only, duplicate keys included.
    for (const auto &pair : sectionValues(section))
        names.append(pair.first);
    return names;
}

QList<QPair<QString, QString>> IniFile::sectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    const int header = findSection(section);
    if (header < 0)
        return values;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (FLines[i].kind == Line::Key)
            values.append({FLines[i].key, FLines[i].value});
    return values;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Line line;
    line.kind = Line::Key;
    line.key = key;
    line.value = value;
    // The line is rebuilt as key=value, so a replaced line loses its spacing and quotes. FModified
    // is set even when the value is unchanged.
    line.text = key + u'=' + value;
    FModified = true;

    const int existing = findKey(section, key);
    if (existing >= 0) {
        line.key = FLines[existing].key;   // keep the file's spelling of the name
        line.text = line.key + u'=' + value;
        FLines[existing] = line;
        return;
    }
    int header = findSection(section);
    // A missing section goes at the end, after one blank line unless the list is empty or already
    // ends blank.
    if (header < 0) {
        if (!FLines.isEmpty() && !FLines.back().text.trimmed().isEmpty())
            FLines.append(parseLine(QString()));
        Line head;
        head.kind = Line::Section;
        head.section = section;
        head.text = u'[' + section + u']';
        FLines.append(head);
        FLines.append(line);
        return;
    }
    // After the section's last non-blank line, so blank separators stay below.
    int insertAt = sectionEnd(header);
    // Walks back over blank lines but not past the header: with "[a]", "x=1", "" and "[b]", the
    // new key lands after x=1.
    while (insertAt - 1 > header && FLines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    FLines.insert(insertAt, line);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeTime(const QString &section, const QString &key, const QTime &value)
{
    writeString(section, key, value.toString(QStringLiteral("HH:mm:ss")));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Repeats because findKey returns only the first match, so every duplicate of the key in the
    // first such section is removed.
    for (int i = findKey(section, key); i >= 0; i = findKey(section, key)) {
        FLines.removeAt(i);
        FModified = true;
    }
}

void IniFile::eraseSection(const QString &section)
{
    // Removes every section of that name, from its header up to the next header, comments inside
    // included.
    for (int header = findSection(section); header >= 0; header = findSection(section)) {
        FLines.remove(header, sectionEnd(header) - header);
        FModified = true;
    }
}

bool IniFile::save(QString *error)
{
    // QSaveFile writes its temporary beside the target, so the parent folder is made first.
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    return write(error);
}

bool IniFile::saveOwnerOnly(QString *error) { return makeOwnerOnly(error) && write(error); }

bool IniFile::makeOwnerOnly(QString *error) const
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A folder at the path is reported instead of having its permissions changed.
    if (QFileInfo(FPath).isDir()) {
        if (error)
            *error = QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(FPath));
        return false;
    }
    // A folder made for the file is as private as the file.
    if (!PrivateFiles::makeFolder(QFileInfo(FPath).absolutePath(), error))
        return false;
    // The replacement written below takes the mode of the file it replaces,
    // so the file is made (or narrowed) first, while it holds nothing new.
    QFile target(FPath);
    if (!target.exists()) {
        // Another writer may make it in between: then it is narrowed below.
        if (!PrivateFiles::createEmpty(FPath, error) && !target.exists())
            return false;
    }
    // Any bit beyond owner and user read and write, such as group, other or execute, narrows the
    // file to owner read and write.
    if (target.exists() && (target.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))) {
        if (!target.setPermissions(ownerOnly)) {
            if (error)
                *error = target.errorString();
            return false;
        }
    }
    return true;
}

QByteArray IniFile::encoded() const
{
    QByteArray data;
    if (FHasBom)
        data.append("\xEF\xBB\xBF");
    // Every line, the last included, is followed by FNewline, and all text goes out as UTF-8
    // whatever it was read as.
    for (const Line &line : FLines) {
        data.append(line.text.toUtf8());
        data.append(FNewline.toUtf8());
    }
    return data;
}

// A file read as too large is left as it is, whichever way it is saved.
bool IniFile::refusedAsTooLarge(QString *error) const
{
    if (!FTooLarge)
        return false;
    if (error)
        *error = QStringLiteral("%1 is larger than %2 bytes; it is left as it is.")
                     .arg(QDir::toNativeSeparators(FPath))
                     .arg(kMaxBytes);
    return true;
}

bool IniFile::prepare(bool ownerOnly, QString *error)
{
    // An earlier preparation is dropped first, so each object holds at most one temporary.
    discardPrepared();
    if (refusedAsTooLarge(error))
        return false;
    if (ownerOnly) {
        if (!makeOwnerOnly(error))
            return false;
    } else {
        QDir().mkpath(QFileInfo(FPath).absolutePath());
    }
    // The backup is taken before the temporary is opened, so the original copy exists even if the
    // commit never happens.
    if (FLegacyEncoding && QFileInfo::exists(FPath) && !keepLegacyOriginal(error))
        return false;
    auto file = std::make_shared<QSaveFile>(FPath);
    // Only ever the temporary and a rename: never the target written in place.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    const QByteArray data = encoded();
    // After a short write the temporary is cancelled and FPrepared stays empty, so commitPrepared
    // reports that nothing is prepared.
    if (file->write(data) != data.size() || !file->flush()) {
        if (error)
            *error = file->errorString();
        file->cancelWriting();
        return false;
    }
    FPrepared = std::move(file);
    return true;
}

bool IniFile::commitPrepared(QString *error)
{
    if (!FPrepared) {
        if (error)
            *error = QStringLiteral("%1: nothing prepared").arg(QDir::toNativeSeparators(FPath));
        return false;
    }
    // Moved out first, so FPrepared is empty whether or not the commit succeeds, and a second
    // commitPrepared fails.
    const std::shared_ptr<QSaveFile> file = std::move(FPrepared);
    return commit(*file, error);
}

bool IniFile::commit(QSaveFile &file, QString *error)
{
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Set only after a successful rename: the object now matches the disk, and a later save writes
    // UTF-8 without another backup.
    FModified = false;
    FExisted = true;
    FLegacyEncoding = false;
    return true;
}

void IniFile::discardPrepared()
{
    if (FPrepared)
        FPrepared->cancelWriting();
    FPrepared.reset();
}

bool IniFile::saveTogether(const QList<SaveItem> &files, QString *error, QList<const IniFile *> *keptNew,
                           const std::function<bool(QString *)> &inForce)
{
    // Dropping a temporary that was never prepared or already committed does nothing, so this runs
    // over the whole list.
    const auto discardAll = [&files] {
        for (const SaveItem &item : files)
            item.file->discardPrepared();
    };
    // The earlier texts, to put back should a later commit or inForce fail.
    struct Earlier {
        bool existed = false;
        QByteArray text;
    };
    QList<Earlier> earlier;
    for (const SaveItem &item : files) {
        QFile target(item.file->path());
        Earlier before;
        before.existed = target.exists();
        if (before.existed) {
            // An existing file that cannot be read stops everything before any commit, since its
            // text could not be put back.
            if (!target.open(QIODevice::ReadOnly)) {
                if (error)
                    *error =
                        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target.fileName()), target.errorString());
                discardAll();
                return false;
            }
            before.text = target.readAll();
        }
        earlier.append(before);
        // A failed prepare discards every temporary made so far, before any target has changed.
        if (!item.file->prepare(item.ownerOnly, error)) {
            discardAll();
            return false;
        }
    }
    // The first `committed` files get their earlier texts back.
    const auto putBack = [&](qsizetype committed) {
        // Restores in reverse commit order and deletes files that did not exist before; each one
        // that cannot be restored is listed in keptNew.
        for (qsizetype j = committed - 1; j >= 0; --j) {
            const QString path = files[j].file->path();
            bool back = false;
            if (earlier[j].existed) {
                QSaveFile file(path);
                file.setDirectWriteFallback(false);
                // The earlier text also goes back through a temporary and a rename, never written
                // in place.
                back = file.open(QIODevice::WriteOnly) && file.write(earlier[j].text) == earlier[j].text.size()
                       && file.commit();
            } else {
                back = QFile::remove(path);
            }
            if (!back && keptNew)
                keptNew->append(files[j].file);
        }
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i].file->commitPrepared(error))
            continue;
        // discardAll drops the temporaries of the uncommitted files, and putBack(i) restores files
        // 0 to i-1; a failure at the third file restores the first two.
        discardAll();
        putBack(i);
        return false;
    }
    // inForce runs only after every commit; its failure restores all files and leaves its own
    // error in *error.
    if (inForce && !inForce(error)) {
        putBack(files.size());
        return false;
    }
    return true;
}

// The original of a file read in the legacy code page, before it is first
// written as UTF-8; an earlier copy is never overwritten.
bool IniFile::keepLegacyOriginal(QString *error) const
{
    // Tries name.bak, then name.bak1 up to name.bak99, taking the first free name.
    for (int n = 0; n < 100; ++n) {
        const QString copy = FPath + (n == 0 ? QStringLiteral(".bak") : QStringLiteral(".bak%1").arg(n));
        if (QFileInfo::exists(copy))
            continue;
        QFile original(FPath);
        // Any copy failure, not only a taken name, ends the search with an error.
        if (original.copy(copy))
            return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(copy), original.errorString());
        return false;
    }
    if (error)
        *error = QStringLiteral("%1: no free name for a copy").arg(QDir::toNativeSeparators(FPath));
    return false;
}

bool IniFile::write(QString *error)
{
    // The same refusal and backup as prepare, but the text is written and committed in one step.
    if (refusedAsTooLarge(error))
        return false;
    if (FLegacyEncoding && QFileInfo::exists(FPath) && !keepLegacyOriginal(error))
        return false;
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = encoded();
    file.write(data);
    return commit(file, error);
}
