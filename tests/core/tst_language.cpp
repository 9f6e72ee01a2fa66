/*
 * Checks TVelLanguage, which picks a language file by LCID from the Language folder or falls back
 * to the built-in resource copies, and serves texts by message position, by section and key, and
 * as ordered lists. The tests cover the fallback choice, the built-in copy filling what a file
 * lacks, and edits on disk being seen without Reload. They also cover the maps from event codes to
 * keys, where notices go, the LCID table, agreement between the shipped files, placeholder
 * formatting, Qt translations, and damaged or GB18030 files. Most tests write files into a fresh
 * TempProgramFolder before creating a TVelLanguage.
 */
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/NoticeSink.h"
#include "support/NoticeStandIn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace {
// A language file whose every message-map value names its own section and
// key, so a test sees exactly which key a code was mapped to.
QByteArray keyNamingLanguageFile(int lcid)
{
    // String_Common gets keys 1001 to 1005. Each map section gets keys from 1001 up to its last
    // key, each valued with its own section name and key, so CardEvent holds "CardEvent 1001"
    // through "CardEvent 1016", 16 keys.
    QByteArray text = "[LanguageInfo]\nID=" + QByteArray::number(lcid) + "\n[String_Common]\n";
    for (int n = 0; n < 5; ++n)
        text += QByteArray::number(1001 + n) + "=message " + QByteArray::number(n) + "\n";
    const struct {
        const char *section;
        int last;
    } maps[] = {{"CardEvent", 1016}, {"ControlEvent", 1021}, {"Tavik", 1011}, {"MakeCardEvent", 1017}};
    for (const auto &map : maps) {
        text += QByteArray("[") + map.section + "]\n";
        for (int key = 1001; key <= map.last; ++key)
            text += QByteArray::number(key) + "=" + map.section + " " + QByteArray::number(key) + "\n";
    }
    // The CardType keys x and a are not in sorted order, so a list read back as Guest, Master
    // shows that file order is kept.
    text += "[CardType]\nx=Guest\na=Master\n";
    return text;
}

// How a test changes a language file on disk.
enum class Edit { InPlace, InPlaceWhenOld, Replaced, Deleted };
}

// Registers Edit so QTest can hold it in a data column.
Q_DECLARE_METATYPE(Edit)

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void fallsBackToDefaultTexts_data();
    void fallsBackToDefaultTexts();
    void installedLanguageIsUsed();
    void getValueOutOfRangeIsEmpty();
    void sameLanguageDoesNotReload();
    void editedFileTakesEffectWithoutReload_data();
    void editedFileTakesEffectWithoutReload();
    void messageMaps_data();
    void messageMaps();
    void cardEventOfOperatorIsLoggedOnOperator();
    void encoderAndHandheldMessagesReachTheOperator();
    void listsKeepFileOrder();
    void languageListNeedsMatchingId();
    void lcidTable();
    void shippedFilesAgree();
    void fixedTextsReadAlike_data();
    void fixedTextsReadAlike();
    void installsDefaultsOnlyWhenMissing();
    void formatsPlaceholders_data();
    void formatsPlaceholders();
    void templateExportCodeIsASetting();
    void loadsQtsOwnTranslation();
    void damagedFileFallsBackToBuiltInTexts_data();
    void damagedFileFallsBackToBuiltInTexts();
    void legacyCodePageFileIsRead();
};

void TestLanguage::fallsBackToDefaultTexts_data()
{
    // installed copies the default files into the folder first; expectedFile is relative to the
    // folder, or a resource path that begins with a colon.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("language 0, installed") << true << 0 << "Language/CHS.ini";
    // An unknown number such as 9999, and 1041 without a file, both fall back to CHS.
    QTest::newRow("unknown number, installed") << true << 9999 << "Language/CHS.ini";
    QTest::newRow("known language without a file") << true << 1041 << "Language/CHS.ini";
    QTest::newRow("language 0, nothing installed") << false << 0 << ":/language/CHS.ini";
    QTest::newRow("Chinese, nothing installed") << false << 2052 << ":/language/CHS.ini";
    QTest::newRow("English, nothing installed") << false << 1033 << ":/language/ENU.ini";
}

