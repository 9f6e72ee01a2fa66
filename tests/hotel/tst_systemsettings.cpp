// The system settings: every field validated before anything is written,
// then Tessaryn.ini in one save, the sector key in the secrets file, the
// room-state names in the language file; and the dialog over it.

#include "core/IniFile.h"
#include "core/Language.h"
#include "core/LanguageFiles.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"
#include "hotel/SystemSettings.h"
#include "hotel/dialogs/SystemInfo_Form.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kStartIni = "; settings of the front desk\n"
                             "[SystemInfo]\n"
                             "HotelName=Old Harbour\n"
                             "DayCount=2\n"
                             "NetworkLock=1\n"
                             "DoorAlarmSound=136\n"
                             "DoorDelayTime=4\n"
                             "HostilityBrushCard=5\n"
                             "\n"
                             "[Config]\n"
                             "LockType=4\n"
                             "Sector=3\n"
                             "\n"
                             "[Client Config]\n"
                             "ConnType=0\n";

// A dialog whose colour chooser, boxes and end request are recorded.
class RecordingSettingsForm : public TSystemInfo_Form {
public:
    using TSystemInfo_Form::TSystemInfo_Form;
    QStringList shown;
    QColor pick;
    int endRequests = 0;

protected:
    void inform(const QString &text, int, const QString &) override { shown << text; }
    std::optional<QColor> chooseColor(const QColor &) override { return pick; }
    void requestEnd() override { ++endRequests; }
    TUnappliedAnswer askUnapplied() override
    {
        ++unappliedAsked;
        return unappliedAnswer;
    }

public:
    TUnappliedAnswer unappliedAnswer = TUnappliedAnswer::Cancel;
    int unappliedAsked = 0;
};

}

class TestSystemSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void applyWritesEveryKeyInOneSave();
    void unsavableFileSavesNeither_data();
    void unsavableFileSavesNeither();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void networkDefaultsStayWithoutNetworkLocks();
    void renamedStatesGoToTheLanguageFile();
    void handsetPassword_data();
    void handsetPassword();
    void dialogCancelLeavesEverythingUnchanged();
    void closeAsksAboutUnappliedChanges_data();
    void closeAsksAboutUnappliedChanges();
    void dialogAppliesColoursAndKeepsTheOperator();
    void dialogRefusesAFieldOnItsPage();
    void dialogKeepsAnAlarmSoundOutsideItsList();
    void dialogMasksSecretsAndHidesAbsentDevices();

private:
    void loadProgramSettings();
    std::unique_ptr<TempProgramFolder> FHome;
};

void TestSystemSettings::init()
{
    FHome = std::make_unique<TempProgramFolder>();
    FHome->writeFile(QStringLiteral("Tessaryn.ini"), kStartIni);
    QString error;
    QVERIFY2(LanguageFiles::InstallDefaultLanguageFiles(&error), qPrintable(error));
    VelLang.SetLanguageID(1033);
    VelLang.Reload();
    loadProgramSettings();
}

void TestSystemSettings::cleanup()
{
    TSystemInfo_Form::Hooks() = {};
    LockSystemInfo = TLockSystemInfo();
    FHome.reset();
}

void TestSystemSettings::loadProgramSettings()
{
    LoadSettings();
    // An administrator: applying needs the system-settings right.
    LockSystemInfo.MakeUser = QStringLiteral("Desk1");
    LockSystemInfo.GroupID = 1;
    LockSystemInfo.MustHaveCardOut = true;
}

// The golden file: existing lines and comments stay where they were, every
// key the dialog edits is written once, the sector key goes to the secrets
// file only, and the record is live at once with the operator kept.
void TestSystemSettings::applyWritesEveryKeyInOneSave()
{
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    QCOMPARE(loaded.LockType, 4);
    QCOMPARE(loaded.Sector, 3);
    TSystemSettings edited = loaded;
    edited.HotelName = QStringLiteral("Seaside");
    edited.DayCount = 5;
    edited.LeaveTime = QTime(11, 30, 0);
    edited.KeyStr = QStringLiteral("a0a1a2a3a4a5");
    edited.RoomExtension = 1;
    edited.DoorAlarmSound = AlarmSoundCode(2);
    edited.Colors[rcDirty] = 0x00FF00;
    edited.LocalServer = false;
    edited.ServerIp = QStringLiteral("127.0.0.5");
    edited.DoorDelayTime = QStringLiteral("6");
    edited.HostilityBrushCard = QStringLiteral("10");
    edited.Backup = {QStringLiteral("Backups\\"), QTime(23, 0, 0)};

    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, true);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!result.namesChanged);
    QVERIFY(!result.lockTypeChanged);
    QCOMPARE(QString::fromUtf8(readAll(FHome->file("Tessaryn.ini"))), QStringLiteral("; settings of the front desk\n"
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
    QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QStringLiteral("A0A1A2A3A4A5"));

    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Seaside"));
    QCOMPARE(LockSystemInfo.DoorDelayTime, 6);
    QCOMPARE(RoomColors[rcDirty], TColor(0x00FF00));
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("Desk1"));
    QCOMPARE(LockSystemInfo.GroupID, 1);
    QVERIFY(LockSystemInfo.MustHaveCardOut);
    QVERIFY(LockSystemInfo.LSet);
    QCOMPARE(LoadSystemSettings(LockSystemInfo, RoomColors), [&] {
        TSystemSettings expected = edited;
        expected.KeyStr = expected.KeyStr.toUpper();
        return expected;
    }());
}

