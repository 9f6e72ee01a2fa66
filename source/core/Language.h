#pragma once

#include <QList>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class IniFile;

// Windows language identifiers (LCIDs) of the languages the program knows,
// with their three-letter abbreviations (the language files' names: CHS.ini
// for 2052, ENU.ini for 1033) and the matching Qt locales.
namespace Lcid {

// The language of a first start and of every language number that names no
// language file.
constexpr int DefaultLanguageID = 2052;

QString abbreviation(int lcid);                      // "CHS" for 2052; empty when unknown
int fromAbbreviation(const QString &abbreviation);   // 0 when unknown
QLocale locale(int lcid);                            // QLocale::c() when unknown
bool isKnown(int lcid);
QList<int> knownLcids();

}

// The language object: every text the program shows is fetched from it by
// number, and every dialog is translated through it (see LanguageForms.h).
//
// Language files are UTF-8 ini files in Language/ of the program folder, one
// per language, named by the abbreviation of the language's LCID. Sections:
//   [LanguageInfo]  ID = the file's LCID
//   [String_Common] the message texts; a message's number is its position in
//                   the section (the keys are 1001 + number by convention;
//                   key 1139 at position 138 is the prefix of the room-state
//                   editor's buttons)
//   [CardEvent] 1001-1016, [ControlEvent] 1001-1021, [Tavik] 1001-1011,
//   [MakeCardEvent] 1001-1017: texts of lock events, network-lock results,
//                   handheld states and encoder results
//   [RoomState] 1001-1007 and the list sections (CardType, Keykind, ...):
//                   values in file order form a list
//   one section per dialog, named by the dialog's object name: Title and,
//                   per widget with a "Tag" property of 1000-9999, the keys
//                   <Tag>C (caption), <Tag>T (column titles), <Tag>S (items).
//
// A language number whose file is missing (0 included) falls back to the
// default language (2052); a language file missing from the program folder
// falls back to the copy built into the program, so texts are never empty.
// The file is parsed once and again only when it changed on disk (edited,
// replaced or deleted), so an edited file takes effect without a restart.
// Likewise every text that a file of the program folder lacks or garbles
// (undecodable bytes, control characters) is taken from the built-in copy of
// its language (or of the default language), and the debug log says once
// per file that it is damaged.
//
// Thread-safe: worker threads may fetch texts.
class TVelLanguage {
public:
    TVelLanguage();
    TVelLanguage(const TVelLanguage &) = delete;
    TVelLanguage &operator=(const TVelLanguage &) = delete;

    int LanguageID() const;
    // Switches the language; writing the current value does nothing.
    void SetLanguageID(int lcid);
    // Looks the language file up again and reloads the message texts (after
    // the language files were installed or edited, or the program folder
    // changed).
    void Reload();

    // The file the texts come from: a file of Language/, or the built-in copy
    // (a ":/" resource path) when the program folder has none.
    QString LanguageFileName() const;
    // True when the texts come from a file in the program folder (the only
    // kind that may be written).
    bool LanguageFileIsWritable() const;
    // False only when not even a built-in copy was found.
    bool LanguageFileExists() const;
    QString LanguageDir() const;   // program folder + "Language/"

    // Message text by number; empty when the number is negative or too large.
    QString GetValue(int index) const;
    int MessageCount() const;

    // Display name of a language, for the language menu; empty when unknown.
    QString GetLanguageExt(int lcid) const;
    // LCIDs (decimal texts) of the language files in Language/ whose
    // [LanguageInfo] ID matches their file name.
    QStringList LanguageList();

    // Text of a lock event code (48-63); 51 gives the logged-on operator's ID.
    QString CardEvtMsg(qint16 EvtId) const;
    // Text of a network-lock operation result; empty for unknown codes.
    QString ControlMsg(qint16 EvtId) const;
    // Text of a handheld device state; also queued as a notice for the operator.
    QString HandsetEvtMsg(qint16 EvtId) const;
    // Text of an encoder result; also shown to the operator before it returns.
    QString MakeCardMsgBox(qint16 EvtId) const;
    // The texts alone, without a notice.
    QString HandsetEvtText(qint16 EvtId) const;
    QString MakeCardText(qint16 EvtId) const;