void TestLanguage::fallsBackToDefaultTexts()
{
    QFETCH(bool, installed);
    QFETCH(int, lcid);
    QFETCH(QString, expectedFile);
    TempProgramFolder folder;
    if (installed)
        QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());

    TVelLanguage language;
    language.SetLanguageID(lcid);
    const QString file = language.LanguageFileName();
    // A resource path is compared whole and a disk path relative to the folder, so both kinds fit
    // one column.
    QCOMPARE(file.startsWith(u':') ? file : QDir(folder.path()).relativeFilePath(file), expectedFile);
    // Only a file on disk counts as writable; the resource copy does not.
    QCOMPARE(language.LanguageFileIsWritable(), installed);
    // Whichever file is chosen, the texts are filled: more than 190 messages, a make-card text for
    // -1, and the 14 card types that shippedFilesAgree requires.
    QVERIFY(language.MessageCount() > 190);
    QVERIFY(!language.GetValue(5).isEmpty());
    QVERIFY(!language.MakeCardText(-1).isEmpty());
    QCOMPARE(language.CardType().size(), 14);
}

void TestLanguage::installedLanguageIsUsed()
{
    TempProgramFolder folder;
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    // The written ENU.ini replaces the installed one; GetValue(1) is position 1, key 1002.
    folder.writeFile("Language/ENU.ini", "[LanguageInfo]\nID=1033\n[String_Common]\n1001=Caption\n1002=Edited add\n");
    TVelLanguage language;
    language.SetLanguageID(1033);
    QCOMPARE(language.GetValue(1), QStringLiteral("Edited add"));
    // Switching language rereads: GetValue(0) now comes from the installed CHS file.
    language.SetLanguageID(2052);
    QCOMPARE(language.GetValue(0), QStringLiteral("提示"));
}

void TestLanguage::getValueOutOfRangeIsEmpty()
{
    TempProgramFolder folder;
    // The keys a and b are not numbers, yet GetValue(1) gives "one", because messages are taken by
    // their position in the section.
    folder.writeFile("Language/CHS.ini", "[String_Common]\na=zero\nb=one\n");
    TVelLanguage language;
    // The numbers the file lacks come from the built-in copy.
    const int count = static_cast<int>(IniFile(":/language/CHS.ini").sectionValues("String_Common").size());
    QCOMPARE(language.MessageCount(), count);
    QCOMPARE(language.GetValue(1), QStringLiteral("one"));
    // Valid positions run from 0 to count - 1, so -1 and count both give an empty string.
    QCOMPARE(language.GetValue(-1), QString());
    QCOMPARE(language.GetValue(count), QString());
}

// Setting the language in use again does not look the file up again: a file
// installed after the built-in copy was taken waits for Reload.
void TestLanguage::sameLanguageDoesNotReload()
{
    TempProgramFolder folder;
    TVelLanguage language;
    language.SetLanguageID(2052);
    // builtIn is the first String_Common value of the resource, which is what GetValue(0) gives
    // while no file exists.
    const QString builtIn = IniFile(":/language/CHS.ini").sectionValues("String_Common").at(0).second;
    QCOMPARE(language.GetValue(0), builtIn);
    folder.writeFile("Language/CHS.ini", "[String_Common]\n1001=after\n");
    language.SetLanguageID(2052);
    QCOMPARE(language.GetValue(0), builtIn);
    QVERIFY(language.LanguageFileName().startsWith(u':'));
    // Reload looks the file up again and reads 1001=after as GetValue(0).
    language.Reload();
    QCOMPARE(language.GetValue(0), QStringLiteral("after"));
}

namespace {
// Puts one text in a message, the LogonForm title and the single CardType entry, so one edit shows
// through GetValue, ReadString and CardType alike.
QByteArray fileWithTexts(const char *text)
{
    return QByteArray("[LanguageInfo]\nID=2052\n[String_Common]\n1001=") + text + "\n[LogonForm]\nTitle=" + text
           + "\n[CardType]\nx=" + text + "\n";
}
}

// The parsed file is kept, yet an edit on disk shows at the next text without
// Reload: rewritten in place with the same size (right after it was read, and
// once its times are older than the clock's resolution can blur), replaced by
// another file, or deleted (then the built-in copy speaks).
void TestLanguage::editedFileTakesEffectWithoutReload_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("same size in place, just read") << Edit::InPlace;
    QTest::newRow("same size in place, file not new") << Edit::InPlaceWhenOld;
    QTest::newRow("replaced by another file") << Edit::Replaced;
    QTest::newRow("deleted") << Edit::Deleted;
}