// The sector key, the rest of the encoder's setup and the room-state names
// of the language file are saved together or not at all: with any of the
// files impossible to write (a folder in its place, which stops root too),
// none changes, the earlier key, settings and names stay in force, and the
// dialog says so.
void TestSystemSettings::unsavableFileSavesNeither_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::newRow("Tessaryn.ini") << QStringLiteral("Tessaryn.ini");
    QTest::newRow("Tessaryn.secrets") << QStringLiteral("Tessaryn.secrets");
    QTest::newRow("language file") << QStringLiteral("Language/ENU.ini");
}

void TestSystemSettings::unsavableFileSavesNeither()
{
    QFETCH(QString, blocked);
    QVERIFY(Secrets::write(Secrets::Key::SectorKey, QStringLiteral("B0B1B2B3B4B5")));
    const QStringList files{QStringLiteral("Tessaryn.ini"), QStringLiteral("Tessaryn.secrets"),
                            QStringLiteral("Language/ENU.ini")};
    QMap<QString, QByteArray> before;
    for (const QString &file : files)
        before[file] = readAll(FHome->file(file));
    const auto filesIn = [this](const QString &folder) {
        return QDir(FHome->file(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    QStringList expectedFiles = filesIn(QStringLiteral(".")) + filesIn(QStringLiteral("Language"));
    expectedFiles.removeOne(QFileInfo(blocked).fileName());

    RecordingSettingsForm form;
    QVERIFY(QFile::remove(FHome->file(blocked)));
    QVERIFY(QDir().mkdir(FHome->file(blocked)));
    namedChild<QLineEdit>(form, "KeyStr_Edit")->setText(QStringLiteral("A0A1A2A3A4A5"));
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Seaside"));
    namedChild<QLineEdit>(form, "Edit_Dirty")->setText(QStringLiteral("To clean"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(!form.applied());
    QCOMPARE(form.shown.size(), 1);
    QVERIFY2(form.shown.first().startsWith(
                 VelLang.ReadString(QStringLiteral("SystemInfo_Form"), QStringLiteral("NotSaved"))
                     .section(QLatin1String("%s"), 0, 0)),
             qPrintable(form.shown.first()));

    for (const QString &file : files)
        if (file != blocked)
            QCOMPARE(readAll(FHome->file(file)), before[file]);
    QVERIFY(QFileInfo(FHome->file(blocked)).isDir());
    if (blocked != QLatin1String("Tessaryn.secrets"))
        QCOMPARE(Secrets::read(Secrets::Key::SectorKey), QStringLiteral("B0B1B2B3B4B5"));
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
    QCOMPARE(form.endRequests, 0);
    // No temporary file is left beside them.
    QCOMPARE(filesIn(QStringLiteral(".")) + filesIn(QStringLiteral("Language")), expectedFiles);
}

void TestSystemSettings::badInputWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // clang-format off
    QTest::newRow("key too short") << "KeyStr_Edit" << "A0A1A2";
    QTest::newRow("key not hexadecimal") << "KeyStr_Edit" << "A0A1A2A3A4G5";
    QTest::newRow("door delay 0") << "edt_DoorDelayTime" << "0";
    QTest::newRow("door delay 26") << "edt_DoorDelayTime" << "26";
    QTest::newRow("door delay no number") << "edt_DoorDelayTime" << "4s";
    QTest::newRow("invalid cards 3") << "edt_HostilityBrushCard" << "3";
    QTest::newRow("invalid cards 201") << "edt_HostilityBrushCard" << "201";
    QTest::newRow("server address") << "edt_IpAdder" << "10.0.0";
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
    edited.HotelName = QStringLiteral("Changed");
    edited.LockType = 1;
    edited.KeyStr = QStringLiteral("B0B1B2B3B4B5");
    edited.DoorDelayTime = QStringLiteral("5");
    edited.HostilityBrushCard = QStringLiteral("4");
    edited.LocalServer = false;
    edited.ServerIp = QStringLiteral("127.0.0.1");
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

    const QByteArray iniBefore = readAll(FHome->file("Tessaryn.ini"));
    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, true);
    QVERIFY(!result.ok());
    QCOMPARE(result.problems.size(), 1);
    QCOMPARE(result.problems[0].field, field);
    QVERIFY(!result.problems[0].message.isEmpty());
    QCOMPARE(readAll(FHome->file("Tessaryn.ini")), iniBefore);
    QVERIFY(!QFile::exists(Secrets::filePath()));
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
}

// Without network locks their page is hidden: what it holds is neither
// checked nor written, and the stored values stay.
void TestSystemSettings::networkDefaultsStayWithoutNetworkLocks()
{
    FHome->writeFile(QStringLiteral("Tessaryn.ini"), "[SystemInfo]\nDoorDelayTime=7\nServerIp=10.1.1.1\n");
    loadProgramSettings();
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    TSystemSettings edited = loaded;
    edited.DoorDelayTime = QStringLiteral("no number");
    edited.ServerIp = QStringLiteral("nowhere");
    edited.HotelName = QStringLiteral("Inland");
    QVERIFY(ApplySystemSettings(edited, loaded, false).ok());
    const IniFile ini(FHome->file("Tessaryn.ini"));
    QCOMPARE(ini.readString("SystemInfo", "DoorDelayTime"), QStringLiteral("7"));
    QCOMPARE(ini.readString("SystemInfo", "ServerIp"), QStringLiteral("10.1.1.1"));
    QCOMPARE(ini.readString("SystemInfo", "HotelName"), QStringLiteral("Inland"));
}

void TestSystemSettings::renamedStatesGoToTheLanguageFile()
{
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    QCOMPARE(loaded.Names.strDirtyName, QStringLiteral("Dirty"));
    TSystemSettings edited = loaded;
    edited.Names.strDirtyName = QStringLiteral("To clean");
    const TSettingsApplyResult result = ApplySystemSettings(edited, loaded, false);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(result.namesChanged);
    const IniFile language(VelLang.LanguageFileName());
    QCOMPARE(language.readString("RoomState", "1005"), QStringLiteral("To clean"));
    QCOMPARE(language.readString("MainForm", "8005C"), QStringLiteral("To clean"));
    QCOMPARE(language.readString("frm_EdtRoomState", "2005C"),
             VelLang.ReadString("String_Common", "1139") + "To clean");
    QCOMPARE(language.readString("RoomState", "1006"), QStringLiteral("Occupied"));
}

void TestSystemSettings::handsetPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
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
    QCOMPARE(HandsetPasswordAccepted(password), accepted);
}

void TestSystemSettings::dialogCancelLeavesEverythingUnchanged()
{
    const QByteArray iniBefore = readAll(FHome->file("Tessaryn.ini"));
    const TSystemSettings loaded = LoadSystemSettings(LockSystemInfo, RoomColors);
    {
        RecordingSettingsForm form;
        QCOMPARE(form.FormSettings(), loaded);
        auto *apply = namedChild<QPushButton>(form, "btnApply");
        QVERIFY(!apply->isEnabled());
        namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
        form.pick = QColor(Qt::red);
        namedChild<QPushButton>(form, "clrbxDirty")->click();
        // The sector key alone is a change too.
        namedChild<QLineEdit>(form, "KeyStr_Edit")->setText(QStringLiteral("C0C1C2C3C4C5"));
        QVERIFY(apply->isEnabled());
        QVERIFY(form.FormSettings() != loaded);

        namedChild<QPushButton>(form, "btnCancel")->click();
        QCOMPARE(form.FormSettings(), loaded);
        QVERIFY(!apply->isEnabled());
        namedChild<QPushButton>(form, "btnClose")->click();
        QVERIFY(!form.applied());
    }
    QCOMPARE(readAll(FHome->file("Tessaryn.ini")), iniBefore);
    QVERIFY(!QFile::exists(Secrets::filePath()));
    QCOMPARE(LockSystemInfo.HotelName, QStringLiteral("Old Harbour"));
}

void TestSystemSettings::closeAsksAboutUnappliedChanges_data()
{
    using A = TSystemInfo_Form::TUnappliedAnswer;
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("hotelAfter");
    QTest::newRow("apply") << int(A::Apply) << true << QStringLiteral("Elsewhere");
    QTest::newRow("discard") << int(A::Discard) << true << QStringLiteral("Old Harbour");
    QTest::newRow("cancel stays") << int(A::Cancel) << false << QStringLiteral("Old Harbour");
}

void TestSystemSettings::closeAsksAboutUnappliedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, hotelAfter);
    RecordingSettingsForm form;
    form.show();
    // Nothing changed: Close closes without a question.
    namedChild<QPushButton>(form, "btnClose")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.unappliedAsked, 0);

    form.show();
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    form.unappliedAnswer = TSystemInfo_Form::TUnappliedAnswer(answer);
    namedChild<QPushButton>(form, "btnClose")->click();
    QCOMPARE(form.unappliedAsked, 1);
    QCOMPARE(form.isVisible(), !closed);
    QCOMPARE(LockSystemInfo.HotelName, hotelAfter);
    // Esc asks the same.
    if (!closed) {
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.unappliedAsked, 2);
        QVERIFY(form.isVisible());
    }
}

