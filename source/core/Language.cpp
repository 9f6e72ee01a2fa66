/*
 * Serves the program's interface texts from one language file, chosen by Windows language number
 * through a fixed table of LCIDs, abbreviations and Qt locales. resolveLocked picks the file from
 * the program folder's Language directory or from the built-in resources, then parses it. It keeps
 * the parse in a shared pointer and parses the file again when a stat stamp shows it changed.
 * Texts a folder file lacks or garbles come from a built-in copy, and the debug log is told once
 * per file. The text readers take FLock and call resolveLocked first, so the first read resolves
 * lazily. The file also maps device event codes to section keys, writes values back into the
 * folder file, fills printf-like placeholders and installs Qt's own translations.
 */
#include "core/Language.h"

#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QSet>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <sys/stat.h>

// The built-in copies of the default language files live in the core
// library's resources, which a static library must register explicitly.
void RegisterLanguageResources()
{
    // The lambda runs once even with concurrent callers, because C++ initialises function statics
    // thread-safely, so the resource is registered a single time however often this is called.
    static const bool done = [] {
        Q_INIT_RESOURCE(LanguageResources);
        return true;
    }();
    (void)done;
}

// The single program-wide instance; SectionText and VelText read through it.
TVelLanguage VelLang;

namespace Lcid {

namespace {
// One row of the table: the Windows number, the Qt language and territory used to build a QLocale,
// and the three-letter name that is also a language file's base name.
struct Entry {
    int lcid;
    QLocale::Language language;
    QLocale::Territory territory;
    const char *abbreviation;   // LOCALE_SABBREVLANGNAME of Windows
};

// The languages shipped (2052, 1033) and the common ones a hotel may add.
// clang-format off
const Entry kTable[] = {
    {2052, QLocale::Chinese, QLocale::China, "CHS"},
    {1033, QLocale::English, QLocale::UnitedStates, "ENU"},
    {2057, QLocale::English, QLocale::UnitedKingdom, "ENG"},
    {1028, QLocale::Chinese, QLocale::Taiwan, "CHT"},
    {3076, QLocale::Chinese, QLocale::HongKong, "ZHH"},
    {4100, QLocale::Chinese, QLocale::Singapore, "ZHI"},
    {1041, QLocale::Japanese, QLocale::Japan, "JPN"},
    {1042, QLocale::Korean, QLocale::SouthKorea, "KOR"},
    {1031, QLocale::German, QLocale::Germany, "DEU"},
    {1036, QLocale::French, QLocale::France, "FRA"},
    {3082, QLocale::Spanish, QLocale::Spain, "ESN"},
    {1040, QLocale::Italian, QLocale::Italy, "ITA"},
    {1049, QLocale::Russian, QLocale::Russia, "RUS"},
    {1046, QLocale::Portuguese, QLocale::Brazil, "PTB"},
    {2070, QLocale::Portuguese, QLocale::Portugal, "PTG"},
    {1043, QLocale::Dutch, QLocale::Netherlands, "NLD"},
    {1045, QLocale::Polish, QLocale::Poland, "PLK"},
    {1029, QLocale::Czech, QLocale::Czechia, "CSY"},
    {1032, QLocale::Greek, QLocale::Greece, "ELL"},
    {1055, QLocale::Turkish, QLocale::Turkey, "TRK"},
    {1025, QLocale::Arabic, QLocale::SaudiArabia, "ARA"},
    {1037, QLocale::Hebrew, QLocale::Israel, "HEB"},
    {1054, QLocale::Thai, QLocale::Thailand, "THA"},
    {1066, QLocale::Vietnamese, QLocale::Vietnam, "VIT"},
    {1057, QLocale::Indonesian, QLocale::Indonesia, "IND"},
    {1086, QLocale::Malay, QLocale::Malaysia, "MSL"},
};
// clang-format on

const Entry *find(int lcid)
{
    // Linear search; nullptr means the number is not in the table.
    for (const Entry &entry : kTable)
        if (entry.lcid == lcid)
            return &entry;
    return nullptr;
}
}

QString abbreviation(int lcid)
{
    const Entry *entry = find(lcid);
    // Unknown numbers give an empty string, which callers use to skip a candidate or reject a
    // file.
    return entry ? QLatin1String(entry->abbreviation) : QString();
}

int fromAbbreviation(const QString &abbreviation)
{
    // Case-insensitive, so "chs" and "CHS" both give 2052.
    for (const Entry &entry : kTable)
        if (abbreviation.compare(QLatin1String(entry.abbreviation), Qt::CaseInsensitive) == 0)
            return entry.lcid;
    return 0;
}

QLocale locale(int lcid)
{
    const Entry *entry = find(lcid);
    // Unknown numbers give the C locale, not the system's.
    return entry ? QLocale(entry->language, entry->territory) : QLocale::c();
}

bool isKnown(int lcid) { return find(lcid) != nullptr; }

QList<int> knownLcids()
{
    QList<int> ids;
    // Table order, 2052 first.
    for (const Entry &entry : kTable)
        ids.append(entry.lcid);
    return ids;
}

}