void TestLanguage::editedFileTakesEffectWithoutReload()
{
    QFETCH(Edit, edit);
    TempProgramFolder folder;
    const QString path = folder.file("Language/CHS.ini");
    folder.writeFile("Language/CHS.ini", fileWithTexts("before"));
    // Sleeping 2100 ms before the first read leaves the file's time behind the clock, which is the
    // "file not new" case.
    if (edit == Edit::InPlaceWhenOld)
        QTest::qSleep(2100);
    TVelLanguage language;
    language.SetLanguageID(2052);
    // Fifty rounds of reads keep returning the kept parse before any edit.
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(language.GetValue(0), QStringLiteral("before"));
        QCOMPARE(language.ReadString("LogonForm", "Title"), QStringLiteral("before"));
        QCOMPARE(language.CardType(), QStringList{QStringLiteral("before")});
    }

    // The resource is opened before the edit so the Deleted case can take its expected texts from
    // it.
    const IniFile builtIn(":/language/CHS.ini");
    QString expected = QStringLiteral("after!");
    QString title = expected;
    QStringList cardTypes{expected};
    switch (edit) {
    case Edit::InPlace:
    // "before" and "after!" are both six bytes, so the rewrite leaves the file size as it was and
    // only its content and time change.
    case Edit::InPlaceWhenOld: folder.writeFile("Language/CHS.ini", fileWithTexts("after!")); break;
    case Edit::Replaced: {
        // QSaveFile writes a new file and renames it over the path on commit, so the path then
        // names another file.
        QSaveFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(fileWithTexts("after!"));
        QVERIFY(out.commit());
        break;
    }
    case Edit::Deleted:
        QVERIFY(QFile::remove(path));
        // With the file gone, every expected text is the built-in resource's: the first message,
        // the LogonForm title and the whole CardType list.
        expected = builtIn.sectionValues("String_Common").at(0).second;
        title = builtIn.readString("LogonForm", "Title");
        cardTypes.clear();
        for (const auto &pair : builtIn.sectionValues("CardType"))
            cardTypes << pair.second;
        break;
    }
    // No Reload comes between the edit and these reads.
    QCOMPARE(language.GetValue(0), expected);
    QCOMPARE(language.ReadString("LogonForm", "Title"), title);
    QCOMPARE(language.CardType(), cardTypes);
}

void TestLanguage::messageMaps_data()
{
    // Each map returns "section key" from keyNamingLanguageFile, or an empty string when a code
    // has no key.
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");

    // Lock events 48 to 63 map to CardEvent 1001 + (code - 48): 50 gives 1003 and 63 gives 1016,
    // while 47 and 64 lie outside.
    QTest::newRow("lock event 48") << "card" << 48 << "CardEvent 1001";
    QTest::newRow("lock event 50 (card opening)") << "card" << 50 << "CardEvent 1003";
    QTest::newRow("lock event 53 (key opening)") << "card" << 53 << "CardEvent 1006";
    QTest::newRow("lock event 63") << "card" << 63 << "CardEvent 1016";
    QTest::newRow("lock event 47") << "card" << 47 << "";
    QTest::newRow("lock event 64") << "card" << 64 << "";
    // Control codes 0 to 6 map to 1001 + code; 7, 63 and -1 have no key.
    QTest::newRow("control 0") << "control" << 0 << "ControlEvent 1001";
    QTest::newRow("control 6") << "control" << 6 << "ControlEvent 1007";
    QTest::newRow("control 7") << "control" << 7 << "";
    QTest::newRow("control -1") << "control" << -1 << "";
    // From 9 on, control codes map to keys one by one rather than by a fixed offset.
    QTest::newRow("control 9") << "control" << 9 << "ControlEvent 1008";
    QTest::newRow("control 15") << "control" << 15 << "ControlEvent 1009";
    QTest::newRow("control 22") << "control" << 22 << "ControlEvent 1012";
    QTest::newRow("control 37") << "control" << 37 << "ControlEvent 1015";
    QTest::newRow("control 41") << "control" << 41 << "ControlEvent 1018";
    QTest::newRow("control 62") << "control" << 62 << "ControlEvent 1021";
    QTest::newRow("control 63") << "control" << 63 << "";
    // Handheld codes map to 1002 + code: -1 gives 1001 and 8 gives 1010, while 9 and -2 both give
    // the last key, 1011.
    QTest::newRow("handheld -1") << "handheld" << -1 << "Tavik 1001";
    QTest::newRow("handheld 0") << "handheld" << 0 << "Tavik 1002";
    QTest::newRow("handheld 8") << "handheld" << 8 << "Tavik 1010";
    QTest::newRow("handheld 9") << "handheld" << 9 << "Tavik 1011";
    QTest::newRow("handheld -2") << "handheld" << -2 << "Tavik 1011";
    // Encoder 1 gives 1001, and negative codes give 1001 - code: -1 gives 1002 and -15 gives 1016.
    // The codes 2, 0 and -16 give the last key, 1017.
    QTest::newRow("encoder 1") << "encoder" << 1 << "MakeCardEvent 1001";
    QTest::newRow("encoder -1") << "encoder" << -1 << "MakeCardEvent 1002";
    QTest::newRow("encoder -15") << "encoder" << -15 << "MakeCardEvent 1016";
    QTest::newRow("encoder 2") << "encoder" << 2 << "MakeCardEvent 1017";
    QTest::newRow("encoder 0") << "encoder" << 0 << "MakeCardEvent 1017";
    QTest::newRow("encoder -16") << "encoder" << -16 << "MakeCardEvent 1017";
    // 0xFFFF narrowed to qint16 is -1, so it reads as encoder -1.
    QTest::newRow("encoder 0xFFFF as 16 bits") << "encoder" << 0xFFFF << "MakeCardEvent 1002";
}

