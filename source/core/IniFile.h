#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <QList>
#include <QPair>

#include <optional>

// A Windows-style ini file: section and key names match without regard to
// case, the first match wins, comments and order are kept, values are taken
// verbatim (commas included). The file is read when the object is made;
// writes change the text in memory and reach the disk on save(), atomically.
class IniFile {
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return FPath; }
    bool existsOnDisk() const { return FExisted; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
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
    int findSection(const QString &section) const;
    int sectionEnd(int headerIndex) const;
    int findKey(const QString &section, const QString &key) const;

    QString FPath;
    QList<Line> FLines;
    bool FHasBom = false;
    bool FExisted = false;
    bool FModified = false;
    QString FNewline = QStringLiteral("\n");
};
