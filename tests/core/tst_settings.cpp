/*
 * Checks the program's settings layer. That layer reads Tessaryn.ini into the lock and system
 * records, using defaults, case-blind names and clamped numbers. It resolves paths stored in
 * settings under the program folder, and moves secret values out of the ini file into
 * Tessaryn.secrets. Each test works in a fresh TempProgramFolder and writes the ini or secrets
 * file it needs before calling the readers, so a missing file is also covered. The secrets tests
 * also check the file's mode, using Linux inotify to catch any mode change after creation.
 */
#include "core/DebugLog.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutIniFile();
    void readsKeysIgnoringCaseAndKeepsOperator();
    void resolvesSettingPaths_data();
    void resolvesSettingPaths();
    void migratesSecretsOutOfIniFile();
    void checkLocalServerTreatsMissingKeyAsOff();
    void lockServerTokenIsMadeOnlyWhenMissing_data();
    void lockServerTokenIsMadeOnlyWhenMissing();
    void timesSurviveALocaleChange();
    void saleInfoFromDbFolder();
    void legacyCodePageIniIsMigratedIntact();
    void integersAreHeldToTheirRange();
    void secretsFileIsOwnerOnlyFromItsCreation();
    void widerSecretsFileIsNarrowedAndLogged();
};

// An ini file of an older installation in the Windows code page (GBK): the
// secrets migration rewrites it as UTF-8 with every value intact, and keeps
// the original as Tessaryn.ini.bak.
void TestSettings::legacyCodePageIniIsMigratedIntact()
{
    TempProgramFolder folder;
    // GB18030 is a superset of GBK, and this encoder yields the legacy bytes of these characters.
    QStringEncoder gbk("GB18030");
    const QByteArray original = gbk(QStringLiteral("; 北京分店的设置\r\n[SystemInfo]\r\nHotelName=北京饭店（东楼）\r\n"
                                                   "Pass=12345678\r\n[Config]\r\nKeyStr=A0A1A2A3A4A5\r\n"
                                                   "[Client Config]\r\nUserName=前台\r\n"));
    folder.writeFile("Tessaryn.ini", original);

    TLockSystemInfo before;
    // The reader already decodes the legacy file before the migration.
    ReadLockSystemInfo(before);
    QCOMPARE(before.HotelName, QStringLiteral("北京饭店（东楼）"));

    QString error;
    QVERIFY2(Secrets::migrateFromIni(&error), qPrintable(error));
    // The backup holds the original bytes unchanged.
    QCOMPARE(FileBytes(folder.file("Tessaryn.ini.bak")), original);
    const QByteArray rewritten = FileBytes(folder.file("Tessaryn.ini"));
    // The rewritten file keeps the comment, the order and the now empty [Config] section. It drops
    // only the Pass and KeyStr lines.
    QCOMPARE(QString::fromUtf8(rewritten),
             QStringLiteral("; 北京分店的设置\r\n[SystemInfo]\r\nHotelName=北京饭店（东楼）\r\n[Config]\r\n"
                            "[Client Config]\r\nUserName=前台\r\n"));
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QStringLiteral("12345678"));

    // Later saves are UTF-8 already: the copy of the original stays as it was.
    IniFile ini(folder.file("Tessaryn.ini"));
    // After the rewrite the file is UTF-8, so a save has no legacy file to back up. The backup
    // keeps the original and no second backup appears.
    QVERIFY(!ini.isLegacyEncoded());
    ini.writeString("SystemInfo", "DayCount", "2");
    QVERIFY(ini.save());
    QCOMPARE(FileBytes(folder.file("Tessaryn.ini.bak")), original);
    QVERIFY(!QFileInfo::exists(folder.file("Tessaryn.ini.bak1")));
}