void TestLanguage::messageMaps()
{
    QFETCH(QString, map);
    QFETCH(int, code);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    folder.writeFile("Language/CHS.ini", keyNamingLanguageFile(2052));
    TVelLanguage language;
    // Every map takes a qint16, so codes are narrowed first.
    const auto code16 = static_cast<qint16>(code);
    QString text;
    if (map == QLatin1String("card"))
        text = language.CardEvtMsg(code16);
    else if (map == QLatin1String("control"))
        text = language.ControlMsg(code16);
    else if (map == QLatin1String("handheld"))
        text = language.HandsetEvtText(code16);
    else
        text = language.MakeCardText(code16);
    QCOMPARE(text, expected);
}

void TestLanguage::cardEventOfOperatorIsLoggedOnOperator()
{
    TempProgramFolder folder;
    folder.writeFile("Language/CHS.ini", keyNamingLanguageFile(2052));
    TVelLanguage language;
    // Card event 51 returns the operator name set in LockSystemInfo.MakeUser instead of a
    // CardEvent text; the global is cleared afterwards for later tests.
    LockSystemInfo.MakeUser = QStringLiteral("ALICE");
    QCOMPARE(language.CardEvtMsg(51), QStringLiteral("ALICE"));
    LockSystemInfo.MakeUser.clear();
}

void TestLanguage::encoderAndHandheldMessagesReachTheOperator()
{
    TempProgramFolder folder;
    folder.writeFile("Language/CHS.ini", keyNamingLanguageFile(2052));
    TVelLanguage language;

    // Before any window registers, a notice is kept in the debug log, not lost.
    QCOMPARE(language.MakeCardMsgBox(-3), QStringLiteral("MakeCardEvent 1004"));

    const NoticeStandIn direct(NoticeStandIn::Standing::ForMessageBoxes);
    QCOMPARE(language.MakeCardMsgBox(-3), QStringLiteral("MakeCardEvent 1004"));
    QCOMPARE(direct.texts, QStringList{QStringLiteral("MakeCardEvent 1004")});   // shown before it returned

    const NoticeStandIn mainWindow(NoticeStandIn::Standing::ForMainWindow);
    QCOMPARE(language.HandsetEvtMsg(2), QStringLiteral("Tavik 1004"));
    QVERIFY(mainWindow.texts.isEmpty());   // queued, shown once the event loop runs
    QTRY_COMPARE(mainWindow.texts, QStringList{QStringLiteral("Tavik 1004")});
    QCOMPARE(direct.texts.size(), 1);
}

void TestLanguage::listsKeepFileOrder()
{
    TempProgramFolder folder;
    folder.writeFile("Language/CHS.ini", keyNamingLanguageFile(2052));
    TVelLanguage language;
    QCOMPARE(language.CardType(), (QStringList{"Guest", "Master"}));
    // A list the file lacks is the built-in copy's.
    QStringList builtIn;
    // Keykind is absent from the written file, so the expected list is taken from the resource in
    // its order.
    for (const auto &pair : IniFile(":/language/CHS.ini").sectionValues("Keykind"))
        builtIn << pair.second;
    QCOMPARE(language.Keykind(), builtIn);
}

void TestLanguage::languageListNeedsMatchingId()
{
    TempProgramFolder folder;
    // Only the IDs 1033 and 2052 come back, each once, although JPN.ini also states 1033 and
    // KOR.ini and XYZ.ini give no ID or an unknown one.
    folder.writeFile("Language/CHS.ini", "[LanguageInfo]\nID=2052\n");
    folder.writeFile("Language/enu.ini", "[LanguageInfo]\nID=1033\n");
    folder.writeFile("Language/JPN.ini", "[LanguageInfo]\nID=1033\n");   // ID names another language
    folder.writeFile("Language/KOR.ini", "[String_Common]\n1001=x\n");   // no ID
    folder.writeFile("Language/XYZ.ini", "[LanguageInfo]\nID=9999\n");   // unknown language
    TVelLanguage language;
    QStringList ids = language.LanguageList();
    // The list is sorted because its order is not what is checked.
    ids.sort();
    QCOMPARE(ids, (QStringList{"1033", "2052"}));
    QVERIFY(!language.GetLanguageExt(2052).isEmpty());
    // The extension differs between the two languages and is empty for LCID 0.
    QVERIFY(language.GetLanguageExt(2052) != language.GetLanguageExt(1033));
    QCOMPARE(language.GetLanguageExt(0), QString());
}