namespace {
const QString kStringCommon = QStringLiteral("String_Common");

QString builtInFile(const QString &abbreviation)
{
    // Resource path of the copy compiled into the program: "ENU" gives ":/language/ENU.ini".
    return QStringLiteral(":/language/") + abbreviation + QStringLiteral(".ini");
}

// Where the texts of a language come from: the program folder's file, else
// the built-in copy, else the default language likewise.
QString resolveLanguageFile(const QString &dir, int lcid)
{
    // The resources must be registered before QFileInfo::exists can see ":/" paths.
    RegisterLanguageResources();
    QStringList candidates;
    // Candidates in order: the folder file of lcid, its built-in copy, then the same two for the
    // default. For lcid 0 the abbreviation is empty, so only the default's two remain.
    for (int id : {lcid, Lcid::DefaultLanguageID}) {
        const QString abbreviation = Lcid::abbreviation(id);
        if (abbreviation.isEmpty())
            continue;
        candidates << dir + abbreviation + QStringLiteral(".ini") << builtInFile(abbreviation);
    }
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    // Nothing exists, so the requested folder path is returned anyway. Its stamp is the empty one,
    // and a file created there later compares unequal and triggers a new resolve.
    return dir + Lcid::abbreviation(lcid) + QStringLiteral(".ini");
}

QStringList sectionValueList(const IniFile &ini, const QString &section)
{
    QStringList values;
    // Keys are ignored, so a message's number is its position in file order.
    for (const auto &pair : ini.sectionValues(section))
        values.append(pair.second);
    return values;
}

// A value that cannot be what a translator wrote: undecodable bytes or
// control characters (a damaged or binary file).
bool isGarbled(const QString &value)
{
    // Tab is the only control character allowed; U+FFFD marks bytes that failed to decode, and
    // 0x7F is DEL.
    return std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == QChar::ReplacementCharacter || (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
    });
}

// The built-in copy that stands in for what a file lacks: the file's own
// language when the program carries it, else the default language. Empty
// when the texts come from a built-in copy already.
QString builtInStandIn(const QString &languageFile)
{
    if (languageFile.startsWith(u':'))
        return QString();
    // The choice is made by the file's base name, upper-cased: Language/enu.ini looks for
    // ":/language/ENU.ini".
    const QString own = builtInFile(QFileInfo(languageFile).completeBaseName().toUpper());
    if (QFileInfo::exists(own))
        return own;
    const QString fallback = builtInFile(Lcid::abbreviation(Lcid::DefaultLanguageID));
    return QFileInfo::exists(fallback) ? fallback : QString();
}