// No value of the file overflows where it is used: the 32-bit minimum of a
// tolerance is negated into card times, a day count added to a date.
void TestSettings::integersAreHeldToTheirRange()
{
    TempProgramFolder folder;
    // Every value lies outside its field's range. Each check below gives what the value falls to,
    // which need not be the nearest bound: HostilityBrushCard -3 reads as 4.
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nTimeTolerance=2147483647\nDayCount=2147483647\nLanguageID=-1\n"
                                     "DoorDelayTime=99999\nHostilityBrushCard=-3\nNetworkLock=7\n"
                                     "[Config]\nSector=300\nBlock=-1\nKeyType=9\nLockType=2147483647\n"
                                     "[Client Config]\nConnType=257\n");
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    QCOMPARE(info.TimeTolerance, 1440);
    QCOMPARE(info.DayCount, 100000);
    QCOMPARE(info.LanguageID, 0);
    QCOMPARE(info.DoorDelayTime, 25);   // the network locks' rule
    QCOMPARE(info.HostilityBrushCard, 4);
    QCOMPARE(info.NetWorkLock, 7);   // a switch keeps its value: only 1 means on
    QCOMPARE(info.LockType, 5);
    QCOMPARE(info.ConnType, uint8_t(255));   // stays unknown, never wraps to a known kind
    TLock_Info lock;
    ReadLockInfo(lock);
    // Sector 300 reads as 15, Block -1 as 0 and KeyType 9 as 1.
    QCOMPARE(lock.Sector, uint8_t(15));
    QCOMPARE(lock.Block, uint8_t(0));
    QCOMPARE(lock.KeyType, uint8_t(1));

    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nTimeTolerance=-2147483648\n");
    // LoadSettings fills the global LockSystemInfo. The 32-bit minimum, whose negation does not
    // fit in 32 bits, reads as 0.
    LoadSettings();
    QCOMPARE(LockSystemInfo.TimeTolerance, 0);
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nTimeTolerance=2147483647\n");
    LoadSettings();
    QCOMPARE(LockSystemInfo.TimeTolerance, 1440);   // a day at the most (what a day does: tst_locktime)
    // Resets the global record so later tests do not see these values.
    LockSystemInfo = TLockSystemInfo();
}