void TestLanguage::lcidTable()
{
    QCOMPARE(Lcid::abbreviation(2052), QStringLiteral("CHS"));
    QCOMPARE(Lcid::abbreviation(1033), QStringLiteral("ENU"));
    QCOMPARE(Lcid::abbreviation(0), QString());
    // Abbreviations are matched in any letter case.
    QCOMPARE(Lcid::fromAbbreviation(QStringLiteral("chs")), 2052);
    QCOMPARE(Lcid::locale(2052).name(), QStringLiteral("zh_CN"));
    QCOMPARE(Lcid::locale(1033).name(), QStringLiteral("en_US"));
    QSet<QString> abbreviations, localeNames;
    // Sets of abbreviations and locale names as large as the LCID list mean no two LCIDs share
    // either one, and none maps to the C locale.
    for (int lcid : Lcid::knownLcids()) {
        abbreviations.insert(Lcid::abbreviation(lcid));
        localeNames.insert(Lcid::locale(lcid).name());
        QVERIFY2(Lcid::locale(lcid) != QLocale::c(), qPrintable(QString::number(lcid)));
    }
    QCOMPARE(abbreviations.size(), Lcid::knownLcids().size());
    QCOMPARE(localeNames.size(), Lcid::knownLcids().size());
}

// The shipped files must hold the same sections and keys in the same order,
// every message number at its own position, and every number the program
// uses filled.
void TestLanguage::shippedFilesAgree()
{
    RegisterLanguageResources();
    const IniFile chinese(QStringLiteral(":/language/CHS.ini"));
    const IniFile english(QStringLiteral(":/language/ENU.ini"));
    // Each shipped file's ID is the LCID it serves.
    QCOMPARE(chinese.readInteger("LanguageInfo", "ID", 0), 2052);
    QCOMPARE(english.readInteger("LanguageInfo", "ID", 0), 1033);
    // QStringList comparison is order-sensitive, so the sections, and each section's keys, must
    // come in the same order in both files.
    QCOMPARE(chinese.sections(), english.sections());
    for (const QString &section : chinese.sections())
        QCOMPARE(chinese.keys(section), english.keys(section));

    const auto messages = chinese.sectionValues("String_Common");
    QVERIFY(messages.size() >= 197);
    // Message n sits at key 1001 + n, so taking a message by position and by key agree: position
    // 138 is key 1139.
    for (int n = 0; n < messages.size(); ++n)
        QCOMPARE(messages.at(n).first, QString::number(1001 + n));
    QCOMPARE(chinese.readString("String_Common", "1139"), QStringLiteral("设为"));   // room-state button prefix

    // count is the exact number of keys each list section must have; its English values must also
    // be non-empty.
    const struct {
        const char *section;
        int count;
    } expected[] = {{"CardEvent", 16},
                    {"ControlEvent", 21},
                    {"Tavik", 11},
                    {"MakeCardEvent", 17},
                    {"RoomState", 7},
                    {"CardType", 14},
                    {"Keykind", 9},
                    {"Locktype", 4},
                    {"DataSaveMode", 2},
                    {"RoomType", 4},
                    {"SortRoomType", 4},
                    {"AlarmDetect", 4},
                    {"NetworkDevice", 2},
                    {"SystemMenu", 47},
                    {"LeaveRoom", 8},
                    {"SwitchRecord", 6},
                    {"MoreRoomCardType", 3},
                    {"CardSearchPrint", 11},
                    {"GuestInRecordPrint", 8},
                    {"OpenDoorRecordPrint", 10},
                    {"HolderTopPrint", 7}};
    for (const auto &section : expected) {
        // Only the Chinese file's keys are counted; the equal key lists checked above carry the
        // count to English.
        QCOMPARE(chinese.keys(QLatin1String(section.section)).size(), section.count);
        for (const auto &pair : english.sectionValues(QLatin1String(section.section)))
            QVERIFY2(!pair.second.isEmpty(), section.section);
    }
    // The named texts of the start-up, the database, the list export and the
    // connection dialog are filled in both languages.
    for (const char *named : {"Startup", "Database", "ListExport", "CdForm"}) {
        QVERIFY2(!chinese.keys(QLatin1String(named)).isEmpty(), named);
        for (const IniFile *file : {&chinese, &english})
            for (const auto &pair : file->sectionValues(QLatin1String(named)))
                QVERIFY2(!pair.second.isEmpty(), qPrintable(QLatin1String(named) + u'/' + pair.first));
    }
    // Titles that the database keeps unique must be unique in every language.
    for (const IniFile *file : {&chinese, &english})
        for (const char *unique : {"CardType", "Locktype", "DataSaveMode", "RoomType"}) {
            QStringList titles;
            for (const auto &pair : file->sectionValues(QLatin1String(unique)))
                titles.append(pair.second);
            // A set no smaller than its list means no title repeats; two equal CardType titles
            // would make the set one smaller.
            QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
        }
}