// The built-in files never change while the program runs: parsed once.
std::shared_ptr<const IniFile> builtInFileParsed(const QString &path)
{
    // A static cache shared by all instances and threads, with no eviction. The mutex guards the
    // hash because operator[] inserts.
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const IniFile>> parsed;
    QMutexLocker locker(&lock);
    // A new path inserts an empty pointer, filled here on first use; later calls return the same
    // parsed object.
    std::shared_ptr<const IniFile> &entry = parsed[path];
    if (!entry)
        entry = std::make_shared<const IniFile>(path);
    return entry;
}

// The reference stays valid because the cache holds the shared pointer for the rest of the run.
const IniFile &builtInIni(const QString &path) { return *builtInFileParsed(path); }

// Qt resource paths start with ':'.
bool isBuiltIn(const QString &path) { return path.startsWith(u':'); }

// A file's times are kept in ticks of the system clock, and an editor may
// rewrite a file with the same size within one tick of an earlier write; a
// file changed this close to when it was read is read again next time.
constexpr std::chrono::seconds kTimeTrustedAfter{2};

// The message texts by position; a position the file lacks or garbles takes
// the stand-in's text.
QStringList mergedMessages(const IniFile &file, const QString &standIn)
{
    // The file's own values set the order and the count of the positions.
    QStringList values = sectionValueList(file, kStringCommon);
    if (standIn.isEmpty())
        return values;
    const QStringList fallback = sectionValueList(builtInIni(standIn), kStringCommon);
    for (qsizetype i = 0; i < fallback.size(); ++i) {
        if (i >= values.size())
            values.append(fallback.at(i));
        else if (isGarbled(values.at(i)))
            values[i] = fallback.at(i);
    }
    return values;
}

// How many texts of the stand-in the file lacks or garbles.
int damagedTexts(const IniFile &file, const QString &standIn)
{
    const IniFile &fallback = builtInIni(standIn);
    int damaged = 0;
    for (const QString &section : fallback.sections())
        for (const auto &pair : fallback.sectionValues(section))
            if (!file.valueExists(section, pair.first) || isGarbled(file.readString(section, pair.first)))
                ++damaged;
    return damaged;
}

// Tells the debug log, once per file and run, that a file is damaged; counts
// the damaged texts only while it has not been told.
void reportDamage(const QString &languageFile, const std::function<int()> &countDamaged)
{
    // The lock also serialises the count, so it runs only for a file not yet reported.
    static QMutex lock;
    static QSet<QString> reported;
    QMutexLocker locker(&lock);
    if (reported.contains(languageFile))
        return;
    const int damaged = countDamaged();
    // A clean file is not recorded, so it is checked again on each later resolve.
    if (damaged == 0)
        return;
    reported.insert(languageFile);
    DebugLog.SaveError(
        QStringLiteral("The language file %1 lacks or garbles %2 texts; the texts built into the program "
                       "stand in for them.")
            .arg(QDir::toNativeSeparators(languageFile))
            .arg(damaged));
}
}

TVelLanguage::TVelLanguage() = default;

// Built on each call, so a changed program folder takes effect on the next resolve.
QString TVelLanguage::LanguageDir() const { return ProgramFolder::path() + QStringLiteral("Language/"); }