    // The list sections, as the file holds them now (a missing file leaves
    // the previous contents).
    QStringList List(const QString &section);
    QStringList CardType() { return List(QStringLiteral("CardType")); }
    QStringList Keykind() { return List(QStringLiteral("Keykind")); }
    QStringList Locktype() { return List(QStringLiteral("Locktype")); }
    QStringList DataSaveMode() { return List(QStringLiteral("DataSaveMode")); }
    QStringList RoomState() { return List(QStringLiteral("RoomState")); }
    QStringList RoomType() { return List(QStringLiteral("RoomType")); }
    QStringList SortRoomType() { return List(QStringLiteral("SortRoomType")); }
    QStringList AlarmDetect() { return List(QStringLiteral("AlarmDetect")); }
    QStringList NetworkDevice() { return List(QStringLiteral("NetworkDevice")); }
    QStringList SystemMenu() { return List(QStringLiteral("SystemMenu")); }
    QStringList LeaveRoom() { return List(QStringLiteral("LeaveRoom")); }
    QStringList SwitchRecord() { return List(QStringLiteral("SwitchRecord")); }
    QStringList MoreRoomCardType() { return List(QStringLiteral("MoreRoomCardType")); }
    QStringList CardSearchPrint() { return List(QStringLiteral("CardSearchPrint")); }
    QStringList GuestInRecordPrint() { return List(QStringLiteral("GuestInRecordPrint")); }
    QStringList OpenDoorRecordPrint() { return List(QStringLiteral("OpenDoorRecordPrint")); }
    QStringList HolderTopPrint() { return List(QStringLiteral("HolderTopPrint")); }

    // One value of the current file; found tells whether the key exists.
    QString ReadString(const QString &section, const QString &key, bool *found = nullptr) const;
    // Writes values into the current file in the order given (existing keys
    // are overwritten, others kept). Nothing is written, and false returned,
    // when the texts come from the built-in copy.
    bool WriteStrings(const QString &section, const QList<QPair<QString, QString>> &values, QString *error = nullptr);
    // The same for several sections in one save of the file.
    using SectionValues = QList<QPair<QString, QList<QPair<QString, QString>>>>;
    bool WriteSections(const SectionValues &sections, QString *error = nullptr);
    // The current file with the values written in memory only, for a save
    // together with other files (IniFile::saveTogether); null, with the
    // reason, when the texts come from the built-in copy.
    std::unique_ptr<IniFile> WithSections(const SectionValues &sections, QString *error = nullptr) const;

private:
    // What a file on disk looked like when it was parsed.
    struct FileStamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);

    void resolveLocked() const;
    bool fileChangedLocked() const;
    // The parsed file and its stand-in, current as of this call.
    std::shared_ptr<const IniFile> currentFile(QString *standIn = nullptr) const;
    QString sectionKey(const QString &section, int key) const;

    mutable QMutex FLock;
    int FLanguageID = Lcid::DefaultLanguageID;
    mutable bool FResolved = false;
    mutable QString FLanguageFileName;
    mutable QString FStandInFileName;   // built-in copy for what the file lacks
    mutable std::shared_ptr<const IniFile> FFile;
    mutable FileStamp FStamp;
    // False while the file's time is too close to when it was parsed to tell
    // a later rewrite of the same size apart: then it is parsed again.
    mutable bool FStampTrusted = false;
    mutable QStringList FMessageValueList;
    QMap<QString, QStringList> FLists;
    QStringList FLanguageList;
};

extern TVelLanguage VelLang;

// Fills the placeholders of a language text as the texts are written: %s,
// %d, %u, %S (any value as text), %x (hexadecimal), %f, %%; a width or
// precision between % and the letter is honoured for d and f.
QString VelFormat(const QString &pattern, const QVariantList &args);

// A text of a dialog's or subsystem's own section, by its named key; the
// built-in `fallback` when the language file lacks the key or leaves it empty
// (an older file in the program folder).
QString SectionText(const QString &section, const QString &key, const QString &fallback);

// A named text of the language file (a text that has no message number),
// from its section, with its placeholders filled as VelFormat does.
QString VelText(const char *section, const char *key, const QVariantList &args = {});

// The access code of the hidden template export of every dialog:
// [SystemInfo] TemplateExportCode of Tessaryn.ini, default "trusk".
QString ReadTemplateExportCode();

// Registers the built-in copies of the default files (":/language/CHS.ini",
// ":/defaults/Tessaryn.ini"); safe to call any number of times.
void RegisterLanguageResources();

// Loads Qt's own translation of standard buttons and dialogs for the language
// (the qt6-translations-l10n files); false when there is none. Either way
// every window is sent QEvent::LanguageChange, so open windows re-read their
// texts (see InstallDialogLanguage).
bool LoadQtTranslations(int lcid);