void TestSystemSettings::dialogAppliesColoursAndKeepsTheOperator()
{
    RecordingSettingsForm form;
    form.pick = QColor(0x12, 0x34, 0x56);
    namedChild<QPushButton>(form, "clrbxChecked")->click();
    namedChild<QLineEdit>(form, "Edit_Expiry")->setText(QStringLiteral("Overdue"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(form.applied());
    QCOMPARE(RoomColors[rcCheckedIn], TColor(0x563412));
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("RoomColor", "Checked in", 0), 0x563412);
    QCOMPARE(LockSystemInfo.MakeUser, QStringLiteral("Desk1"));
    // A renamed state ends the program so that every window shows it.
    QCOMPARE(form.shown, QStringList{VelLang.GetValue(137)});
    QCOMPARE(form.endRequests, 1);
    QVERIFY(!namedChild<QPushButton>(form, "btnApply")->isEnabled());
}

void TestSystemSettings::dialogRefusesAFieldOnItsPage()
{
    const QByteArray iniBefore = readAll(FHome->file("Tessaryn.ini"));
    RecordingSettingsForm form;
    auto *pages = namedChild<QTabWidget>(form, "PageControl1");
    QVERIFY(pages->isTabVisible(3));
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    namedChild<QLineEdit>(form, "edt_DoorDelayTime")->setText(QStringLiteral("30"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QCOMPARE(form.shown, QStringList{TSystemInfo_Form::Text("DoorDelayInvalid", {DoorDelayMin, DoorDelayMax})});
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet4"));
    QVERIFY(!form.applied());
    QCOMPARE(readAll(FHome->file("Tessaryn.ini")), iniBefore);
}

// 136 is no sound of the list: the list shows no choice and the value is
// kept until the operator picks one.
void TestSystemSettings::dialogKeepsAnAlarmSoundOutsideItsList()
{
    RecordingSettingsForm form;
    auto *sounds = namedChild<QComboBox>(form, "cbx_DoorAlarmSound");
    QCOMPARE(sounds->currentIndex(), -1);
    namedChild<QLineEdit>(form, "HotelName_Edit")->setText(QStringLiteral("Elsewhere"));
    namedChild<QPushButton>(form, "btnApply")->click();
    QVERIFY(form.applied());
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("SystemInfo", "DoorAlarmSound", 0), 136);
    sounds->setCurrentIndex(3);
    namedChild<QPushButton>(form, "btnApply")->click();
    QCOMPARE(IniFile(FHome->file("Tessaryn.ini")).readInteger("SystemInfo", "DoorAlarmSound", 0), 0x30);
}

void TestSystemSettings::dialogMasksSecretsAndHidesAbsentDevices()
{
    QVERIFY(Secrets::write(Secrets::Key::HotelCode, QStringLiteral("0012AB34")));
    loadProgramSettings();
    RecordingSettingsForm form;
    QCOMPARE(namedChild<QLineEdit>(form, "KeyStr_Edit")->echoMode(), QLineEdit::Password);
    QCOMPARE(namedChild<QLineEdit>(form, "edtHDPass")->echoMode(), QLineEdit::Password);
    QCOMPARE(namedChild<QLineEdit>(form, "edtHDPass")->text(), QStringLiteral("0012AB34"));
    // No handheld device registered: its page, buttons and the meal terminal stay out of reach.
    QVERIFY(!namedChild<QTabWidget>(form, "PageControl1")->isTabVisible(4));
    QVERIFY(namedChild<QPushButton>(form, "btnHandsetManage")->isHidden());
    QVERIFY(!namedChild<QPushButton>(form, "btnHDPassword")->isEnabled());
}

QTEST_MAIN(TestSystemSettings)
#include "tst_systemsettings.moc"