TVelLanguage::FileStamp TVelLanguage::stampOf(const QString &path)
{
    // stat() rather than QFileInfo: the times to the nanosecond and the
    // inode, which tells a file replaced by another of the same size.
    struct stat info {};
    // A missing or unreadable path gives the default stamp, with exists false.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Seconds and nanoseconds in one count: 5 s and 7 ns give 5000000007.
    auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // Device and inode are compared too, so a file swapped in by rename differs even when its size
    // and times match.
    return {true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

bool TVelLanguage::fileChangedLocked() const
{
    // Resources cannot change while the program runs.
    if (isBuiltIn(FLanguageFileName))
        return false;
    // An untrusted stamp forces a parse on every call until one happens far enough from the last
    // change.
    return !FStampTrusted || stampOf(FLanguageFileName) != FStamp;
}

void TVelLanguage::resolveLocked() const
{
    // Fast path: already resolved and the file looks unchanged.
    if (FResolved && !fileChangedLocked())
        return;
    // The file can move between the folder and the built-in copy; once a folder file is deleted,
    // the next resolve falls to the resource.
    FLanguageFileName = resolveLanguageFile(LanguageDir(), FLanguageID);
    FStandInFileName = builtInStandIn(FLanguageFileName);
    if (isBuiltIn(FLanguageFileName)) {
        // FFile shares the cached parse rather than parsing again.
        FStamp = {};
        FFile = builtInFileParsed(FLanguageFileName);
    } else {
        // The stamp is taken before the file is read, so a write during the
        // read shows as a change next time.
        FStamp = stampOf(FLanguageFileName);
        // Example: a file changed at t and read at t+1 s is 1 s off, under 2 s, so the stamp is
        // untrusted and the next call parses again. Read at t+3 s, it is trusted. The max of mtime
        // and ctime also catches metadata-only changes. A missing file leaves nothing to re-check.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto changed = std::chrono::nanoseconds(std::max(FStamp.mtimeNs, FStamp.ctimeNs));
        FStampTrusted = !FStamp.exists || std::chrono::abs(now - changed) >= kTimeTrustedAfter;
        // A fresh object on each parse, so readers holding the previous shared pointer keep it
        // alive.
        FFile = std::make_shared<const IniFile>(FLanguageFileName);
    }
    FMessageValueList = mergedMessages(*FFile, FStandInFileName);
    // Damage is reported only for files on disk; a built-in file's stamp has exists false.
    if (!FStandInFileName.isEmpty() && FStamp.exists) {
        // The lambda captures these locals by reference; reportDamage calls it before returning,
        // so they outlive every use.
        const std::shared_ptr<const IniFile> file = FFile;
        const QString standIn = FStandInFileName;
        reportDamage(FLanguageFileName, [&] { return damagedTexts(*file, standIn); });
    }
    FResolved = true;
}

std::shared_ptr<const IniFile> TVelLanguage::currentFile(QString *standIn) const
{
    // The shared pointer lets callers read after the lock is released, even if another thread
    // replaces FFile meanwhile.
    QMutexLocker locker(&FLock);
    resolveLocked();
    if (standIn)
        *standIn = FStandInFileName;
    return FFile;
}

int TVelLanguage::LanguageID() const
{
    QMutexLocker locker(&FLock);
    // No resolve here: this returns the number as set, even when another language's file supplies
    // the texts.
    return FLanguageID;
}

void TVelLanguage::SetLanguageID(int lcid)
{
    QMutexLocker locker(&FLock);
    // The FResolved check makes the first call resolve, even for the default number.
    if (lcid == FLanguageID && FResolved)
        return;
    FLanguageID = lcid;
    FResolved = false;
    // Resolved before the lock is released, so the switch is complete when this returns.
    resolveLocked();
}

void TVelLanguage::Reload()
{
    QMutexLocker locker(&FLock);
    // Clearing FResolved skips the stamp check, so new files are found even when the current one
    // is unchanged.
    FResolved = false;
    resolveLocked();
}

QString TVelLanguage::LanguageFileName() const
{
    QMutexLocker locker(&FLock);
    resolveLocked();
    return FLanguageFileName;
}

bool TVelLanguage::LanguageFileIsWritable() const
{
    const QString file = LanguageFileName();
    // A ":/" path is not writable, and neither is a returned folder path that does not exist.
    return !file.startsWith(u':') && QFileInfo::exists(file);
}

// A ":/" path counts as existing, because QFileInfo sees registered resources.
bool TVelLanguage::LanguageFileExists() const { return QFileInfo::exists(LanguageFileName()); }

QString TVelLanguage::GetValue(int index) const
{
    QMutexLocker locker(&FLock);
    resolveLocked();
    if (index < 0 || index >= FMessageValueList.size())
        return QString();
    return FMessageValueList.at(index);
}

int TVelLanguage::MessageCount() const
{
    QMutexLocker locker(&FLock);
    resolveLocked();
    return FMessageValueList.size();
}

QString TVelLanguage::GetLanguageExt(int lcid) const
{
    if (!Lcid::isKnown(lcid))
        return QString();
    const QLocale locale = Lcid::locale(lcid);
    return QStringLiteral("%1 (%2)").arg(locale.nativeLanguageName(), locale.nativeTerritoryName());
}

QStringList TVelLanguage::LanguageList()
{
    QStringList ids;
    const QDir dir(LanguageDir());
    // Sorted by name, so the list follows file-name order.
    const QStringList files = dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QString &fileName : files) {
        // Each file is parsed here on its own, apart from the cached current file.
        const int id =
            IniFile(dir.filePath(fileName)).readInteger(QStringLiteral("LanguageInfo"), QStringLiteral("ID"), 0);
        const QString abbreviation = Lcid::abbreviation(id);
        // Both must hold: a known ID, and a base name that matches it ignoring case. A DEU.ini
        // whose ID is 1033 is skipped.
        if (!abbreviation.isEmpty()
            && QFileInfo(fileName).completeBaseName().compare(abbreviation, Qt::CaseInsensitive) == 0)
            ids.append(QString::number(id));
    }
    // The lock is taken only to store the result; the directory scan runs unlocked.
    QMutexLocker locker(&FLock);
    FLanguageList = ids;
    return FLanguageList;
}

QString TVelLanguage::ReadString(const QString &section, const QString &key, bool *found) const
{
    QString standIn;
    const std::shared_ptr<const IniFile> ini = currentFile(&standIn);
    const QString value = ini->readString(section, key);
    // A garbled value counts as absent, the same as a missing key.
    bool present = ini->valueExists(section, key) && !isGarbled(value);
    if (!present) {
        if (!standIn.isEmpty() && builtInIni(standIn).valueExists(section, key)) {
            if (found)
                *found = true;
            return builtInIni(standIn).readString(section, key);
        }
    }
    if (found)
        *found = present;
    return present ? value : QString();
}

QString TVelLanguage::sectionKey(const QString &section, int key) const
{
    return ReadString(section, QString::number(key));
}

QString TVelLanguage::CardEvtMsg(qint16 EvtId) const
{
    // Code 51 is answered from LockSystemInfo, not from the language file.
    if (EvtId == 51)
        return LockSystemInfo.MakeUser;
    // 48 gives key 1001 and 63 gives 1016.
    if (EvtId >= 48 && EvtId <= 63)
        return sectionKey(QStringLiteral("CardEvent"), 1001 + EvtId - 48);
    return QString();
}

QString TVelLanguage::ControlMsg(qint16 EvtId) const
{
    // Sparse codes mapped to the consecutive keys 1001-1021; the map is built once, on the first
    // call.
    static const QMap<int, int> keys = {
        {0, 1001},  {1, 1002},  {2, 1003},  {3, 1004},  {4, 1005},  {5, 1006},  {6, 1007},
        {9, 1008},  {15, 1009}, {20, 1010}, {21, 1011}, {22, 1012}, {35, 1013}, {36, 1014},
        {37, 1015}, {38, 1016}, {40, 1017}, {41, 1018}, {60, 1019}, {61, 1020}, {62, 1021},
    };
    const auto it = keys.constFind(EvtId);
    return it == keys.constEnd() ? QString() : sectionKey(QStringLiteral("ControlEvent"), it.value());
}

QString TVelLanguage::HandsetEvtText(qint16 EvtId) const
{
    // Codes -1 to 8 give keys 1001 to 1010; any other code gives 1011.
    const int key = (EvtId >= -1 && EvtId <= 8) ? 1002 + EvtId : 1011;
    return sectionKey(QStringLiteral("Tavik"), key);
}

QString TVelLanguage::HandsetEvtMsg(qint16 EvtId) const
{
    const QString text = HandsetEvtText(EvtId);
    // The notice carries the same text that is returned.
    Notices::post(text, NoticeInformation);
    return text;
}

QString TVelLanguage::MakeCardText(qint16 EvtId) const
{
    // 1 gives 1001; -1 to -15 give 1002 to 1016 (1001 - (-1) = 1002); anything else, 0 included,
    // gives 1017.
    int key = 1017;
    if (EvtId == 1)
        key = 1001;
    else if (EvtId >= -15 && EvtId <= -1)
        key = 1001 - EvtId;
    return sectionKey(QStringLiteral("MakeCardEvent"), key);
}

QString TVelLanguage::MakeCardMsgBox(qint16 EvtId) const
{
    const QString text = MakeCardText(EvtId);
    Notices::send(text, NoticeInformation);
    return text;
}

QStringList TVelLanguage::List(const QString &section)
{
    QString standIn;
    // currentFile resolves under FLock and releases it; the lock is taken again here only for
    // FLists.
    const std::shared_ptr<const IniFile> file = currentFile(&standIn);
    const IniFile &ini = *file;
    QMutexLocker locker(&FLock);
    // The first request for a section creates an empty list.
    QStringList &list = FLists[section];
    // With a missing file, the list stored by an earlier call is returned unchanged.
    if (!QFileInfo::exists(ini.path()))
        return list;
    list = sectionValueList(ini, section);
    // A list's entries map to rows by position: a damaged file's section is
    // taken whole from the built-in copy when it is missing, entry by entry
    // where an entry is garbled.
    if (!standIn.isEmpty()) {
        const QStringList fallback = sectionValueList(builtInIni(standIn), section);
        if (!ini.sectionExists(section))
            list = fallback;
        for (qsizetype i = 0; i < list.size() && i < fallback.size(); ++i)
            if (isGarbled(list.at(i)))
                list[i] = fallback.at(i);
    }
    return list;
}

bool TVelLanguage::WriteStrings(const QString &section, const QList<QPair<QString, QString>> &values, QString *error)
{
    return WriteSections({{section, values}}, error);
}

std::unique_ptr<IniFile> TVelLanguage::WithSections(const SectionValues &sections, QString *error) const
{
    if (!LanguageFileIsWritable()) {
        if (error)
            *error = QStringLiteral("no language file in %1").arg(QDir::toNativeSeparators(LanguageDir()));
        return nullptr;
    }
    // A fresh parse from disk, not the cached FFile. After a save the file's stamp differs, so the
    // next read parses it again.
    auto ini = std::make_unique<IniFile>(LanguageFileName());
    // Values are applied in order, so a repeated section and key ends with the last value.
    for (const auto &[section, values] : sections)
        for (const auto &pair : values)
            ini->writeString(section, pair.first, pair.second);
    return ini;
}

bool TVelLanguage::WriteSections(const SectionValues &sections, QString *error)
{
    const std::unique_ptr<IniFile> ini = WithSections(sections, error);
    // save runs only when WithSections returned a file.
    return ini && ini->save(error);
}

QString VelFormat(const QString &pattern, const QVariantList &args)
{
    QString result;
    result.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A lone '%' at the end of the pattern is copied as it is.
        if (c != u'%' || i + 1 >= pattern.size()) {
            result.append(c);
            continue;
        }
        if (pattern.at(i + 1) == u'%') {
            result.append(u'%');
            ++i;
            continue;
        }
        // %[-][width][.precision]letter
        qsizetype j = i + 1;
        // '-' selects left alignment, applied after the text is formed.
        const bool leftAlign = pattern.at(j) == u'-';
        if (leftAlign)
            ++j;
        int width = 0, precision = -1;
        while (j < pattern.size() && pattern.at(j).isDigit())
            width = width * 10 + pattern.at(j++).digitValue();
        if (j < pattern.size() && pattern.at(j) == u'.') {
            precision = 0;
            ++j;
            while (j < pattern.size() && pattern.at(j).isDigit())
                precision = precision * 10 + pattern.at(j++).digitValue();
        }
        // When the pattern ends inside a specifier, the rest from '%' on is copied as it is.
        if (j >= pattern.size()) {
            result.append(pattern.mid(i));
            break;
        }
        // Letters are case-insensitive: %S and %D act as %s and %d.
        const QChar letter = pattern.at(j).toLower();
        // Any other letter leaves the specifier unchanged and uses no argument: "%5q" stays "%5q".
        if (!QStringLiteral("sdufx").contains(letter)) {
            result.append(pattern.mid(i, j - i + 1));
            i = j;
            continue;
        }
        // A missing argument becomes an empty QVariant: "0" for d, u and x, "0.00" for f, and
        // empty for s.
        const QVariant arg = next < args.size() ? args.at(next) : QVariant();
        ++next;
        QString text;
        // u is formatted like d, so a negative value keeps its sign. x gives upper-case hex: 255
        // gives "FF".
        if (letter == u'd' || letter == u'u')
            text = QString::number(arg.toLongLong());
        else if (letter == u'x')
            text = QString::number(arg.toLongLong(), 16).toUpper();
        else if (letter == u'f')
            text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
        else
            text = arg.toString();
        // The width pads any letter with spaces and never truncates: 42 with "%-5d" gives "42   ",
        // and with "%5d" gives "   42".
        if (text.size() < width)
            text = leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        result.append(text);
        // Resumes after the letter; the loop's ++i steps past it.
        i = j;
    }
    return result;
}