// The secrets file is made 0600 before anything is written into it, however
// open the umask, and never has its mode changed afterwards (a chmod after
// the write would leave a moment in which other users may read it).
void TestSettings::secretsFileIsOwnerOnlyFromItsCreation()
{
    TempProgramFolder folder;
    // With umask 0, a file created without an explicit mode would be readable by everyone, so only
    // a mode given at creation passes.
    const mode_t oldMask = ::umask(0);
    // Non-blocking, so the read loop below ends once the queued events are drained.
    const int watcher = ::inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    // Watches the folder for attribute changes (chmod among them), for creations and for files
    // renamed into it.
    QVERIFY(
        ::inotify_add_watch(watcher, QFile::encodeName(folder.path()).constData(), IN_ATTRIB | IN_CREATE | IN_MOVED_TO)
        >= 0);
    const bool written = Secrets::write(Secrets::Key::HotelCode, QStringLiteral("87654321"))
                         && Secrets::write(Secrets::Key::SectorKey, QStringLiteral("B0B1B2B3B4B5"));
    ::umask(oldMask);
    QVERIFY(written);

    QStringList modeChanges;
    alignas(inotify_event) char buffer[8192];
    // Each read returns a batch of events. Each event is a header followed by len bytes of name,
    // so the next one starts sizeof(inotify_event) + len further on.
    for (ssize_t length; (length = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // Only attribute events on the secrets file are kept; creation and rename events are
            // passed over.
            if ((event->mask & IN_ATTRIB) && event->len > 0
                && QLatin1String(event->name) == QLatin1String("Tessaryn.secrets"))
                modeChanges << QString::fromLocal8Bit(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);
    QCOMPARE(modeChanges, QStringList());
    const QFileDevice::Permissions mode = QFile::permissions(Secrets::filePath());
    QVERIFY(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // No group or other bit may be set, execute included.
    QCOMPARE(mode
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QStringLiteral("87654321"));
}

void TestSettings::widerSecretsFileIsNarrowedAndLogged()
{
    TempProgramFolder folder;
    // Starts from a secrets file that group and others can read (0644).
    folder.writeFile("Tessaryn.secrets", "[Card]\nHotelCode=12345678\n");
    QVERIFY(QFile::setPermissions(Secrets::filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Returns true when it narrowed the mode, and writes the old mode and the file name to today's
    // debug log.
    QVERIFY(Secrets::tightenFileMode());
    QCOMPARE(QFile::permissions(Secrets::filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const QString log = QString::fromUtf8(FileBytes(DebugLog.fileForDate(QDate::currentDate())));
    QVERIFY2(log.contains(QStringLiteral("0644")) && log.contains(QStringLiteral("Tessaryn.secrets")), qPrintable(log));
    QVERIFY(!Secrets::tightenFileMode());   // nothing more to do
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QStringLiteral("12345678"));
}

void TestSettings::defaultsWithoutIniFile()
{
    TempProgramFolder folder;
    TLockSystemInfo info;
    info.DayCount = 9;   // every field with an ini source is overwritten
    ReadLockSystemInfo(info);
    // With no ini file, DayCount reads as 1 and LeaveTime as 13:00.
    QCOMPARE(info.DayCount, 1);
    QCOMPARE(info.LeaveTime, QTime(13, 0, 0));
    QCOMPARE(info.LanguageID, 1033);
    QCOMPARE(info.LocalServer, 1);
    QCOMPARE(info.OpenningMusic, true);
    QCOMPARE(info.RmtPort, 2008);
    QCOMPARE(info.ConnType, uint8_t(0));
    QVERIFY(info.HotelName.isEmpty() && info.ServerIp.isEmpty() && info.Pass.isEmpty());

    TLock_Info lock;
    ReadLockInfo(lock);
    QCOMPARE(lock.Sector, uint8_t(1));
    QCOMPARE(lock.KeyStr, QString("FFFFFFFFFFFF"));

    TRoomColors colors{};
    ReadRoomColors(colors);
    QCOMPARE(colors[rcNormal], TColor(0xE6FFFF));
    QCOMPARE(colors[rcExpiry], TColor(0xFF00001B));
    QVERIFY(!QFile::exists(folder.file("Tessaryn.ini")));   // reading never creates the file
}

void TestSettings::readsKeysIgnoringCaseAndKeepsOperator()
{
    TempProgramFolder folder;
    // Section and key names in another case ("systeminfo", "leavetime") still match, and "$00FF00"
    // is read as the hex value 0x00FF00.
    folder.writeFile("Tessaryn.ini", "[systeminfo]\nNetWorkLock=1\nHotelName=Sea View\nleavetime=11:30:00\n"
                                     "[Client Config]\nConnType=1\n[RoomColor]\nNormal=$00FF00\n");
    TLockSystemInfo info;
    // These fields have no ini source and must come through the read unchanged.
    info.MakeUser = "SYSTEM";
    info.GroupID = 3;
    info.LSet = true;
    ReadLockSystemInfo(info);
    QCOMPARE(info.NetWorkLock, 1);
    QCOMPARE(info.HotelName, QString("Sea View"));
    QCOMPARE(info.LeaveTime, QTime(11, 30, 0));
    QCOMPARE(info.ConnType, uint8_t(1));
    QCOMPARE(info.MakeUser, QString("SYSTEM"));
    QCOMPARE(info.GroupID, 3);
    QVERIFY(info.LSet);
    TRoomColors colors{};
    ReadRoomColors(colors);
    QCOMPARE(colors[rcNormal], TColor(0x00FF00));
}

void TestSettings::resolvesSettingPaths_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("relative");   // expected, relative to the program folder; "-" = refused
    // clang-format off
    QTest::newRow("windows relative") << ".\\DB\\lock.mdb" << "DB/lock.mdb";
    // Any case of the db folder name maps to DB.
    QTest::newRow("Db and DB are one folder") << "Db\\frmMain.ini" << "DB/frmMain.ini";
    QTest::newRow("lower-case db") << "db/lock.db" << "DB/lock.db";
    QTest::newRow("plain name") << "lock.db" << "lock.db";
    // A path that leaves the program folder gives an empty result, and so does an empty setting.
    QTest::newRow("climbing out is refused") << "..\\..\\etc\\passwd" << "-";
    QTest::newRow("empty") << "" << "-";
    // clang-format on
}

void TestSettings::resolvesSettingPaths()
{
    QFETCH(QString, setting);
    QFETCH(QString, relative);
    TempProgramFolder folder;
    const QString resolved = ProgramFolder::resolve(setting);
    if (relative == "-")
        QVERIFY(resolved.isEmpty());
    else
        QCOMPARE(resolved, ProgramFolder::path() + relative);
}

void TestSettings::migratesSecretsOutOfIniFile()
{
    TempProgramFolder folder;
    // Three secrets sit in the ini: SystemInfo Pass, Config KeyStr and Client Config Pass. All the
    // other keys must stay.
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nPass=12345678\nHotelName=H\n[Config]\nKeyStr=A0A1A2A3A4A5\n"
                                     "[Client Config]\nPass=dbsecret\nUserName=hotel\n");
    QString error;
    QVERIFY2(Secrets::migrateFromIni(&error), qPrintable(error));

    const IniFile ini(folder.file("Tessaryn.ini"));
    QVERIFY(!ini.valueExists("SystemInfo", "Pass"));
    QVERIFY(!ini.valueExists("Config", "KeyStr"));
    QVERIFY(!ini.valueExists("Client Config", "Pass"));
    QCOMPARE(ini.readString("SystemInfo", "HotelName"), QString("H"));
    QCOMPARE(ini.readString("Client Config", "UserName"), QString("hotel"));

    // Each secret moves to its own key in the secrets file.
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QString("12345678"));
    QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QString("A0A1A2A3A4A5"));
    QCOMPARE(Secrets::read(Secrets::Key::DatabasePassword), QString("dbsecret"));
    // The new secrets file is readable and writable by its owner only.
    const auto permissions = QFile::permissions(Secrets::filePath());
    QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(permissions
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    // ReadLockSystemInfo now fills Pass from the secrets file.
    QCOMPARE(info.Pass, QString("12345678"));
    QVERIFY(Secrets::migrateFromIni(&error));   // a second run finds nothing and changes nothing
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QString("12345678"));
}

void TestSettings::lockServerTokenIsMadeOnlyWhenMissing_data()
{
    QTest::addColumn<QByteArray>("secrets");   // the file before; empty: none
    QTest::addColumn<QString>("kept");         // the token that must stay; empty: a new one
    QTest::newRow("no secrets file") << QByteArray() << QString();
    QTest::newRow("no token yet") << QByteArray("[Card]\nKeyStr=A0A1A2A3A4A5\n") << QString();
    // A token of only spaces counts as missing.
    QTest::newRow("blank token") << QByteArray("[LockServer]\nToken=  \n") << QString();
    QTest::newRow("the hotel's own token") << QByteArray("[LockServer]\nToken=ours\n") << "ours";
}

void TestSettings::lockServerTokenIsMadeOnlyWhenMissing()
{
    QFETCH(QByteArray, secrets);
    QFETCH(QString, kept);
    TempProgramFolder folder;
    if (!secrets.isEmpty())
        folder.writeFile("Tessaryn.secrets", secrets);
    QString error;
    // Creates a token when it is missing or blank and leaves an existing one alone.
    QVERIFY2(Secrets::ensureLockServerToken(&error), qPrintable(error));
    const QString token = Secrets::read(Secrets::Key::LockServerToken);
    if (kept.isEmpty())
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch(), qPrintable(token));
    else
        QCOMPARE(token, kept);
    // The other secrets in the file survive the token being added.
    if (secrets.contains("KeyStr"))
        QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QString("A0A1A2A3A4A5"));
    // A second call keeps the token the first one made.
    QVERIFY(Secrets::ensureLockServerToken(&error));
    QCOMPARE(Secrets::read(Secrets::Key::LockServerToken), token);
}