void TestLanguage::fixedTextsReadAlike_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const struct {
        const char *section, *key, *text;
    } fixed[] = {
        {"Startup", "AlreadyRunning", "Hotel Lock System already running!"},
        {"Startup", "AlreadyRunningCaption", "Sorry!"},
        {"Startup", "FileMissing", "文件不存在！"},
        {"CdForm", "FileMissing", "文件不存在!"},
        {"CdForm", "FileMissingCaption", "提示"},
        {"CdForm", "ConnectFailed", "Database connect failure!"},
        {"CdForm", "ConnectOk", "Database connect ok!"},
        {"CdForm", "SaveOk", "Save ok!"},
        {"CdForm", "InformationCaption", "Information"},
        {"ListExport", "ExcelError", "EXCEL ERROR"},
        {"ListExport", "GridExcelError", "EXCEL ERROR "},
        {"Startup", "FileMissingCaption", "提示"},
        {"AboutForm", "HotelCode", "Hotel code:"},
        {"Database", "CreateError", "Create lock database error!"},
        {"Database", "ConnError", "Conn error"},
        {"Database", "InfoCaption", "Info"},
        {"TemplateExport", "FileMissing", "文件不存在，请重新选择！"},
        {"TemplateExport", "FileMissingCaption", "提示"},
        {"TemplateExport", "CodeCaption", "验证 "},
        {"TemplateExport", "CodePrompt", "请输入验证码:"},
        {"frm_RenewExpiry", "Title", "Renew expiry"},
        {"frm_RenewExpiry", "1004S", "Unchange always open,Set always open,Remove always open"},
        {"frm_RenewExpiry", "KindGuest", "Guest card"},
        {"frm_RenewExpiry", "KindGroup", "Group card"},
        {"frm_RenewExpiry", "KindFloor", "Floor card"},
        {"frm_RenewExpiry", "KindBuilding", "Building card"},
        {"frm_RenewExpiry", "KindMaster", "Master card"},
        {"frm_RenewExpiry", "KindPassage", "Passage card"},
        {"frm_RenewExpiry", "KindEmergency", "Emergency card"},
        {"frm_RenewExpiry", "NoCard", "No card or card is empty."},
        {"frm_RenewExpiry", "Unauthorized", "Card number:%s ; Card type:%s , unauthorization card!"},
        {"frm_RenewExpiry", "NotAccepted", "Card number:%s ; Card type:%s , not accepted type."},
        {"frm_RenewExpiry", "NotDue", "This card is not arrived on expiry time!"},
        {"frm_RenewExpiry", "ConfirmTitle", "Please confirm renew:"},
        {"frm_RenewExpiry", "ConfirmNumber", "card number:"},
        {"frm_RenewExpiry", "ConfirmType", "card type:"},
        {"frm_RenewExpiry", "ConfirmHolder", "card holder:"},
        {"frm_RenewExpiry", "ConfirmCaption", "Confirm"},
        {"frm_RenewExpiry", "Encoding", "Encoding keycard..."},
        {"frm_RenewExpiry", "Finished", "Renew card finish,please remove the card."},
        {"frm_RenewExpiry", "LastCard", "Last card:"},
        {"frm_AcceptList", "Title", "Accept list"},
        {"CardLookup", "Unauthorized", "Unauthorization card"},
        {"frm_Qv52", "InformationCaption", "Information"},
        {"MainForm", "LayoutNotWritten", "写入Tessaryn.ini文件出错"},
        {"MainForm", "TreeNotLoaded", "加载树目录失败,重新打开系统,有问题联系软件供应商"},
        {"MainForm", "TrayTip", "Hotel lock system"},
        {"MainForm", "MessageCaption", "Message"},
        {"MainForm", "HotelCodeRead", "HotelCode:%s"},
        {"ApplicationEvents", "Error", "Error:"},
        {"GuestQuickIn_Form", "AddNew", "Add new"},
        {"GuestQuickIn_Form", "InvalidRoom", "Invalid room :"},
        {"GuestQuickIn_Form", "NoRoomEntered", "Please input room number!"},
        {"GuestQuickIn_Form", "InfoCaption", "Info"},
        {"RoomList_Form", "Checked", "Checked"},
        {"RoomList_Form", "Vacant", "OK"},
        {"RoomList_Form", "Record", "Rec:%d / %d"},
        {"LockServerCalls", "CaughtError", "捕获到错误: (TOperateControl.Execute) Error:"},
        {"frm_setportipadder", "ConnectFailed", "wrong 1 Server connect failed,please reset"},
        {"frm_setportipadder", "ConnectFailedCaption", "wrong"},
        {"Print", "OrientationChanged", "Printing orientaion has been changed,please preview it again!"},
        {"Print", "OrientationChangedCaption", "Oops"},
        {"Print", "NetworkRecordTitle", "TCP/IP lock events record"},
        {"Personnel", "DeleteCaption", "MBWT"},
        {"ChangePassword_Form", "Caption", "Message"},
        {"RoomCatalogues", "DeleteCaption", "MBWT"},
        {"RoomCatalogues", "DatasetEmpty", "Dataset is empty!"},
        {"RoomCatalogues", "DatasetEmptyCaption", "info"},
        {"frm_stat", "PrintJob", "TeeChart Printing Demo"},
    };
    // addRow names each row section/key, so a failing row says which text differs.
    for (const auto &t : fixed)
        QTest::addRow("%s/%s", t.section, t.key)
            << QString::fromUtf8(t.section) << QString::fromUtf8(t.key) << QString::fromUtf8(t.text);
}

