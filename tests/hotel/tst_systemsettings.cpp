// The system settings: every field validated before anything is written,
// then Tessaryn.ini in one save, the sector key in the secrets file, the
// room-state names in the language file.

#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "hotel/SystemSettings.h"
#include "support/SettingsFolder.h"

#include <QFile>
#include <QtTest>

// Qt Test runs each private slot in turn, with init before and cleanup after every test function
// and every data row, so each case starts from its own settings folder.
class TestSystemSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void applyWritesEveryKeyInOneSave();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void networkDefaultsStayWithoutNetworkLocks();
    void renamedStatesGoToTheLanguageFile();
    void handsetPassword_data();
    void handsetPassword();

private:
    // Rereads the program settings from the folder, for a test that has rewritten a file after
    // init; otherwise the record would still hold the values loaded at start.
    void loadProgramSettings() { FHome->loadSettings(); }
    // Owned by the fixture. It is replaced in init and released in cleanup, so no test sees
    // another's files.
    std::unique_ptr<SettingsFolder> FHome;
};

void TestSystemSettings::init()
{
    // The tests below take the folder as it starts: a Tessaryn.ini whose record gives LockType 4,
    // Sector 3, the hotel name "Old Harbour" and the operator "Desk1", and no secrets file yet.
    FHome = std::make_unique<SettingsFolder>();
    // A failure in init stops the test before it runs, and the folder's own error text is printed.
    QVERIFY2(FHome->error().isEmpty(), qPrintable(FHome->error()));
}

void TestSystemSettings::cleanup() { FHome.reset(); }

// The golden file: existing lines and comments stay where they were, every
// key the dialog edits is written once, the sector key goes to the secrets
// file only, and the record is live at once with the operator kept.
void TestSystemSettings::applyWritesEveryKeyInOneSave()
{
    // The settings are taken from the live record and room colours. LockType and Sector are
    // checked first because the golden file expects both unchanged.
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    QCOMPARE(loaded.LockType, 4);
    QCOMPARE(loaded.Sector, 3);
    // The untouched copy is passed alongside the edited one, so the result can say what changed.
    // Here LockType and the state names stay the same, so both flags must stay false.
    TSystemSettings edited = loaded;
    edited.HotelName = QStringLiteral("Seaside");
    edited.DayCount = 5;
    edited.LeaveTime = QTime(11, 30, 0);
    // The key is given in lower case. The secrets file and the reloaded settings hold it in upper
    // case.
    edited.KeyStr = QStringLiteral("a0a1a2a3a4a5");
    edited.RoomExtension = 1;
    // The file holds the code, not the index given here: DoorAlarmSound=32 in the golden file.
    edited.DoorAlarmSound = AlarmSoundCode(2);
    // The colour is stored as a decimal number: 0x00FF00 is 65280, the Dirty= line below.
    edited.Colors[rcDirty] = 0x00FF00;
    edited.LocalServer = false;
    edited.ServerIp = QStringLiteral("127.0.0.5");
    // The dialog's numbers arrive as text and are parsed for the record, so "6" becomes
    // DoorDelayTime 6 in the record.
    edited.DoorDelayTime = QStringLiteral("6");
    edited.HostilityBrushCard = QStringLiteral("10");
    // The backup path and time land in [Client Config] as PathDatabaseBackup and
    // TimeDatabaseBackup. The doubled backslash in the literal is one backslash in the file.
    edited.Backup = {QStringLiteral("Backups\\"), QTime(23, 0, 0)};

    // true means the network-lock page is in use, so its fields are checked and written. Compare
    // the false case in networkDefaultsStayWithoutNetworkLocks.
    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, true);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!result.namesChanged);
    QVERIFY(!result.lockTypeChanged);
    // The whole file is compared byte for byte. The leading comment line survives, the key order
    // is fixed, and the sector key appears nowhere in it.
    QCOMPARE(QString::fromUtf8(FileBytes(FHome->file("Tessaryn.ini"))), QStringLiteral("; settings of the front desk\n"
                                                                                       "[SystemInfo]\n"
                                                                                       "HotelName=Seaside\n"
                                                                                       "DayCount=5\n"
                                                                                       "NetworkLock=1\n"
                                                                                       "DoorAlarmSound=32\n"
                                                                                       "DoorDelayTime=6\n"
                                                                                       "HostilityBrushCard=10\n"
                                                                                       "LeaveTime=11:30:00\n"
                                                                                       "TimeTolerance=0\n"
                                                                                       "LanguageID=1033\n"
                                                                                       "UseRoomID=0\n"
                                                                                       "DataExtension=0\n"
                                                                                       "RoomExtension=1\n"
                                                                                       "MoreGuestCards=0\n"
                                                                                       "EncodeDirectly=0\n"
                                                                                       "Lift=0\n"
                                                                                       "DeadboltOverride=0\n"
                                                                                       "EnNormalOpen=0\n"
                                                                                       "MotorInterval=0\n"
                                                                                       "enOpeningMusic=1\n"
                                                                                       "ServerIp=127.0.0.5\n"
                                                                                       "LocalServer=0\n"
                                                                                       "DataSaveMode=0\n"
                                                                                       "CheckDoorState=0\n"
                                                                                       "CheckMCDevice=0\n"
                                                                                       "\n"
                                                                                       "[Config]\n"
                                                                                       "LockType=4\n"
                                                                                       "Sector=3\n"
                                                                                       "CommProt=0\n"
                                                                                       "Block=0\n"
                                                                                       "KeyType=0\n"
                                                                                       "\n"
                                                                                       "[Client Config]\n"
                                                                                       "ConnType=0\n"
                                                                                       "TimeDatabaseBackup=23:00:00\n"
                                                                                       "PathDatabaseBackup=Backups\\\n"
                                                                                       "\n"
                                                                                       "[RoomColor]\n"
                                                                                       "Normal=15138815\n"
                                                                                       "Checked in=488168\n"
                                                                                       "Booked=12434777\n"
                                                                                       "Reserved=518333\n"
                                                                                       "Dirty=65280\n"
                                                                                       "Service=713202\n"
                                                                                       "Expiry=-16777189\n"));
    // The key reaches the secrets store upper-cased.
    QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QStringLiteral("A0A1A2A3A4A5"));

    // The record in memory is updated without a reload, so the new values are live at once.
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Seaside"));
    QCOMPARE(LockSystemInfo.DoorDelayTime, 6);
    QCOMPARE(RoomColors[rcDirty], TColor(0x00FF00));
    // These fields are not edited by the dialog and must survive the apply unchanged.
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("Desk1"));
    QCOMPARE(LockSystemInfo.GroupID, 1);
    QVERIFY(LockSystemInfo.MustHaveCardOut);
    QVERIFY(LockSystemInfo.LSet);
    // Loading again must give back exactly what was applied, apart from the key's case. The
    // comparison relies on TSystemSettings' operator==.
    QCOMPARE(LoadSystemSettings(LockSystemInfo, RoomColors), [&] {
        TSystemSettings expected = edited;
        expected.KeyStr = expected.KeyStr.toUpper();
        return expected;
    }());
}

