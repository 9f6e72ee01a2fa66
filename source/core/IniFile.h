#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

class QSaveFile;

// A Windows-style ini file: section and key names match without regard to
// case, the first match wins, comments and order are kept, values are taken
// verbatim (commas included). The file is read when the object is made;
// writes change the text in memory and reach the disk on save(), atomically.
//
// Files are UTF-8. A file that is not valid UTF-8 was written in the Windows
// code page of an older installation and is read as GB18030 (which covers
// GBK and plain ASCII); the first save writes it as UTF-8 and keeps the
// original beside it as "<name>.bak".
class IniFile {
public:
    // No settings or language file comes near this size; a larger one is
    // damaged or not an ini file at all. It is not read (reading it would
    // hold the program back for seconds at every look-up) and not
    // overwritten, so whoever made it can still look at it.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static bool isTooLarge(const QString &path);

    explicit IniFile(const QString &path);

    const QString &path() const { return FPath; }
    bool existsOnDisk() const { return FExisted; }
    // True when the file on disk was not UTF-8 (read as GB18030).
    bool isLegacyEncoded() const { return FLegacyEncoding; }
    // True when the file on disk is over kMaxBytes: it reads as empty and
    // save() refuses to replace it.
    bool wasTooLarge() const { return FTooLarge; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    // The same, held to [min, max]: a value outside is taken as the nearer end.
    int readInteger(const QString &section, const QString &key, int def, int min, int max) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    // Times are written as "HH:mm:ss"; older files may hold other forms.
    QTime readTime(const QString &section, const QString &key, const QTime &def) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    QList<QPair<QString, QString>> sectionValues(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeTime(const QString &section, const QString &key, const QTime &value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    bool isModified() const { return FModified; }
    // Writes the whole file through a temporary file renamed over the target.
    bool save(QString *error = nullptr);
    // The same for a file only its owner may read (secrets, the files of the
    // database folder): a new file is made with mode 0600 before anything is
    // written into it, in a folder made 0700 when it has to be made.
    bool saveOwnerOnly(QString *error = nullptr);

    // A save in two steps, for files that change together: prepare() writes
    // the whole text to a temporary file beside the target (ownerOnly as
    // saveOwnerOnly), commitPrepared() renames it over the target, and
    // discardPrepared() drops it, leaving the target as it was. Nothing of
    // the new text is in force before the commit.
    bool prepare(bool ownerOnly, QString *error = nullptr);
    bool commitPrepared(QString *error = nullptr);
    void discardPrepared();

    // Several files that are in force only together, saved as one: every
    // file is prepared first (when one cannot be, none changes), then they
    // are committed in the given order, and when a commit fails the files
    // committed before it get their earlier text back. inForce, when given,
    // is what the new texts are saved for (moving the program to the
    // database they name): it runs once they are all on disk, and when it
    // fails (error from it) every file gets its earlier text back too. False
    // unless every file holds its new text; keptNew then lists the files that
    // hold their new text all the same, because their earlier text could not
    // be put back.
    struct SaveItem {
        IniFile *file;
        bool ownerOnly = false;
    };
    static bool saveTogether(const QList<SaveItem> &files, QString *error = nullptr,
                             QList<const IniFile *> *keptNew = nullptr,
                             const std::function<bool(QString *error)> &inForce = {});

    // Integer parsing as the Windows ini readers do it: decimal, $hex, 0x hex,
    // a leading minus sign; anything else yields std::nullopt.
    static std::optional<int> parseInteger(const QString &text);

private:
    struct Line {
        QString text;      // raw line as it stands in the file
        QString section;   // for a section header: its name
        QString key;       // for a key line: its name
        QString value;     // for a key line: the value as read
        enum Kind { Other, Section, Key } kind = Other;
    };
    static Line parseLine(const QString &text);
    bool write(QString *error);
    QByteArray encoded() const;
    bool refusedAsTooLarge(QString *error) const;
    bool makeOwnerOnly(QString *error) const;
    bool keepLegacyOriginal(QString *error) const;
    // Renames the written temporary over the target; the object then holds
    // what the file holds.
    bool commit(QSaveFile &file, QString *error);
    int findSection(const QString &section) const;
    int sectionEnd(int headerIndex) const;
    int findKey(const QString &section, const QString &key) const;

    QString FPath;
    QList<Line> FLines;
    bool FHasBom = false;
    bool FExisted = false;
    bool FModified = false;
    bool FLegacyEncoding = false;
    bool FTooLarge = false;
    QString FNewline = QStringLiteral("\n");
    std::shared_ptr<QSaveFile> FPrepared;
};