// The program's fixed texts (messages, captions, labels and titles it
// writes as they stand in every language) read the same in both shipped
// files.
void TestLanguage::fixedTextsReadAlike()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    RegisterLanguageResources();
    // Both shipped resources are read for every row, so a difference in either one fails it.
    for (const QString &file : {QStringLiteral(":/language/CHS.ini"), QStringLiteral(":/language/ENU.ini")})
        QCOMPARE(IniFile(file).readString(section, key), text);
}

void TestLanguage::installsDefaultsOnlyWhenMissing()
{
    TempProgramFolder folder;
    // Reloading in the empty folder sets the global object to the resource copy.
    VelLang.Reload();
    QVERIFY(VelLang.LanguageFileName().startsWith(u':'));

    // A user's ENU.ini is written first. The install must add CHS.ini yet keep this file, as
    // reading "mine" back shows.
    folder.writeFile("Language/ENU.ini", "[LanguageInfo]\nID=1033\n[String_Common]\n1001=mine\n");
    QString error;
    // QVERIFY2 prints the reason InstallDefaultFiles writes into error.
    QVERIFY2(LanguageFiles::InstallDefaultFiles(&error), qPrintable(error));
    QVERIFY(QFileInfo::exists(folder.file("Language/CHS.ini")));
    // The installed copy must be writable on disk, unlike the read-only resource.
    QVERIFY(QFileInfo(folder.file("Language/CHS.ini")).isWritable());
    QCOMPARE(IniFile(folder.file("Language/ENU.ini")).readString("String_Common", "1001"), QStringLiteral("mine"));
    TLockSystemInfo settings;
    // After the install, the settings read LanguageID 2052.
    ReadLockSystemInfo(settings);
    QCOMPARE(settings.LanguageID, 2052);
    // The global language object now reads the installed file.
    QCOMPARE(QFileInfo(VelLang.LanguageFileName()).absoluteFilePath(),
             QFileInfo(folder.file("Language/CHS.ini")).absoluteFilePath());

    // A settings file naming 1033 stays 1033 through a second install.
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nLanguageID=1033\n");
    QVERIFY(LanguageFiles::InstallDefaultFiles());
    ReadLockSystemInfo(settings);
    QCOMPARE(settings.LanguageID, 1033);
    VelLang.Reload();
}

void TestLanguage::formatsPlaceholders_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << "房间 %d 已满" << QVariantList{305} << "房间 305 已满";
    QTest::newRow("text") << "Room %s?" << QVariantList{"101,102"} << "Room 101,102?";
    QTest::newRow("upper-case S") << "%S " << QVariantList{"done"} << "done ";
    QTest::newRow("two in order") << "%s%d" << QVariantList{"Records: ", 12} << "Records: 12";
    QTest::newRow("percent sign") << "100%% %d" << QVariantList{5} << "100% 5";
    QTest::newRow("width") << "[%3d]" << QVariantList{7} << "[  7]";
    QTest::newRow("missing argument") << "a%db" << QVariantList{} << "a0b";
    QTest::newRow("unknown letter kept") << "%q%d" << QVariantList{1} << "%q1";
    QTest::newRow("trailing percent") << "50%" << QVariantList{} << "50%";
}

void TestLanguage::formatsPlaceholders()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QCOMPARE(VelFormat(pattern, args), expected);
}

