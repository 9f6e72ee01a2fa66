#include "IniFile.h"
#include "LockSystemInfo.h"
#include "ProgramFolder.h"
#include "Secrets.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
};

void TestSettings::defaultsWithoutIniFile()
{
    TempProgramFolder folder;
    TLockSystemInfo info;
    info.DayCount = 9;  // every field with an ini source is overwritten
    ReadLockSystemInfo(info);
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
    QVERIFY(!QFile::exists(folder.file("Tessaryn.ini")));  // reading never creates the file
}

void TestSettings::readsKeysIgnoringCaseAndKeepsOperator()
{
    TempProgramFolder folder;
    folder.writeFile("Tessaryn.ini", "[systeminfo]\nNetWorkLock=1\nHotelName=Sea View\nleavetime=11:30:00\n"
                                     "[Client Config]\nConnType=1\n[RoomColor]\nNormal=$00FF00\n");
    TLockSystemInfo info;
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
    QTest::addColumn<QString>("relative");  // expected, relative to the program folder; "-" = refused
    QTest::newRow("windows relative") << ".\\DB\\lock.mdb" << "DB/lock.mdb";
    QTest::newRow("Db and DB are one folder") << "Db\\frmMain.ini" << "DB/frmMain.ini";
    QTest::newRow("lower-case db") << "db/lock.db" << "DB/lock.db";
    QTest::newRow("plain name") << "lock.db" << "lock.db";
    QTest::newRow("climbing out is refused") << "..\\..\\etc\\passwd" << "-";
    QTest::newRow("empty") << "" << "-";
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

    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QString("12345678"));
    QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QString("A0A1A2A3A4A5"));
    QCOMPARE(Secrets::read(Secrets::Key::DatabasePassword), QString("dbsecret"));
    const auto permissions = QFile::permissions(Secrets::filePath());
    QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    QCOMPARE(info.Pass, QString("12345678"));
    QVERIFY(Secrets::migrateFromIni(&error));  // a second run finds nothing and changes nothing
    QCOMPARE(Secrets::read(Secrets::Key::HotelCode), QString("12345678"));
}

void TestSettings::lockServerTokenIsMadeOnlyWhenMissing_data()
{
    QTest::addColumn<QByteArray>("secrets");   // the file before; empty: none
    QTest::addColumn<QString>("kept");         // the token that must stay; empty: a new one
    QTest::newRow("no secrets file") << QByteArray() << QString();
    QTest::newRow("no token yet") << QByteArray("[Card]\nKeyStr=A0A1A2A3A4A5\n") << QString();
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
    QVERIFY2(Secrets::ensureLockServerToken(&error), qPrintable(error));
    const QString token = Secrets::read(Secrets::Key::LockServerToken);
    if (kept.isEmpty())
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch(), qPrintable(token));
    else
        QCOMPARE(token, kept);
    if (secrets.contains("KeyStr"))
        QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QString("A0A1A2A3A4A5"));
    QVERIFY(Secrets::ensureLockServerToken(&error));
    QCOMPARE(Secrets::read(Secrets::Key::LockServerToken), token);
}

void TestSettings::checkLocalServerTreatsMissingKeyAsOff()
{
    TempProgramFolder folder;
    QVERIFY(!CheckLocalServer());
    QVERIFY(!QFile::exists(folder.file("Tessaryn.ini")));
    folder.writeFile("Tessaryn.ini", "[SystemInfo]\nLocalServer=1\nServerIp=10.0.0.9\n");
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
    QCOMPARE(IniFile(folder.file("Tessaryn.ini")).readString("SystemInfo", "LeaveTime"), QString("12:15:00"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TLockSystemInfo again;
    ReadLockSystemInfo(again);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(again.LeaveTime, QTime(12, 15, 0));
}

void TestSettings::saleInfoFromDbFolder()
{
    TempProgramFolder folder;
    QCOMPARE(ReadSaleInfo(1), QString());
    folder.writeFile("DB/Information.ini", "[Sale]\nCompany=Acme Locks\nTel=123\nWeb=example.test\n");
    QCOMPARE(ReadSaleInfo(1), QString("Acme Locks"));
    QCOMPARE(ReadSaleInfo(3), QString("example.test"));
    QCOMPARE(ReadSaleInfo(4), QString());
    QCOMPARE(ReadSaleInfo(0), QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