void TestSettings::checkLocalServerTreatsMissingKeyAsOff()
{
    TempProgramFolder folder;
    // With no ini file, the missing LocalServer key means off, and the check creates no file.
    QVERIFY(!CheckLocalServer());
    QVERIFY(!QFile::exists(folder.file("Tessaryn.ini")));
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nLocalServer=1\nServerIp=10.0.0.9\n");
    // With LocalServer=1 the stored server address is rewritten to the loopback address 127.0.0.1.
    QVERIFY(CheckLocalServer());
    QCOMPARE(IniFile(folder.file("Tessaryn.ini")).readString("SystemInfo", "ServerIp"), QString("127.0.0.1"));
}

void TestSettings::timesSurviveALocaleChange()
{
    TempProgramFolder folder;
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    info.LeaveTime = QTime(12, 15, 0);
    QVERIFY(WriteLockSystemInfo(info));
    // Written in the fixed hh:mm:ss form, not in the locale's form.
    QCOMPARE(IniFile(folder.file("Tessaryn.ini")).readString("SystemInfo", "LeaveTime"), QString("12:15:00"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TLockSystemInfo again;
    ReadLockSystemInfo(again);
    // The default locale is restored before the comparison, so a failure cannot leave later tests
    // in the Chinese locale.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(again.LeaveTime, QTime(12, 15, 0));
}

void TestSettings::saleInfoFromDbFolder()
{
    TempProgramFolder folder;
    // Without DB/Information.ini every field reads as empty.
    QCOMPARE(ReadSaleInfo(1), QString());
    folder.writeFile("DB/Information.ini", "[Sale]\nCompany=Acme Locks\nTel=123\nWeb=example.test\n");
    // ReadSaleInfo(1) gives Company and 3 gives Web; 0 and 4 give an empty string.
    QCOMPARE(ReadSaleInfo(1), QString("Acme Locks"));
    QCOMPARE(ReadSaleInfo(3), QString("example.test"));
    QCOMPARE(ReadSaleInfo(4), QString());
    QCOMPARE(ReadSaleInfo(0), QString());
}

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