void TestLanguage::templateExportCodeIsASetting()
{
    TempProgramFolder folder;
    // Without a settings file the built-in code comes back; a TemplateExportCode key under
    // SystemInfo takes its place.
    QCOMPARE(ReadTemplateExportCode(), QStringLiteral("trusk"));
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nTemplateExportCode=other\n");
    QCOMPARE(ReadTemplateExportCode(), QStringLiteral("other"));
}

void TestLanguage::loadsQtsOwnTranslation()
{
    // Skipped when Qt's Chinese translation file is not in Qt's translations path.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        QSKIP("qt6-translations-l10n is not installed");
    QVERIFY(LoadQtTranslations(2052));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // A date field's calendar names months in the language too.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().monthName(1), QStringLiteral("一月"));
    // Loading 1033 switches both the button text and the month names back to English.
    QVERIFY(LoadQtTranslations(1033));
    QCOMPARE(QLocale().monthName(1), QStringLiteral("January"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // A language without Qt's translation falls back to Qt's own English texts.
    QVERIFY(!LoadQtTranslations(0));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

namespace {
QString logToday()
{
    // Reads today's debug log as UTF-8, or gives an empty string when the file cannot be opened.
    QFile file(DebugLog.fileForDate(QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}

// A damaged language file (cut short, binary junk, control characters in a
// value) gives the built-in text for every key it lacks or garbles, never an
// empty label, and the debug log says once that the file is damaged.
void TestLanguage::damagedFileFallsBackToBuiltInTexts_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each case keeps an intact 1001=Notice first, so kept texts and replaced texts can be told
    // apart.
    const QByteArray head = "[LanguageInfo]\nID=1033\n[String_Common]\n1001=Notice\n";
    QTest::newRow("cut short") << head + "1002=Ad";
    // The size 26 covers the whole literal, so the zero bytes inside are kept; without it the
    // array would end at the first zero.
    QTest::newRow("binary junk") << head + QByteArray("\x00\xff\xfe\x81\x01garbage\n1003=\x00\x01\x02\n[Log", 26);
    // Values made only of control characters count as garbled.
    QTest::newRow("control characters") << head + "1002=\x01\x02\x03\n[LogonForm]\nTitle=\x07\n";
}

void TestLanguage::damagedFileFallsBackToBuiltInTexts()
{
    QFETCH(QByteArray, content);
    TempProgramFolder folder;
    QVERIFY(LanguageFiles::InstallDefaultLanguageFiles());
    folder.writeFile("Language/ENU.ini", content);
    // The built-in English copy gives the texts the damaged file must fall back to.
    const IniFile builtIn(":/language/ENU.ini");

    TVelLanguage language;
    language.SetLanguageID(1033);
    QCOMPARE(language.GetValue(0), QStringLiteral("Notice"));   // what the file holds intact stays
    // Positions 2, 5 and 186 are keys 1003, 1006 and 1187, none of them intact in any case, so
    // each must equal the built-in text at that position.
    for (int n : {2, 5, 186})
        QCOMPARE(language.GetValue(n), builtIn.sectionValues("String_Common").at(n).second);
    QCOMPARE(language.ReadString("LogonForm", "Title"), builtIn.readString("LogonForm", "Title"));
    // MakeCardText(-1) maps to MakeCardEvent 1002, as in the encoder map, and comes from the
    // built-in file.
    QCOMPARE(language.MakeCardText(-1), builtIn.readString("MakeCardEvent", "1002"));
    // All 14 card types are present and none is empty, though no damaged file has a CardType
    // section.
    QCOMPARE(language.CardType().size(), 14);
    QVERIFY(!language.CardType().contains(QString()));

    const QString log = logToday();
    // The log names the damaged file in native separators and warns exactly once.
    QCOMPARE(log.count(QStringLiteral("lacks or garbles")), 1);
    QVERIFY(log.contains(QDir::toNativeSeparators(folder.file("Language/ENU.ini"))));
    language.Reload();
    QCOMPARE(logToday().count(QStringLiteral("lacks or garbles")), 1);   // once per file
}

// A language file of an older installation in the Windows code page (GBK).
void TestLanguage::legacyCodePageFileIsRead()
{
    TempProgramFolder folder;
    QStringEncoder gbk("GB18030");
    const QByteArray content = gbk(
        QStringLiteral("[LanguageInfo]\nID=2052\n[String_Common]\n1001=旧提示\n[LogonForm]\nTitle=系统登录（旧）\n"));
    folder.writeFile("Language/CHS.ini", content);
    TVelLanguage language;
    language.SetLanguageID(2052);
    // Both texts read back as written, so the GB18030 bytes were decoded.
    QCOMPARE(language.GetValue(0), QStringLiteral("旧提示"));
    QCOMPARE(language.ReadString("LogonForm", "Title"), QStringLiteral("系统登录（旧）"));
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