void TestSystemSettings::badInputWritesNothing_data()
{
    // field is the dialog's widget name, which ApplySystemSettings reports back in its problem
    // list; value is the bad text put into that field.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // clang-format off
    QTest::newRow("key too short") << "KeyStr_Edit" << "A0A1A2";
    QTest::newRow("key not hexadecimal") << "KeyStr_Edit" << "A0A1A2A3A4G5";
    // The refused values sit at both edges: door delay 0 and 26, invalid cards 3 and 201.
    // Elsewhere door delays 5 and 6, and cards 4 and 10, are accepted.
    QTest::newRow("door delay 0") << "edt_DoorDelayTime" << "0";
    QTest::newRow("door delay 26") << "edt_DoorDelayTime" << "26";
    QTest::newRow("door delay no number") << "edt_DoorDelayTime" << "4s";
    QTest::newRow("invalid cards 3") << "edt_HostilityBrushCard" << "3";
    QTest::newRow("invalid cards 201") << "edt_HostilityBrushCard" << "201";
    // The address has only three parts.
    QTest::newRow("server address") << "edt_IpAdder" << "10.0.0";
    // A name made only of a blank counts as no name.
    QTest::newRow("state without a name") << "Edit_Occupied" << " ";
    // clang-format on
}

// Whatever field is refused, no file changes: not the ini file (even keys
// that come before the refused one), not the secrets, not the record.
void TestSystemSettings::badInputWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    TSystemSettings edited = loaded;
    // Every other field is changed to a value that passes, so any write made before the refusal
    // would show in the ini, the secrets file or the record.
    edited.HotelName = QStringLiteral("Changed");
    edited.LockType = 1;
    edited.KeyStr = QStringLiteral("B0B1B2B3B4B5");
    edited.DoorDelayTime = QStringLiteral("5");
    edited.HostilityBrushCard = QStringLiteral("4");
    edited.LocalServer = false;
    edited.ServerIp = QStringLiteral("127.0.0.1");
    // The bad value goes into the one field the row names. Any field name not matched here means
    // the occupied state's name.
    if (field == QLatin1String("KeyStr_Edit"))
        edited.KeyStr = value;
    else if (field == QLatin1String("edt_DoorDelayTime"))
        edited.DoorDelayTime = value;
    else if (field == QLatin1String("edt_HostilityBrushCard"))
        edited.HostilityBrushCard = value;
    else if (field == QLatin1String("edt_IpAdder"))
        edited.ServerIp = value;
    else
        edited.Names.strOccupiedName = value;

    // The file's bytes are kept to prove afterwards that not even a rewrite of the same content
    // happened.
    const QByteArray iniBefore = FileBytes(FHome->file("Tessaryn.ini"));
    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, true);
    QVERIFY(!result.ok());
    // Exactly one problem is expected, since every other edit is valid.
    QCOMPARE(result.problems.size(), 1);
    QCOMPARE(result.problems[0].field, field);
    QVERIFY(!result.problems[0].message.isEmpty());
    QCOMPARE(FileBytes(FHome->file("Tessaryn.ini")), iniBefore);
    // The secrets file must not even be created, though the edit carries a valid new key.
    QVERIFY(!QFile::exists(Secrets::filePath()));
    // The record still holds the name loaded at start.
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
}