QString SectionText(const QString &section, const QString &key, const QString &fallback)
{
    bool found = false;
    const QString value = VelLang.ReadString(section, key, &found);
    // An empty value counts as missing, so a key left empty shows the fallback.
    return found && !value.isEmpty() ? value : fallback;
}

QString VelText(const char *section, const char *key, const QVariantList &args)
{
    const QString text = VelLang.ReadString(QLatin1String(section), QLatin1String(key));
    // Without arguments the text is returned raw, so "%%" in it stays doubled.
    return args.isEmpty() ? text : VelFormat(text, args);
}

QString ReadTemplateExportCode()
{
    // Read from the program's ini on each call; the default applies when the key is missing.
    return IniFile(ProgramFolder::iniPath())
        .readString(QStringLiteral("SystemInfo"), QStringLiteral("TemplateExportCode"), QStringLiteral("trusk"));
}

bool LoadQtTranslations(int lcid)
{
    // Tracks only the translator this function installed, so the next call can replace it.
    static QTranslator *installed = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object nothing changes and false is returned.
    if (!app)
        return false;
    // Names of months and days (the calendar of a date field) and the
    // formats of new windows follow the language, not the computer's.
    if (Lcid::isKnown(lcid))
        QLocale::setDefault(Lcid::locale(lcid));
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Parented to the application; if loading fails it is deleted at once.
    auto *translator = new QTranslator(app);
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Searches Qt's translations folder for a qtbase file whose name is derived from the locale's
    // languages.
    const bool loaded = translator->load(Lcid::locale(lcid), QStringLiteral("qtbase"), QStringLiteral("_"), path);
    if (loaded) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
    // Qt tells the windows of a change only when a translation with texts
    // comes or goes (English has none): they are told here every time, so
    // every open window re-reads its texts.
    QEvent change(QEvent::LanguageChange);
    // Sent synchronously to the application object before this returns.
    QCoreApplication::sendEvent(app, &change);
    return loaded;
}