// Without network locks their page is hidden: what it holds is neither
// checked nor written, and the stored values stay.
void TestSystemSettings::networkDefaultsStayWithoutNetworkLocks()
{
    // A minimal ini is written and then loaded, so the record starts with a door delay of 7 and
    // the server 10.1.1.1.
    FHome->writeFile(QStringLiteral("Tessaryn.ini"), "[SystemInfo]\nDoorDelayTime=7\nServerIp=10.1.1.1\n");
    loadProgramSettings();
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    TSystemSettings edited = loaded;
    edited.DoorDelayTime = QStringLiteral("no number");
    edited.ServerIp = QStringLiteral("nowhere");
    edited.HotelName = QStringLiteral("Inland");
    // With false, the unparsable delay and address are neither refused nor stored, while the hotel
    // name on another page still is.
    QVERIFY(ApplySystemSettings(edited, loaded, false).ok());
    const IniFile ini(FHome->file("Tessaryn.ini"));
    QCOMPARE(ini.readString("SystemInfo", "DoorDelayTime"), QStringLiteral("7"));
    QCOMPARE(ini.readString("SystemInfo", "ServerIp"), QStringLiteral("10.1.1.1"));
    QCOMPARE(ini.readString("SystemInfo", "HotelName"), QStringLiteral("Inland"));
}

void TestSystemSettings::renamedStatesGoToTheLanguageFile()
{
    // The state names come from the language file. "Dirty" is the starting name for this state.
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    QCOMPARE(loaded.Names.strDirtyName, QStringLiteral("Dirty"));
    TSystemSettings edited = loaded;
    edited.Names.strDirtyName = QStringLiteral("To clean");
    // Only a state name changes, so namesChanged is the flag the caller would act on.
    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, false);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(result.namesChanged);
    // One rename is written under three sections. The room-state editor's entry gets the common
    // string 1139, read at run time, put before the name.
    const IniFile language(VelLang.LanguageFileName());
    QCOMPARE(language.readString("RoomState", "1005"), QStringLiteral("To clean"));
    QCOMPARE(language.readString("MainForm", "8005C"), QStringLiteral("To clean"));
    QCOMPARE(language.readString("frm_EdtRoomState", "2005C"),
             VelLang.ReadString("String_Common", "1139") + "To clean");
    // The other states' names stay as they were.
    QCOMPARE(language.readString("RoomState", "1006"), QStringLiteral("Occupied"));
}

void TestSystemSettings::handsetPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Blanks only count as no password and are accepted. Otherwise exactly four hexadecimal
    // digits, in either case, are required.
    QTest::newRow("none") << "" << true;
    QTest::newRow("blanks: none") << "  " << true;
    QTest::newRow("four digits") << "1a2B" << true;
    QTest::newRow("three") << "123" << false;
    QTest::newRow("five") << "12345" << false;
    QTest::newRow("not hexadecimal") << "12G4" << false;
}

void TestSystemSettings::handsetPassword()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // The check touches no files, so the settings folder plays no part here.
    QCOMPARE(HandsetPasswordAccepted(password), accepted);
}

// QTEST_MAIN provides main() and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestSystemSettings)
#include "tst_systemsettings.moc"
